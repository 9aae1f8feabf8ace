/*
 * Checks the demux subcommand's arguments and hands them to the payload extraction operations. It
 * needs exactly one FILE, exactly one of --pes and --es, and an output path. With --pid, only that
 * PID's payloads go to OUT; otherwise every PID is demultiplexed into files named after OUT.
 * OperationCli builds the run options from --force and turns the operation's result into the exit
 * status.
 */
#include <cstdio>

#include "cli/Command.h"
#include "cli/OperationCli.h"
#include "operations/PESExtraction.h"

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli demux FILE (--pes | --es) [--pid P] -o OUT [--force]\n"
    "Without --pid: one file per PID of the stream, named after OUT with its extension replaced\n"
    "by .$XXXX (the PID in hexadecimal); OUT itself is not written. --pes writes the packets'\n"
    "payloads, --es the payloads without their PES headers (every payload start is taken for a\n"
    "PES header; one line on standard error says how many were scrambled or had no start code).\n"
    "With --pid: the payloads of that PID only, to OUT.\n"
    "Existing files are replaced only with --force; the input is never written.\n";

}  // namespace

int RunDemuxCommand(const CommandArgs& args) {
    const Options options(args, {"--pid", "-o", "--output"},
                          {"--pes", "--es", "--force", "--help"});
    // Help is answered before Ok is tested, so it prints even when the other arguments are
    // invalid.
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("demux", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1) return Fail("demux", "expects one FILE", kExitBadInput);
    // Equal presence means both or neither were given, and either case is refused.
    if (options.Has("--pes") == options.Has("--es"))
        return Fail("demux", "needs exactly one of --pes and --es", kExitBadInput);
    const auto output = OutputPath(options);
    if (!output) return Fail("demux", "needs -o OUT", kExitBadInput);
    const PayloadKind kind = options.Has("--es") ? PayloadKind::ES : PayloadKind::PES;

    OperationCli cli("demux");
    const RunOptions run = cli.MakeOptions(options.Has("--force"));
    if (const auto text = options.Value("--pid")) {
        const auto pid = ParsePID(*text);
        // An unparsable or out-of-range PID is bad input; the message names the accepted range.
        if (!pid) return Fail("demux", "'" + *text + "' is not a PID (0..0x1FFF)", kExitBadInput);
        return cli.Finish(RunExtractPIDPayload(options.Positional()[0], *pid, kind, *output, run));
    }
    return cli.Finish(RunDemultiplex(options.Positional()[0], kind, *output, run));
}
