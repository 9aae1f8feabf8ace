/*
 * Implements the extract-program subcommand. It checks for one input file, an output path and a
 * program number, then hands them to RunExtractProgram through an OperationCli, which reports the
 * result and gives the exit status.
 */
#include <cstdio>

#include "cli/Command.h"
#include "cli/OperationCli.h"
#include "operations/ExtractProgram.h"

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli extract-program FILE --program N -o OUT [--force]\n"
    "Writes program N (1-65535) as a single-program stream: its PMT PID and elementary PIDs,\n"
    "and the PAT PID with every PAT packet replaced by a new PAT that announces only program N.\n"
    "An existing OUT is replaced only with --force; the input is never written.\n";

}  // namespace

int RunExtractProgramCommand(const CommandArgs& args) {
    const Options options(args, {"--program", "-o", "--output"}, {"--force", "--help"});
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("extract-program", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1)
        return Fail("extract-program", "expects one FILE", kExitBadInput);
    const auto output = OutputPath(options);
    if (!output) return Fail("extract-program", "needs -o OUT", kExitBadInput);
    const auto text = options.Value("--program");
    if (!text) return Fail("extract-program", "needs --program N", kExitBadInput);
    // ParseNumber accepts decimal or 0x hexadecimal, so "0x10" selects program 16.
    const auto number = ParseNumber(*text);
    // A value that is not a number gets one message; a number outside 1 to 65535 gets the other.
    if (!number)
        return Fail("extract-program", *text + " is invalid program number.", kExitBadInput);
    // 0 is rejected here, as are values too large for a 16-bit program number.
    if (*number < 1 || *number > 65535)
        return Fail("extract-program", *text + " is out of range.", kExitBadInput);

    // Built only after validation, so Ctrl-C handling and the progress bar are installed only for
    // the run itself.
    OperationCli cli("extract-program");
    return cli.Finish(RunExtractProgram(options.Positional()[0], *number, *output,
                                        cli.MakeOptions(options.Has("--force"))));
}
