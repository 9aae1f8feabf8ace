#include "analysis/TimeBase.h"

#include <cmath>
#include <cstdlib>

namespace {

// A clock step further than this from the byte rate's prediction is a jump, not elapsed time.
constexpr int64_t kLeapTicks = kSystemClockHz;
// With no byte rate yet, a step beyond this is a jump.
constexpr int64_t kLongestStep = 10 * kSystemClockHz;

}  // namespace

void TimeBase::Reset(Source source) {
    *this = TimeBase(source);
}

int64_t TimeBase::Modulus() const {
    // PCR: 33-bit base times 300; arrival stamps: 30 bits.
    return source_ == Source::ArrivalStamps ? int64_t{1} << 30 : (int64_t{1} << 33) * 300;
}

void TimeBase::AddSample(int64_t offset, int64_t clock, bool discontinuity) {
    if (count_ > 0 && offset <= lastOffset_) return;
    if (count_ == 0) {
        firstOffset_ = previousOffset_ = lastOffset_ = offset;
        previousTicks_ = lastTicks_ = 0;
        lastClock_ = clock;
        count_ = 1;
        return;
    }
    const int64_t modulus = Modulus();
    int64_t step = ((clock - lastClock_) % modulus + modulus) % modulus;
    const int64_t bytes = offset - lastOffset_;
    const auto predicted = static_cast<int64_t>(std::llround(ticksPerByte_ * double(bytes)));
    const bool leap =
        ticksPerByte_ > 0 ? std::llabs(step - predicted) > kLeapTicks : step > kLongestStep;
    if (discontinuity || leap) {
        step = predicted;
        ++bridges_;
    } else if (bytes > 0) {
        ticksPerByte_ = double(step) / double(bytes);
    }
    previousOffset_ = lastOffset_;
    previousTicks_ = lastTicks_;
    lastOffset_ = offset;
    lastTicks_ += step;
    lastClock_ = clock;
    ++count_;
}

bool TimeBase::TicksAt(int64_t offset, int64_t& ticks) const {
    if (count_ == 0 || offset < previousOffset_ || offset > lastOffset_) return false;
    if (offset == lastOffset_ || lastOffset_ == previousOffset_) {
        ticks = lastTicks_;
        return true;
    }
    // 128-bit product: a whole file's bytes times a whole file's ticks overflows 64 bits.
    const __int128 span = lastTicks_ - previousTicks_;
    ticks = previousTicks_ + static_cast<int64_t>(span * (offset - previousOffset_) /
                                                  (lastOffset_ - previousOffset_));
    return true;
}
