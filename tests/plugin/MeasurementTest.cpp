// The TR 101 290 indicators over streams built here packet by packet: the just-passing and
// just-failing case of each limit, the fine points of the counting rules, the flood limit.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "operations/MPEG_CRC.h"
#include "plugin/MP2TSA.h"
#include "plugin/TR101290Monitor.h"
#include "tests/plugin/TavrinTestSupport.h"

namespace {

constexpr uint16_t kVideo = 0x100, kAudio = 0x101, kPMT = 0x1000;
constexpr int64_t kTicksPerMs = 27000;
// PCRs start here so that a step back stays positive.
constexpr int64_t kClockStart = 10000 * kTicksPerMs;

struct Finding {
    int32_t check;
    std::string text;
};

class Collect final : public TR101290Monitor::Sink {
  public:
    void Finding(int32_t check, int32_t, const char* text) override {
        found.push_back({check, text});
    }
    std::vector<::Finding> found;
};

// A whole section with its CRC_32, after a pointer field.
std::vector<uint8_t> SectionPayload(uint8_t table, uint16_t extension, uint8_t number,
                                    const std::vector<uint8_t>& body, bool crcOk = true) {
    const size_t length = 5 + body.size() + 4;
    std::vector<uint8_t> s = {table,
                              static_cast<uint8_t>(0xB0 | (length >> 8 & 0x0F)),
                              static_cast<uint8_t>(length),
                              static_cast<uint8_t>(extension >> 8),
                              static_cast<uint8_t>(extension),
                              0xC1,
                              number,
                              number};
    s.insert(s.end(), body.begin(), body.end());
    uint32_t crc = MPEGCRC32(s.data(), static_cast<int64_t>(s.size()));
    if (!crcOk) crc ^= 1;
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
    s.insert(s.begin(), 0x00);
    return s;
}

std::vector<uint8_t> Pat(bool crcOk = true) {
    return Packet(0, SectionPayload(0x00, 1, 0, {0x00, 0x01, 0xE0 | kPMT >> 8, kPMT & 0xFF}, crcOk),
                  true);
}

// The program's PMT: video (the PCR PID unless `pcrPid` names another) and audio, and a data
// stream on `extra` if given.
std::vector<uint8_t> Pmt(uint16_t extra = 0, uint16_t pcrPid = kVideo) {
    std::vector<uint8_t> body = {static_cast<uint8_t>(0xE0 | pcrPid >> 8),
                                 static_cast<uint8_t>(pcrPid),
                                 0xF0,
                                 0x00,
                                 0x1B,
                                 0xE0 | kVideo >> 8,
                                 kVideo & 0xFF,
                                 0xF0,
                                 0x00,
                                 0x0F,
                                 0xE0 | kAudio >> 8,
                                 kAudio & 0xFF,
                                 0xF0,
                                 0x00};
    if (extra != 0)
        body.insert(body.end(), {0x06, static_cast<uint8_t>(0xE0 | extra >> 8),
                                 static_cast<uint8_t>(extra), 0xF0, 0x00});
    return Packet(kPMT, SectionPayload(0x02, 1, 0, body), true);
}

std::vector<uint8_t> Table(uint16_t pid, uint8_t table, uint16_t extension = 1,
                           uint8_t number = 0) {
    return Packet(pid, SectionPayload(table, extension, number, {0xFF, 0xFF}), true);
}

// The start of an audio PES packet with a PTS.
std::vector<uint8_t> PesWithPts(uint16_t pid = kAudio) {
    return Packet(
        pid, {0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x80, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01},
        true);
}

// Packet i lies at i * msPerPacket: the PCRs of the video PID carry exactly that time. Tables go
// to the first free slot at or after their index; PCRs are placed first.
class Timeline {
  public:
    explicit Timeline(int count, int msPerPacket = 1) : ms_(msPerPacket), slots_(size_t(count)) {}

    void Pcrs(int every, int from = 0) {
        for (int i = from; i < int(slots_.size()); i += every) Pcr(i, 0, false);
    }
    void Pcr(int index, int64_t shiftMs, bool discontinuity) {
        slots_[size_t(index)] = {
            PcrPacket(kVideo, kClockStart + (index * ms_ + shiftMs) * kTicksPerMs, discontinuity),
            false};
    }
    void Every(int every, int phase, const std::vector<uint8_t>& packet, int until = 1 << 30) {
        for (int i = phase; i < int(slots_.size()) && i <= until; i += every) Put(i, packet);
    }
    void Replace(int index, const std::vector<uint8_t>& packet) {
        slots_[size_t(index)] = {packet, false};
    }
    void Put(int index, const std::vector<uint8_t>& packet, bool ownCounter = false) {
        while (index < int(slots_.size()) && !slots_[size_t(index)].packet.empty()) ++index;
        if (index < int(slots_.size())) slots_[size_t(index)] = {packet, ownCounter};
    }
    // PAT, PMT and PCRs every 10 packets; the program's tables every 100 packets.
    static Timeline Program(int count, int msPerPacket = 1) {
        Timeline t(count, msPerPacket);
        t.Pcrs(10);
        t.Every(100, 1, Pat());
        t.Every(100, 2, Pmt());
        return t;
    }

    // The packets with null packets in the empty slots and the counters in order.
    std::vector<std::vector<uint8_t>> Packets() const {
        std::vector<std::vector<uint8_t>> out;
        std::map<int, uint8_t> counters;
        for (const Slot& s : slots_) {
            std::vector<uint8_t> p = s.packet.empty() ? Packet(0x1FFF) : s.packet;
            const int pid = (p[1] & 0x1F) << 8 | p[2];
            if (!s.ownCounter && (p[3] & 0x10))
                p[3] = static_cast<uint8_t>((p[3] & 0xF0) | (counters[pid]++ & 0x0F));
            out.push_back(std::move(p));
        }
        return out;
    }

    // Runs the monitor over the packets.
    std::vector<Finding> Run(const TR101290Settings& settings = TR101290Settings()) const {
        Collect sink;
        TR101290Monitor monitor;
        monitor.Start(settings, &sink);
        int64_t offset = 0;
        for (const auto& p : Packets()) {
            monitor.Packet(p.data(), offset, nullptr);
            offset += 188;
        }
        monitor.Finish();
        return sink.found;
    }

    // The packets as 192-byte packets whose arrival stamps put packet i at i * msPerPacket,
    // through the whole analyser.
    std::vector<Finding> RunWithStamps() const {
        std::vector<uint8_t> bytes;
        int64_t index = 0;
        for (const auto& p : Packets()) {
            const int64_t stamp = (index++ * ms_ * kTicksPerMs) & 0x3FFFFFFF;
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<uint8_t>(stamp >> shift));
            bytes.insert(bytes.end(), p.begin(), p.end());
        }
        std::vector<Finding> found;
        TMP2TSA analyser;
        analyser.SetReportFunction(
            [](void* object, int32_t, int32_t, const char16_t* text, int32_t check, int32_t) {
                const std::u16string t(text);
                static_cast<std::vector<Finding>*>(object)->push_back(
                    {check, {t.begin(), t.end()}});
                return S_OK;
            },
            &found);
        analyser.AddData(bytes.data(), int64_t(bytes.size()));
        analyser.Finish();
        return found;
    }

  private:
    struct Slot {
        std::vector<uint8_t> packet;
        bool ownCounter = false;
    };
    int ms_;
    std::vector<Slot> slots_;
};

size_t Count(const std::vector<Finding>& found, int32_t check) {
    size_t n = 0;
    for (const Finding& f : found) n += f.check == check;
    return n;
}

std::string Dump(const std::vector<Finding>& found) {
    std::string out;
    for (const Finding& f : found)
        if (f.check != 700 || f.text.rfind("TR 101 290 ", 0) != 0)
            out += "[" + std::to_string(f.check) + "] " + f.text + "\n";
    return out;
}

TR101290Settings Atsc() {
    TR101290Settings s;
    s.ApplyProfile(kProfileATSC);
    return s;
}

struct LimitCase {
    const char* name;
    int32_t check;
    size_t passing, failing;  // the indicator's count in the two streams
    Timeline (*build)(bool failing);
    TR101290Settings (*settings)();
};

TR101290Settings Dvb() {
    return TR101290Settings();
}

// With 1 ms packets: a table every 500 ms passes and every 501 ms fails twice (tables at 5, 506
// and 1007 ms; the first lies before the first PCR after the PMT, timed back from the PCRs).
Timeline PatEvery(bool failing) {
    Timeline t(1100);
    t.Pcrs(10);
    t.Every(100, 2, Pmt());
    t.Every(failing ? 501 : 500, 5, Pat());
    t.Put(1, Pat());
    return t;
}

Timeline PmtEvery(bool failing) {
    Timeline t(1100);
    t.Pcrs(10);
    t.Put(1, Pat());
    t.Every(100, 1, Pat());
    t.Every(failing ? 501 : 500, 6, Pmt());
    t.Put(2, Pmt());
    return t;
}

// PCRs `every` ms apart from the first after the PMT on.
Timeline PcrsApart(int every, int count) {
    Timeline t(count);
    t.Put(1, Pat());
    t.Put(2, Pmt());
    t.Pcrs(every, every);
    return t;
}

// PCRs 40 or 41 ms apart: the eleven intervals of the failing one fail.
Timeline PcrEvery(bool failing) {
    return PcrsApart(failing ? 41 : 40, 500);
}

// PCRs 100 or 101 ms apart: eight intervals fail.
Timeline PcrEveryAtsc(bool failing) {
    return PcrsApart(failing ? 101 : 100, 1000);
}

// From packet 300 on the PCRs run 90 (91) ms ahead: one step of 100 (101) ms.
Timeline PcrStep(bool failing) {
    Timeline t = Timeline::Program(500);
    for (int i = 300; i < 500; i += 10) t.Pcr(i, failing ? 91 : 90, false);
    return t;
}

// The program with `packet` every `every` packets from `phase` on.
Timeline Repeated(int count, int msPerPacket, int every, int phase,
                  const std::vector<uint8_t>& packet) {
    Timeline t = Timeline::Program(count, msPerPacket);
    t.Every(every, phase, packet);
    return t;
}

// PTSs at 7, 708 and 1409 ms: two intervals of 701 ms.
Timeline PtsEvery(bool failing) {
    return Repeated(1500, 1, failing ? 701 : 700, 7, PesWithPts());
}

// 10 ms packets: SDT actual every 2000 (2010) ms, at 80, 2090 and 4100 (4110) ms: two too long.
Timeline SdtEvery(bool failing) {
    return Repeated(450, 10, failing ? 201 : 200, 8, Table(0x11, 0x42));
}

// The same SDT section again after 25 (24) ms.
Timeline SdtGap(bool failing) {
    Timeline t = Timeline::Program(300);
    t.Put(103, Table(0x11, 0x42));
    t.Put(failing ? 127 : 128, Table(0x11, 0x42));
    return t;
}

// 10 ms packets: NIT actual every 10 s; the failing one comes 10.02 s later (a PCR takes its
// slot).
Timeline NitEvery(bool failing) {
    return Repeated(2100, 10, failing ? 1001 : 1000, 9, Table(0x10, 0x40));
}

// 100 ms packets: TDT every 30 s.
Timeline TdtEvery(bool failing) {
    return Repeated(700, 100, failing ? 301 : 300, 9,
                    Packet(0x14, {0x00, 0x70, 0x70, 0x05, 1, 2, 3, 4, 5}, true));
}

// 10 ms packets: the audio PID pauses 5 s (5.01 s).
Timeline AudioPause(bool failing) {
    Timeline t = Timeline::Program(1000, 10);
    t.Every(10, 3, PesWithPts(), 103);
    t.Every(10, failing ? 604 : 603, PesWithPts());
    return t;
}

// A PID first seen at 13 ms that a PMT lists from 514 ms on; the one listed from 521 ms on was
// found unreferenced at the PCR of 520 ms, 507 ms after its first packet (the PIDs are looked at
// with each PCR).
Timeline Unlisted(bool failing) {
    Timeline t(1100);
    t.Pcrs(10);
    t.Put(1, Pat());
    t.Put(2, Pmt());
    t.Every(10, 13, Packet(0x300));
    t.Every(100, 1, Pat());
    t.Every(100, failing ? 521 : 514, Pmt(0x300));
    t.Every(100, 2, Pmt(), 502);
    return t;
}

const LimitCase kLimitCases[] = {
    {"PAT_error", 403, 0, 2, PatEvery, Dvb},
    {"PAT_error_2", 404, 0, 2, PatEvery, Dvb},
    {"PMT_error", 406, 0, 2, PmtEvery, Dvb},
    {"PMT_error_2", 407, 0, 2, PmtEvery, Dvb},
    {"PID_error", 408, 0, 1, AudioPause, Dvb},
    {"PCR_repetition_error", 504, 0, 11, PcrEvery, Dvb},
    {"PCR_repetition_error_ATSC", 504, 0, 8, PcrEveryAtsc, Atsc},
    {"PCR_discontinuity_indicator_error", 505, 0, 1, PcrStep, Dvb},
    {"PTS_error", 507, 0, 2, PtsEvery, Dvb},
    {"NIT_actual_error", 602, 0, 1, NitEvery, Dvb},
    {"SDT_actual_error", 608, 0, 2, SdtEvery, Dvb},
    {"SDT_error", 607, 0, 2, SdtEvery, Dvb},
    {"SDT_actual_error_minimum_gap", 608, 0, 1, SdtGap, Dvb},
    {"TDT_error", 615, 0, 1, TdtEvery, Dvb},
    {"Unreferenced_PID", 605, 0, 1, Unlisted, Dvb},
    {"Unreferenced_PID_2", 606, 0, 1, Unlisted, Dvb},
};

class Limits : public ::testing::TestWithParam<LimitCase> {};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace

TEST_P(Limits, JustPassingAndJustFailing) {
    const LimitCase& c = GetParam();
    const auto passing = c.build(false).Run(c.settings());
    const auto failing = c.build(true).Run(c.settings());
    EXPECT_EQ(Count(passing, c.check), c.passing) << Dump(passing);
    EXPECT_EQ(Count(failing, c.check), c.failing) << Dump(failing);
}

INSTANTIATE_TEST_SUITE_P(TR101290, Limits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// PCR_error is the union of the repetition and discontinuity errors: counted in the summary,
// never listed as a second message beside theirs.
TEST(TR101290, PCRErrorIsCountedInTheSummaryOnly) {
    const auto failing = PcrEvery(true).Run(Dvb());
    EXPECT_EQ(Count(failing, 504), 11u) << Dump(failing);
    EXPECT_EQ(Count(failing, 503), 0u) << Dump(failing);
    EXPECT_NE(Dump(failing).find("[700] PID 0x0100: 2.3 PCR_error: 11"), std::string::npos)
        << Dump(failing);
}

namespace {

// Packets of PID 0x200 with the given counters: c alone a payload packet; -c - 1 an
// adaptation-only packet; the hundreds mark the packet's kind (kDiscontinuity + c: payload with
// discontinuity_indicator set, and so on).
enum CounterKind {
    kDiscontinuity = 100,        // payload and discontinuity_indicator
    kSpliceOnly = 200,           // adaptation-only, discontinuity_indicator set
    kOtherPayload = 300,         // payload with its first byte changed
    kWithPcr = 400,              // payload after an adaptation field with a PCR
    kWithOtherPcr = 500,         // the same packet with another PCR
    kWithPcrOtherPayload = 600,  // the PCR packet with its payload's first byte changed
};

Timeline Counters(const std::vector<int>& counters) {
    Timeline t(int(counters.size()) + 2);
    for (size_t i = 0; i < counters.size(); ++i) {
        auto p = Packet(0x200);
        int cc = counters[i];
        const int kind = cc < 0 ? -1 : cc / 100 * 100;
        if (cc < 0) {
            cc = -cc - 1;
            p[3] = 0x20;
            p[4] = 183;
            p[5] = 0x00;
        } else {
            cc %= 100;
        }
        if (kind == kDiscontinuity) {
            p[3] = 0x30;
            p[4] = 1;
            p[5] = 0x80;
        } else if (kind == kSpliceOnly) {
            p[3] = 0x20;
            p[4] = 183;
            p[5] = 0x80;
        } else if (kind == kOtherPayload) {
            p[4] ^= 0x01;
        } else if (kind >= kWithPcr) {
            const auto pcr = PcrPacket(0x200, kClockStart + (kind == kWithOtherPcr ? 27000 : 0));
            std::copy(pcr.begin() + 4, pcr.begin() + 12, p.begin() + 4);
            p[3] = 0x30;
            p[4] = 7;
            if (kind == kWithPcrOtherPayload) p[12] ^= 0x01;
        }
        p[3] = static_cast<uint8_t>((p[3] & 0xF0) | cc);
        t.Put(int(i), p, true);
    }
    return t;
}

struct CounterCase {
    const char* name;
    std::vector<int> counters;
    size_t errors;
};

}  // namespace

TEST(ContinuityCount, FinePoints) {
    const CounterCase cases[] = {
        {"in order with wrap", {13, 14, 15, 0, 1}, 0},
        {"one duplicate allowed", {0, 1, 1, 2}, 0},
        {"a third copy", {0, 1, 1, 1, 2}, 1},
        {"lost packet", {0, 1, 3, 4}, 1},
        {"wrong order", {0, 2, 1, 3}, 3},
        {"adaptation-only packet not counted", {0, 1, -8, 2}, 0},
        {"discontinuity_indicator honoured", {0, 1, 109, 10}, 0},
        {"discontinuity_indicator then a loss", {0, 1, 109, 11}, 1},
        // A splice signalled on an adaptation-only packet allows the next payload packet's jump.
        {"discontinuity_indicator on an adaptation-only packet",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kSpliceOnly + 5, 6, 7, 8},
         0},
        {"adaptation-only packet without the indicator", {0, 1, 2, 3, -6, 6, 7}, 1},
        {"adaptation-only splice then a loss", {9, 10, 11, kSpliceOnly + 5, 6, 8}, 1},
        // A repeated counter is a duplicate only when the packet is the same but for its PCR.
        {"byte-identical repeat", {0, 1, 1, 2}, 0},
        {"repeat with one payload byte changed", {0, 1, kOtherPayload + 1, 2}, 1},
        {"repeat that differs only in its PCR", {0, kWithPcr + 1, kWithOtherPcr + 1, 2}, 0},
        {"PCR repeat with other payload", {0, kWithPcr + 1, kWithPcrOtherPayload + 1, 2}, 1},
        {"a changed repeat, then its own copy", {0, 1, kOtherPayload + 1, kOtherPayload + 1, 2}, 1},
    };
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = Counters(c.counters).Run();
        EXPECT_EQ(Count(found, 405), c.errors) << Dump(found);
    }
}

std::vector<uint8_t> WithCounter(std::vector<uint8_t> p, uint8_t cc) {
    p[3] = static_cast<uint8_t>((p[3] & 0xF0) | cc);
    return p;
}

TEST(PacketIndicators, TransportErrorScramblingCatAndCrc) {
    auto errored = Packet(0x200);
    errored[1] |= 0x80;
    errored[3] = 0x1B;  // a counter that would be a jump
    auto scrambled = Packet(0x200);
    scrambled[3] |= 0x80;
    auto scrambledPat = Pat();
    scrambledPat[3] |= 0xC0;
    auto scrambledPmt = Pmt();
    scrambledPmt[3] |= 0x80;
    const auto cat = Packet(1, SectionPayload(0x01, 0xFFFF, 0, {}), true);
    const auto notCat = Table(1, 0x02);
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> packets;
        std::map<int32_t, size_t> counts;
    };
    const Case cases[] = {
        {"transport error: counted, nothing else judged",
         {Pat(), errored, Packet(0x200)},
         {{501, 1}, {405, 0}}},
        {"transport error: the counter after it starts afresh",
         {Pat(), WithCounter(Packet(0x200), 0), errored, WithCounter(Packet(0x200), 2)},
         {{501, 1}, {405, 0}}},
        {"scrambled packet without CAT", {Pat(), scrambled}, {{508, 1}}},
        {"scrambled packet after a CAT", {Pat(), cat, scrambled}, {{508, 0}}},
        {"other table on the CAT PID", {Pat(), notCat}, {{508, 1}}},
        {"scrambled PAT", {Pat(), scrambledPat}, {{403, 1}, {404, 1}}},
        {"scrambled PMT", {Pat(), Pmt(), scrambledPmt}, {{406, 1}, {407, 1}}},
        {"PAT with a wrong CRC", {Pat(false)}, {{502, 1}}},
        {"PAT with its CRC", {Pat()}, {{502, 0}}},
        {"other table on the PAT PID", {Table(0, 0x02)}, {{403, 1}, {404, 1}}},
        {"other table on the SDT PID", {Table(0x11, 0x40)}, {{607, 1}, {608, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline t(int(c.packets.size()));
        for (size_t i = 0; i < c.packets.size(); ++i) t.Put(int(i), c.packets[i], true);
        const auto found = t.Run();
        for (const auto& [check, count] : c.counts)
            EXPECT_EQ(Count(found, check), count) << check << "\n" << Dump(found);
    }
}

TEST(PcrIndicators, DiscontinuityIndicatorExcusesTheStep) {
    for (const bool signalled : {false, true}) {
        SCOPED_TRACE(signalled);
        Timeline t = Timeline::Program(500);
        // The clock restarts 5 s back at packet 300.
        t.Pcr(300, -5000, signalled);
        for (int i = 310; i < 500; i += 10) t.Pcr(i, -5000, false);
        const auto found = t.Run();
        EXPECT_EQ(Count(found, 505), signalled ? 0u : 1u) << Dump(found);
        // The time base bridges the restart: no interval near it is out of limits.
        EXPECT_EQ(Count(found, 504), 0u) << Dump(found);
    }
}

TEST(Flood, LimitPerCheckAndPidThenOneMessageWithTheRest) {
    std::vector<int> counters;
    for (int i = 0; i < 151; ++i) counters.push_back((i * 2) % 16);  // every packet a jump
    for (const int limit : {100, 3}) {
        SCOPED_TRACE(limit);
        TR101290Settings settings;
        settings.limits[kFloodLimit] = limit;
        const auto found = Counters(counters).Run(settings);
        ASSERT_EQ(Count(found, 405), size_t(limit) + 1) << Dump(found);
        std::vector<std::string> texts;
        for (const Finding& f : found)
            if (f.check == 405) texts.push_back(f.text);
        EXPECT_EQ(texts.back(), "PID: 0x0200. " + std::to_string(150 - limit) +
                                    " further Continuity_count_error messages left out.");
        bool summarised = false;
        for (const Finding& f : found)
            summarised |= f.text == "TR 101 290 1.4 Continuity_count_error: 150";
        EXPECT_TRUE(summarised);
    }
}

TEST(Flood, DisabledIndicatorIsNeitherReportedNorSummarised) {
    TR101290Settings settings;
    settings.enabled[kContinuityCountError] = false;
    const auto found = Counters({0, 5, 9}).Run(settings);
    EXPECT_EQ(Count(found, 405), 0u);
    for (const Finding& f : found)
        EXPECT_EQ(f.text.find("Continuity_count_error"), std::string::npos);
}

TEST(SyncIndicators, OneBadSyncByteIsNoSyncLossTwoAre) {
    for (const int bad : {1, 2, 3}) {
        SCOPED_TRACE(bad);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 20; ++i) {
            auto p = Packet(0x200);
            p[3] = static_cast<uint8_t>(0x10 | (i & 0x0F));
            if (i >= 8 && i < 8 + bad) p[0] = 0x00;
            Append(bytes, p);
        }
        std::vector<std::pair<int32_t, std::string>> found;
        TMP2TSA analyser;
        analyser.SetReportFunction(
            [](void* object, int32_t, int32_t, const char16_t* text, int32_t check, int32_t) {
                const std::u16string t(text);
                static_cast<decltype(found)*>(object)->push_back({check, {t.begin(), t.end()}});
                return S_OK;
            },
            &found);
        analyser.AddData(bytes.data(), int64_t(bytes.size()));
        analyser.Finish();
        size_t loss = 0, syncErrors = 0;
        for (const auto& [check, text] : found) {
            loss += check == 401;
            syncErrors += check == 402;
        }
        EXPECT_EQ(loss, bad >= 2 ? 1u : 0u);
        EXPECT_EQ(syncErrors, size_t(bad));
    }
}

// 192-byte packets: the arrival stamps place the packets in time, with no PCR at all; a PCR
// 1 us off its arrival time fails the accuracy limit of 500 ns, one 0.4 us off passes.
TEST(ArrivalStamps, TimeBaseAndPcrAccuracy) {
    Timeline noPcr(1100);
    noPcr.Put(2, Pmt());
    noPcr.Every(501, 1, Pat());
    const auto timed = noPcr.RunWithStamps();
    // Timed from the first packet on: both intervals of 501 ms count.
    EXPECT_EQ(Count(timed, 404), 2u) << Dump(timed);
    bool named = false;
    for (const Finding& f : timed)
        named |= f.text.rfind("Time base: arrival time stamps of the 192-byte packets", 0) == 0;
    EXPECT_TRUE(named);

    for (const int64_t offNs : {400, 1000}) {
        SCOPED_TRACE(offNs);
        Timeline t = Timeline::Program(300);
        t.Replace(150, PcrPacket(kVideo, kClockStart + 150 * kTicksPerMs + offNs * 27 / 1000));
        const auto found = t.RunWithStamps();
        // The PCR is off against the one before it and the one after it.
        EXPECT_EQ(Count(found, 506), offNs > 500 ? 2u : 0u) << Dump(found);
    }
}

// A constant-rate stream (one packet per millisecond): a PCR 1 us off the value its position
// implies fails the 500 ns limit, against the PCR before it and the one after; the worst value is
// reported per PCR PID. A variable rate is not judged.
TEST(PcrAccuracy, AgainstPositionsAtTheMeasuredRate) {
    for (const int64_t offNs : {400, 1000}) {
        SCOPED_TRACE(offNs);
        Timeline t = Timeline::Program(300);
        t.Replace(150, PcrPacket(kVideo, kClockStart + 150 * kTicksPerMs + offNs * 27 / 1000));
        const auto found = t.Run();
        EXPECT_EQ(Count(found, 506), offNs > 500 ? 2u : 0u) << Dump(found);
        // The run's mean rate includes the offset PCR: the worst value is near, not at, it.
        long long worst = -1;
        const std::string row = "PCR accuracy of PID 0x0100: worst ";
        for (const Finding& f : found)
            if (f.text.rfind(row, 0) == 0) worst = std::stoll(f.text.substr(row.size()));
        EXPECT_NEAR(double(worst), double(offNs), 0.1 * double(offNs)) << Dump(found);
    }
    Timeline variable = Timeline::Program(300);
    for (int i = 150; i < 300; i += 10) variable.Pcr(i, (i - 140) / 2, false);
    const auto found = variable.Run();
    EXPECT_EQ(Count(found, 506), 0u) << Dump(found);
}

namespace {

std::string SummaryRow(const std::vector<Finding>& found, const std::string& lead) {
    for (const Finding& f : found)
        if (f.check == 700 && f.text.rfind(lead, 0) == 0) return f.text;
    return "";
}

}  // namespace

// An EIT p/f subtable is judged incomplete only once the capture has run its repetition limit
// (2 s actual, 10 s other) past its first section; shorter, the summary counts it as too short.
TEST(EitPresentFollowing, JudgedOnlyAfterTheRepetitionLimit) {
    struct Case {
        const char* name;
        int packets, msPerPacket;
        uint8_t table;
        bool both;  // section 1 too
        size_t errors;
        const char* summary;
    };
    const Case cases[] = {
        {"actual, 2.1 s after it", 2100, 1, 0x4E, false, 1, "1 missing a section, 0 too short"},
        {"actual, 1.9 s after it", 1900, 1, 0x4E, false, 0, "0 missing a section, 1 too short"},
        {"other, 1.3 s after it", 130, 10, 0x4F, false, 0, "0 missing a section, 1 too short"},
        {"other, 10.5 s after it", 1050, 10, 0x4F, false, 1, "1 missing a section, 0 too short"},
        {"other, both sections in a short capture", 130, 10, 0x4F, true, 0,
         "1 complete, 0 missing a section, 0 too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline t = Timeline::Program(c.packets, c.msPerPacket);
        t.Put(4, Table(0x12, c.table, 7, 0));
        if (c.both) t.Put(6, Table(0x12, c.table, 7, 1));
        const auto found = t.Run();
        EXPECT_EQ(Count(found, 613), c.errors) << Dump(found);
        EXPECT_NE(SummaryRow(found, "EIT p/f subtables: ").find(c.summary), std::string::npos)
            << Dump(found);
    }  // Without PCRs nothing tells how long the capture ran.
    Timeline untimed(50);
    untimed.Put(1, Pat());
    untimed.Put(2, Pmt());
    untimed.Put(4, Table(0x12, 0x4E, 7, 0));
    const auto found = untimed.Run();
    EXPECT_EQ(Count(found, 613), 0u) << Dump(found);
    EXPECT_NE(
        SummaryRow(found, "EIT p/f subtables: ").find("0 missing a section, 1 not judged (no "),
        std::string::npos)
        << Dump(found);
}

// The byte rate is decided from a least-squares line through the first PCRs before any PCR is
// judged from positions; a rate that varies is never judged without arrival stamps.
TEST(PcrAccuracy, RateDecidedBeforeAnyJudgement) {
    struct Case {
        const char* name;
        int64_t jitterNs;  // every other PCR this far late
        size_t errors;
        const char* summary;
    };
    const Case cases[] = {
        {"constant rate", 0, 0, "worst 0 ns over 20 PCRs (constant bitrate: its first 10 PCRs"},
        {"jitter within the accuracy limit", 200, 0, "(constant bitrate: its first 10 PCRs"},
        {"rate varying by 0.4 % from the first PCR", 40000, 0,
         "not measured (variable bitrate: its first 10 PCRs lie up to "},
        {"rate varying by 20 %", 2000000, 0, "not measured (variable bitrate: its first 10 PCRs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline t = Timeline::Program(300);
        for (int i = 10; i < 300; i += 20)
            t.Replace(i, PcrPacket(kVideo, kClockStart + i * kTicksPerMs + c.jitterNs * 27 / 1000));
        const auto found = t.Run();
        EXPECT_EQ(Count(found, 506), c.errors) << Dump(found);
        EXPECT_NE(SummaryRow(found, "PCR accuracy of PID 0x0100: ").find(c.summary),
                  std::string::npos)
            << Dump(found);
    }
}

// A time base for every capture with PCRs: the PID with the most PCRs when the first program
// names none or names one without PCRs, packets before the first PCR timed back at the first
// rate, and a capture without PCRs timed at a bitrate given in the settings.
TEST(TimeBase, FallbackExtrapolationAndBitrate) {
    struct Case {
        const char* name;
        uint16_t pcrPid;  // named in the PMT
        int firstPcr;     // the packet of the first PCR; -1: none
        int32_t bitrate;
        int32_t check;
        size_t count;
        const char* timeBase;
    };
    // One packet per millisecond: 1504000 bit/s.
    const Case cases[] = {
        {"PMT names the PCR PID", kVideo, 0, 0, 403, 1, "Time base: PCR of PID 0x0100, "},
        {"PMT names no PCR PID", 0x1FFF, 0, 0, 403, 1,
         "Time base: PCR of PID 0x0100 (the first program's PMT names no PCR PID: the PID "
         "with the most PCRs), "},
        {"PMT names a PID without PCRs", 0x0300, 0, 0, 403, 1,
         "Time base: PCR of PID 0x0100 (the first program's PCR PID carries no PCR: the PID "
         "with the most PCRs), "},
        {"SDT burst before the first PCR", kVideo, 300, 0, 608, 1,
         "Time base: PCR of PID 0x0100, 0x000000000000DC50 to "},
        {"no PCR, no bitrate", kVideo, -1, 0, 403, 0,
         "Time base: none (no PCR in the capture and no bitrate given)"},
        {"no PCR, bitrate given", kVideo, -1, 1504000, 403, 1,
         "Time base: the bitrate of 1504000 bit/s given in the settings"},
        {"no PCR, bitrate given, SDT burst", kVideo, -1, 1504000, 608, 1,
         "Time base: the bitrate of 1504000 bit/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline t(1200);
        if (c.firstPcr >= 0) t.Pcrs(10, c.firstPcr);
        t.Put(1, Pat());
        t.Every(100, 2, Pmt(0, c.pcrPid));
        t.Every(100, 701, Pat());  // 700 ms after the first: one PAT_error
        t.Put(3, Table(0x11, 0x42));
        t.Put(13, Table(0x11, 0x42));  // again after 10 ms: under the minimum gap
        TR101290Settings settings;
        settings.limits[kBitrateBps] = c.bitrate;
        const auto found = t.Run(settings);
        EXPECT_EQ(Count(found, c.check), c.count) << Dump(found);
        EXPECT_EQ(SummaryRow(found, "Time base: ").rfind(c.timeBase, 0), 0u) << Dump(found);
    }
}

// Through the analyser, which hands the monitor its packets block by block: a repeat is told
// from a changed one wherever the blocks end (the packet before it kept beyond its block).
TEST(ContinuityCount, RepeatsJudgedAcrossBlocks) {
    struct Case {
        const char* name;
        std::vector<int> counters;
        size_t errors;
    };
    const Case cases[] = {
        {"byte-identical repeat", {0, 1, 1, 2, 3}, 0},
        {"repeat with one payload byte changed", {0, 1, kOtherPayload + 1, 2, 3}, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        for (const auto& p : Counters(c.counters).Packets()) Append(bytes, p);
        for (size_t split = 1; split < bytes.size(); split += 47) {
            SCOPED_TRACE(std::string(c.name) + " split at " + std::to_string(split));
            size_t errors = 0;
            TMP2TSA analyser;
            analyser.SetReportFunction(
                [](void* object, int32_t, int32_t, const char16_t*, int32_t check, int32_t) {
                    *static_cast<size_t*>(object) += check == 405;
                    return S_OK;
                },
                &errors);
            analyser.AddData(bytes.data(), int64_t(split));
            analyser.AddData(bytes.data() + split, int64_t(bytes.size() - split));
            analyser.Finish();
            EXPECT_EQ(errors, c.errors);
        }
    }
}
