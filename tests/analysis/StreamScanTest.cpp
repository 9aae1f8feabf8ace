#include <gtest/gtest.h>

#include <filesystem>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "analysis/BitratePlot.h"
#include "analysis/StreamScan.h"
#include "operations/MPEG_CRC.h"
#include "tests/support/Fixtures.h"
#include "tests/support/WideStreams.h"

namespace {

// What the test counts itself, by the plain reading of the headers: packets at the packet length
// from the first sync byte, the counter stepping on payload packets, one repetition allowed.
struct Count {
    int64_t packets = 0, scrambled = 0, ccErrors = 0;
};

struct Independent {
    std::map<uint32_t, Count> pids;
    int64_t packets = 0;
    // The first and last PCR of the first PCR PID, and their offsets.
    int64_t pcrPid = -1, firstPcr = -1, lastPcr = -1, firstOffset = -1, lastOffset = -1;
};

Independent CountFile(const std::vector<uint8_t>& bytes, int64_t junk, int64_t length) {
    Independent r;
    std::map<uint32_t, std::pair<int, bool>> last;  // counter, repetition seen
    for (int64_t at = junk; at + 188 <= int64_t(bytes.size()); at += length) {
        const uint8_t* p = bytes.data() + at;
        if (p[0] != 0x47) break;
        const uint32_t pid = ((p[1] & 0x1F) << 8) | p[2];
        Count& c = r.pids[pid];
        ++r.packets;
        ++c.packets;
        if (p[3] & 0xC0) ++c.scrambled;
        const bool payload = p[3] & 0x10, af = p[3] & 0x20;
        const bool disc = af && p[4] > 0 && (p[5] & 0x80);
        if (af && p[4] >= 7 && (p[5] & 0x10)) {
            const int64_t base =
                (int64_t(p[6]) << 25) | (p[7] << 17) | (p[8] << 9) | (p[9] << 1) | (p[10] >> 7);
            const int64_t pcr = base * 300 + ((p[10] & 1) << 8) + p[11];
            if (r.pcrPid < 0) r.pcrPid = pid;
            if (int64_t(pid) == r.pcrPid) {
                if (r.firstPcr < 0) r.firstPcr = pcr, r.firstOffset = at;
                r.lastPcr = pcr;
                r.lastOffset = at;
            }
        }
        const int cc = p[3] & 0x0F;
        if (pid == 0x1FFF) continue;
        auto it = last.find(pid);
        if (it != last.end() && !disc) {
            auto& [prev, repeated] = it->second;
            if (payload) {
                if (cc == prev) {
                    if (repeated) ++c.ccErrors;
                    repeated = true;
                } else {
                    if (cc != ((prev + 1) & 15)) ++c.ccErrors;
                    repeated = false;
                }
            } else if (cc != prev) {
                ++c.ccErrors;
            }
        }
        last[pid].first = cc;
    }
    return r;
}

StreamOverview Scan(const std::string& path) {
    StreamOverview o;
    EXPECT_EQ(ScanStreamFile(path, {}, o).status, RunStatus::Ok) << path;
    return o;
}

struct FixtureCase {
    const char* path;
    int junk, length;
    int64_t ccErrors;  // in the whole file, as the fixtures' notes give them
};

class ScanAgainstCount : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ScanAgainstCount, PacketsScramblingContinuityAndBitrate) {
    const FixtureCase c = GetParam();
    const std::string path = FixturePath(c.path);
    if (path.empty()) GTEST_SKIP() << c.path << " missing";
    const Independent want = CountFile(ReadWholeFile(path), c.junk, c.length);
    const StreamOverview o = Scan(path);
    EXPECT_EQ(o.packetLength, c.length);
    EXPECT_EQ(o.packets, want.packets);
    ASSERT_EQ(o.pids.size(), want.pids.size());
    int64_t ccErrors = 0;
    double bitrates = 0;
    for (const PidOverview& p : o.pids) {
        const Count& w = want.pids.at(p.pid);
        EXPECT_EQ(p.packets, w.packets) << p.pid;
        EXPECT_EQ(p.scrambled, w.scrambled) << p.pid;
        EXPECT_EQ(p.continuityErrors, w.ccErrors) << p.pid;
        ccErrors += p.continuityErrors;
        bitrates += p.averageBitrate;
        EXPECT_GE(p.peakBitrate, 0.0);
    }
    EXPECT_EQ(ccErrors, c.ccErrors);
    // The stream's bitrate from its first and last PCR, and the PIDs' shares adding up to it.
    ASSERT_GT(want.lastOffset, want.firstOffset);
    const double seconds = double(want.lastPcr - want.firstPcr) / 27e6;
    const double expected =
        double(want.lastOffset - want.firstOffset) / c.length * 188 * 8 / seconds;
    EXPECT_NEAR(o.totalBitrate, expected, expected * 1e-6);
    EXPECT_NEAR(bitrates, o.totalBitrate, o.totalBitrate * 1e-9);
    EXPECT_NEAR(o.durationSeconds, double(o.packets) * 188 * 8 / o.totalBitrate, 1e-9);
    // Every timed packet lands in exactly one window.
    int64_t windowed = 0;
    for (const BitrateWindow& w : o.windows)
        for (const WindowCount& wc : w.counts) windowed += wc.packets;
    EXPECT_LE(windowed, o.packets);
    EXPECT_GT(windowed, o.packets * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Generated, ScanAgainstCount,
    ::testing::Values(FixtureCase{"generated/g01_h264_aac_spts.ts", 0, 188, 0},
                      FixtureCase{"generated/d3_dropped_packets.ts", 0, 188, 5},
                      FixtureCase{"generated/g06_radio_latm_mp2.ts", 0, 188, 0},
                      FixtureCase{"generated/g03_h264_ac3_m2ts.m2ts", 4, 192, 0},
                      FixtureCase{"generated/g05_mpeg1_mp3_opus.ts", 0, 188, 0}));

// The services as ffprobe lists them: number, PMT PID, PCR PID, name and provider.
TEST(StreamScan, ServicesAgreeWithFfprobe) {
    for (const char* name : {"generated/g06_radio_latm_mp2.ts", "generated/g01_h264_aac_spts.ts",
                             "external/tsduck-test/input/test-018.ts"}) {
        const std::string path = FixturePath(name);
        if (path.empty()) continue;
        FILE* pipe =
            ::popen(("ffprobe -v quiet -show_programs -of json '" + path + "'").c_str(), "r");
        if (!pipe) GTEST_SKIP() << "no ffprobe";
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        if (::pclose(pipe) != 0 || text.empty()) GTEST_SKIP() << "ffprobe failed";
        const auto probe = nlohmann::json::parse(text);
        const StreamOverview o = Scan(path);
        ASSERT_EQ(o.programs.size(), probe["programs"].size()) << name;
        for (const auto& want : probe["programs"]) {
            const auto number = want["program_num"].get<uint32_t>();
            auto it =
                std::find_if(o.programs.begin(), o.programs.end(),
                             [&](const ProgramOverview& p) { return p.programNumber == number; });
            ASSERT_NE(it, o.programs.end()) << number;
            EXPECT_EQ(it->pmtPid, want["pmt_pid"].get<uint32_t>());
            if (want.contains("tags")) {
                EXPECT_EQ(it->serviceName, want["tags"].value("service_name", "")) << number;
                EXPECT_EQ(it->providerName, want["tags"].value("service_provider", "")) << number;
            }
            if (want["pcr_pid"].get<int>() >= 0 && !want["streams"].empty()) {
                EXPECT_EQ(it->pcrPid, want["pcr_pid"].get<int>());
            }
        }
    }
}

// One packet carrying a whole section with its CRC.
std::array<uint8_t, 188> SectionPacket(uint32_t pid, std::vector<uint8_t> section) {
    const size_t length = section.size() + 4 - 3;
    section[1] = uint8_t(0xB0 | (length >> 8));
    section[2] = uint8_t(length);
    const uint32_t crc = MPEGCRC32(section.data(), int64_t(section.size()));
    for (int shift = 24; shift >= 0; shift -= 8) section.push_back(uint8_t(crc >> shift));
    std::array<uint8_t, 188> p;
    p.fill(0xFF);
    p[0] = 0x47;
    p[1] = uint8_t(0x40 | (pid >> 8));
    p[2] = uint8_t(pid);
    p[3] = 0x10;
    p[4] = 0;  // pointer_field
    std::copy(section.begin(), section.end(), p.begin() + 5);
    return p;
}

// A stream multiplexed at exactly 3 Mb/s: a PAT and a PMT (program 1 on 0x1000, PCR on 0x100),
// one PCR every 10 packets on 0x100, a PES start every 40 packets on 0x101 whose PTS is 700 ms
// (and DTS 600 ms) ahead of the clock.
std::vector<uint8_t> ConstantRateStream(int packets, double bitrate) {
    std::vector<uint8_t> out;
    std::array<uint8_t, 2> cc{};
    for (int i = 0; i < packets; ++i) {
        std::array<uint8_t, 188> p;
        p.fill(0xFF);
        const int64_t pcr = int64_t(std::llround(double(i) * 188 * 8 / bitrate * 27e6));
        const bool withPcr = i % 10 == 0;
        const uint32_t pid = withPcr ? 0x100 : 0x101;
        if (i == 2 || i == 3) {
            p = i == 2 ? SectionPacket(0, {0x00, 0, 0, 0, 1, 0xC1, 0, 0, 0, 1, 0xF0, 0x00})
                       : SectionPacket(0x1000, {0x02, 0, 0, 0, 1, 0xC1, 0, 0, 0xE1, 0x00, 0xF0, 0,
                                                0x1B, 0xE1, 0x01, 0xF0, 0});
            out.insert(out.end(), p.begin(), p.end());
            continue;
        }
        uint8_t& counter = cc[pid - 0x100];
        p[0] = 0x47;
        p[1] = uint8_t(pid >> 8);
        p[2] = uint8_t(pid);
        int at = 4;
        if (withPcr) {
            p[3] = uint8_t(0x30 | counter);
            p[4] = 7;
            p[5] = 0x10;
            const int64_t base = pcr / 300, ext = pcr % 300;
            p[6] = uint8_t(base >> 25);
            p[7] = uint8_t(base >> 17);
            p[8] = uint8_t(base >> 9);
            p[9] = uint8_t(base >> 1);
            p[10] = uint8_t(((base & 1) << 7) | 0x7E | (ext >> 8));
            p[11] = uint8_t(ext);
            at = 12;
        } else {
            p[3] = uint8_t(0x10 | counter);
        }
        counter = (counter + 1) & 15;
        if (!withPcr && i % 40 == 1) {
            p[1] |= 0x40;
            auto putTs = [&](int o, int64_t v, uint8_t prefix) {
                p[o] = uint8_t(prefix | ((v >> 29) & 0x0E) | 1);
                p[o + 1] = uint8_t(v >> 22);
                p[o + 2] = uint8_t(((v >> 14) & 0xFE) | 1);
                p[o + 3] = uint8_t(v >> 7);
                p[o + 4] = uint8_t(((v << 1) & 0xFE) | 1);
            };
            const uint8_t header[] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0xC0, 10};
            std::copy(std::begin(header), std::end(header), p.begin() + at);
            putTs(at + 9, pcr / 300 + 63000, 0x30);
            putTs(at + 14, pcr / 300 + 54000, 0x10);
        }
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST(StreamScan, ConstantBitrateMeasuresItself) {
    TempDir dir;
    const double rate = 3e6;
    WriteWholeFile(dir.File("cbr.ts"), ConstantRateStream(10000, rate));  // about 5 s
    const StreamOverview o = Scan(dir.File("cbr.ts"));
    EXPECT_NEAR(o.totalBitrate, rate, rate * 0.005);
    EXPECT_TRUE(o.constantBitrate);
    EXPECT_EQ(o.timeSource, "PCR 0x0100");
    EXPECT_NEAR(o.durationSeconds, 10000 * 188 * 8 / rate, 0.01);
    const PidOverview* es = o.FindPid(0x101);
    ASSERT_NE(es, nullptr);
    EXPECT_NEAR(es->averageBitrate, rate * 0.9, rate * 0.9 * 0.005);  // less the PAT and PMT
    EXPECT_NEAR(es->peakBitrate, rate * 0.9, rate * 0.9 * 0.01);
    EXPECT_TRUE(es->pes);

    // The plots' numbers: windows of 3000 kb/s, PCRs 5.013 ms apart and on the line, PTS 700 ms
    // and DTS 600 ms ahead.
    const BitrateStack stack = StackBitrates(o, 1);
    ASSERT_EQ(stack.pids, std::vector<uint32_t>{0x101});
    ASSERT_TRUE(stack.others);
    ASSERT_GE(stack.times.size(), 4u);
    // The last window ends with the stream: its rate is over the time it covers (a few packets,
    // so only roughly).
    EXPECT_LT(stack.seconds.back(), 1.0);
    EXPECT_NEAR(stack.series[0].back() + stack.series[1].back(), rate / 1000, rate / 1000 * 0.05);
    for (size_t w = 0; w + 1 < stack.times.size(); ++w) {
        EXPECT_DOUBLE_EQ(stack.times[w], double(w));
        EXPECT_NEAR(stack.series[0][w] + stack.series[1][w], rate / 1000, rate / 1000 * 0.005);
        EXPECT_NEAR(stack.series[1][w], rate / 10000, rate / 10000 * 0.02);
    }
    ASSERT_EQ(o.pcrSeries.size(), 1u);
    const auto& interval = o.pcrSeries[0].interval.Points();
    ASSERT_EQ(interval.size(), 999u);
    for (const auto& p : interval) EXPECT_NEAR(p.y, 10 * 188 * 8 / rate * 1000, 1e-3);
    for (const auto& p : o.pcrSeries[0].accuracy.Points()) EXPECT_LT(std::fabs(p.y), 40.0);
    EXPECT_NEAR(interval[99].x, 100 * 10 * 188 * 8 / rate, 1e-6);
    EXPECT_EQ(interval[99].offset, 100 * 10 * 188);
    ASSERT_EQ(o.timestampSeries.size(), 1u);
    const TimestampSeries& ts = o.timestampSeries[0];
    EXPECT_EQ(ts.pid, 0x101u);
    // The first PES start comes before the PMT.
    ASSERT_EQ(ts.ptsMinusPcr.Points().size(), 249u);
    for (const auto& p : ts.ptsMinusPcr.Points()) EXPECT_NEAR(p.y, 700, 0.02);
    for (const auto& p : ts.dtsMinusPcr.Points()) EXPECT_NEAR(p.y, 600, 0.02);
    EXPECT_EQ(ts.ptsMinusPcr.Points()[0].offset, 41 * 188);
    ASSERT_EQ(o.programs.size(), 1u);
    EXPECT_EQ(o.programs[0].pcrPid, 0x100);
    EXPECT_EQ(o.FindPid(0x101)->streamType, 0x1B);
}

TEST(StreamScan, BadInputCancelAndLostSync) {
    TempDir dir;
    WriteWholeFile(dir.File("empty.ts"), {});
    StreamOverview o;
    EXPECT_EQ(ScanStreamFile(dir.File("empty.ts"), {}, o).status, RunStatus::BadInput);
    EXPECT_EQ(ScanStreamFile(dir.File("missing.ts"), {}, o).status, RunStatus::BadInput);

    std::vector<uint8_t> bytes = ConstantRateStream(2000, 3e6);
    std::atomic<bool> cancel{true};
    WriteWholeFile(dir.File("s.ts"), bytes);
    ScanOptions options;
    options.run.cancel = &cancel;
    EXPECT_EQ(ScanStreamFile(dir.File("s.ts"), options, o).status, RunStatus::Cancelled);

    // 100 junk bytes in the middle and a torn packet at the end: the packets around them count.
    bytes.insert(bytes.begin() + 188 * 1000 + 50, 100, 0x00);
    bytes.resize(bytes.size() - 100);
    WriteWholeFile(dir.File("torn.ts"), bytes);
    o = Scan(dir.File("torn.ts"));
    EXPECT_EQ(o.syncLosses, 1);
    EXPECT_EQ(o.packets, 2000 - 2);  // the one cut by the junk and the one cut at the end

    // A hole longer than two read blocks, zeros with lone sync bytes, between two packets: one
    // loss; only the packet before it, which no sync byte follows, is not taken.
    bytes = ConstantRateStream(2000, 3e6);
    std::vector<uint8_t> hole(2621440, 0x00);
    for (size_t i = 1000; i + 1000 < hole.size(); i += 997) hole[i] = 0x47;
    bytes.insert(bytes.begin() + 188 * 1000, hole.begin(), hole.end());
    WriteWholeFile(dir.File("hole.ts"), bytes);
    o = Scan(dir.File("hole.ts"));
    EXPECT_EQ(o.syncLosses, 1);
    EXPECT_EQ(o.packets, 2000 - 1);
}

}  // namespace

namespace {

// Packet `index` of a stream of PID 0x100 alone, each packet with a PCR half a second after the
// one before: two packets a 1 s window, a constant 3008 b/s.
void HalfSecondPcrPacket(int64_t index, uint8_t* p) {
    std::fill(p, p + 188, uint8_t{0xFF});
    const int64_t base = index * 45000;
    const uint8_t header[] = {0x47,
                              0x01,
                              0x00,
                              uint8_t(0x30 | (index & 15)),
                              7,
                              0x10,
                              uint8_t(base >> 25),
                              uint8_t(base >> 17),
                              uint8_t(base >> 9),
                              uint8_t(base >> 1),
                              uint8_t(((base & 1) << 7) | 0x7E),
                              0};
    std::copy(std::begin(header), std::end(header), p);
}

}  // namespace

TEST(StreamScan, WindowsOfALongRecordingAreThinnedNotLost) {
    // 70000 s of stream: more windows than are held, so every other one is dropped from the plot
    // while the peak and the constant bitrate still see them all.
    constexpr int64_t kPackets = 140000, kBlockPackets = 4096;
    StreamScanner scanner(188, 0, kPackets * 188);
    std::vector<uint8_t> block;
    int64_t next = 0;
    while (next < kPackets * 188) {
        const int64_t first = next / 188;
        const int64_t count = std::min(kBlockPackets, kPackets - first);
        block.resize(size_t(count) * 188);
        for (int64_t i = 0; i < count; ++i) HalfSecondPcrPacket(first + i, &block[size_t(i) * 188]);
        const bool atEnd = first + count == kPackets;
        next = scanner.AddBlock(block.data(), int64_t(block.size()), first * 188, atEnd);
        if (atEnd) break;
    }
    scanner.Finish();
    const StreamOverview o = scanner.TakeResult();
    EXPECT_EQ(o.packets, kPackets);
    EXPECT_TRUE(o.constantBitrate);
    EXPECT_NEAR(o.totalBitrate, 3008, 1);
    ASSERT_NE(o.FindPid(0x100), nullptr);
    EXPECT_NEAR(o.FindPid(0x100)->peakBitrate, 3008, 1e-6);
    ASSERT_GT(o.windows.size(), 30000u);
    ASSERT_LE(o.windows.size(), size_t{1} << 16);
    for (size_t w = 0; w + 1 < o.windows.size(); ++w) {
        EXPECT_DOUBLE_EQ(o.windows[w].start, 2.0 * double(w));
        ASSERT_EQ(o.windows[w].counts.size(), 1u);
        EXPECT_EQ(o.windows[w].counts[0].packets, 2u);
    }
    // The PCR series keep their bound too.
    ASSERT_EQ(o.pcrSeries.size(), 1u);
    EXPECT_LE(o.pcrSeries[0].interval.Points().size(), 20000u);
}

TEST(StreamScan, PointSeriesCapacityLoweredThinsEvenly) {
    PointSeries series(100);
    for (int i = 0; i < 100; ++i) series.Add(i, i, i);
    series.SetCapacity(30);
    ASSERT_EQ(series.Points().size(), 25u);  // every fourth point
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(series.Points()[i].offset, int64_t(i) * 4);
    // New points follow the same step.
    for (int i = 100; i < 108; ++i) series.Add(i, i, i);
    EXPECT_EQ(series.Points().size(), 27u);
}

TEST(StreamScan, EveryPidAndAThousandPrograms) {
    WideStreamShape shape;
    TempDir dir;
    WriteWholeFile(dir.File("wide.ts"), MakeWideStream(shape));
    const StreamOverview o = Scan(dir.File("wide.ts"));
    ASSERT_EQ(o.pids.size(), 0x1FFFu);  // every PID but the null PID
    for (const PidOverview& p : o.pids) {
        ASSERT_EQ(p.packets, WideStreamPackets(shape, uint16_t(p.pid))) << p.pid;
        ASSERT_EQ(p.continuityErrors, 0) << p.pid;
    }
    ASSERT_EQ(o.programs.size(), size_t(shape.programs));
    for (const ProgramOverview& program : o.programs) {
        const uint16_t pmt = WidePmtPid(int32_t(program.programNumber), shape);
        ASSERT_EQ(program.pmtPid, pmt);
        ASSERT_EQ(program.pcrPid, pmt + 1);
        ASSERT_EQ(program.streams.size(), 7u);
        EXPECT_EQ(o.FindPid(pmt)->role, "PMT");
        EXPECT_EQ(o.FindPid(pmt + 1)->programs, std::vector<uint32_t>{program.programNumber});
    }
    // A thousand PCR PIDs and seven thousand with time stamps share the plots' budget.
    EXPECT_EQ(o.pcrSeries.size(), size_t(shape.programs));
    EXPECT_EQ(o.timestampSeries.size(), size_t(shape.programs) * 7);
    size_t points = 0;
    for (const PcrSeries& p : o.pcrSeries)
        points += p.interval.Points().size() + p.accuracy.Points().size();
    for (const TimestampSeries& t : o.timestampSeries)
        points += t.ptsMinusPcr.Points().size() + t.dtsMinusPcr.Points().size();
    EXPECT_GT(points, 0u);
    EXPECT_LE(points, size_t{1} << 19);
}

TEST(StreamScan, LongSectionsBackToBack) {
    // 4096-byte private sections and EIT sections, 16 to a chain, each starting mid-packet.
    TempDir dir;
    const std::vector<uint8_t> bytes = MakeLongSectionStream(4, 16);
    WriteWholeFile(dir.File("long.ts"), bytes);
    const StreamOverview o = Scan(dir.File("long.ts"));
    EXPECT_EQ(o.packets, int64_t(bytes.size() / 188));
    ASSERT_NE(o.FindPid(0x100), nullptr);
    ASSERT_NE(o.FindPid(0x12), nullptr);
    EXPECT_EQ(o.FindPid(0x100)->continuityErrors, 0);
    EXPECT_EQ(o.FindPid(0x12)->continuityErrors, 0);
    // Four chains of 16 sections of 4096 bytes, a pointer field in each packet that starts one.
    EXPECT_EQ(o.FindPid(0x100)->packets, 4 * ((16 * 4096 + 16 + 183) / 184));
    ASSERT_EQ(o.programs.size(), 1u);
    EXPECT_EQ(o.programs[0].streams.size(), 1u);
}

// Found by fuzzing: a PAT that lists many programs adds a section state for each PMT PID while
// the PAT's own state is still in use (a cut section follows it in the same payload).
TEST(StreamScan, APATWithManyProgramsAndACutSectionAfterIt) {
    std::vector<uint8_t> pat = {0x00, 0xB0, 0, 0x00, 0x01, 0xC1, 0x00, 0x00};
    for (uint32_t n = 1; n <= 40; ++n) {
        const uint32_t pmt = 0x100 + n;
        pat.insert(pat.end(),
                   {uint8_t(n >> 8), uint8_t(n), uint8_t(0xE0 | pmt >> 8), uint8_t(pmt)});
    }
    pat[2] = uint8_t(pat.size() + 4 - 3);
    const uint32_t crc = MPEGCRC32(pat.data(), int64_t(pat.size()));
    pat.insert(pat.end(),
               {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    std::vector<uint8_t> packet = {0x47, 0x40, 0x00, 0x10, 0x00};
    packet.insert(packet.end(), pat.begin(), pat.end());
    packet.insert(packet.end(), {0x02, 0xB1, 0xF0});  // a section longer than the packet
    packet.resize(188, 0xAB);
    StreamScanner scanner(188, 0, 188);
    scanner.AddBlock(packet.data(), 188, 0, true);
    scanner.Finish();
    const StreamOverview o = scanner.TakeResult();
    ASSERT_EQ(o.programs.size(), 40u);
    EXPECT_EQ(o.programs.back().pmtPid, 0x128u);
}

namespace {

// Every packet the averages count lies in a window of the chart, so the busiest window of a PID
// is never below its average, on every capture with a clock.
TEST(StreamScan, PeakIsNeverBelowTheAverage) {
    int scanned = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FixturesDir())) {
        const std::string path = entry.path().string();
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".ts" && ext != ".m2ts")) continue;
        if (entry.file_size() > (64 << 20)) continue;
        StreamOverview o;
        if (ScanStreamFile(path, {}, o).status != RunStatus::Ok || o.totalBitrate <= 0) continue;
        ++scanned;
        for (const PidOverview& p : o.pids)
            EXPECT_GE(p.peakBitrate * (1 + 1e-9), p.averageBitrate)
                << path << " PID " << p.pid << " of " << p.packets << " packets";
    }
    if (scanned == 0) GTEST_SKIP() << "no fixtures with a clock";
}

}  // namespace
