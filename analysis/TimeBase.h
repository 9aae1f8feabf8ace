#pragma once
// Places the packets of a file in time from clock samples taken at known file offsets: the PCRs
// of one PID, or the arrival time stamps of 192-byte packets. A packet's time is interpolated
// between the two samples around it, so it is known once the sample after it has been added;
// packets before the first sample and after the last have no time.
#include <cstdint>

// System clock ticks per second (PCR and arrival time stamps count at 27 MHz).
inline constexpr int64_t kSystemClockHz = 27000000;

class TimeBase {
  public:
    enum class Source { None, PCR, ArrivalStamps };

    explicit TimeBase(Source source = Source::None) : source_(source) {}
    void Reset(Source source);

    // Adds the sample of the packet at `offset` (offsets increase): a PCR as base * 300 +
    // extension, or a 30-bit arrival time stamp. The time stays continuous: a signalled
    // discontinuity, a clock that runs backwards or leaps far beyond what the byte rate before it
    // predicts is bridged at that byte rate. Wrap-arounds of the clock are unwrapped.
    void AddSample(int64_t offset, int64_t clock, bool discontinuity = false);

    // Ticks since the first sample of the packet at `offset`; false unless the offset lies
    // between the last two samples (inclusive).
    bool TicksAt(int64_t offset, int64_t& ticks) const;

    Source source() const { return source_; }
    int64_t SampleCount() const { return count_; }
    int64_t FirstOffset() const { return firstOffset_; }
    int64_t PreviousOffset() const { return previousOffset_; }
    int64_t LastOffset() const { return lastOffset_; }
    int64_t PreviousTicks() const { return previousTicks_; }
    int64_t LastTicks() const { return lastTicks_; }
    // Clock ticks per byte between the last two samples that were not bridged; 0 before.
    double TicksPerByte() const { return ticksPerByte_; }
    // Jumps bridged so far.
    int64_t Bridges() const { return bridges_; }

  private:
    int64_t Modulus() const;

    Source source_ = Source::None;
    int64_t count_ = 0;
    int64_t firstOffset_ = -1;
    int64_t previousOffset_ = -1, lastOffset_ = -1;
    int64_t previousTicks_ = 0, lastTicks_ = 0;
    int64_t lastClock_ = 0;
    double ticksPerByte_ = 0;
    int64_t bridges_ = 0;
};
