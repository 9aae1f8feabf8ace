/*
 * Checks FindPacketForward on files built from numbered packets, where packet i carries PID 0x100
 * + i. NumberedStream lays the packets out with a given packet length and leading junk, and
 * WriteWholeFile or File::WriteAt puts them on disk. FindPid then opens the file and searches
 * forward from a byte offset for a PID. It returns that packet's offset, or nullopt when no later
 * packet matches. The cases cover the 188-, 192- and 204-byte layouts, starts inside a packet, the
 * last packet, an absent PID and a sparse file with a 256 MiB hole.
 */
#include <gtest/gtest.h>

#include "browse/PacketSearch.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

// A stream of `count` packets where packet i has PID 0x100 + i, laid out with `length`.
std::vector<uint8_t> NumberedStream(int count, int length, int junk) {
    // The junk zeros come first, so packet i starts at junk + i * length: with 192 and junk 4,
    // each packet gets a 4-byte zero prefix.
    std::vector<uint8_t> out(static_cast<size_t>(junk), 0);
    for (int i = 0; i < count; ++i) {
        PacketFields fields;
        fields.pid = static_cast<uint16_t>(0x100 + i);
        const auto packet = MakePacket(fields);
        out.insert(out.end(), packet.begin(), packet.end());
        // Pads each packet up to the layout length: 0 bytes for 188, 4 for 192, 16 for 204.
        out.insert(out.end(), static_cast<size_t>(length - 188), 0);
    }
    return out;
}

std::optional<int64_t> FindPid(const std::string& path, int length, int64_t start, uint32_t pid) {
    File file;
    EXPECT_TRUE(file.Open(path, File::Mode::Read));
    // The predicate ignores its offset argument and matches on PID alone.
    return FindPacketForward(file, length, start, [pid](const TTransportStreamProgram& p, int64_t) {
        return p.PID == pid;
    });
}

}  // namespace

TEST(PacketSearch, FindsAcrossBlocksAndAtTheEnd) {
    TempDir dir;
    for (const int length : {188, 192, 204}) {
        SCOPED_TRACE(length);
        // Only the 192 layout gets junk, so the expected offsets below land on the sync byte, e.g.
        // packet 1500 at 4 + 1500 * 192 = 288004.
        const int junk = length == 192 ? 4 : 0;
        auto bytes = NumberedStream(3000, length, junk);
        if (length == 192)
            bytes.resize(bytes.size() - 4);  // last packet without a following prefix
        const std::string path = dir.File("s" + std::to_string(length) + ".ts");
        WriteWholeFile(path, bytes);
        // The offset of packet 2999, e.g. 563812 for 188-byte packets.
        const int64_t last = junk + 2999LL * length;
        EXPECT_EQ(FindPid(path, length, 0, 0x100 + 1500), junk + 1500LL * length);  // second block
        EXPECT_EQ(FindPid(path, length, 0, 0x100 + 2999), last);                    // last packet
        EXPECT_EQ(FindPid(path, length, last, 0x100 + 2999), last);                 // from itself
        // Starting one packet past the last leaves nothing to search.
        EXPECT_EQ(FindPid(path, length, last + length, 0x100 + 2999), std::nullopt);
        // Starts 3 bytes before packet 5, inside packet 4, and still finds packet 7: for 188 that
        // is a start of 937 and a result of 1316.
        EXPECT_EQ(FindPid(path, length, junk + 5LL * length - 3, 0x100 + 7), junk + 7LL * length);
        // The numbered PIDs stop at 0x100 + 2999, so 0x1FFF appears in no packet.
        EXPECT_EQ(FindPid(path, length, 0, 0x1FFF), std::nullopt);
    }
}

TEST(PacketSearch, FindsAPacketBeyondTheHoleOfASparseFile) {
    TempDir dir;
    const std::string path = dir.File("sparse.ts");
    const auto bytes = NumberedStream(20, 188, 0);
    // The largest multiple of 188 not above 256 MiB, 268435424, keeps the second copy on the
    // packet grid.
    const int64_t far = (int64_t{256} << 20) / 188 * 188;
    {
        File out;
        ASSERT_TRUE(out.Open(path, File::Mode::Truncate));
        ASSERT_TRUE(out.WriteAt(0, bytes.data(), bytes.size()));
        // Writing this far past the end leaves a gap of unwritten bytes, which read back as zeros.
        ASSERT_TRUE(out.WriteAt(far, bytes.data(), bytes.size()));
    }
    EXPECT_EQ(FindPid(path, 188, 0, 0x100 + 3), 3 * 188);
    // From packet 4 of the first copy, PID 0x102 next appears only in the second copy, at far +
    // 376.
    EXPECT_EQ(FindPid(path, 188, 4 * 188, 0x100 + 2), far + 2 * 188);
    // Past packet 2 of the second copy, no packet with that PID remains.
    EXPECT_EQ(FindPid(path, 188, far + 3 * 188, 0x100 + 2), std::nullopt);
}
