// The statistics scan behind the stream overview, fed in blocks as the whole-file scan reads
// them (small blocks here, so that packets and sections cross block edges), then its figures.
#include <algorithm>

#include "analysis/StreamScan.h"
#include "fuzz/FuzzStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzStream stream;
    if (!stream.Lay(data, size)) return 0;
    const std::vector<uint8_t>& image = stream.Image();
    const auto fileSize = static_cast<int64_t>(image.size());
    const int32_t length = stream.PacketLength();
    StreamScanner scanner(length, stream.JunkLength(), fileSize);
    // Enough for a few packets: what the scan holds back must never outgrow a block.
    const int64_t block = 4 * 204 + data[0] % 251;
    int64_t offset = std::max<int64_t>(0, stream.JunkLength() - (length == 192 ? 4 : 0));
    while (offset < fileSize) {
        const int64_t read = std::min(block, fileSize - offset);
        const bool atEnd = offset + read >= fileSize;
        const int64_t next = scanner.AddBlock(image.data() + offset, read, offset, atEnd);
        if (atEnd || next <= offset) break;
        offset = next;
    }
    scanner.Finish();
    scanner.Result(true);
    return 0;
}
