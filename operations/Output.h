#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/Buffer.h"
#include "platform/File.h"

// Receivers of demultiplexed bytes: data, size, PID and the 33-bit PTS of the PES packet whose
// elementary-stream bytes begin in this block, or -1.
using TTSDemuxCallback = bool (*)(const uint8_t* Data, int32_t Size, int32_t PID, int64_t PTS);
using TTSDemuxCallbackObj =
    std::function<bool(const uint8_t* Data, int32_t Size, int32_t PID, int64_t PTS)>;

// How an output file is created: whether an existing file may be replaced, and a file that must
// never be written (the input of the run).
struct OutputPolicy {
    bool overwrite = true;
    std::string protectedPath;
};

// One output of a run: a file written through a half-megabyte buffer, or a pair of callbacks.
class TOutput {
  public:
    // File delivery. Check Ok(): the file may have been refused or not created.
    explicit TOutput(const std::string& FileName, const OutputPolicy& Policy = {});
    // Callback delivery: no file; data goes straight to the callbacks.
    TOutput(uint16_t PID, TTSDemuxCallback Callback, TTSDemuxCallbackObj CallbackObj);
    ~TOutput();
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;

    bool AddData(const uint8_t* Data, int32_t Size, int64_t PTS);
    // Writes out the buffered bytes and empties the buffer.
    bool Flush();
    // Flushes and closes the file; false when any write failed.
    bool Close();

    bool Ok() const { return FError.empty(); }
    // Why the file could not be created or written, for the user.
    const std::string& Error() const { return FError; }
    const std::string& FileName() const { return FFileName; }
    bool HasFile() const { return FFileStream.IsOpen() || FCreated; }
    int64_t BytesWritten() const { return FWritten + FBuffer.Len(); }
    uint16_t PID() const { return FPID; }

  private:
    bool WriteBuffer();

    File FFileStream;
    TBuffer FBuffer;
    std::string FFileName;
    uint16_t FPID = 0;
    TTSDemuxCallback FTSDemuxCallback = nullptr;
    TTSDemuxCallbackObj FTSDemuxCallbackObj;
    int64_t FWritten = 0;
    bool FCreated = false;
    std::string FError;
};
