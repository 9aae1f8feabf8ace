#include "operations/OperationRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/StreamDetection.h"

RunResult OpenRunInput(const std::string& Path, RunInput& Input) {
    if (!Input.file.Open(Path, File::Mode::Read))
        return RunFailure(RunStatus::BadInput,
                          "cannot open '" + Path + "': " + Input.file.LastError());
    Input.size = Input.file.Size();
    if (!IsTS(Path, Input.packetLength, Input.junkLength))
        return RunFailure(RunStatus::BadInput, "Not valid transport stream");
    return {};
}

bool SameFile(const std::string& A, const std::string& B) {
    struct stat a {
    }, b{};
    if (::stat(A.c_str(), &a) != 0 || ::stat(B.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

RunResult CheckOutputPath(const std::string& Input, const std::string& Output, bool Overwrite,
                          bool RegularFilesOnly) {
    if (Output.empty()) return RunFailure(RunStatus::BadInput, "no output file given");
    if (Output == Input || SameFile(Input, Output))
        return RunFailure(RunStatus::BadInput,
                          "'" + Output + "' is the input file; choose another output");
    struct stat st {};
    if (::stat(Output.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return RunFailure(RunStatus::OutputFailed, "'" + Output + "' is a folder");
        if (RegularFilesOnly && !S_ISREG(st.st_mode))
            return RunFailure(RunStatus::OutputFailed, "'" + Output + "' is not a regular file");
        if (!Overwrite)
            return RunFailure(RunStatus::OutputFailed,
                              "'" + Output + "' already exists (use --force to replace it)");
    }
    return {};
}

RunResult FeedBlocksInto(RunInput& Input, const RunOptions& Options,
                         const std::function<uint8_t*(int64_t& Capacity)>& Target,
                         const std::function<bool(int64_t Read)>& Consume,
                         const std::function<std::string()>& FailureMessage) {
    int64_t offset = 0;
    if (Options.progress) Options.progress(0.0);
    for (;;) {
        if (Options.cancel && Options.cancel->load(std::memory_order_relaxed))
            return RunFailure(RunStatus::Cancelled, "cancelled");
        int64_t capacity = 0;
        uint8_t* target = Target(capacity);
        const int64_t read = Input.file.ReadAt(offset, target, static_cast<size_t>(capacity));
        if (read < 0)
            return RunFailure(RunStatus::BadInput,
                              "cannot read the input: " + Input.file.LastError());
        if (read == 0) break;
        offset += read;
        if (!Consume(read)) return RunFailure(RunStatus::OutputFailed, FailureMessage());
        if (Options.progress && Input.size > 0)
            Options.progress(static_cast<double>(offset) / static_cast<double>(Input.size));
    }
    return {};
}

RunResult FeedBlocks(RunInput& Input, int64_t BlockSize, const RunOptions& Options,
                     const std::function<bool(const uint8_t*, int64_t)>& Consume,
                     const std::function<std::string()>& FailureMessage) {
    std::vector<uint8_t> block(static_cast<size_t>(BlockSize));
    return FeedBlocksInto(
        Input, Options,
        [&](int64_t& capacity) {
            capacity = BlockSize;
            return block.data();
        },
        [&](int64_t read) { return Consume(block.data(), read); }, FailureMessage);
}

std::string PayloadStartNote(const RunResult& Result) {
    if (Result.scrambledStarts == 0 && Result.startsWithoutStartCode == 0) return {};
    return std::to_string(Result.scrambledStarts) + " payload-start packets were scrambled and " +
           std::to_string(Result.startsWithoutStartCode) +
           " had no PES start code (00 00 01); they were written as if they began with a PES "
           "header.";
}

int32_t RemovePartialOutputs(const std::vector<std::string>& Paths) {
    // Only regular files: an output such as /dev/null is never removed.
    int32_t removed = 0;
    for (const std::string& path : Paths) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

bool KeepOrRemoveOutputs(RunResult& Result, const RunOptions& Options,
                         const std::vector<std::string>& Paths) {
    if (KeepOutputs(Result, Options)) return true;
    const int32_t removed = RemovePartialOutputs(Paths);
    const bool one = Paths.size() == 1;
    if (Result.status == RunStatus::Cancelled)
        Result.message =
            one ? "cancelled; partial output removed" : "cancelled; partial outputs removed";
    else if (Result.status == RunStatus::OutputFailed && removed > 0)
        Result.message += removed == 1 ? "; the partial output was removed"
                                       : "; the partial outputs were removed";
    return false;
}

bool KeepOutputs(const RunResult& Result, const RunOptions& Options) {
    return Result.status == RunStatus::Ok ||
           (Result.status == RunStatus::Cancelled && Options.keepPartialOnCancel);
}
