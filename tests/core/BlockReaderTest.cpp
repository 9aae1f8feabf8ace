/*
 * Checks BlockReader, which reads a File in blocks and can repeat the last bytes of one block at
 * the head of the next. Every delivered byte is compared with a known pattern at its offset. Read
 * failures are injected by offset through File::InjectReadFailure, and a sparse file checks that
 * holes can be passed over. The tests cover start and end bounds, carried bytes, read errors,
 * leaving early and a closed file.
 */
#include "platform/BlockReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/Fixtures.h"

namespace {

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // The i / 251 term shifts the pattern every 251 bytes, so it does not repeat every 256 bytes,
    // and a block misplaced by 256 bytes would not match.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

// Makes reads covering `offset` fail for the life of the guard.
struct ReadFailure {
    // The guard injects the failure offset when built and clears it with -1 when destroyed.
    explicit ReadFailure(int64_t offset) { File::InjectReadFailure(offset); }
    ~ReadFailure() { File::InjectReadFailure(-1); }
};

}  // namespace

TEST(BlockReader, DeliversTheFileInOrderWithTheCarriedBytesBeforeEachBlock) {
    TempDir dir;
    const std::vector<uint8_t> bytes = Pattern(100000);
    WriteWholeFile(dir.File("f.bin"), bytes);
    File file;
    ASSERT_TRUE(file.Open(dir.File("f.bin"), File::Mode::Read));
    struct Case {
        int64_t start, end, blockSize, firstBlockSize, carry;
    };
    // An end of -1 reads to the end of the file. The cases cover carries of 0 to 200, a first
    // block size, a block larger than the file, a start at the last byte, a start at the end and
    // an empty range ending at 0.
    for (const Case& c :
         {Case{0, -1, 4096, 0, 0}, Case{0, -1, 4096, 0, 200}, Case{1234, -1, 7000, 100, 188},
          Case{500, 60000, 8192, 512, 7}, Case{0, -1, 1 << 20, 0, 0}, Case{99999, -1, 4096, 0, 5},
          Case{100000, -1, 4096, 0, 0}, Case{0, 0, 4096, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " end " << c.end << " block "
                                        << c.blockSize << " carry " << c.carry);
        BlockReader reader(file, {.start = c.start,
                                  .end = c.end,
                                  .blockSize = c.blockSize,
                                  .firstBlockSize = c.firstBlockSize,
                                  .maxCarry = c.carry});
        std::vector<uint8_t> got;
        BlockReader::Block block;
        int64_t expected = c.start, previousSize = 0;
        int blocks = 0;
        // Next's second argument asks for up to that many bytes of the previous block to be
        // repeated at the front of this one.
        while (reader.Next(block, c.carry)) {
            // The first block carries nothing, and later blocks carry at most the previous block's
            // size. With blocks of 4096 and a carry of 200, the second block starts at 4096 - 200
            // = 3896.
            const int64_t carried = blocks == 0 ? 0 : std::min(c.carry, previousSize);
            ASSERT_EQ(block.offset, expected - carried);
            // Only the new bytes are bounded by blockSize; the carried ones come on top.
            ASSERT_LE(block.size - carried, c.blockSize);
            // Every byte, carried or new, is the file's byte at its offset.
            for (int64_t i = 0; i < block.size; ++i)
                ASSERT_EQ(block.data[i], bytes[size_t(block.offset + i)]) << i;
            // Only new bytes are collected, so got must equal the file from start to end exactly
            // once.
            got.insert(got.end(), block.data + carried, block.data + block.size);
            expected = block.offset + block.size;
            previousSize = block.size;
            ++blocks;
        }
        EXPECT_FALSE(reader.Failed());
        const int64_t end = c.end < 0 ? int64_t(bytes.size()) : c.end;
        // An empty range, such as a start at the file's end or an end of 0, delivers no bytes.
        ASSERT_EQ(int64_t(got.size()), std::max<int64_t>(0, end - c.start));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + c.start));
        EXPECT_FALSE(reader.Next(block));  // and stays at the end
    }
}

TEST(BlockReader, AReadErrorEndsTheBlocksWhereTheBadBytesBegin) {
    TempDir dir;
    const std::vector<uint8_t> bytes = Pattern(300000);
    WriteWholeFile(dir.File("f.bin"), bytes);
    File file;
    ASSERT_TRUE(file.Open(dir.File("f.bin"), File::Mode::Read));
    for (const int64_t bad : {int64_t{0}, int64_t{5000}, int64_t{70000}, int64_t{299999}}) {
        SCOPED_TRACE(bad);
        ReadFailure failure(bad);
        BlockReader reader(file, {.blockSize = 65536});
        BlockReader::Block block;
        int64_t delivered = 0;
        while (reader.Next(block)) delivered = block.offset + block.size;
        // Everything before the 4 KiB piece holding the bad byte arrives; nothing after it.
        const int64_t piece = bad / 4096 * 4096;
        // For bad = 70000 the piece starts at 17 * 4096 = 69632, and delivery stops exactly there;
        // for bad = 0 nothing is delivered.
        EXPECT_EQ(delivered, piece);
        ASSERT_TRUE(reader.Failed());
        EXPECT_EQ(reader.ErrorOffset(), piece);
        // The reason is the system's text for an input/output error, and Error names the offset of
        // the failed piece.
        EXPECT_EQ(reader.Reason(), "Input/output error");
        EXPECT_NE(reader.Error().find("cannot read the input at offset " + std::to_string(piece)),
                  std::string::npos)
            << reader.Error();
    }
}

TEST(BlockReader, StopsWithoutReadingToTheEndWhenLeftEarly) {
    TempDir dir;
    WriteWholeFile(dir.File("f.bin"), Pattern(1 << 20));
    File file;
    ASSERT_TRUE(file.Open(dir.File("f.bin"), File::Mode::Read));
    // Each reader is dropped right after its first block, 50 times over a 1 MiB file.
    for (int i = 0; i < 50; ++i) {
        BlockReader reader(file, {.blockSize = 4096});
        BlockReader::Block block;
        ASSERT_TRUE(reader.Next(block));
        EXPECT_EQ(block.offset, 0);
    }
    File closed;
    // A reader on a File that was never opened delivers nothing and reports failure.
    BlockReader reader(closed, {});
    BlockReader::Block block;
    EXPECT_FALSE(reader.Next(block));
    EXPECT_TRUE(reader.Failed());
}

TEST(BlockReader, PassesOverTheHolesOfASparseFileWhenAsked) {
    TempDir dir;
    const std::string path = dir.File("sparse.bin");
    const std::vector<uint8_t> head = Pattern(3000);
    // Data at 0, at 64 MiB and a single byte at 2 * far - 1 make a 128 MiB file that is mostly
    // holes.
    const int64_t far = 64 << 20;
    {
        File out;
        ASSERT_TRUE(out.Open(path, File::Mode::Truncate));
        ASSERT_TRUE(out.WriteAt(0, head.data(), head.size()));
        ASSERT_TRUE(out.WriteAt(far, head.data(), head.size()));
        ASSERT_TRUE(out.WriteAt(2 * far - 1, head.data(), 1));
    }
    File file;
    ASSERT_TRUE(file.Open(path, File::Mode::Read));
    // If NextData(4096) returns 4096, data is reported inside what should be a hole, so the file
    // system gives no hole information and the test is skipped.
    if (file.NextData(4096) == 4096) GTEST_SKIP() << "the file system does not tell its holes";
    BlockReader reader(file, {.blockSize = 65536, .maxCarry = 200, .skipHoles = true});
    BlockReader::Block block;
    int64_t delivered = 0;
    bool sawFar = false;
    while (reader.Next(block, 100)) {
        for (int64_t i = 0; i < block.size; ++i) {
            const int64_t at = block.offset + i;
            // Every byte outside the three written regions must read as zero.
            const uint8_t expected = at < 3000                      ? head[size_t(at)]
                                     : at >= far && at < far + 3000 ? head[size_t(at - far)]
                                     : at == 2 * far - 1            ? head[0]
                                                                    : 0;
            ASSERT_EQ(block.data[i], expected) << at;
        }
        // One block must cover all 3000 bytes written at far.
        sawFar = sawFar || (block.offset <= far && block.offset + block.size >= far + 3000);
        delivered += block.size;
    }
    EXPECT_FALSE(reader.Failed());
    EXPECT_TRUE(sawFar);
    // Delivering well under 1 MiB shows the holes were passed over, not read.
    EXPECT_LT(delivered, 1 << 20);  // not the 128 MiB of the file
}
