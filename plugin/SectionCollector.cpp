/*
 * Reassembles sections from packet payloads. In a unit-start packet the pointer field closes the
 * section in progress and opens new ones. Take fills each section first to its 3-byte header,
 * whose 12-bit section_length gives the full size, and then to that size. The handler hears of
 * each start and each completion.
 */
#include "plugin/SectionCollector.h"

#include <algorithm>

namespace {

constexpr int32_t kSectionHeader = 3;
// The 12-bit length allows at most 4095 bytes after the header, so reserving 4098 once means
// appends never reallocate.
constexpr int32_t kLongestSection = kSectionHeader + 4095;

}  // namespace

void SectionCollector::AddPayload(uint32_t pid, const uint8_t* payload, int32_t size,
                                  bool unitStart, bool continuous, int64_t offset,
                                  Handler& handler) {
    if (section_.capacity() == 0) section_.reserve(kLongestSection);
    // A discontinuity drops the section in progress before any byte of this payload is used.
    if (!continuous) active_ = false;
    if (size <= 0) return;
    int32_t pos = 0;
    if (unitStart) {
        const int32_t pointer = payload[0];
        pos = 1;
        // The bytes before the pointed position end the section in progress.
        if (active_) Take(pid, payload + pos, std::min(pointer, size - pos), offset, handler);
        active_ = false;
        pos += pointer;
        // Sections start back to back until stuffing (0xFF) or the payload's end.
        while (pos < size && payload[pos] != 0xFF) {
            section_.clear();
            needed_ = 0;
            active_ = true;
            startOffset_ = offset;
            handler.SectionStart(pid, payload[pos], offset);
            const int32_t used = Take(pid, payload + pos, size - pos, offset, handler);
            pos += used;
            // Still active means the payload ran out before the section's end.
            if (active_) break;  // continues in a later packet
        }
    } else if (active_) {
        Take(pid, payload, size, offset, handler);
    }
}

int32_t SectionCollector::Take(uint32_t pid, const uint8_t* data, int32_t size, int64_t offset,
                               Handler& handler) {
    int32_t used = 0;
    if (needed_ == 0) {
        const int32_t head = std::min(kSectionHeader - int32_t(section_.size()), size);
        section_.insert(section_.end(), data, data + head);
        used = head;
        if (int32_t(section_.size()) < kSectionHeader) return used;
        // For example, header bytes B0 00 0D give a length of 13 and a needed size of 16.
        needed_ = kSectionHeader + ((section_[1] & 0x0F) << 8 | section_[2]);
    }
    const int32_t part = std::min(needed_ - int32_t(section_.size()), size - used);
    section_.insert(section_.end(), data + used, data + used + part);
    used += part;
    // needed_ stays set after completion and is cleared only when the next section starts.
    if (int32_t(section_.size()) == needed_) {
        active_ = false;
        handler.SectionComplete(pid, section_.data(), needed_, startOffset_, offset);
    }
    return used;
}
