/*
 * This is the output of one run: either a file fed through a TBuffer that is written at the
 * running offset once enough bytes are buffered, or a pair of callbacks that get the data
 * directly. The first error is kept in FError; from then on Ok() is false and AddData takes no
 * more data. Close flushes what is left and closes the file, and the destructor calls it.
 */
#include "operations/Output.h"

#include <sys/stat.h>

#include "operations/OperationRun.h"
#include "platform/DebugOut.h"

namespace {

constexpr int64_t kOutputBufferSize = 524288;
constexpr int64_t kOutputFlushAt = 512000;

}  // namespace

TOutput::TOutput(const std::string& FileName, const OutputPolicy& Policy)
    : FBuffer(kOutputBufferSize, 0), FFileName(FileName) {
    // The protected-path check comes first, so the input file is never opened, not even to be
    // truncated.
    if (!Policy.protectedPath.empty() &&
        (FileName == Policy.protectedPath || SameFile(FileName, Policy.protectedPath))) {
        FError = "'" + FileName + "' is the input file; choose another output";
    } else if (!FFileStream.Open(FileName,
                                 Policy.overwrite ? File::Mode::Truncate : File::Mode::CreateNew)) {
        struct stat st {};
        // When a create without overwrite fails and the path exists, the message blames the
        // existing file; any other failure reports the file layer's error.
        FError = !Policy.overwrite && ::stat(FileName.c_str(), &st) == 0
                     ? "'" + FileName + "' already exists (use --force to replace it)"
                     : "cannot create '" + FileName + "': " + FFileStream.LastError();
    } else {
        FCreated = true;
        return;
    }
    DebugOut("kvz: Error in TOutput.Create call...");
}

TOutput::TOutput(uint16_t PID, TTSDemuxCallback Callback, TTSDemuxCallbackObj CallbackObj)
    : FBuffer(kOutputBufferSize, 0),
      FPID(PID),
      FTSDemuxCallback(Callback),
      FTSDemuxCallbackObj(std::move(CallbackObj)) {}

TOutput::~TOutput() {
    if (!Close()) DebugOut("kvz: Error in TOutput.Destroy call...");
}

bool TOutput::WriteBuffer() {
    const int64_t len = FBuffer.Len();
    if (len == 0) return true;
    // Each write lands at FWritten, the count of bytes already written, so every write follows the
    // previous one.
    if (!FFileStream.WriteAt(FWritten, FBuffer.Head(), static_cast<size_t>(len))) {
        FError = "cannot write '" + FFileName + "': " + FFileStream.LastError();
        // The buffer is emptied even on failure, and FError now makes Ok() false, so later AddData
        // calls return false without buffering.
        FBuffer.Empty();
        return false;
    }
    FWritten += len;
    FBuffer.Empty();
    return true;
}

bool TOutput::AddData(const uint8_t* Data, int32_t Size, int64_t PTS) {
    if (!Ok() || Data == nullptr || Size <= 0) return Ok();
    if (!FFileStream.IsOpen()) {
        // With callback delivery, both callbacks may be set and each gets the same bytes; their
        // return values are ignored.
        if (FTSDemuxCallback) FTSDemuxCallback(Data, Size, FPID, PTS);
        if (FTSDemuxCallbackObj) FTSDemuxCallbackObj(Data, Size, FPID, PTS);
        return true;
    }
    FBuffer.AddData(Data, Size);
    if (FBuffer.Len() >= kOutputFlushAt && !WriteBuffer()) {
        DebugOut("kvz: Error in TOutput.AddData call... " + FFileName);
        return false;
    }
    return true;
}

bool TOutput::Flush() {
    // With an empty buffer, Flush returns Ok(), so an earlier error still shows.
    if (FBuffer.Len() == 0) return Ok();
    if (FFileStream.IsOpen()) {
        if (!WriteBuffer()) {
            DebugOut("kvz: Error in TOutput.Flush call...");
            return false;
        }
        return true;
    }
    if (FTSDemuxCallback)
        FTSDemuxCallback(FBuffer.Head(), static_cast<int32_t>(FBuffer.Len()), FPID, -1);
    if (FTSDemuxCallbackObj)
        FTSDemuxCallbackObj(FBuffer.Head(), static_cast<int32_t>(FBuffer.Len()), FPID, -1);
    FBuffer.Empty();
    return Ok();
}

bool TOutput::Close() {
    const bool flushed = Flush();
    FFileStream.Close();
    // The flush and the close both run even after an error; the result is false when either a
    // write failed now or one failed earlier.
    return flushed && Ok();
}
