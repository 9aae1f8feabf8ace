#pragma once
// The descriptor loops of a section read straight from its bytes, independently of the parsers.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

using TagLength = std::pair<int, int>;

class RawLoops {
  public:
    struct Span {
        size_t at, size;
    };

    explicit RawLoops(const std::vector<uint8_t>& s) : s_(s) {}

    // Reads the loops of the tables that have them (CAT, PMT, TSDT, DSM-CC stream descriptors,
    // NIT, BAT, SDT, EIT, TOT, SIT); false for any other table.
    bool Read() {
        if (s_.size() < 12) return false;
        const uint8_t tid = s_[0];
        if (tid == 0x01 || tid == 0x03 || tid == 0x3D) {
            Loop(8, s_.size() - 12);
        } else if (tid == 0x02) {
            Entries(LoopAt(10), 5, 3);
        } else if (tid == 0x40 || tid == 0x41 || tid == 0x4A) {
            Entries(LoopAt(8) + 2, 6, 4);
        } else if (tid == 0x42 || tid == 0x46) {
            Entries(11, 5, 3);
        } else if (tid >= 0x4E && tid <= 0x6F) {
            Entries(14, 12, 10);
        } else if (tid == 0x73) {
            LoopAt(8);
        } else if (tid == 0x7F) {
            Entries(LoopAt(8), 4, 2);
        } else {
            return false;
        }
        return true;
    }

    // The (descriptor_tag, descriptor_length) of every descriptor in loop order; a descriptor
    // cut after its tag has length -1.
    const std::vector<TagLength>& pairs() const { return pairs_; }
    // Each loop's bytes inside the section (before the CRC_32), in section order.
    const std::vector<Span>& spans() const { return spans_; }

  private:
    // The loop of the 12-bit length at `lengthAt`, starting right after it; returns its end.
    size_t LoopAt(size_t lengthAt) {
        const size_t length = (U8(lengthAt) & 0x0Fu) << 8 | U8(lengthAt + 1);
        return Loop(lengthAt + 2, length);
    }
    size_t Loop(size_t at, size_t length) {
        // Only the bytes before the CRC_32 are the loop's, whatever the length says.
        const size_t end = std::min(at + length, s_.size() - 4);
        if (at < end) spans_.push_back({at, end - at});
        for (size_t d = at; d < end; d += 2 + U8(d + 1))
            pairs_.emplace_back(s_[d], d + 1 < end ? s_[d + 1] : -1);
        return at + length;
    }
    // Entries from `at` to the CRC, each `head` bytes with its loop length at `lengthAt`.
    void Entries(size_t at, size_t head, size_t lengthAt) {
        while (at + head <= s_.size() - 4) at = LoopAt(at + lengthAt) + (head - lengthAt - 2);
    }
    uint32_t U8(size_t at) const { return at < s_.size() ? s_[at] : 0; }

    const std::vector<uint8_t>& s_;
    std::vector<TagLength> pairs_;
    std::vector<Span> spans_;
};
