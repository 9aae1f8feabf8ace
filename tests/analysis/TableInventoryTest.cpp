// The table inventory against streams built here (versions, changes, CRC errors, sections on
// PIDs no table names, the caps) and against an independent count of the fixtures' sections
// and of their repetition on the PCR-interpolated packet times.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "analysis/TableInventoryScan.h"
#include "operations/MPEG_CRC.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RawSections.h"
#include "tests/support/StreamBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using raw_sections::CountSections;
using raw_sections::RawSection;

// A long section with a correct CRC_32 (or a wrong one).
Bytes LongSection(uint8_t tableId, uint16_t extension, int version, uint8_t number, uint8_t last,
                  const Bytes& body, bool badCRC = false) {
    Bytes s{
        tableId, 0xB0, 0, uint8_t(extension >> 8), uint8_t(extension), uint8_t(0xC1 | version << 1),
        number,  last};
    s.insert(s.end(), body.begin(), body.end());
    const size_t length = s.size() - 3 + 4;
    s[1] = uint8_t(0xB0 | length >> 8);
    s[2] = uint8_t(length);
    uint32_t crc = MPEGCRC32(s.data(), int64_t(s.size()));
    if (badCRC) crc ^= 0x100;
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(uint8_t(crc >> shift));
    return s;
}

// The section in packets of `pid` from counter `cc` on.
std::vector<Bytes> Packets(const Bytes& section, uint16_t pid, uint8_t& cc) {
    Bytes payload{0x00};
    payload.insert(payload.end(), section.begin(), section.end());
    std::vector<Bytes> out;
    for (size_t at = 0; at < payload.size(); at += 184) {
        const size_t end = std::min(payload.size(), at + 184);
        out.push_back(MakePacket({pid, at == 0, uint8_t(cc++ & 15),
                                  Bytes(payload.begin() + long(at), payload.begin() + long(end))}));
    }
    return out;
}

// A packet of PID 0x100 with only an adaptation field holding a PCR of `base` (90 kHz).
Bytes PCRPacket(int64_t base) {
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    p[1] = 0x01;
    p[2] = 0x00;
    p[3] = 0x20;
    p[4] = 183;
    p[5] = 0x10;
    p[6] = uint8_t(base >> 25);
    p[7] = uint8_t(base >> 17);
    p[8] = uint8_t(base >> 9);
    p[9] = uint8_t(base >> 1);
    p[10] = uint8_t((base & 1) << 7 | 0x7E);
    p[11] = 0;
    return p;
}

TableInventory Build(const std::vector<Bytes>& packets) {
    TableInventoryBuilder builder;
    for (size_t i = 0; i < packets.size(); ++i)
        builder.Packet(packets[i].data(), int64_t(i) * 188, int64_t(i));
    builder.Finish();
    return builder.Take();
}

}  // namespace

// Every 10 packets a PCR 10 ms on (so packet k lies at k ms); an SDT of two sections every 100
// packets, changing version at packet 500; a PMT with a splice PID; a wrong CRC; a section on a
// PID that no table names, once with a correct CRC and once without.
TEST(TableInventory, VersionsChangesAndRepetitionOnABuiltStream) {
    std::vector<Bytes> packets;
    uint8_t ccSDT = 0, ccPAT = 0, ccPMT = 0, ccOther = 0, ccSplice = 0;
    const Bytes pat = LongSection(0x00, 1, 0, 0, 0, {0x00, 0x01, 0xE1, 0x00});
    const Bytes pmt =
        LongSection(0x02, 1, 0, 0, 0, {0xE1, 0x00, 0xF0, 0x00, 0x86, 0xE1, 0xF4, 0xF0, 0x00});
    Bytes splice{0xFC, 0x30, 0x11, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xF0, 0x00, 0x00, 0x00, 0x00};
    const uint32_t spliceCRC = MPEGCRC32(splice.data(), int64_t(splice.size()));
    for (int shift = 24; shift >= 0; shift -= 8) splice.push_back(uint8_t(spliceCRC >> shift));
    auto add = [&](const std::vector<Bytes>& more) {
        packets.insert(packets.end(), more.begin(), more.end());
    };
    while (packets.size() < 1000) {
        const int64_t k = int64_t(packets.size());
        if (k % 10 == 0) {
            packets.push_back(PCRPacket(k * 90));  // 10 packets per 10 ms: 1 ms each
            continue;
        }
        if (k % 100 == 1) {
            const int version = k < 500 ? 3 : 4;
            add(Packets(LongSection(0x42, 0x0457, version, 0, 1, Bytes(200, uint8_t(version))),
                        0x11, ccSDT));
            continue;
        }
        if (k % 100 == 5) {
            add(Packets(LongSection(0x42, 0x0457, k < 500 ? 3 : 4, 1, 1, {1, 2, 3}), 0x11, ccSDT));
            continue;
        }
        if (k % 100 == 7) {
            add(Packets(pat, 0, ccPAT));
            add(Packets(pmt, 0x100, ccPMT));
            continue;
        }
        if (k == 353) {
            add(Packets(LongSection(0x42, 0x0457, 3, 1, 1, {9}, true), 0x11, ccSDT));
            add(Packets(LongSection(0x90, 7, 0, 0, 0, {1}), 0x0300, ccOther));
            add(Packets(LongSection(0x91, 7, 0, 0, 0, {1}, true), 0x0300, ccOther));
            add(Packets(splice, 0x1F4, ccSplice));
            continue;
        }
        packets.push_back(MakePacket({0x1FFF, false, 0, {}}));
    }
    const TableInventory inv = Build(packets);
    EXPECT_EQ(inv.time_pid, 0x100);
    const SubTable* sdt = inv.Find(0x11, 0x42, 0x0457);
    ASSERT_NE(sdt, nullptr);
    EXPECT_EQ(sdt->crc_errors, 1);
    EXPECT_EQ(sdt->sections, 20);
    ASSERT_EQ(sdt->versions.size(), 2u);
    EXPECT_EQ(sdt->versions[0].version_number, 3);
    EXPECT_EQ(sdt->versions[1].version_number, 4);
    EXPECT_TRUE(sdt->versions[0].Complete());
    EXPECT_EQ(sdt->versions[0].first_packet, 1);
    EXPECT_EQ(sdt->versions[0].repetition.count, 5);
    EXPECT_EQ(sdt->versions[1].repetition.count, 5);
    // Section 0 every 100 packets: 100 ms, on either side of the change.
    for (const TableVersion& v : sdt->versions) {
        EXPECT_EQ(v.repetition.intervals, 4);
        EXPECT_NEAR(v.repetition.minSeconds, 0.1, 1e-9);
        EXPECT_NEAR(v.repetition.maxSeconds, 0.1, 1e-9);
    }
    EXPECT_NEAR(sdt->repetition.AverageSeconds(), 0.1, 1e-9);
    ASSERT_EQ(sdt->changes.size(), 1u);
    EXPECT_EQ(sdt->changes[0].packet, 501);
    EXPECT_EQ(sdt->changes[0].from, 0);
    EXPECT_EQ(sdt->changes[0].to, 1);
    // On PID 0x300, which no table names, only the section with a correct CRC_32 counts.
    EXPECT_NE(inv.Find(0x300, 0x90, -1), nullptr);
    EXPECT_EQ(inv.Find(0x300, 0x91, -1), nullptr);
    // The splice PID is named by the PMT; its cue (a splice_null) came in packet 356.
    const SubTable* cue = inv.Find(0x1F4, 0xFC, -1);
    ASSERT_NE(cue, nullptr);
    ASSERT_EQ(cue->versions.size(), 1u);
    EXPECT_TRUE(cue->versions[0].has_cue);
    EXPECT_EQ(cue->versions[0].cue.splice_command_type, 0);
    EXPECT_TRUE(cue->versions[0].has_arrival);
    EXPECT_EQ(cue->versions[0].first_packet, 356);
}

// A cue 2.222 s ahead of its splice, arriving 20 ms after a TDT of 12:00:00: its pre-roll and
// its splice as time of day.
TEST(TableInventory, CueArrivalOnTheClockAndTheTDT) {
    std::vector<Bytes> packets;
    uint8_t ccPAT = 0, ccPMT = 0, ccTDT = 0, ccCue = 0;
    const Bytes pat = LongSection(0x00, 1, 0, 0, 0, {0x00, 0x01, 0xE1, 0x00});
    const Bytes pmt =
        LongSection(0x02, 1, 0, 0, 0, {0xE1, 0x00, 0xF0, 0x00, 0x86, 0xE1, 0xF4, 0xF0, 0x00});
    // 28.1.2020 (MJD 58876) 12:00:00.
    const Bytes tdt{0x70, 0x70, 0x05, 0xE5, 0xFC, 0x12, 0x00, 0x00};
    Bytes cue{0xFC, 0x30, 0x20, 0,    0,    0,    0,    0,    0,    0,    0xFF,
              0xF0, 0x0F, 0x05, 0,    0,    0,    0x64, 0x7F, 0xCF, 0xFE, 0x00,
              0x03, 0x0D, 0x40, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    const uint32_t crc = MPEGCRC32(cue.data(), int64_t(cue.size()));
    for (int shift = 24; shift >= 0; shift -= 8) cue.push_back(uint8_t(crc >> shift));
    auto add = [&](const std::vector<Bytes>& more) {
        packets.insert(packets.end(), more.begin(), more.end());
    };
    while (packets.size() < 100) {
        const int64_t k = int64_t(packets.size());
        if (k % 10 == 0) {
            packets.push_back(PCRPacket(k * 90));
        } else if (k == 1) {
            add(Packets(pat, 0, ccPAT));
            add(Packets(pmt, 0x100, ccPMT));
        } else if (k == 5) {
            add(Packets(tdt, 0x14, ccTDT));
        } else if (k == 25) {
            add(Packets(cue, 0x1F4, ccCue));
        } else {
            packets.push_back(MakePacket({0x1FFF, false, 0, {}}));
        }
    }
    const TableInventory inv = Build(packets);
    const SubTable* cues = inv.Find(0x1F4, 0xFC, -1);
    ASSERT_NE(cues, nullptr);
    const TableVersion& v = cues->versions.at(0);
    ASSERT_TRUE(v.has_arrival);
    EXPECT_EQ(v.arrival_pts, 25u * 90);
    EXPECT_EQ(v.cue.SpliceTime(), 200000u);
    EXPECT_NEAR(v.PrerollSeconds(), 200000 / 90000.0 - 0.025, 1e-9);
    ASSERT_TRUE(v.has_arrival_utc);
    const double noon = (58876.0 - 40587.0) * 86400 + 12 * 3600;
    EXPECT_NEAR(v.arrival_utc, noon + 0.020, 1e-6);
}

TEST(TableInventory, CapsVersionsAndCountsTheRest) {
    std::vector<Bytes> packets;
    uint8_t cc = 0;
    // Short sections without a version: each distinct TDT is a version of its own.
    for (int i = 0; i < kInventoryMaxVersions + 10; ++i) {
        Bytes tdt{0x70, 0x70, 0x05, 0xE0, 0x00, 0x12, uint8_t(i / 60), uint8_t(i % 60)};
        const std::vector<Bytes> p = Packets(tdt, 0x14, cc);
        packets.insert(packets.end(), p.begin(), p.end());
    }
    const TableInventory inv = Build(packets);
    const SubTable* tdt = inv.Find(0x14, 0x70, -1);
    ASSERT_NE(tdt, nullptr);
    EXPECT_EQ(tdt->versions.size(), size_t(kInventoryMaxVersions));
    EXPECT_EQ(tdt->dropped_versions, 10);
    EXPECT_EQ(tdt->sections, kInventoryMaxVersions + 10);
    EXPECT_EQ(tdt->repetition.count, kInventoryMaxVersions + 10);
}

namespace {

// Seconds of each packet from the first PCR, interpolated between the PCRs of the first PCR
// PID; negative outside them.
std::vector<double> PacketTimes(const Bytes& file, int length, int junk) {
    std::vector<std::pair<int64_t, int64_t>> samples;
    int pcrPid = -1;
    int64_t count = 0;
    for (size_t at = size_t(junk); at + 188 <= file.size(); at += size_t(length), ++count) {
        const uint8_t* q = file.data() + at;
        const int pid = (q[1] & 0x1F) << 8 | q[2];
        if (!(q[3] & 0x20) || q[4] < 7 || !(q[5] & 0x10)) continue;
        if (pcrPid < 0) pcrPid = pid;
        if (pid != pcrPid) continue;
        const int64_t base = int64_t(q[6]) << 25 | q[7] << 17 | q[8] << 9 | q[9] << 1 | q[10] >> 7;
        samples.push_back({count, base * 300 + ((q[10] & 1) << 8 | q[11])});
    }
    std::vector<double> times(size_t(count), -1);
    for (size_t s = 1; s < samples.size(); ++s) {
        const auto [a, ca] = samples[s - 1];
        const auto [b, cb] = samples[s];
        for (int64_t k = a; k <= b; ++k)
            times[size_t(k)] =
                (double(ca - samples[0].second) + double(cb - ca) * double(k - a) / double(b - a)) /
                27e6;
    }
    return times;
}

}  // namespace

TEST(TableInventory, FixturesAgreeWithAnIndependentCount) {
    struct Fixture {
        const char* path;
        int length;
    };
    const Fixture fixtures[] = {
        {"generated/g01_h264_aac_spts.ts", 188},
        {"generated/gst_h264_aac_scte35.ts", 188},
        {"generated/g09_h264_ac3_dvb.ts", 188},
        {"external/androidx-media/sample_scte35.ts", 188},
        {"external/androidx-media/sample_ait.ts", 188},
        {"external/tsduck-test/input/test-018.ts", 188},
        {"external/tsduck-test/input/test-182.1.ts", 188},
        {"external/tsduck-test/derived/test-020/test-020.ts", 188},
    };
    int checked = 0;
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.path);
        const std::string path = FixturePath(f.path);
        if (path.empty()) continue;
        const Bytes file = ReadWholeFile(path);
        TableInventory inv;
        ASSERT_EQ(ScanTableInventory(path, {}, inv).status, RunStatus::Ok);
        const std::vector<RawSection> arrivals = CountSections(file, f.length, 0);
        ASSERT_FALSE(arrivals.empty());
        std::map<std::pair<uint16_t, uint8_t>, int64_t> counted, listed;
        for (const RawSection& a : arrivals) ++counted[{a.pid, a.tableId}];
        for (const SubTable& t : inv.tables) listed[{t.pid, t.table_id}] += t.sections;
        EXPECT_EQ(listed, counted);
        // Repetitions and their intervals, per sub-table, of its first section_number.
        const std::vector<double> times = PacketTimes(file, f.length, 0);
        std::map<std::tuple<uint16_t, uint8_t, int32_t>, std::vector<const RawSection*>> bySub;
        for (const RawSection& a : arrivals) bySub[{a.pid, a.tableId, a.extension}].push_back(&a);
        for (const auto& [key, list] : bySub) {
            const auto [pid, tableId, extension] = key;
            const SubTable* t = inv.Find(pid, tableId, extension < 0 ? -1 : extension);
            ASSERT_NE(t, nullptr);
            int64_t count = 0, intervals = 0;
            double last = -1, low = 1e30, high = -1, sum = 0;
            for (const RawSection* a : list) {
                if (a->number != list.front()->number) continue;
                ++count;
                const double now = times[size_t(a->packet)];
                if (now >= 0 && last >= 0) {
                    low = std::min(low, now - last);
                    high = std::max(high, now - last);
                    sum += now - last;
                    ++intervals;
                }
                last = now;
            }
            EXPECT_EQ(t->repetition.count, count) << pid << " " << int(tableId);
            ASSERT_EQ(t->repetition.intervals, intervals) << pid << " " << int(tableId);
            if (intervals == 0) continue;
            EXPECT_NEAR(t->repetition.minSeconds, low, 1e-6);
            EXPECT_NEAR(t->repetition.maxSeconds, high, 1e-6);
            EXPECT_NEAR(t->repetition.AverageSeconds(), sum / double(intervals), 1e-6);
        }
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "no fixture found";
}

// The first cue of the sample: splice_insert at 2.222 s; its pre-roll is the splice time minus
// the program clock at the packet it came in.
TEST(TableInventory, SpliceCuesWithTheirPreRoll) {
    TESSALY_FIXTURE(path, "external/androidx-media/sample_scte35.ts");
    TableInventory inv;
    ASSERT_EQ(ScanTableInventory(path, {}, inv).status, RunStatus::Ok);
    const SubTable* cues = inv.Find(0x258, 0xFC, -1);
    ASSERT_NE(cues, nullptr);
    ASSERT_EQ(cues->versions.size(), 2u);  // the first one is sent twice
    EXPECT_EQ(cues->versions[0].repetition.count, 2);
    EXPECT_EQ(cues->versions[0].cue.SpliceTime(), 200000u);
    EXPECT_EQ(cues->versions[1].cue.SpliceTime(), 300000u);
    // The program clock at packet 9, interpolated here from the PCRs around it.
    const Bytes file = ReadWholeFile(path);
    const std::vector<double> times = PacketTimes(file, 188, 0);
    int64_t firstBase = -1;
    for (size_t at = 0; at + 188 <= file.size() && firstBase < 0; at += 188) {
        const uint8_t* q = file.data() + at;
        if ((q[3] & 0x20) && q[4] >= 7 && (q[5] & 0x10))
            firstBase = int64_t(q[6]) << 25 | q[7] << 17 | q[8] << 9 | q[9] << 1 | q[10] >> 7;
    }
    ASSERT_GE(times[9], 0);
    const double arrival = double(firstBase) / 90000.0 + times[9];
    ASSERT_TRUE(cues->versions[0].has_arrival);
    EXPECT_NEAR(cues->versions[0].PrerollSeconds(), 200000 / 90000.0 - arrival, 1.0 / 90000);
}
