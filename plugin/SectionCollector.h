#pragma once
// Gathers the PSI/SI sections of one PID from its packets' payloads: where each section starts,
// and each section whole once its last byte has arrived.
#include <cstdint>
#include <vector>

class SectionCollector {
  public:
    struct Handler {
        virtual ~Handler() = default;
        // The first byte of a section (its table_id) in the packet at `offset`.
        virtual void SectionStart(uint32_t pid, uint8_t tableId, int64_t offset) = 0;
        // A whole section: it started in the packet at `startOffset` and ended in the one at
        // `endOffset`.
        virtual void SectionComplete(uint32_t pid, const uint8_t* section, int32_t size,
                                     int64_t startOffset, int64_t endOffset) = 0;
    };

    // The payload of one packet of this PID; `continuous` is false when packets were lost
    // before it, which drops a section in progress.
    void AddPayload(uint32_t pid, const uint8_t* payload, int32_t size, bool unitStart,
                    bool continuous, int64_t offset, Handler& handler);

  private:
    // Takes section bytes; returns how many it used.
    int32_t Take(uint32_t pid, const uint8_t* data, int32_t size, int64_t offset, Handler& handler);

    std::vector<uint8_t> section_;  // the section in progress, reserved once
    int32_t needed_ = 0;            // its whole size once the header is in; 0 unknown
    int64_t startOffset_ = -1;
    bool active_ = false;
};
