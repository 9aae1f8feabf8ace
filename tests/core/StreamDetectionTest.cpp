/*
 * Checks transport-stream detection on files and on memory buffers. Most cases write bytes from
 * MakeStream to a temporary file through DetectFile, then compare IsTS's verdict and the packet
 * length and leading junk it reports. Other tests call the forward and backward sync-point
 * searches, IsTSSyncSequence and CountTransportPackets directly, and run IsTS over fixture
 * captures when they can be found. A randomized test compares the forward search with a
 * brute-force scan over seeded buffers.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/StreamDetection.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

// Result of one IsTS call: its verdict, plus the packet length and the count of bytes before the
// first packet that it writes through its out parameters.
struct Detected {
    bool ok;
    int32_t length;
    int32_t junk;
};

// Writes the bytes to s.ts in a fresh temporary directory and runs IsTS on that path. Length and
// junk start at 0, so a call that rejects the file without writing them reads back as zeros.
Detected DetectFile(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    WriteWholeFile(dir.File("s.ts"), bytes);
    Detected d{false, 0, 0};
    d.ok = IsTS(dir.File("s.ts"), d.length, d.junk);
    return d;
}

}  // namespace

TEST(StreamDetection, AcceptsAndRejectsSynthesisedFiles) {
    struct Case {
        const char* name;
        int packets, length, junk;
        bool ok;
    };
    // Every case is a stream IsTS must accept, with the length and junk it must report. The
    // 192-byte cases expect 4 bytes of junk before the first sync byte, and the junk cases expect
    // up to 1100.
    for (const Case c :
         {Case{"ten packets, checked step by step", 10, 188, 0, true},
          Case{"eleven 188-byte packets", 11, 188, 0, true},
          Case{"a single packet", 1, 188, 0, true}, Case{"two 204-byte packets", 2, 204, 0, true},
          Case{"three 192-byte packets after their prefix", 3, 192, 4, true},
          Case{"nine 204-byte packets after junk", 9, 204, 30, true},
          Case{"192 with prefix", 14, 192, 4, true}, Case{"196", 14, 196, 0, true},
          Case{"204 after the shorter lengths fail", 14, 204, 0, true},
          Case{"212", 14, 212, 0, true}, Case{"900 bytes of junk", 16, 188, 900, true},
          Case{"1100 bytes of junk", 16, 188, 1100, true}}) {
        SCOPED_TRACE(c.name);
        const Detected d = DetectFile(MakeStream(c.packets, c.length, c.junk));
        EXPECT_EQ(d.ok, c.ok);
        // Length and junk only mean something on success, so they are compared only then.
        if (c.ok) {
            EXPECT_EQ(d.length, c.length);
            EXPECT_EQ(d.junk, c.junk);
        }
    }
}

// Short captures are taken only when every packet-length step to the end lands on a sync byte.
TEST(StreamDetection, ShortCapturesNeedEveryStep) {
    auto two = MakeStream(2);
    EXPECT_TRUE(DetectFile(two).ok);
    // Offset 188 is the first byte of the second packet. Once it is cleared, one 188-byte step no
    // longer lands on 0x47, and the two-packet file is rejected.
    two[188] = 0x00;  // the second packet lost its sync byte
    EXPECT_FALSE(DetectFile(two).ok);
    auto cut = MakeStream(1);
    cut.pop_back();  // 187 bytes: no whole packet
    EXPECT_FALSE(DetectFile(cut).ok);
    auto partial = MakeStream(3);
    // The file is now 426 bytes. The packets at 0 and 188 are whole, and the third, at 376, keeps
    // only 50 bytes but still counts because its first byte is 0x47.
    partial.resize(2 * 188 + 50);  // a cut last packet still starts with its sync byte
    const Detected d = DetectFile(partial);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.length, 188);
    // Clearing byte 376, the start of the truncated packet, makes the same file fail.
    partial[2 * 188] = 0x00;
    EXPECT_FALSE(DetectFile(partial).ok);
    // Even 150 bytes that are all 0x47 are rejected: being shorter than 188 outweighs every byte
    // matching.
    EXPECT_FALSE(DetectFile(std::vector<uint8_t>(150, 0x47)).ok);  // no whole packet
}

// The layout matches the accepted 1100-byte-junk case in the table, except for one stray 0x47 at
// offset 1000 inside the junk; that single byte turns acceptance into rejection.
TEST(StreamDetection, SyncByteInJunkTooLateForThe212Test) {
    auto bytes = MakeStream(16, 188, 1100);
    bytes[1000] = 0x47;
    EXPECT_FALSE(DetectFile(bytes).ok);
}

// Both messages are looked up in one DebugCapture. An empty file is reported as unreadable, and a
// missing path as unopenable.
TEST(StreamDetection, EmptyAndMissingFilesReportWhy) {
    DebugCapture capture;
    EXPECT_FALSE(DetectFile({}).ok);
    EXPECT_TRUE(capture.Contains("kvz: Error in IsTS call - cannot read file."));
    int32_t length = 0, junk = 0;
    EXPECT_FALSE(IsTS("/nonexistent/stream.ts", length, junk));
    EXPECT_TRUE(capture.Contains("kvz: Error in IsTS call - cannot open file."));
}

TEST(StreamDetection, SyncPointSearches) {
    const auto three = MakeStream(3);
    // Starts at 99, so a search that returned true without writing its result would fail the later
    // comparisons.
    uint32_t offset = 99;
    // A buffer of exactly one packet has no byte a full packet length after the first, so no sync
    // point is found.
    EXPECT_FALSE(GetTSStreamSyncPoint_Forward(three.data(), 188, 188, offset));
    // Starting 5 bytes into the stream, the next sync byte is the second packet's at 188, which is
    // 183 bytes into the shifted buffer.
    EXPECT_TRUE(GetTSStreamSyncPoint_Forward(three.data() + 5, 3 * 188 - 5, 188, offset));
    EXPECT_EQ(offset, 183u);
    EXPECT_TRUE(GetTSStreamSyncPoint_Backward(three.data(), 3 * 188, 188, offset));
    EXPECT_EQ(offset, 187u);
    // Three 188-byte packets need all 564 bytes. At 563 the check fails, although the third sync
    // byte at 376 is still inside.
    EXPECT_TRUE(IsTSSyncSequence(three.data(), 3 * 188, 188, 3));
    EXPECT_FALSE(IsTSSyncSequence(three.data(), 3 * 188 - 1, 188, 3));
}

TEST(StreamDetection, CountsTheLastPacketOfA192ByteFile) {
    // 11 packets of 192 bytes with a 4-byte prefix: the last one has no following prefix.
    auto bytes = MakeStream(11, 192, 4);
    bytes.resize(bytes.size() - 4);
    EXPECT_EQ(CountTransportPackets(static_cast<int64_t>(bytes.size()), 192, 4), 11);
    // A partial packet is never counted: 187 bytes give 0, 2 * 188 + 187 give 2, and an empty file
    // gives 0.
    EXPECT_EQ(CountTransportPackets(187, 188, 0), 0);
    EXPECT_EQ(CountTransportPackets(188 * 2 + 187, 188, 0), 2);
    EXPECT_EQ(CountTransportPackets(0, 188, 0), 0);
}

TEST(StreamDetection, Fixtures) {
    struct Case {
        const char* path;
        int32_t length, junk;
    };
    for (const Case c : {Case{"external/tsduck-test/derived/test-071/test-071.1.ts", 204, 0},
                         Case{"external/tsduck-test/derived/test-071/test-071.2.ts", 188, 0},
                         Case{"external/tsduck-test/derived/test-171/test-171.1.ts", 204, 0},
                         Case{"generated/g03_h264_ac3_m2ts.m2ts", 192, 4},
                         // Short captures: one packet, a two-packet PAT, three 204-byte packets.
                         Case{"external/tsduck-test/input/test-023a.ts", 188, 0},
                         Case{"external/phpbg-dvbpsi/2_mpegts_pat_packets.ts", 188, 0},
                         Case{"external/tsduck-test/derived/test-171/test-171.7.ts", 204, 0}}) {
        SCOPED_TRACE(c.path);
        const std::string path = FixturePath(c.path);
        // FixturePath returns an empty string for a missing fixture. GTEST_SKIP returns from the
        // whole test, so the fixtures after it in the list are not checked either.
        if (path.empty()) GTEST_SKIP() << "fixture not found: " << c.path;
        int32_t length = 0, junk = 0;
        ASSERT_TRUE(IsTS(path, length, junk));
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(junk, c.junk);
    }
}

// The forward search against the plain position-by-position reading of its rule (four sync bytes
// a packet length apart, fewer where the buffer ends), over buffers dense with stray sync bytes.
TEST(StreamDetection, ForwardSyncPointMatchesThePlainScan) {
    // The fixed seed 7 makes every run draw the same 3000 buffers, so a reported round number can
    // be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const uint32_t size = random() % 1200;
        std::vector<uint8_t> data(size);
        // About one byte in six is 0x47 and the rest are 0 to 2. False sync candidates are
        // therefore common, and only the spacing rule tells them apart.
        for (uint8_t& b : data) b = random() % 6 == 0 ? 0x47 : uint8_t(random() % 3);
        for (const uint32_t length : {188u, 204u}) {
            bool expected = false;
            uint32_t at = 0;
            // The reference rule picks the first i with i + length < size where every one of i, i
            // + length, i + 2*length and i + 3*length that falls inside the buffer holds 0x47. The
            // variable at keeps that i, because the loop stops as soon as expected turns true.
            for (uint32_t i = 0; i + length < size && !expected; ++i) {
                expected = true;
                for (uint32_t k = i; k < size && k < i + 4 * length && expected; k += length)
                    expected = data[k] == 0x47;
                at = i;
            }
            uint32_t offset = 99;
            ASSERT_EQ(GetTSStreamSyncPoint_Forward(data.data(), size, length, offset), expected)
                << "round " << round << ", length " << length;
            // The offset is compared only on success, since nothing is required of it when no sync
            // point exists.
            if (expected) {
                ASSERT_EQ(offset, at) << "round " << round << ", length " << length;
            }
        }
    }
}
