/*
 * Implements the extract-pids subcommand. It checks the command line and turns every --pid into a
 * number. It then passes the input, the PID list and the output path to RunExtractPIDs through an
 * OperationCli, whose Finish gives the exit status.
 */
#include <cstdio>
#include <vector>

#include "cli/Command.h"
#include "cli/OperationCli.h"
#include "operations/ExtractPIDs.h"

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli extract-pids FILE --pid P [--pid P ...] -o OUT [--force]\n"
    "Writes every packet of the given PIDs (decimal or 0x hexadecimal), unchanged and in file\n"
    "order, to OUT. An existing OUT is replaced only with --force; the input is never written.\n";

}  // namespace

int RunExtractPidsCommand(const CommandArgs& args) {
    const Options options(args, {"--pid", "-o", "--output"}, {"--force", "--help"});
    // The Options constructor stops at the first bad argument, so --help works only when it comes
    // before that argument.
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("extract-pids", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1)
        return Fail("extract-pids", "expects one FILE", kExitBadInput);
    const auto output = OutputPath(options);
    if (!output) return Fail("extract-pids", "needs -o OUT", kExitBadInput);
    std::vector<uint16_t> pids;
    // --pid may be repeated. Values are kept in the order given, duplicates included, and the
    // first one that does not parse fails the whole command.
    for (const std::string& text : options.Values("--pid")) {
        const auto pid = ParsePID(text);
        if (!pid)
            return Fail("extract-pids", "'" + text + "' is not a PID (0..0x1FFF)", kExitBadInput);
        pids.push_back(*pid);
    }
    if (pids.empty()) return Fail("extract-pids", "needs at least one --pid", kExitBadInput);

    // The OperationCli is built only after every check has passed, so its signal handlers and
    // progress bar cover just the run.
    OperationCli cli("extract-pids");
    return cli.Finish(RunExtractPIDs(options.Positional()[0], pids, *output,
                                     cli.MakeOptions(options.Has("--force"))));
}
