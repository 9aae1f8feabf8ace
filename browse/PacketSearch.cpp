#include "browse/PacketSearch.h"

#include <algorithm>
#include <cstring>

std::optional<int64_t> FindPacketForward(const File& file, int32_t packetLength, int64_t start,
                                         const PacketMatch& match, std::vector<uint8_t>& buffer,
                                         const SearchControl& control) {
    if (packetLength < kTransportPacketSize || start < 0) return std::nullopt;
    const size_t blockSize = static_cast<size_t>(packetLength) * kSearchBlockPackets;
    if (buffer.size() < blockSize) buffer.resize(blockSize);
    const int64_t L = packetLength;
    const int64_t end = start > std::numeric_limits<int64_t>::max() - control.limit
                            ? std::numeric_limits<int64_t>::max()
                            : start + control.limit;
    TMPEGTSBasePacketParser parser;
    int64_t block = start;
    while (block < end) {
        if (control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed))
            return std::nullopt;
        if (control.reached != nullptr) control.reached->store(block, std::memory_order_relaxed);
        const int64_t n = file.ReadAt(block, buffer.data(), blockSize);
        if (n < kTransportPacketSize) return std::nullopt;
        const uint8_t* data = buffer.data();
        // Packets that start beyond the limit are not looked at.
        const int64_t last = std::min(n, end - block);
        int64_t p = 0;
        // Synchronise: a sync byte, confirmed one packet further when the block holds it.
        while (p + kTransportPacketSize <= n && p < last) {
            const auto* sync = static_cast<const uint8_t*>(
                std::memchr(data + p, 0x47, static_cast<size_t>(last - p)));
            if (sync == nullptr) {
                p = last;
                break;
            }
            p = sync - data;
            if (p + kTransportPacketSize > n || n - p <= L || data[p + L] == 0x47) break;
            ++p;
        }
        for (; p + kTransportPacketSize <= n && p < last; p += L) {
            if (parser.ParseData(data + p, packetLength) != S_OK) continue;
            if (match(parser.TransportStreamProgram(), block + p)) return block + p;
        }
        if (n <= L) return std::nullopt;
        block += n - L;
    }
    return std::nullopt;
}

std::optional<int64_t> FindNextPacketStart(const File& file, int32_t packetLength, int64_t start,
                                           int64_t limit, std::vector<uint8_t>& buffer) {
    SearchControl control;
    control.limit = limit;
    return FindPacketForward(
        file, packetLength, start, [](const TTransportStreamProgram&, int64_t) { return true; },
        buffer, control);
}
