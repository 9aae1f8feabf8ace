#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/File.h"

// What every whole-file operation shares: how it is driven (progress, cancel), how it ends, and
// how it treats the files it writes.
using ProgressFn = std::function<void(double Fraction)>;

struct RunOptions {
    bool overwrite = false;            // replace an existing output file
    bool keepPartialOnCancel = false;  // a cancelled run keeps what it wrote
    ProgressFn progress;               // fraction of the input read, 0..1
    const std::atomic<bool>* cancel = nullptr;
};

enum class RunStatus {
    Ok,
    BadInput,      // not a transport stream, unreadable, or nothing to extract
    OutputFailed,  // an output could not be created or written
    Cancelled,
};

struct RunResult {
    RunStatus status = RunStatus::Ok;
    std::string message;  // for the user; empty when all went well
    int64_t bytesWritten = 0;
    int32_t filesWritten = 0;
    // Elementary-stream output only: payload-start packets that were scrambled, or whose payload
    // does not begin with the PES start code; their bytes were taken for a PES header all the same.
    int64_t scrambledStarts = 0;
    int64_t startsWithoutStartCode = 0;
    // Demultiplexing only: the PIDs left out for not carrying PES, and why.
    std::string leftOut;
};

// One line telling how many payload-start packets of an elementary-stream output were scrambled
// or had no start code; empty when there were none.
std::string PayloadStartNote(const RunResult& Result);

inline RunResult RunFailure(RunStatus status, std::string message) {
    RunResult r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

// The input of a run: the file open for reading with its packet length and junk length.
struct RunInput {
    File file;
    int64_t size = 0;
    int32_t packetLength = 0;
    int32_t junkLength = 0;
};

// Opens the input and checks that it is a transport stream.
RunResult OpenRunInput(const std::string& Path, RunInput& Input);

// True when both paths name the same existing file (also through links).
bool SameFile(const std::string& A, const std::string& B);

// Whether `Output` may be written: never the input, never a folder, an existing file only when
// overwriting is allowed; with `RegularFilesOnly`, never a device, a pipe or a socket either.
RunResult CheckOutputPath(const std::string& Input, const std::string& Output, bool Overwrite,
                          bool RegularFilesOnly = false);

// Reads the input from offset 0 in large blocks (the next one on another thread) and hands each
// to `Consume`, reporting progress and watching the cancel flag between blocks. `Consume` returns
// false when an output failed; the run then ends with OutputFailed and the message
// `FailureMessage` gives. A read error ends the run with BadInput and a message naming the offset.
RunResult FeedBlocks(RunInput& Input, const RunOptions& Options,
                     const std::function<bool(const uint8_t*, int64_t)>& Consume,
                     const std::function<std::string()>& FailureMessage);

// Whether the run's cancel flag is set.
bool CancelRequested(const RunOptions& Options);

// Reports `Offset` of `Size` bytes done to the run's progress callback, if any.
void ReportProgress(const RunOptions& Options, int64_t Offset, int64_t Size);

// Removes the files a failed or cancelled run created; returns how many were removed.
int32_t RemovePartialOutputs(const std::vector<std::string>& Paths);

// After a run: removes the files it created unless they stay (KeepOutputs); a cancel, or an
// output that failed (a full disk), says so in the result's message. True when they stay.
bool KeepOrRemoveOutputs(RunResult& Result, const RunOptions& Options,
                         const std::vector<std::string>& Paths);

// Whether a run's outputs stay: after success, and after a cancel when the caller keeps partials.
bool KeepOutputs(const RunResult& Result, const RunOptions& Options);
