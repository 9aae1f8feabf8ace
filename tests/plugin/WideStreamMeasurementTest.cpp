// The measurement over a stream that uses every PID: a thousand programs in a PAT of several
// sections, each PMT and stream on time. Nothing may be missed or counted twice however many
// programs there are.
#include <gtest/gtest.h>

#include "plugin/TR101290Monitor.h"
#include "tests/support/WideStreams.h"

namespace {

class Count final : public TR101290Monitor::Sink {
  public:
    void Finding(int32_t, int32_t, const char*) override { ++found; }
    int64_t found = 0;
};

TEST(WideStreamMeasurement, EveryProgramOnTimeAndEveryPidInOrder) {
    WideStreamShape shape;
    shape.rounds = 3;
    const std::vector<uint8_t> bytes = MakeWideStream(shape);
    Count sink;
    TR101290Monitor monitor;
    monitor.Start(TR101290Settings(), &sink);
    for (size_t at = 0; at + 188 <= bytes.size(); at += 188)
        monitor.Packet(bytes.data() + at, int64_t(at), nullptr);
    monitor.Finish();
    for (int32_t indicator : {kSyncByteError, kPATError, kPATError2, kContinuityCountError,
                              kPMTError, kPMTError2, kCRCError, kPCRRepetitionError, kPTSError})
        EXPECT_EQ(monitor.Count(indicator), 0) << IndicatorInfo(indicator).name;
}

}  // namespace
