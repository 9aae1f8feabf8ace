#include "operations/StreamTextDump.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "browse/PacketBrowser.h"
#include "core/Buffer.h"
#include "core/StreamDetection.h"
#include "core/TSFileStream.h"
#include "operations/FilterRun.h"
#include "platform/BlockReader.h"

namespace {

// A whole read block and the part of a packet left before it.
constexpr int64_t kDumpBufferSize = BlockReader::kDefaultBlockSize + 65536;

void AppendPart(std::string& Line, const char* Label, const std::string& Cell) {
    if (Cell.empty()) return;
    Line += Label;
    Line += Cell;
}

// Decodes packets from the head of `Buffer` while a whole packet length is there, skipping
// bytes that are not sync bytes.
class DumpWriter {
  public:
    DumpWriter(TPacketBrowser& Browser, TOutput& Output, int32_t PacketLength,
               const RunOptions& Options)
        : FBrowser(Browser), FOutput(Output), FPacketLength(PacketLength), FOptions(Options) {
        FLine.reserve(160);
    }

    // Consumes whole packets (and junk) from the buffer; false when cancelled.
    bool Drain(TBuffer& Buffer) {
        const int64_t L = FPacketLength;
        uint32_t start = 0;
        if (Buffer.Len() > L &&
            GetTSStreamSyncPoint_Forward(Buffer.Head(), static_cast<uint32_t>(Buffer.Len()),
                                         static_cast<uint32_t>(L), start)) {
            Skip(Buffer, start);
        } else if (Buffer.Len() > L) {
            // No packet start in this stretch: keep only what may begin one in the next chunk.
            Skip(Buffer, Buffer.Len() - L);
            return true;
        }
        while (Buffer.Len() >= L) {
            if (Buffer.Head()[0] != 0x47) {
                // On to the next sync byte that still has a whole packet length behind it.
                Skip(Buffer, FindSyncByte(Buffer.Head(), Buffer.Len() - L + 1));
                continue;
            }
            Write(Buffer.Head(), static_cast<int32_t>(L));
            Skip(Buffer, L);
            if (Cancelled()) return false;
        }
        return true;
    }

    // The end of the file: a last packet whose 188 transport bytes are all there (a 192-byte
    // file ends without the prefix of a following packet) still gets its line.
    void DrainLast(TBuffer& Buffer) {
        if (Buffer.Len() >= kTransportPacketSize && Buffer.Head()[0] == 0x47)
            Write(Buffer.Head(), static_cast<int32_t>(Buffer.Len()));
        Buffer.Empty();
    }

  private:
    void Skip(TBuffer& Buffer, int64_t Count) {
        Buffer.SetFirst(Buffer.First() + Count);
        FOffset += Count;
    }
    void Write(const uint8_t* Packet, int32_t Size) {
        if (!FBrowser.ParseTSPacketEx(FRow, Packet, Size, FOffset)) return;
        RowCellTexts(FRow, FCells);
        FLine.clear();
        AppendStreamTextDumpLine(FCells, FLine);
        FOutput.AddData(reinterpret_cast<const uint8_t*>(FLine.data()),
                        static_cast<int32_t>(FLine.size()), -1);
    }
    bool Cancelled() const {
        return FOptions.cancel && FOptions.cancel->load(std::memory_order_relaxed);
    }

    TPacketBrowser& FBrowser;
    TOutput& FOutput;
    int32_t FPacketLength;
    const RunOptions& FOptions;
    int64_t FOffset = 0;  // file offset of the buffer's head
    TTSPacketInfo FRow{};
    RowCells FCells;
    std::string FLine;
};

}  // namespace

void AppendStreamTextDumpLine(const RowCells& Cells, std::string& Line) {
    AppendPart(Line, "Offset: ", Cells[kColOffset]);
    AppendPart(Line, "; PID: ", Cells[kColPID]);
    AppendPart(Line, "; ES ID: ", Cells[kColES]);
    AppendPart(Line, "; PCR: ", Cells[kColPCR]);
    AppendPart(Line, "; PTS: ", Cells[kColPTS]);
    AppendPart(Line, "; DTS: ", Cells[kColDTS]);
    Line += "\r\n";
}

RunResult RunStreamTextDump(const std::string& Input, const std::string& Output,
                            const RunOptions& Options) {
    return RunWithOutputFile(Input, Output, Options, [&](RunInput& input, TOutput& output) {
        auto browser = std::make_unique<TPacketBrowser>();
        browser->Open(MakeTSFileStream(input.file, input.packetLength, input.junkLength));
        TBuffer buffer(kDumpBufferSize, 0);
        DumpWriter writer(*browser, output, input.packetLength, Options);
        bool cancelled = false;
        // Each block goes behind what is left of a packet from the one before.
        RunResult result = FeedBlocks(
            input, Options,
            [&](const uint8_t* data, int64_t size) {
                while (size > 0 && !cancelled) {
                    const int64_t part = std::min(size, buffer.Left());
                    std::memcpy(buffer.Tail(), data, static_cast<size_t>(part));
                    buffer.Commit(part);
                    data += part;
                    size -= part;
                    cancelled = !writer.Drain(buffer);
                    buffer.Compact();
                }
                return output.Ok() && !cancelled;
            },
            [&] { return output.Error(); });
        if (cancelled) return RunFailure(RunStatus::Cancelled, "cancelled");
        if (result.status == RunStatus::Ok) writer.DrainLast(buffer);
        if (!output.Ok()) return RunFailure(RunStatus::OutputFailed, output.Error());
        return result;
    });
}
