// The TR 101 290 indicators on the shared fixtures, with counts derived independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/plugin/TavrinTestSupport.h"
#include "tests/support/Fixtures.h"

namespace {

const char* kChecksGroup = "Modules/Tavrin/ValidationSettings";

class MeasurementFixtures : public ::testing::Test {
  protected:
    void SetUp() override { ClearVantorSettings(); }

    static std::vector<Delivered> Measure(const std::string& path) {
        std::vector<Delivered> out;
        for (const Delivered& d : Parse(ValidateFile(path)))
            if (d.check >= 400) out.push_back(d);
        return out;
    }
    static void UseAtscProfile() {
        StoreSetting(kChecksGroup, "TR101290_Profile", 1);
        StoreSetting(kChecksGroup, "PCR_Interval_ms", 100);
    }
    TempDir dir_;
};

// "TR 101 290 <clause> <name>: <count>" of the summary.
long long Summarised(const std::vector<Delivered>& found, const std::string& name) {
    for (const Delivered& d : OfCheck(found, 700)) {
        const std::string key = " " + name + ": ";
        const size_t at = d.text.find(key);
        if (d.text.rfind("TR 101 290 ", 0) == 0 && at != std::string::npos)
            return std::stoll(d.text.substr(at + key.size()));
    }
    return -1;
}

}  // namespace

// Packets lost from g01 (indices 399, 799, 1199, 1599 and 1999 of g01, found by comparing the
// two files): each loss shows at the next packet of the same PID. Found with a small decoder of
// our own (counters per PID, adaptation-only packets skipped); the other analyser agrees on 4
// on PID 0x0100 and 1 on PID 0x0101.
TEST_F(MeasurementFixtures, DroppedPacketsGiveFiveContinuityErrorsAtTheirOffsets) {
    TESSALY_FIXTURE(path, "generated/d3_dropped_packets.ts");
    const auto found = Measure(path);
    const auto cc = OfCheck(found, 405);
    const std::vector<std::string> expected = {
        "Packet Offset: 0x0000000000012504 PID: 0x0100. Continuity_count_error: counter 0, "
        "expected 15",
        "Packet Offset: 0x0000000000024A08 PID: 0x0100. Continuity_count_error: counter 1, "
        "expected 0",
        "Packet Offset: 0x0000000000037084 PID: 0x0100. Continuity_count_error: counter 4, "
        "expected 3",
        "Packet Offset: 0x0000000000049410 PID: 0x0101. Continuity_count_error: counter 1, "
        "expected 0",
        "Packet Offset: 0x000000000005C64C PID: 0x0100. Continuity_count_error: counter 7, "
        "expected 6",
    };
    std::vector<std::string> texts;
    for (const Delivered& d : cc) {
        texts.push_back(d.text);
        EXPECT_EQ(d.type, kReportError);
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(Summarised(found, "Continuity_count_error"), 5);
    for (const char* other : {"TS_sync_loss", "Sync_byte_error", "PAT_error", "PAT_error_2",
                              "PMT_error", "PMT_error_2", "PID_error"})
        EXPECT_EQ(Summarised(found, other), 0) << other;
}

// g01 cut after 1000 packets and followed by g01 from its start: the PCR goes back about 1.6 s
// at the first PCR packet of the second part.
TEST_F(MeasurementFixtures, SplicedStreamsWithAndWithoutDiscontinuityIndicator) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    const std::vector<uint8_t> g01 = ReadWholeFile(path);
    ASSERT_GT(g01.size(), 1000u * 188);
    size_t firstPcr = 0;
    for (size_t at = 0; at + 188 <= g01.size(); at += 188)
        if ((g01[at + 3] & 0x20) && g01[at + 4] >= 7 && (g01[at + 5] & 0x10)) {
            firstPcr = at;
            break;
        }
    ASSERT_GT(firstPcr, 0u);
    for (const bool signalled : {true, false}) {
        SCOPED_TRACE(signalled);
        std::vector<uint8_t> spliced(1000 * 188 + g01.size());
        std::copy(g01.begin(), g01.begin() + 1000 * 188, spliced.begin());
        std::copy(g01.begin(), g01.end(), spliced.begin() + 1000 * 188);
        if (signalled) spliced[1000 * 188 + firstPcr + 5] |= 0x80;
        WriteWholeFile(dir_.File("spliced.ts"), spliced);
        const auto found = Measure(dir_.File("spliced.ts"));
        const auto steps = OfCheck(found, 505);
        ASSERT_EQ(steps.size(), signalled ? 0u : 1u);
        if (!signalled) {
            EXPECT_EQ(steps[0].text.rfind("Packet Offset: " + Offset16(1000 * 188 + firstPcr) +
                                              " PID: 0x0100. PCR_discontinuity_indicator_error: ",
                                          0),
                      0u);
        }
    }
}

// ffmpeg writes a PCR every 80 ms (up to 340 ms in the radio stream g06, on two PCR PIDs), so
// DVB's 40 ms limit fails on all of them and the ATSC/ISO 100 ms limit only on g06. The counts
// come from a small decoder of our own: PCR intervals measured on the time base of the first
// program's PCR PID from its first PCR in the file, PCRs of the other PID before it timed back at
// the rate of its first two (in g06 the PID 0x0101's first interval: 42 and 40, one more than
// from the first PCR after the PMT; the other analyser, with 100 ms, counts 43). None has a first
// priority error.
TEST_F(MeasurementFixtures, CleanStreamsPcrRepetitionPerProfile) {
    struct Case {
        const char* file;
        long long dvb, atsc;
    };
    const Case cases[] = {
        {"generated/g01_h264_aac_spts.ts", 47, 0},   {"generated/g03_h264_ac3_m2ts.m2ts", 47, 0},
        {"generated/g05_mpeg1_mp3_opus.ts", 37, 0},  {"generated/g06_radio_latm_mp2.ts", 42, 40},
        {"generated/g09_h264_ac3_atsc.ts", 36, 0},   {"generated/g09_h264_ac3_dvb.ts", 36, 0},
        {"generated/gst_h264_aac_scte35.ts", 49, 0},
    };
    for (const bool atsc : {false, true}) {
        ClearVantorSettings();
        if (atsc) UseAtscProfile();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (atsc ? " ATSC" : " DVB"));
            const std::string path = FixturePath(c.file);
            if (path.empty()) continue;
            const auto found = Measure(path);
            EXPECT_EQ(Summarised(found, "PCR_repetition_error"), atsc ? c.atsc : c.dvb);
            for (const Delivered& d : found) EXPECT_TRUE(d.check < 401 || d.check > 408) << d.text;
        }
    }
}

// The 192-byte stream's arrival stamps do not run as a clock (ffmpeg fills them with values that
// leap by seconds from packet to packet): the PCRs serve, and the report says so.
TEST_F(MeasurementFixtures, TimeBaseNamedInTheReport) {
    TESSALY_FIXTURE(m2ts, "generated/g03_h264_ac3_m2ts.m2ts");
    TESSALY_FIXTURE(ts, "generated/g01_h264_aac_spts.ts");
    const auto timeBase = [](const std::vector<Delivered>& found) {
        for (const Delivered& d : OfCheck(found, 700))
            if (d.text.rfind("Time base: ", 0) == 0) return d.text;
        return std::string();
    };
    EXPECT_EQ(timeBase(Measure(m2ts))
                  .rfind("Time base: PCR of PID 0x1011 (the arrival time stamps "
                         "do not run as a clock), ",
                         0),
              0u);
    const std::string g01 = timeBase(Measure(ts));
    EXPECT_EQ(g01.rfind("Time base: PCR of PID 0x0100, 0x0000000000000234 to ", 0), 0u) << g01;
    EXPECT_NE(g01.find("packets before are timed at the rate of the first two PCRs, packets "
                       "after are judged on counts only."),
              std::string::npos);
}

// Real captures with defects, their counts read off the packets with a small decoder of our own
// (per packet: PID, transport_error_indicator, scrambling, adaptation_field_control, counter):
// test-024: counters 4 -> 8 and 1 -> 9 jump, 2, 2 is the one allowed duplicate;
// test-049: one PID repeating counter 15 in all 350 packets, in runs of byte-identical packets
//   (lengths 136, 18, 132, 17 and 9, the other 38 packets each unlike the one before): of the 349
//   repeats, the first copy in each of the five runs is the allowed duplicate, every other one
//   is an error (a packet unlike the one before, or a copy beyond the first): 344, as the other
//   analyser counts;
// test-049.in (the reference folder's input): PID 0x0064 repeats four counters, compared byte by
//   byte with the packet before: at 0x2F0 the same packet, at 0x814 the same but for its PCR
//   (allowed), at 0x524 other payload and at 0xBC0 other private data beside the PCR: 2;
// test-134: two NIT packets with counters 7 and 14;
// test-181: five of six packets carry transport_error_indicator; their counters are not judged
//   (the other analyser counts 4 continuity errors on them);
// test-023c: three scrambled packets and no CAT.
TEST_F(MeasurementFixtures, RealCapturesGiveTheErrorsTheirPacketsImply) {
    struct Case {
        const char* file;
        std::vector<std::pair<const char*, long long>> counts;
    };
    const Case cases[] = {
        {"external/tsduck-test/input/test-024.ts",
         {{"Continuity_count_error", 2}, {"Transport_error", 0}}},
        {"external/tsduck-test/input/test-049.ts", {{"Continuity_count_error", 344}}},
        {"external/tsduck-test/reference/test-049/test-049.in.ts", {{"Continuity_count_error", 2}}},
        {"external/tsduck-test/input/test-134.ts", {{"Continuity_count_error", 1}}},
        {"external/tsduck-test/input/test-181.ts",
         {{"Transport_error", 5}, {"Continuity_count_error", 0}}},
        {"external/tsduck-test/input/test-023c.ts", {{"CAT_error", 3}, {"CRC_error", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = FixturePath(c.file);
        if (path.empty()) continue;
        const auto found = Measure(path);
        for (const auto& [name, count] : c.counts)
            EXPECT_EQ(Summarised(found, name), count) << name;
    }
}

// The generated captures against the decoder buffer model. ffmpeg keeps its video within the
// model: no Buffer_error on a video PID, no Empty_buffer_error or Data_delay_error anywhere. Its
// audio does not quite: a PES packet holds up to 2930 bytes (AAC, MPEG audio) or three AC-3
// frames (2304 bytes), and the next one's first packets come before the first is due, so B holds
// one packet's 184 bytes more than its 3584 (2592 for AC-3) bytes; read from the PES packets'
// sizes and PTS. The m2ts copy times its AC-3 by its arrival stamps, which bunch its packets
// faster than TB leaks.
TEST_F(MeasurementFixtures, GeneratedCapturesAgainstTheDecoderBuffers) {
    struct Case {
        const char* name;
        bool audioTB;  // TB overflows of the audio PID allowed
    };
    for (const Case& c : {Case{"g01_h264_aac_spts.ts", false},
                          {"g03_h264_ac3_m2ts.m2ts", true},
                          {"g05_mpeg1_mp3_opus.ts", false},
                          {"g06_radio_latm_mp2.ts", false},
                          {"g09_h264_ac3_atsc.ts", false},
                          {"g09_h264_ac3_dvb.ts", false},
                          {"g11_hevc10_eac3_51.ts", false},
                          {"g12_mpeg2_interlaced_ac3.ts", false},
                          {"gst_h264_aac_scte35.ts", false}}) {
        TESSALY_FIXTURE(path, std::string("generated/") + c.name);
        const auto found = Measure(path);
        for (const Delivered& d : OfCheck(found, 616)) {
            const bool audioB = d.text.find("Buffer_error: B overflow") != std::string::npos;
            const bool tb = d.text.find("Buffer_error: TB overflow") != std::string::npos;
            EXPECT_TRUE(audioB || (tb && c.audioTB)) << c.name << ": " << d.text;
        }
        EXPECT_TRUE(OfCheck(found, 617).empty()) << c.name;
        EXPECT_TRUE(OfCheck(found, 618).empty()) << c.name;
        int modelled = 0;
        for (const Delivered& d : OfCheck(found, 700)) {
            if (d.text.rfind("T-STD of PID", 0) != 0) continue;
            ++modelled;
            // "worst B 3768 of 3584 bytes": at most one packet's payload over.
            const size_t at = d.text.find("worst B ");
            if (at == std::string::npos) continue;
            long long worst = 0, size = 0;
            ASSERT_EQ(std::sscanf(d.text.c_str() + at, "worst B %lld of %lld", &worst, &size), 2);
            EXPECT_LE(worst, size + 184) << c.name << ": " << d.text;
        }
        EXPECT_GE(modelled, 1) << c.name;
    }
}
