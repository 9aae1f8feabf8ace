/*
 * These are the steps every whole-file run shares: opening and checking the input, vetting an
 * output path, and feeding the input block by block to a consumer while reporting progress and
 * watching for a cancel. At the end of a run, KeepOrRemoveOutputs asks KeepOutputs whether the
 * written files stay, and otherwise removes them with RemovePartialOutputs and adjusts the
 * result's message.
 */
#include "operations/OperationRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/StreamDetection.h"
#include "platform/BlockReader.h"

RunResult OpenRunInput(const std::string& Path, RunInput& Input) {
    if (!Input.file.Open(Path, File::Mode::Read))
        return RunFailure(RunStatus::BadInput,
                          "cannot open '" + Path + "': " + Input.file.LastError());
    Input.size = Input.file.Size();
    // IsTS is given the path rather than the open file, and it fills in the packet and junk
    // lengths that later reads rely on.
    if (!IsTS(Path, Input.packetLength, Input.junkLength))
        return RunFailure(RunStatus::BadInput, "Not valid transport stream");
    return {};
}

bool CancelRequested(const RunOptions& Options) {
    // The load is relaxed because only the flag itself is read; no other data is ordered by it.
    return Options.cancel && Options.cancel->load(std::memory_order_relaxed);
}

void ReportProgress(const RunOptions& Options, int64_t Offset, int64_t Size) {
    // A size of zero or less reports nothing, which also avoids dividing by zero on an empty
    // input.
    if (Options.progress && Size > 0)
        Options.progress(static_cast<double>(Offset) / static_cast<double>(Size));
}

bool SameFile(const std::string& A, const std::string& B) {
    struct stat a {
    }, b{};
    // A path that cannot be stat'ed, such as one that does not exist yet, never counts as the same
    // file, so a new output passes.
    if (::stat(A.c_str(), &a) != 0 || ::stat(B.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

RunResult CheckOutputPath(const std::string& Input, const std::string& Output, bool Overwrite,
                          bool RegularFilesOnly) {
    if (Output.empty()) return RunFailure(RunStatus::BadInput, "no output file given");
    // The string comparison catches identical spellings, and SameFile catches other paths to the
    // same device and inode.
    if (Output == Input || SameFile(Input, Output))
        return RunFailure(RunStatus::BadInput,
                          "'" + Output + "' is the input file; choose another output");
    struct stat st {};
    // A missing output is accepted; only an existing one is checked further, and a folder is
    // refused even when overwriting is allowed.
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

RunResult FeedBlocks(RunInput& Input, const RunOptions& Options,
                     const std::function<bool(const uint8_t*, int64_t)>& Consume,
                     const std::function<std::string()>& FailureMessage) {
    BlockReader reader(Input.file, {});
    if (Options.progress) Options.progress(0.0);
    BlockReader::Block block;
    for (;;) {
        // The cancel flag is checked before each block is read, so a cancel takes effect at most
        // one block late.
        if (CancelRequested(Options)) return RunFailure(RunStatus::Cancelled, "cancelled");
        if (!reader.Next(block)) break;
        if (!Consume(block.data, block.size))
            return RunFailure(RunStatus::OutputFailed, FailureMessage());
        // Progress is the end offset of the block just consumed, divided by the size taken when
        // the input was opened.
        ReportProgress(Options, block.offset + block.size, Input.size);
    }
    // Next returns false both at the end of input and on a read error; Failed tells the two apart.
    if (reader.Failed()) return RunFailure(RunStatus::BadInput, reader.Error());
    return {};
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
        // lstat does not follow links, so a symbolic link at an output path is not a regular file
        // here and neither it nor its target is removed.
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
    // A cancel replaces the message entirely, while an output failure only gains a suffix, and
    // only when at least one file was removed.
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
