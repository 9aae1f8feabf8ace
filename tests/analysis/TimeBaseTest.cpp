// Packet times interpolated between clock samples: PCRs with their wrap and jumps, arrival stamps.
#include <gtest/gtest.h>

#include "analysis/TimeBase.h"

namespace {

// Ticks of the system clock in one millisecond, so 40 * kMs is 40 ms of clock.
constexpr int64_t kMs = kSystemClockHz / 1000;
// A PCR's 33-bit base counts in units of 300 ticks, so the clock repeats after 2^33 * 300 ticks.
constexpr int64_t kPCRWrap = (int64_t{1} << 33) * 300;

// Time at `offset`, failing the test and naming the offset when TicksAt finds none there; -1 is
// then returned.
int64_t At(const TimeBase& t, int64_t offset) {
    int64_t ticks = -1;
    EXPECT_TRUE(t.TicksAt(offset, ticks)) << offset;
    return ticks;
}

}  // namespace

TEST(TimeBase, InterpolatesBetweenTheLastTwoSamplesOnly) {
    TimeBase t(TimeBase::Source::PCR);
    int64_t ticks = 0;
    EXPECT_FALSE(t.TicksAt(0, ticks));
    // The first sample is tick zero: times count from its clock of 5000 ms, not from the clock's
    // own origin.
    t.AddSample(1880, 5000 * kMs);
    EXPECT_EQ(At(t, 1880), 0);
    EXPECT_FALSE(t.TicksAt(1692, ticks));  // before the first sample: no time
    t.AddSample(1880 + 40 * 188, 5040 * kMs);
    // Ten packets into a 40-packet span that lasted 40 ms: 10 * 188 bytes at kMs / 188 ticks per
    // byte gives 10 ms.
    EXPECT_EQ(At(t, 1880 + 10 * 188), 10 * kMs);
    EXPECT_EQ(At(t, 1880 + 40 * 188), 40 * kMs);
    EXPECT_FALSE(t.TicksAt(1880 + 41 * 188, ticks));  // after the last: not yet
    t.AddSample(1880 + 80 * 188, 5080 * kMs);
    // The third sample drops the first, so offset 1880 + 10 * 188 lies before the held span, which
    // starts at 1880 + 40 * 188.
    EXPECT_FALSE(t.TicksAt(1880 + 10 * 188, ticks));  // no longer held
    EXPECT_EQ(At(t, 1880 + 60 * 188), 60 * kMs);
    EXPECT_DOUBLE_EQ(t.TicksPerByte(), double(kMs) / 188);
    EXPECT_EQ(t.SampleCount(), 3);
}

TEST(TimeBase, ClockWrapContinuesJumpsAreBridged) {
    struct Case {
        const char* name;
        int64_t secondClock;
        bool discontinuity;
        int64_t expected;  // ticks of the third sample, 80 packets after the first
    };
    // The first sample lies 60 ms and the second 20 ms before the wrap, so the wrap case crosses
    // it: (start + 80 ms) % wrap is 60 ms.
    const int64_t start = kPCRWrap - 20 * kMs;
    const Case cases[] = {
        {"wrap of the 33-bit base", (start + 80 * kMs) % kPCRWrap, false, 80 * kMs},
        {"signalled restart: the byte rate bridges it", 7 * kMs, true, 80 * kMs},
        {"clock going back", start - 500 * kMs, false, 80 * kMs},
        {"clock leaping by a minute", start + 60000 * kMs, false, 80 * kMs},
        {"a long but plausible step is time", start + 300 * kMs, false, 300 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeBase t(TimeBase::Source::PCR);
        t.AddSample(0, start - 40 * kMs);
        t.AddSample(40 * 188, start);
        t.AddSample(120 * 188, c.secondClock, c.discontinuity);
        // Subtracting the 40 ms between the first two samples leaves the step from the second
        // sample to the third; a bridged jump takes 80 packets at 1 ms per packet.
        EXPECT_EQ(t.LastTicks() - 40 * kMs, c.expected);
    }
}

TEST(TimeBase, ArrivalStampsWrapAt30Bits) {
    TimeBase t(TimeBase::Source::ArrivalStamps);
    const int64_t wrap = int64_t{1} << 30;
    // From wrap - 1 ms to 1 ms is 2 ms forward, and Bridges() stays 0 because a 30-bit wrap is
    // time, not a jump.
    t.AddSample(0, wrap - kMs);
    t.AddSample(192, kMs);
    EXPECT_EQ(t.LastTicks(), 2 * kMs);
    EXPECT_EQ(t.Bridges(), 0);
}
