/*
 * Ties a file-writing run to the terminal. The constructor clears a shared interrupt flag and
 * sends SIGINT and SIGTERM to a handler that only sets that flag. MakeOptions passes the flag and
 * a progress callback into the run. Finish closes the progress bar and turns the run's status into
 * an exit code. The destructor restores default signal handling.
 */
#include "cli/OperationCli.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include "cli/Command.h"

namespace {

// This is atomic because the signal handler writes it while the run reads it.
std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) {
    gInterrupted.store(true);
}

}  // namespace

OperationCli::OperationCli(const char* command) : command_(command) {
    // The flag is global, so an interrupt left over from an earlier run would otherwise cancel
    // this one.
    gInterrupted = false;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

OperationCli::~OperationCli() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

RunOptions OperationCli::MakeOptions(bool force) {
    RunOptions options;
    options.overwrite = force;
    options.cancel = &gInterrupted;
    // The callback captures this, so these options must not be used after the OperationCli is
    // gone.
    options.progress = [this](double fraction) { bar_.Update(fraction); };
    return options;
}

int OperationCli::Finish(const RunResult& result) {
    bar_.Finish();
    switch (result.status) {
        case RunStatus::Ok: {
            // Notes are printed only when they are non-empty, and only for a successful run.
            for (const std::string& note : {PayloadStartNote(result), result.leftOut})
                if (!note.empty()) std::fprintf(stderr, "%s: %s\n", command_, note.c_str());
            return kExitOk;
        }
        case RunStatus::BadInput:
            return Fail(command_, result.message, kExitBadInput);
        case RunStatus::OutputFailed:
        // A cancelled run gets the same exit status as a failed write.
        case RunStatus::Cancelled:
            return Fail(command_, result.message, kExitOutputFailed);
    }
    // Reached only for a status value outside the listed cases.
    return kExitOutputFailed;
}

std::optional<std::string> OutputPath(const Options& options) {
    // When both are given, -o takes priority; if either is repeated, Value returns its last value.
    return options.Has("-o") ? options.Value("-o") : options.Value("--output");
}

std::optional<uint16_t> ParsePID(const std::string& text) {
    const auto value = ParseNumber(text);
    if (!value || *value < 0 || *value > 0x1FFF) return std::nullopt;
    return static_cast<uint16_t>(*value);
}
