#include "browse/PacketSearch.h"

std::optional<int64_t> FindPacketForward(const File& file, int32_t packetLength, int64_t start,
                                         const PacketMatch& match, std::vector<uint8_t>& buffer) {
    if (packetLength < kTransportPacketSize || start < 0) return std::nullopt;
    const size_t blockSize = static_cast<size_t>(packetLength) * kSearchBlockPackets;
    if (buffer.size() < blockSize) buffer.resize(blockSize);
    const int64_t L = packetLength;
    TMPEGTSBasePacketParser parser;
    int64_t block = start;
    while (true) {
        const int64_t n = file.ReadAt(block, buffer.data(), blockSize);
        if (n < kTransportPacketSize) return std::nullopt;
        const uint8_t* data = buffer.data();
        int64_t p = 0;
        // Synchronise: a sync byte, confirmed one packet further when the block holds it.
        while (p + kTransportPacketSize <= n) {
            if (data[p] == 0x47 && (n - p <= L || data[p + L] == 0x47)) break;
            ++p;
        }
        for (; p + kTransportPacketSize <= n; p += L) {
            if (parser.ParseData(data + p, packetLength) != S_OK) continue;
            if (match(parser.TransportStreamProgram(), block + p)) return block + p;
        }
        if (n <= L) return std::nullopt;
        block += n - L;
    }
}
