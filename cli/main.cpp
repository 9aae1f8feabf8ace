/*
 * Dispatches the command line to one subcommand from kCommands, the table that both the usage text
 * and the lookup read. main first strips --debug from anywhere after the program name and sets
 * TESSALY_DEBUG. It answers --help, -h, help and --version itself. Otherwise it hands the
 * arguments after the command name to the matching run function, whose return value becomes the
 * exit status. A missing or unknown command prints the usage to standard error and exits with
 * kExitBadInput.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "platform/Version.h"

namespace {

// One row per subcommand.
const Command kCommands[] = {
    {"info", "file size, packet length, junk length and packet count", RunInfo},
    {"packets", "the packet list's rows from a packet on", RunPackets},
    {"tree", "the detail tree of one packet", RunTree},
    {"find", "the next random access points (IDR/IRAP, I after a sequence header)", RunFind},
    {"extract-pids", "write the packets of chosen PIDs to a new file", RunExtractPidsCommand},
    {"validate", "run the validator module over a file and write its report", RunValidate},
    {"extract-program", "write one program as a single-program stream with a new PAT",
     RunExtractProgramCommand},
    {"demux", "write the PES or ES payload of each PID (or one PID) to files", RunDemuxCommand},
    {"dump", "write one text line per packet: offset, PID, stream id, PCR, PTS, DTS",
     RunDumpCommand},
    {"stats", "services, PIDs and bitrates of the whole file (table, JSON, PNG charts)", RunStats},
    {"tables", "every table and version of the file with its repetition, or one table's content",
     RunTables},
    {"epg", "the programme guide of the EIT: per service every event (text, JSON, XMLTV)", RunEpg},
};

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: tessaly-cli COMMAND [ARGS]\n\ncommands:\n");
    // %-16s pads each name to sixteen columns so the summaries line up; a longer name pushes its
    // summary to the right.
    for (const Command& c : kCommands) std::fprintf(out, "  %-16s %s\n", c.name, c.summary);
    std::fprintf(out, "\n'tessaly-cli COMMAND --help' describes each command.\n");
    std::fprintf(out, "'tessaly-cli --version' prints the version.\n");
    std::fprintf(out,
                 "\noptions of every command:\n"
                 "  --debug          also print the internal trail of a failure (debugger lines)\n"
                 "                   to standard error; TESSALY_DEBUG=1 does the same for both\n"
                 "                   programs\n"
                 "\nexit status:\n"
                 "  0 success, 1 a validation found defects, 2 bad input or usage,\n"
                 "  3 an output could not be written (a full disk, no permission); a partial\n"
                 "  output is removed\n");
}

}  // namespace

int main(int argc, char** argv) {
    // --debug may stand anywhere; the commands never see it.
    std::vector<char*> args(argv, argv + argc);
    // The scan starts after argv[0] so the program name is never removed. remove_if moves every
    // --debug to the tail, where erase cuts them off, and the other arguments keep their order.
    const auto debug = std::remove_if(args.begin() + (args.empty() ? 0 : 1), args.end(),
                                      [](const char* a) { return std::strcmp(a, "--debug") == 0; });
    if (debug != args.end()) {
        args.erase(debug, args.end());
        // The last argument 1 overwrites any value already set.
        setenv("TESSALY_DEBUG", "1", 1);  // also for the validator module it loads
    }
    argc = static_cast<int>(args.size());
    // argv now points into the vector, which lives until main returns. It lacks the trailing null
    // entry, and the commands get a begin–end range instead.
    argv = args.data();
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitBadInput;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (name == "--version") {
        std::printf("tessaly-cli %s\n", TessalyVersion());
        return kExitOk;
    }
    for (const Command& c : kCommands) {
        // Names match exactly and case-sensitively. The first row with the name runs, and the
        // command name itself is left out of its arguments.
        if (name == c.name) return c.run(CommandArgs(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "tessaly-cli: unknown command '%s'\n", name.c_str());
    PrintUsage(stderr);
    return kExitBadInput;
}
