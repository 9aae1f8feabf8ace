// What the module reports about real and made streams, read through a host's report sink.
#include <gtest/gtest.h>

#include "tests/plugin/TavrinTestSupport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

// Each test gets a fresh fixture, so dir_ and the settings clearing in SetUp are per test;
// Findings and FixtureFindings both keep only checks 200 to 399, in the order the module delivered
// them.
class AnalysisTest : public ::testing::Test {
  protected:
    // Runs before every test, so each test starts from settings cleared by ClearVantorSettings
    // rather than from what an earlier test left.
    void SetUp() override { ClearVantorSettings(); }

    // Writes the bytes to a file and validates it; the life-cycle checks and the measurement
    // indicators (tested on their own) are left out.
    std::vector<Delivered> Findings(const std::vector<uint8_t>& bytes) {
        // Every call writes to the same name in this test's directory, so a second call in one
        // test overwrites the first stream.
        WriteWholeFile(dir_.File("s.ts"), bytes);
        std::vector<Delivered> out;
        // The loop keeps delivery order because the tests compare findings by index and by whole
        // sequence.
        for (const Delivered& d : Parse(ValidateFile(dir_.File("s.ts"))))
            if (d.check >= 200 && d.check < 400) out.push_back(d);
        return out;
    }

    // Same filter as Findings, but validates a fixture file where it lies instead of copying bytes
    // to the temp directory.
    std::vector<Delivered> FixtureFindings(const std::string& path) {
        std::vector<Delivered> out;
        for (const Delivered& d : Parse(ValidateFile(path)))
            if (d.check >= 200 && d.check < 400) out.push_back(d);
        return out;
    }

    TempDir dir_;
};

// Formats each finding as "[check] text" so one vector comparison checks numbers, texts and their
// order together; severity is left out and tested separately.
std::vector<std::string> Texts(const std::vector<Delivered>& all) {
    std::vector<std::string> out;
    for (const Delivered& d : all) out.push_back("[" + std::to_string(d.check) + "] " + d.text);
    return out;
}

}  // namespace

TEST_F(AnalysisTest, CleanStreamDescribesPatAndPmtOnce) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    // The PAT sits in the second packet (offset 188 = 1 × 188) and the PMT in the third (376 = 2 ×
    // 188); every table line carries one of these prefixes.
    const std::string pat = "Packet Offset: " + Offset16(188) + " PID: 0x0000. PAT Table - ";
    const std::string pmt = "Packet Offset: " + Offset16(376) + " PID: 0x1000. PMT Table - ";
    // 212 and 213 repeat once per elementary stream in PMT order. Because the comparison is exact,
    // this also proves no junk (301) or corruption (302) is reported for this file.
    const std::vector<std::string> expected = {
        "[201] MPEG-2 Transport Stream packet size = 188 bytes.",
        "[202] " + pat + "Table ID = 0",
        "[203] " + pat + "Transport Stream ID = 1",
        "[204] " + pat + "Programs Count = 1",
        "[205] " + pat + "Program(0) Number = 1",
        "[206] " + pat + "Program(0) PMT PID = 0x1000",
        "[208] " + pmt + "Table ID = 2",
        "[209] " + pmt + "Program Number = 1",
        "[210] " + pmt + "PCR PID = 0x0100",
        "[211] " + pmt + "Streams Count = 2",
        "[212] " + pmt +
            "Stream #0 - Stream Type = (27)(AVC video as defined in ITU-T Rec. H.264 | ISO/IEC "
            "14496-10 Video)",
        "[213] " + pmt + "Stream #0 - Elementary Stream PID = 0x0100",
        "[212] " + pmt +
            "Stream #1 - Stream Type = (15)(ISO/IEC 13818-7 Audio with ADTS transport "
            "syntax)",
        "[213] " + pmt + "Stream #1 - Elementary Stream PID = 0x0101",
    };
    const auto found = FixtureFindings(path);
    EXPECT_EQ(Texts(found), expected);
    // Every descriptive line of a clean stream is informational.
    for (const Delivered& d : found) EXPECT_EQ(d.type, kReportInfo);
}

TEST_F(AnalysisTest, TwoProgramsGiveTwoPmtDescriptions) {
    TESSALY_FIXTURE(path, "generated/g06_radio_latm_mp2.ts");
    const auto found = FixtureFindings(path);
    ASSERT_EQ(OfCheck(found, 204).size(), 1u);
    // The single PAT lists both programs, and each program's PMT is then described on its own PID,
    // 0x1000 before 0x1001.
    EXPECT_NE(OfCheck(found, 204)[0].text.find("Programs Count = 2"), std::string::npos);
    const auto numbers = OfCheck(found, 209);
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_NE(numbers[0].text.find("PID: 0x1000. PMT Table - Program Number = 201"),
              std::string::npos);
    EXPECT_NE(numbers[1].text.find("PID: 0x1001. PMT Table - Program Number = 202"),
              std::string::npos);
    EXPECT_FALSE(HasCheck(found, 302));
}

TEST_F(AnalysisTest, PacketSizeAndJunkOfRealFiles) {
    struct Case {
        const char* fixture;
        int size;
        int junk;  // 0: no 301
    };
    // Sizes 188, 192 and 204 cover the three packet layouts. The misaligned file starts with 138
    // bytes before its first packet.
    for (const Case& c : {Case{"generated/g01_h264_aac_spts.ts", 188, 0},
                          // The 4-byte prefix before the first sync byte counts as junk.
                          Case{"generated/g03_h264_ac3_m2ts.m2ts", 192, 4},
                          Case{"external/tsduck-test/derived/test-071/test-071.1.ts", 204, 0},
                          Case{"generated/d2_misaligned_truncated.ts", 188, 138}}) {
        SCOPED_TRACE(c.fixture);
        const std::string path = FixturePath(c.fixture);
        // A fixture that cannot be found skips its case rather than failing the test.
        if (path.empty()) continue;
        const auto found = FixtureFindings(path);
        ASSERT_FALSE(found.empty());
        // The packet size line always comes first, before any warning.
        EXPECT_EQ(found[0].check, 201);
        EXPECT_EQ(found[0].text,
                  "MPEG-2 Transport Stream packet size = " + std::to_string(c.size) + " bytes.");
        const auto junk = OfCheck(found, 301);
        if (c.junk == 0) {
            EXPECT_TRUE(junk.empty());
        } else {
            ASSERT_EQ(junk.size(), 1u);
            EXPECT_EQ(junk[0].text,
                      "The stream starts with junk. Size = " + std::to_string(c.junk) + ".");
            EXPECT_EQ(junk[0].type, kReportWarning);
            // When junk is present, its warning directly follows the size line.
            EXPECT_EQ(found[1].check, 301);
        }
        // A truncated last packet is no corruption.
        EXPECT_FALSE(HasCheck(found, 302));
    }
}

TEST_F(AnalysisTest, InsertedAndCutBytesMarkCorruptStretches) {
    struct Case {
        const char* name;
        bool insert;
        int64_t start, end;
    };
    for (const Case& c : {Case{"50 bytes inserted after the tenth packet", true, 1692, 1930},
                          Case{"50 bytes cut inside the tenth packet", false, 1692, 1830}}) {
        SCOPED_TRACE(c.name);
        // Thirty 188-byte packets. The insert goes at 1880, the start of the eleventh packet. The
        // cut removes bytes 1792 to 1841, which lie 100 bytes into the tenth packet (1692 to
        // 1879).
        std::vector<uint8_t> bytes = MakeStream(30);
        if (c.insert)
            bytes.insert(bytes.begin() + 1880, 50, 0x00);
        else
            bytes.erase(bytes.begin() + 1792, bytes.begin() + 1842);
        const auto found = Findings(bytes);
        // Both cases report the stretch from the tenth packet at 1692 = 9 × 188. With the insert,
        // sync returns after the 50 zeros at 1880 + 50 = 1930. With the cut, the tenth packet
        // shrinks to 138 bytes, so the next sync is at 1692 + 138 = 1830. After resync, the packet
        // size is reported a second time.
        const std::vector<std::string> expected = {
            "[201] MPEG-2 Transport Stream packet size = 188 bytes.",
            "[302] Stream data corruption found. Start at offset " + Offset16(c.start) + " .",
            "[303] Stream data corruption end at offset " + Offset16(c.end) + " .",
            "[201] MPEG-2 Transport Stream packet size = 188 bytes.",
        };
        EXPECT_EQ(Texts(found), expected);
        // Both take their row's default severity, not the one the analyser gave.
        EXPECT_EQ(found[1].type, kReportWarning);
        EXPECT_EQ(found[2].type, kReportWarning);
    }
}

TEST_F(AnalysisTest, CorruptionAcrossBlockBoundaryAndOpenAtTheEnd) {
    // 3 MiB of packets with 5000 zero bytes straddling the first 1 MiB block boundary.
    std::vector<uint8_t> bytes = MakeStream(17000);
    // at = 1048476. The packet there ends at 1048664, 88 bytes past the boundary, so the 5000
    // zeros start inside the second block.
    const int64_t at = 5577 * 188;  // the packet before the 1 MiB boundary at 1048576
    bytes.insert(bytes.begin() + at + 188, 5000, 0x00);
    // Trailing garbage longer than a packet: the stretch it opens is never closed.
    bytes.insert(bytes.end(), 1000, 0x00);
    const auto found = Findings(bytes);
    // Two stretches open, the inner one and the trailing garbage, but only the inner one is
    // closed, at 1048476 + 188 + 5000 = 1053664.
    ASSERT_EQ(OfCheck(found, 302).size(), 2u);
    EXPECT_EQ(OfCheck(found, 302)[0].text,
              "Stream data corruption found. Start at offset " + Offset16(at) + " .");
    ASSERT_EQ(OfCheck(found, 303).size(), 1u);
    EXPECT_EQ(OfCheck(found, 303)[0].text,
              "Stream data corruption end at offset " + Offset16(at + 188 + 5000) + " .");
}

TEST_F(AnalysisTest, LongJunkWithStraySyncBytesIsOneCorruptStretch) {
    // 3 MiB of junk across several read blocks: zeros, then bytes of every value with lone sync
    // bytes that no packet length confirms; then packets again.
    constexpr int64_t kJunk = 3 * 1048576;
    std::vector<uint8_t> bytes = MakeStream(20);
    const int64_t at = int64_t(bytes.size());
    std::vector<uint8_t> junk(kJunk, 0x00);
    // The second half gets varied nonzero bytes; the OR with 1 keeps every one odd.
    for (int64_t i = kJunk / 2; i < kJunk; ++i) junk[size_t(i)] = uint8_t(i * 7 % 251 | 1);
    // Removes every accidental sync byte, so the only 0x47 bytes are the ones placed next.
    for (uint8_t& b : junk)
        if (b == 0x47) b = 0x48;
    // Sync bytes are placed 997 apart, which matches no packet length. Stopping 300 bytes short
    // keeps the last one farther from the following packets than any packet length.
    for (int64_t i = kJunk / 2; i + 300 < kJunk; i += 997) junk[size_t(i)] = 0x47;
    bytes.insert(bytes.end(), junk.begin(), junk.end());
    Append(bytes, MakeStream(20));
    // The stretch starts at the last good packet, at − 188 (3760 − 188 = 3572), and ends where the
    // second stream begins.
    const std::vector<std::string> expected = {
        "[201] MPEG-2 Transport Stream packet size = 188 bytes.",
        "[302] Stream data corruption found. Start at offset " + Offset16(at - 188) + " .",
        "[303] Stream data corruption end at offset " + Offset16(at + kJunk) + " .",
        "[201] MPEG-2 Transport Stream packet size = 188 bytes.",
    };
    EXPECT_EQ(Texts(Findings(bytes)), expected);
}

TEST_F(AnalysisTest, EveryPacketUpToTheEndIsExamined) {
    // Eleven packets, each with the transport error bit: all eleven are reported, also the
    // last ones that lie within the final 255 bytes; a short tail after them is no packet.
    for (int tail : {0, 100}) {
        SCOPED_TRACE(tail);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 11; ++i) {
            auto packet = Packet(0x100);
            // Sets the top bit of header byte 1, the transport error indicator.
            packet[1] |= 0x80;
            Append(bytes, packet);
        }
        // A tail of 0 or 100 bytes. Both are shorter than a packet, so neither may add an
        // eleventh-plus error.
        bytes.insert(bytes.end(), static_cast<size_t>(tail), 0x00);
        const auto errors = OfCheck(Findings(bytes), 305);
        ASSERT_EQ(errors.size(), 11u);
        // The eleventh packet starts at 10 × 188 = 1880.
        EXPECT_EQ(errors[10].text, "Packet Offset: " + Offset16(1880) +
                                       " PID: 0x0100. Transport error indicator is set.");
    }
}

TEST_F(AnalysisTest, PacketChecks) {
    std::vector<uint8_t> bytes;
    Append(bytes, Packet(0x100), 10);
    Append(bytes, Packet(0x000A));  // reserved PID
    Append(bytes, Packet(0x0002));  // allowed
    // Seamless splice with every marker bit cleared.
    auto splice = Packet(0x100);
    // Adaptation field control 3: an adaptation field followed by payload.
    splice[3] = 0x30;
    // Field length 12 with only the extension flag set. The extension's flags byte 0x20 announces
    // a seamless splice. Its first splice byte 0x20 gives splice type 2 with a cleared marker, the
    // following zeros clear the other two markers, and 0xFF bytes fill the rest.
    const uint8_t field[] = {12,   0x01, 7,    0x20, 0x20, 0x00, 0x00,
                             0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(field), std::end(field), splice.begin() + 4);
    Append(bytes, splice);
    Append(bytes, Packet(0x100), 10);
    const auto found = Findings(bytes);
    const auto pid = OfCheck(found, 306);
    ASSERT_EQ(pid.size(), 1u);
    // Eleven packets precede it: 10 × 188 = 1880. PID 0x0002 at 2068 yields nothing.
    EXPECT_EQ(pid[0].text, "Packet Offset: " + Offset16(1880) + " Invalid packet PID - 0x000A.");
    const auto markers = OfCheck(found, 307);
    // All three markers belong to the splice packet at 12 × 188 = 2256 and are numbered 1 to 3.
    ASSERT_EQ(markers.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(markers[static_cast<size_t>(i)].text,
                  "Packet Offset: " + Offset16(2256) + " PID: 0x0100. Invalid marker bit " +
                      std::to_string(i + 1) + " in adaptation field.");
}

TEST_F(AnalysisTest, DefectsMarkedInARealStream) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    // Packets 100 and 200 sit at offsets 18800 and 37600.
    const size_t errored = 100 * 188, reserved = 200 * 188;
    bytes[errored + 1] |= 0x80;  // transport error indicator
    // Writing 0x00 here also clears the error, unit-start and priority bits together with the high
    // PID bits.
    bytes[reserved + 1] = 0x00;  // PID 0x000A
    bytes[reserved + 2] = 0x0A;
    char pid[8];
    // The PID is read from the fixture itself, masking off the error bit just set, and printed as
    // four uppercase hex digits.
    std::snprintf(pid, sizeof pid, "%.4X", (bytes[errored + 1] & 0x1F) << 8 | bytes[errored + 2]);
    const auto found = Findings(bytes);
    EXPECT_EQ(Texts(OfCheck(found, 305)),
              std::vector<std::string>{"[305] Packet Offset: " + Offset16(errored) + " PID: 0x" +
                                       pid + ". Transport error indicator is set."});
    EXPECT_EQ(Texts(OfCheck(found, 306)),
              std::vector<std::string>{"[306] Packet Offset: " + Offset16(reserved) +
                                       " Invalid packet PID - 0x000A."});
    // Neither edit moves a sync byte, so no corruption stretch is opened.
    EXPECT_FALSE(HasCheck(found, 302));
}

TEST_F(AnalysisTest, TableChecksJudgeEveryPatAndPmt) {
    std::vector<uint8_t> bytes;
    // Program 0 names the network PID 0x10, and program 5 has its PMT on 0x200.
    Append(bytes, PatPacket({{0, 0x10}, {5, 0x200}}));
    Append(bytes, PmtPacket(0x200, 5, {{0x02, 0x201}, {0x81, 0x202}}));
    Append(bytes, PmtPacket(0x10, 0, {}));  // the network PID is no PMT
    // The second PAT has table id 0x01, a cleared syntax indicator and a set zero bit. The PMT
    // after it carries the same two section defects.
    Append(bytes, PatPacket({{5, 0x200}}, 0x01, false, true));
    Append(bytes, PmtPacket(0x200, 5, {{0x02, 0x201}}, false, true));
    Append(bytes, Packet(0x201), 10);
    const auto found = Findings(bytes);
    // The second PAT is the fourth packet (3 × 188 = 564), and the second PMT is the fifth (4 ×
    // 188 = 752).
    const std::string second = "Packet Offset: " + Offset16(564) + " PID: 0x0000. ";
    const std::string secondPmt = "Packet Offset: " + Offset16(752) + " PID: 0x0200. ";
    EXPECT_EQ(Texts(OfCheck(found, 308)),
              std::vector<std::string>{"[308] " + second + "Invalid PAT-TableID (Value = 0x01)."});
    EXPECT_EQ(Texts(OfCheck(found, 309)),
              std::vector<std::string>{"[309] " + second +
                                       "Invalid PAT-section_syntax_indicator (Value = 0x00)."});
    EXPECT_EQ(Texts(OfCheck(found, 310)),
              std::vector<std::string>{"[310] " + second + "Invalid zero bit in PAT table."});
    EXPECT_EQ(Texts(OfCheck(found, 311)),
              std::vector<std::string>{"[311] " + secondPmt +
                                       "Invalid PMT-section_syntax_indicator (Value = 0x00)."});
    EXPECT_EQ(Texts(OfCheck(found, 312)),
              std::vector<std::string>{"[312] " + secondPmt + "Invalid zero bit in PMT table."});
    // Described once: the first PAT, the one PMT PID.
    EXPECT_EQ(OfCheck(found, 202).size(), 1u);
    // The PMT at 752 reuses PID 0x200, so it is checked but not described again.
    EXPECT_EQ(OfCheck(found, 208).size(), 1u);
    // Both stream types come from the first PMT, in order 0x02 then 0x81.
    const auto types = OfCheck(found, 212);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_NE(types[1].text.find("Stream Type = (129)(Traditionally ATSC A52 Dolby (AC-3) Audio)"),
              std::string::npos);
}

TEST_F(AnalysisTest, GarbageNeverBreaksTheRun) {
    // Sync bytes at random spacing with random headers: lying lengths everywhere.
    std::vector<uint8_t> bytes;
    Append(bytes, Packet(0x100), 12);
    uint32_t seed = 12345;
    // The fixed seed makes the garbage identical on every run.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    // About one byte in five becomes a sync byte. Other bytes draw a second value, so headers and
    // spacing vary.
    for (int i = 0; i < 200000; ++i) bytes.push_back((next() >> 16) % 5 == 0 ? 0x47 : next() >> 24);
    const auto found = Findings(bytes);
    // Passing only requires the run to finish and to have reported the packet size of the leading
    // packets.
    EXPECT_TRUE(HasCheck(found, 201));
}
