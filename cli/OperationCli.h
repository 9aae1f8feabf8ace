#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "cli/Options.h"
#include "cli/ProgressBar.h"
#include "operations/OperationRun.h"

// What the file-writing subcommands share: a progress bar, Ctrl-C as a clean cancel, and the
// mapping of a run's end to a message and an exit status.
class OperationCli {
  public:
    explicit OperationCli(const char* command);
    ~OperationCli();

    // Options for a run: replace existing outputs when `force`.
    RunOptions MakeOptions(bool force);
    // Prints the failure (if any) and gives the exit status.
    int Finish(const RunResult& result);

  private:
    const char* command_;
    ProgressBar bar_;
};

// The output named by -o or --output.
std::optional<std::string> OutputPath(const Options& options);

// A PID given as decimal or 0x-hexadecimal, 0..0x1FFF.
std::optional<uint16_t> ParsePID(const std::string& text);
