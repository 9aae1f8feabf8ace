#pragma once
#include <climits>
#include <cstdint>

// Maps packet indexes onto a scroll bar's int range. Up to 2^31 - 1 packets one step is one
// packet; beyond that each step covers several packets (the keys still reach every packet).
class PacketScroll {
  public:
    void SetPacketCount(int64_t count) {
        const int64_t last = count > 0 ? count - 1 : 0;
        packetsPerStep_ = last / INT_MAX + 1;
        maximum_ = static_cast<int>(last / packetsPerStep_);
    }
    int Maximum() const { return maximum_; }
    int64_t PacketsPerStep() const { return packetsPerStep_; }
    int ToScroll(int64_t packet) const {
        if (packet <= 0) return 0;
        const int64_t step = packet / packetsPerStep_;
        return step > maximum_ ? maximum_ : static_cast<int>(step);
    }
    int64_t ToPacket(int scroll) const {
        return static_cast<int64_t>(scroll < 0 ? 0 : scroll) * packetsPerStep_;
    }

  private:
    int64_t packetsPerStep_ = 1;
    int maximum_ = 0;
};
