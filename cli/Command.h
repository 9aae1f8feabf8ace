#pragma once
#include <string>
#include <vector>

// Exit statuses shared by every subcommand.
enum ExitStatus : int {
    kExitOk = 0,
    kExitDefects = 1,   // a validation found defects
    kExitBadInput = 2,  // bad input or usage
    kExitOutputFailed = 3,
};

using CommandArgs = std::vector<std::string>;

// Each subcommand: its name, a one-line summary and its entry (arguments after the name).
struct Command {
    const char* name;
    const char* summary;
    int (*run)(const CommandArgs& args);
};

int RunInfo(const CommandArgs& args);
int RunPackets(const CommandArgs& args);
int RunTree(const CommandArgs& args);
int RunValidate(const CommandArgs& args);
int RunExtractPidsCommand(const CommandArgs& args);
int RunDemuxCommand(const CommandArgs& args);
int RunDumpCommand(const CommandArgs& args);
int RunExtractProgramCommand(const CommandArgs& args);
int RunStats(const CommandArgs& args);
int RunFind(const CommandArgs& args);
int RunTables(const CommandArgs& args);
int RunEpg(const CommandArgs& args);
