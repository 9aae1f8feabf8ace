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

// The program's PMT: video (the PCR PID) and audio, and a data stream on `extra` if given.
std::vector<uint8_t> Pmt(uint16_t extra = 0) {
    std::vector<uint8_t> body = {0xE0 | kVideo >> 8, kVideo & 0xFF, 0xF0, 0x00, 0x1B,
                                 0xE0 | kVideo >> 8, kVideo & 0xFF, 0xF0, 0x00, 0x0F,
                                 0xE0 | kAudio >> 8, kAudio & 0xFF, 0xF0, 0x00};
    if (extra != 0)
        body.insert(body.end(), {0x06, static_cast<uint8_t>(0xE0 | extra >> 8),
                                 static_cast<uint8_t>(extra), 0xF0, 0x00});
    return Packet(kPMT, SectionPayload(0x02, 1, 0, body), true);
}

std::vector<uint8_t> Table(uint16_t pid, uint8_t table, uint16_t extension = 1,
                           uint8_t number = 0) {
    return Packet(pid, SectionPayload(table, extension, number, {0xFF, 0xFF}), true);
}

// An adaptation-only packet carrying a PCR.
std::vector<uint8_t> PcrPacket(uint16_t pid, int64_t clock, bool discontinuity = false) {
    auto p = Packet(pid);
    p[3] = 0x20;
    p[4] = 183;
    p[5] = static_cast<uint8_t>(0x10 | (discontinuity ? 0x80 : 0));
    const int64_t base = clock / 300, extension = clock % 300;
    p[6] = static_cast<uint8_t>(base >> 25);
    p[7] = static_cast<uint8_t>(base >> 17);
    p[8] = static_cast<uint8_t>(base >> 9);
    p[9] = static_cast<uint8_t>(base >> 1);
    p[10] = static_cast<uint8_t>((base & 1) << 7 | 0x7E | extension >> 8);
    p[11] = static_cast<uint8_t>(extension);
    return p;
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

    // Runs the monitor over the packets (null packets in the empty slots), counters in order.
    std::vector<Finding> Run(const TR101290Settings& settings = TR101290Settings()) const {
        Collect sink;
        TR101290Monitor monitor;
        monitor.Start(settings, &sink);
        std::map<int, uint8_t> counters;
        int64_t offset = 0;
        for (const Slot& s : slots_) {
            std::vector<uint8_t> p = s.packet.empty() ? Packet(0x1FFF) : s.packet;
            const int pid = (p[1] & 0x1F) << 8 | p[2];
            if (!s.ownCounter && (p[3] & 0x10))
                p[3] = static_cast<uint8_t>((p[3] & 0xF0) | (counters[pid]++ & 0x0F));
            monitor.Packet(p.data(), offset, nullptr);
            offset += 188;
        }
        monitor.Finish();
        return sink.found;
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
        if (f.check != 700) out += "[" + std::to_string(f.check) + "] " + f.text + "\n";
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

// With 1 ms packets: a table every 500 ms passes and every 501 ms fails once.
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

// PCRs 40 or 41 ms apart: eleven intervals after the time base starts fail.
Timeline PcrEvery(bool failing) {
    Timeline t(500);
    t.Put(1, Pat());
    t.Put(2, Pmt());
    t.Pcrs(failing ? 41 : 40, failing ? 41 : 40);
    return t;
}

Timeline PcrEveryAtsc(bool failing) {
    Timeline t(1000);
    t.Put(1, Pat());
    t.Put(2, Pmt());
    t.Pcrs(failing ? 101 : 100, failing ? 101 : 100);
    return t;
}

// From packet 300 on the PCRs run 90 (91) ms ahead: one step of 100 (101) ms.
Timeline PcrStep(bool failing) {
    Timeline t = Timeline::Program(500);
    for (int i = 300; i < 500; i += 10) t.Pcr(i, failing ? 91 : 90, false);
    return t;
}

Timeline PtsEvery(bool failing) {
    Timeline t = Timeline::Program(1500);
    t.Every(failing ? 701 : 700, 7, PesWithPts());
    return t;
}

// 10 ms packets: SDT actual every 2000 (2010) ms.
Timeline SdtEvery(bool failing) {
    Timeline t = Timeline::Program(450, 10);
    t.Every(failing ? 201 : 200, 8, Table(0x11, 0x42));
    return t;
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
    Timeline t = Timeline::Program(2100, 10);
    t.Every(failing ? 1001 : 1000, 9, Table(0x10, 0x40));
    return t;
}

// 100 ms packets: TDT every 30 s.
Timeline TdtEvery(bool failing) {
    Timeline t = Timeline::Program(700, 100);
    t.Every(failing ? 301 : 300, 9, Packet(0x14, {0x00, 0x70, 0x70, 0x05, 1, 2, 3, 4, 5}, true));
    return t;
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
    {"PAT_error", 403, 0, 1, PatEvery, Dvb},
    {"PAT_error_2", 404, 0, 1, PatEvery, Dvb},
    {"PMT_error", 406, 0, 1, PmtEvery, Dvb},
    {"PMT_error_2", 407, 0, 1, PmtEvery, Dvb},
    {"PID_error", 408, 0, 1, AudioPause, Dvb},
    {"PCR_repetition_error", 504, 0, 11, PcrEvery, Dvb},
    {"PCR_error", 503, 0, 11, PcrEvery, Dvb},
    {"PCR_repetition_error_ATSC", 504, 0, 8, PcrEveryAtsc, Atsc},
    {"PCR_discontinuity_indicator_error", 505, 0, 1, PcrStep, Dvb},
    {"PTS_error", 507, 0, 1, PtsEvery, Dvb},
    {"NIT_actual_error", 602, 0, 1, NitEvery, Dvb},
    {"SDT_actual_error", 608, 0, 1, SdtEvery, Dvb},
    {"SDT_error", 607, 0, 1, SdtEvery, Dvb},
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
