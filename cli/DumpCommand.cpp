/*
 * Checks the dump subcommand's arguments (one FILE and -o OUT) and runs the one-line-per-packet
 * text dump into OUT. --force allows an existing OUT to be replaced, and OperationCli gives the
 * exit status.
 */
#include <cstdio>

#include "cli/Command.h"
#include "cli/OperationCli.h"
#include "operations/StreamTextDump.h"

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli dump FILE -o OUT [--force]\n"
    "Writes one text line per transport packet to OUT: its offset and PID and, where present,\n"
    "the PES stream_id, PCR, PTS and DTS, as the packet list shows them, e.g.\n"
    "  Offset: 0x0000000000000178; PID: 0x0100; ES ID: 0xE0; PTS: 00:00:10.00\n"
    "Lines end with CR LF. An existing OUT is replaced only with --force.\n";

}  // namespace

int RunDumpCommand(const CommandArgs& args) {
    const Options options(args, {"-o", "--output"}, {"--force", "--help"});
    // Help wins over every other argument, even invalid ones, because it is checked before Ok.
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("dump", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1) return Fail("dump", "expects one FILE", kExitBadInput);
    const auto output = OutputPath(options);
    if (!output) return Fail("dump", "needs -o OUT", kExitBadInput);

    OperationCli cli("dump");
    return cli.Finish(RunStreamTextDump(options.Positional()[0], *output,
                                        cli.MakeOptions(options.Has("--force"))));
}
