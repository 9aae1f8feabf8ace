#include "browse/PacketSearch.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/BlockReader.h"

namespace {

// A search usually ends near its start: its first read is small, the later ones grow.
constexpr int64_t kFirstSearchBlock = 64 * 1024;

// Walks the packets of the blocks a reader delivers and tests each against the query.
class PacketWalk {
  public:
    PacketWalk(int32_t packetLength, int64_t end, const PacketQuery& query)
        : L_(packetLength), end_(end), query_(query) {}

    // Looks at the packets of one block whose bytes are all present (`last`: no bytes follow,
    // so a packet needs only its own 188 bytes and no sync byte after it). Returns the hit's
    // offset, or -1; Unread() then tells how many bytes at the block's end wait for the next.
    int64_t Walk(const uint8_t* data, int64_t size, int64_t base, bool last) {
        if (base != expectedBase_) synced_ = false;  // the blocks do not join
        const auto room = [&](int64_t p) {
            return last ? p + kTransportPacketSize <= size : p + L_ < size;
        };
        int64_t p = 0;
        while (room(p) && base + p < end_) {
            if (!synced_) {
                // A sync byte confirmed one packet length further, where the block shows it.
                const int64_t stop = std::min(size, end_ - base);
                const auto* sync = static_cast<const uint8_t*>(
                    std::memchr(data + p, 0x47, static_cast<size_t>(stop - p)));
                if (sync == nullptr) {
                    p = stop;
                    break;
                }
                p = sync - data;
                if (!room(p)) break;
                if (p + L_ < size && data[p + L_] != 0x47) {
                    ++p;
                    continue;
                }
                synced_ = true;
            } else if (data[p] != 0x47) {
                synced_ = false;
                ++p;
                continue;
            }
            if (Accepts(data + p, data + size, base + p)) return base + p;
            p += L_;
        }
        p = std::min(p, size);
        unread_ = size - p;
        expectedBase_ = base + p;  // where the next block starts when it carries the unread bytes
        return -1;
    }

    int64_t Unread() const { return unread_; }

  private:
    bool Accepts(const uint8_t* packet, const uint8_t* end, int64_t offset) {
        if (query_.pid >= 0 && ((packet[1] & 0x1F) << 8 | packet[2]) != query_.pid) return false;
        if (query_.payloadStart && (packet[1] & 0x40) == 0) return false;
        if (query_.adaptationField && (packet[3] & 0x20) == 0) return false;
        if (query_.bytes && !query_.bytes(packet, end, offset)) return false;
        if (!query_.match) return true;
        return parser_.ParseData(packet, L_) == S_OK &&
               query_.match(parser_.TransportStreamProgram(), offset);
    }

    const int64_t L_;
    const int64_t end_;
    const PacketQuery& query_;
    TMPEGTSBasePacketParser parser_;
    bool synced_ = false;
    int64_t expectedBase_ = -1;
    int64_t unread_ = 0;
};

int64_t SaturatingAdd(int64_t a, int64_t b) {
    return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max()
                                                       : a + b;
}

}  // namespace

std::optional<int64_t> FindPacketForward(const File& file, int32_t packetLength, int64_t start,
                                         const PacketQuery& query, const SearchControl& control) {
    if (packetLength < kTransportPacketSize || start < 0 || !file.IsOpen()) return std::nullopt;
    const int64_t L = packetLength;
    // Packets that start beyond the limit are not looked at.
    const int64_t end = SaturatingAdd(start, control.limit);
    BlockReader::Options options;
    options.start = start;
    options.end = SaturatingAdd(end, L + 1);
    options.firstBlockSize = std::min(kFirstSearchBlock, SaturatingAdd(control.limit, L + 1));
    options.maxCarry = L + 1;
    options.skipHoles = true;
    BlockReader reader(file, options);
    PacketWalk walk(packetLength, end, query);
    BlockReader::Block block;
    bool any = false;
    for (;;) {
        if (control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed))
            return std::nullopt;
        const int64_t carry = any ? walk.Unread() : 0;
        if (!reader.Next(block, carry)) break;
        any = true;
        if (control.reached != nullptr)
            control.reached->store(block.offset, std::memory_order_relaxed);
        const int64_t hit = walk.Walk(block.data, block.size, block.offset, false);
        if (hit >= 0) return hit;
    }
    if (!any || reader.Failed()) return std::nullopt;
    // The file's last bytes: packets without a sync byte after them.
    const int64_t tail = walk.Unread();
    const int64_t hit =
        walk.Walk(block.data + block.size - tail, tail, block.offset + block.size - tail, true);
    if (hit >= 0) return hit;
    return std::nullopt;
}

std::optional<int64_t> FindPacketForward(const File& file, int32_t packetLength, int64_t start,
                                         const PacketMatch& match, const SearchControl& control) {
    PacketQuery query;
    query.match = match;
    return FindPacketForward(file, packetLength, start, query, control);
}

std::optional<int64_t> FindNextPacketStart(const File& file, int32_t packetLength, int64_t start,
                                           int64_t limit) {
    SearchControl control;
    control.limit = limit;
    return FindPacketForward(file, packetLength, start, PacketQuery{}, control);
}
