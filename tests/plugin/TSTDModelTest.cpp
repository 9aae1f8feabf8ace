// The decoder buffer model over streams built here slot by slot at a known rate: for each
// buffer the case that just fits and the one a packet more overflows, the access unit that
// comes too late, the data that waits too long, the transport buffer that never empties; and
// the sizes the model takes per stream type and level.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "operations/MPEG_CRC.h"
#include "plugin/TR101290Monitor.h"
#include "plugin/TSTDModel.h"
#include "tests/plugin/TavrinTestSupport.h"
#include "tests/support/StreamBuilder.h"

namespace {

constexpr uint16_t kPID = 0x100;
constexpr int64_t kSecond = 27000000;

struct Violation {
    int32_t kind;
    std::string text;
};

class Collect final : public TSTDModel::Sink {
  public:
    void Violated(int32_t violation, uint32_t, int64_t, const char* text) override {
        found.push_back({violation, text});
    }
    std::vector<Violation> found;
};

// A packet starting an audio PES packet with a PTS (27 MHz ticks, rounded down to 90 kHz),
// its first elementary stream bytes `es`, 170 in all.
std::vector<uint8_t> PesStart(uint16_t pid, int64_t ptsTicks, const std::vector<uint8_t>& es = {}) {
    std::vector<uint8_t> payload = PesHeaderWithPts(0xC0, uint64_t(ptsTicks / 300));
    payload.insert(payload.end(), es.begin(), es.end());
    payload.resize(184, 0xAA);
    return Packet(pid, payload, true);
}

// A packet of 184 further bytes.
std::vector<uint8_t> Continuation(uint16_t pid) {
    return Packet(pid, std::vector<uint8_t>(184, 0xAA));
}

// The packet's section (after a zero pointer_field) with its right CRC_32.
std::vector<uint8_t> WithCRC(std::vector<uint8_t> p) {
    const int length = 3 + ((p[6] & 0x0F) << 8 | p[7]);
    const uint32_t crc = MPEGCRC32(p.data() + 5, length - 4);
    for (int i = 0; i < 4; ++i) p[size_t(5 + length - 4 + i)] = uint8_t(crc >> (24 - 8 * i));
    return p;
}

// One elementary stream on kPID, which also carries the program clock (zero at slot 0). Packet
// slot i starts at i * slotTicks; slotCount between the stream's packets belong to other PIDs.
class Builder {
  public:
    Builder(uint8_t streamType, int64_t slotTicks, std::vector<uint8_t> descriptors = {})
        : slotTicks_(slotTicks) {
        model_.Reset(&sink_);
        model_.AddStream(kPID, streamType, descriptors.data(), int32_t(descriptors.size()), kPID);
        model_.PCR(kPID, 0, 0);
    }
    void Start(int slot, int64_t ptsTicks, const std::vector<uint8_t>& es = {}) {
        const auto p = PesStart(kPID, ptsTicks, es);
        model_.Packet(kPID, p.data(), 4, true, Offset(slot));
    }
    void Continue(int slot) {
        const auto p = Continuation(kPID);
        model_.Packet(kPID, p.data(), 4, false, Offset(slot));
    }
    // The start of slot i on the time base.
    int64_t At(int slot) const { return slot * slotTicks_; }
    std::vector<Violation> Play() {
        model_.Play(LLONG_MAX, double(slotTicks_) / 188, [this](int64_t offset, int64_t& ticks) {
            ticks = offset / 188 * slotTicks_;
            return true;
        });
        return sink_.found;
    }
    std::string Summary() const {
        char text[256];
        model_.Describe(0, text, sizeof text);
        return text;
    }

  private:
    static int64_t Offset(int slot) { return int64_t{slot} * 188; }
    int64_t slotTicks_;
    TSTDModel model_;
    Collect sink_;
};

int Count(const std::vector<Violation>& found, int32_t kind, const std::string& part) {
    int n = 0;
    for (const Violation& v : found) n += v.kind == kind && v.text.find(part) != std::string::npos;
    return n;
}

// A slot of 5076 ticks is a packet at 8 Mbit/s; MPEG audio leaks out of TB at 2 Mbit/s, 47
// bytes in a slot: back-to-back packets add 141 bytes each, three fit in 512 bytes, four not.
TEST(TSTDModel, TransportBufferFitsThreePacketsInARowAndOverflowsAtFour) {
    for (const auto& [packets, overflow] : {std::pair{3, 0}, std::pair{4, 1}}) {
        Builder b(0x03, 5076);
        b.Start(0, b.At(0) + kSecond / 2);
        for (int i = 1; i < packets; ++i) b.Continue(i);
        const auto found = b.Play();
        EXPECT_EQ(Count(found, TSTDModel::kOverflow, "TB overflow"), overflow) << packets;
        EXPECT_EQ(found.size(), size_t(overflow)) << packets;
        EXPECT_NE(b.Summary().find(packets == 3 ? "worst TB 423 of 512" : "worst TB 564 of 512"),
                  std::string::npos)
            << b.Summary();
    }
}

// MPEG audio's B holds 3584 bytes: a PES packet of 170 + 18 * 184 = 3482 bytes fits, one packet
// more (3666 bytes) overflows. One packet in five slotCount leaves TB empty in between.
TEST(TSTDModel, AudioBufferFitsNineteenPacketsAndOverflowsAtTwenty) {
    for (const auto& [packets, overflow] : {std::pair{19, 0}, std::pair{20, 1}}) {
        Builder b(0x03, 5076);
        b.Start(0, b.At(0) + kSecond / 2);
        for (int i = 1; i < packets; ++i) b.Continue(5 * i);
        const auto found = b.Play();
        EXPECT_EQ(Count(found, TSTDModel::kOverflow, "B overflow"), overflow) << packets;
        EXPECT_EQ(found.size(), size_t(overflow)) << packets;
    }
}

// MPEG-2 video at MP@LL (named by the sequence extension in the first packet): MB and EB hold
// (4 ms + 1/750 s) * 4 Mbit/s + 475136 bits = 62058 bytes. The first packet carries 170 bytes,
// each further one 184: 337 packets (61994 bytes) fit, 338 (62178) overflow.
TEST(TSTDModel, VideoBuffersFollowTheLevelOfTheSequenceExtension) {
    const std::vector<uint8_t> extension = {0x00, 0x00, 0x01, 0xB5, 0x14, 0xA0};
    for (const auto& [packets, overflow] : {std::pair{337, 0}, std::pair{338, 1}}) {
        Builder b(0x02, 5076);
        b.Start(0, b.At(0) + kSecond / 2, extension);
        for (int i = 1; i < packets; ++i) b.Continue(2 * i);
        const auto found = b.Play();
        EXPECT_EQ(Count(found, TSTDModel::kOverflow, "MB/EB overflow"), overflow) << packets;
        EXPECT_EQ(found.size(), size_t(overflow)) << packets;
        EXPECT_NE(b.Summary().find("MPEG-2 video MP@LL, leak 4800000 bit/s"), std::string::npos)
            << b.Summary();
    }
}

// An access unit of three packets, one in five slotCount: its last byte leaves TB 141 bytes after
// the packet's end (15228 ticks at 2 Mbit/s). Decoded 1 ms after that it is whole; 1 ms before
// it is not.
TEST(TSTDModel, AccessUnitIncompleteAtItsDecodingTimeIsAnUnderflow) {
    for (const auto& [shiftMs, underflow] : {std::pair{1, 0}, std::pair{-1, 1}}) {
        Builder b(0x03, 5076);
        const int64_t lastOut = b.At(11) + 15228;
        b.Start(0, lastOut + shiftMs * 27000);
        b.Continue(5);
        b.Continue(10);
        // The next access unit, which removes the first.
        b.Start(1000, b.At(1000) + kSecond / 10);
        const auto found = b.Play();
        EXPECT_EQ(Count(found, TSTDModel::kEmpty, "B underflow"), underflow) << shiftMs;
        EXPECT_EQ(found.size(), size_t(underflow)) << shiftMs;
    }
}

// Data may wait a second between entering TB and leaving its buffer.
TEST(TSTDModel, DataThatWaitsLongerThanASecondIsDelayed) {
    for (const auto& [waitMs, delayed] : {std::pair{999, 0}, std::pair{1001, 1}}) {
        Builder b(0x03, 5076);
        b.Start(0, b.At(0) + waitMs * 27000);
        // A packet after the decoding time, which plays the removal.
        const int later = int(2 * kSecond / 5076);
        b.Start(later, b.At(later) + kSecond / 10);
        const auto found = b.Play();
        EXPECT_EQ(Count(found, TSTDModel::kDelay, "1 s"), delayed) << waitMs;
        EXPECT_EQ(found.size(), size_t(delayed)) << waitMs;
    }
}

// MPEG-2 video at MP@LL leaks 600000 bytes/s, 188 bytes in 8460 ticks: with slotCount of 2115 ticks
// two packets in a row and then one in four slotCount keep TB at 141 bytes or more, never empty.
// Access units of 20 packets decoded 20 ms after their start keep MB/EB from overflowing.
TEST(TSTDModel, TransportBufferThatDoesNotEmptyForASecond) {
    const std::vector<uint8_t> extension = {0x00, 0x00, 0x01, 0xB5, 0x14, 0xA0};
    for (const auto& [seconds, stuck] : {std::pair{0.9, 0}, std::pair{1.2, 1}}) {
        Builder b(0x02, 2115);
        const int last = int(seconds * kSecond / 2115);
        int n = 0;
        for (int slot = 0; slot <= last; slot += n == 0 ? 1 : 4, ++n)
            if (n % 20 == 0)
                b.Start(slot, b.At(slot) + kSecond / 50, extension);
            else
                b.Continue(slot);
        const auto found = b.Play();
        EXPECT_EQ(Count(found, TSTDModel::kEmpty, "TB not empty"), stuck) << seconds;
        EXPECT_EQ(found.size(), size_t(stuck)) << seconds;
    }
}

// Sizes and leak rates per stream type, from the descriptors or the stream's own headers, and
// the defaults when neither names a level.
TEST(TSTDSizes, SizesPerStreamTypeAndLevel) {
    struct Case {
        const char* what;
        uint8_t streamType;
        std::vector<uint8_t> descriptors, es;
        double rx, bytes;
    };
    const double overhead = 0.004 + 1.0 / 750;
    const std::vector<Case> cases = {
        {"MPEG audio", 0x04, {}, {}, 2e6, 3584},
        {"AAC stereo from ADTS", 0x0F, {}, {0xFF, 0xF1, 0x50, 0x80}, 2e6, 3584},
        {"AAC 5.1 from ADTS", 0x0F, {}, {0xFF, 0xF1, 0x51, 0x80}, 5529600, 8976},
        {"AAC unknown", 0x11, {}, {}, 5529600, 8976},
        {"AC-3 (ATSC)", 0x81, {}, {}, 2e6, 2592},
        {"AC-3 (DVB descriptor)", 0x06, {0x6A, 0x01, 0x00}, {}, 2e6, 2592},
        {"MPEG-2 MP@ML",
         0x02,
         {},
         {0, 0, 1, 0xB5, 0x14, 0x80},
         18e6,
         (overhead * 15e6 + 1835008) / 8},
        {"MPEG-2 default MP@HL", 0x02, {}, {}, 96e6, (overhead * 80e6 + 9781248) / 8},
        {"AVC Main level 4 from SPS",
         0x1B,
         {},
         {0, 0, 1, 0x67, 77, 0x40, 40},
         1.2 * 1200 * 20000,
         (overhead * 1200 * 20000 + 1200 * 25000) / 8},
        {"AVC High level 3.1 from descriptor",
         0x1B,
         {0x28, 0x04, 100, 0x00, 31, 0x3F},
         {},
         1.2 * 1500 * 14000,
         (overhead * 1500 * 14000 + 1500 * 14000) / 8},
        {"AVC default High 4.2",
         0x1B,
         {},
         {},
         1.2 * 1500 * 50000,
         (overhead * 1500 * 50000 + 1500 * 62500) / 8},
        // An SPS whose zero constraint flags carry an emulation prevention byte.
        {"HEVC Main tier level 4.1 from SPS",
         0x24,
         {},
         {0, 0, 1, 0x42, 0x01, 0x01, 0x01, 0x60, 0, 0, 0, 0x90, 0, 0, 3, 0, 0, 0, 123},
         1.2 * 1100 * 20000,
         (overhead * 1100 * 20000 + 1100 * 20000) / 8},
        {"HEVC default Main tier 5.1",
         0x24,
         {},
         {},
         1.2 * 1100 * 40000,
         (overhead * 1100 * 40000 + 1100 * 40000) / 8},
    };
    for (const Case& c : cases) {
        TSTDSizes s =
            TSTDSizes::ForStreamType(c.streamType, c.descriptors.data(), int(c.descriptors.size()));
        if (!c.es.empty()) {
            EXPECT_TRUE(s.Learn(c.es.data(), int(c.es.size()))) << c.what;
        }
        EXPECT_NEAR(s.rxBitsPerSecond, c.rx, 1) << c.what;
        EXPECT_NEAR(s.bufferBytes, c.bytes, 1) << c.what;
    }
    EXPECT_EQ(TSTDSizes::ForStreamType(0x06, nullptr, 0).kind, TSTDSizes::kNone);
}

// Through the monitor: PCRs on a video PID, MPEG audio on another at one packet in five slotCount
// of 8 Mbit/s; its buffer overflows at the twentieth packet of a PES packet, reported as a
// Buffer_error (a warning) of the audio PID, and the summary gives each PID's worst occupancy.
TEST(TSTDModel, MonitorReportsBufferErrorsAndWorstOccupancy) {
    constexpr uint16_t kVideo = 0x100, kAudio = 0x101;
    constexpr int64_t kFirstPCR = 10 * kSecond;  // PCR of slot 0
    for (const auto& [packets, overflow] : {std::pair{19, 0}, std::pair{20, 1}}) {
        const int slotCount = 5 * packets + 20;
        std::vector<std::vector<uint8_t>> stream(size_t(slotCount), Packet(0x1FFF));
        stream[0] = WithCRC(PatPacket({{1, 0x1000}}));
        stream[1] = WithCRC(PmtPacket(0x1000, 1, {{0x02, kVideo}, {0x03, kAudio}}));
        for (int i = 2; i < slotCount; i += 10)
            stream[size_t(i)] = PcrPacket(kVideo, kFirstPCR + i * 5076);
        for (int k = 0; k < packets; ++k)
            stream[size_t(5 * k + 3)] =
                k == 0 ? PesStart(kAudio, kFirstPCR + kSecond / 2) : Continuation(kAudio);
        std::map<int, uint8_t> counters;
        struct Sink final : TR101290Monitor::Sink {
            void Finding(int32_t check, int32_t type, const char* text) override {
                found.push_back({check, type, text});
            }
            std::vector<Delivered> found;
        } sink;
        TR101290Monitor monitor;
        monitor.Start(TR101290Settings(), &sink);
        int64_t offset = 0;
        for (auto& p : stream) {
            const int pid = (p[1] & 0x1F) << 8 | p[2];
            if (p[3] & 0x10) p[3] = uint8_t(0x10 | (counters[pid]++ & 0x0F));
            monitor.Packet(p.data(), offset, nullptr);
            offset += 188;
        }
        monitor.Finish();
        int buffer = 0;
        bool summary = false;
        for (const Delivered& d : sink.found) {
            if (d.check == 616) {
                ++buffer;
                EXPECT_EQ(d.type, kReportWarning);
                EXPECT_NE(d.text.find("PID: 0x0101. Buffer_error: B overflow"), std::string::npos)
                    << d.text;
            }
            summary = summary || d.text.find("T-STD of PID 0x0101 (MPEG audio") == 0;
            EXPECT_TRUE(d.check != 617 && d.check != 618) << d.text;
        }
        EXPECT_EQ(buffer, overflow) << packets;
        EXPECT_TRUE(summary);
    }
}

}  // namespace
