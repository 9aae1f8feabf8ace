/*
 * Checks TBitStream4's bit reads, peeks, Exp-Golomb codes, aligned reads, reads past the end and
 * rejected input, then TBuffer's growth and compaction. Some misuse is reported as a debug message
 * rather than through the return value, and DebugCapture collects those messages for the tests to
 * search.
 */
#include <gtest/gtest.h>

#include "core/BitStream4.h"
#include "core/Buffer.h"
#include "tests/support/DebugCapture.h"

TEST(BitStream, ReadsAcrossBytes) {
    const uint8_t data[] = {0xA5, 0xF0};
    TBitStream4 bs;
    ASSERT_EQ(bs.SetData(data, 2), S_OK);
    // 0xA5 0xF0 is 10100101 11110000. One bit gives 1 and three bits give 010 = 2. Eight bits then
    // give 0101 1111 = 0x5F across the byte boundary, leaving 4 bits taken in byte 1.
    EXPECT_EQ(bs.Read1BitDW(), 1u);
    EXPECT_EQ(bs.Read3BitsDW(), 2u);
    EXPECT_EQ(bs.Read8BitsDW(), 0x5Fu);
    EXPECT_EQ(bs.BitsTaken(), 4);
    EXPECT_EQ(bs.ByteIndex(), 1);
    EXPECT_EQ(bs.RemainBits(), 4);
}

TEST(BitStream, PeekLeavesPosition) {
    const uint8_t data[] = {0xAB, 0xCD};
    TBitStream4 bs;
    bs.SetData(data, 2);
    // A 12-bit peek of 0xAB 0xCD gives 0xABC and leaves the position at bit 0.
    EXPECT_EQ(bs.NextBitsDW(12), 0xABCu);
    EXPECT_EQ(bs.ByteIndex(), 0);
    EXPECT_EQ(bs.BitsTaken(), 0);
    EXPECT_EQ(bs.ReadBitsDW(0), 0u);  // a zero-width read is 0 and moves nothing
    EXPECT_EQ(bs.RemainBits(), 16);
}

TEST(BitStream, ExpGolomb) {
    // 1 010 011 00100 -> 0 1 2 3
    const uint8_t data[] = {0b10100110, 0b01000000};
    TBitStream4 bs;
    bs.SetData(data, 2);
    // Read_ue counts n leading zeros, skips the 1, then reads n bits, giving 2^n - 1 plus those
    // bits. For example, 00100 has n = 2 and bits 00, so 3 + 0 = 3.
    EXPECT_EQ(bs.Read_ue(), 0u);
    EXPECT_EQ(bs.Read_ue(), 1u);
    EXPECT_EQ(bs.Read_ue(), 2u);
    EXPECT_EQ(bs.Read_ue(), 3u);
    bs.SetData(data, 2);
    // Read_se maps the same codes 0, 1, 2, 3 to 0, 1, -1, 2, with positive values on odd codes.
    EXPECT_EQ(bs.Read_se(), 0);
    EXPECT_EQ(bs.Read_se(), 1);
    EXPECT_EQ(bs.Read_se(), -1);
    EXPECT_EQ(bs.Read_se(), 2);
}

TEST(BitStream, AlignedReadIgnoresBitsTaken) {
    const uint8_t data[] = {0x81, 0x02, 0x03};
    TBitStream4 bs;
    bs.SetData(data, 3);
    bs.Read1BitDW();
    DebugCapture capture;
    // The aligned read starts at the byte index and ignores the one bit already taken. It returns
    // 0x81 0x02 as 0x8102 and leaves BitsTaken at 1.
    EXPECT_EQ(bs.ReadAligned16BitDW(), 0x8102u);
    EXPECT_EQ(bs.BitsTaken(), 1);
    EXPECT_EQ(bs.ByteIndex(), 2);
    // The 8-bit aligned read still returns the next byte, 0x03, but logs that the stream is not
    // aligned.
    EXPECT_EQ(bs.ReadAligned8BitDW(), 0x03u);
    EXPECT_TRUE(capture.Contains("kvz: Error in TBitStream4.ReadAligned8BitDW - not aligned."));
}

TEST(BitStream, MoreRbspData) {
    const uint8_t stop[] = {0x80};
    const uint8_t more[] = {0xC0};
    TBitStream4 bs;
    bs.SetData(stop, 1);
    // 0x80 is only the stop bit and trailing zeros, so no data remains; 0xC0 has a data bit before
    // its stop bit.
    EXPECT_FALSE(bs.more_rbsp_data());
    bs.SetData(more, 1);
    EXPECT_TRUE(bs.more_rbsp_data());
}

TEST(BitStream, ReadsPastTheEndWithinTheMarginAndRefusesBeyond) {
    const uint8_t data[] = {0xFF};
    TBitStream4 bs;
    bs.SetData(data, 1);
    EXPECT_EQ(bs.Read16BitsDW(), 0xFF00u);  // the missing byte reads as zero
    // RemainBits goes negative by the number of bits read past the data.
    EXPECT_EQ(bs.RemainBits(), -8);
    EXPECT_FALSE(bs.EndOfStream());
    bs.DumpBits(8);
    EXPECT_EQ(bs.RemainBits(), -16);
    EXPECT_EQ(bs.Read16BitsDW(), 0u);
    EXPECT_FALSE(bs.EndOfStream());  // -16 is not below 16 - 32
    EXPECT_EQ(bs.RemainBits(), -32);
    // This read would go below -32, so it returns 0 and is refused: RemainBits stays at -32 and
    // EndOfStream turns true.
    EXPECT_EQ(bs.Read16BitsDW(), 0u);
    EXPECT_TRUE(bs.EndOfStream());
    EXPECT_EQ(bs.RemainBits(), -32);
    // Seeking back 4 bytes, 32 bits, returns to the end of the data and clears the end state.
    bs.SeekBackAlignedBytes(4);
    EXPECT_FALSE(bs.EndOfStream());
    EXPECT_EQ(bs.RemainBits(), 0);
}

TEST(BitStream, WideReadsAndRejectedData) {
    const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    TBitStream4 bs;
    // A null pointer or a zero length is refused with E_FAIL.
    EXPECT_EQ(bs.SetData(nullptr, 4), E_FAIL);
    EXPECT_EQ(bs.SetData(data, 0), E_FAIL);
    bs.SetData(data, 5);
    EXPECT_EQ(bs.Read32BitsDW(), 0x12345678u);
    bs.SetData(data, 5);
    EXPECT_EQ(bs.Read40BitsIntInt64(), 0x123456789A);
    bs.SetData(data, 5);
    bs.Read4BitsDW();
    // After 4 bits of 0x12345678, the remaining 28 bits are 0x2345678.
    EXPECT_EQ(bs.ReadUpTo32BitsDW(28), 0x2345678u);
    DebugCapture capture;
    bs.DumpBits(-1);
    EXPECT_TRUE(capture.Contains("kvz: Error in TBitStream4.DumpBits - negative value..."));
}

TEST(Buffer, GrowsByTheLargerOfIncrementAndData) {
    TBuffer buffer(4, 0);
    const uint8_t a[] = {1, 2, 3};
    const uint8_t b[] = {4, 5, 6};
    buffer.AddData(a, 3);
    buffer.SetFirst(2);
    buffer.AddData(b, 3);
    // After the second add, the unconsumed byte 3 and the new bytes sit from index 0, so growing
    // also moved the data to the front.
    EXPECT_EQ(buffer.Size(), 6);
    ASSERT_EQ(buffer.Len(), 4);
    EXPECT_EQ(buffer.First(), 0);
    EXPECT_EQ(buffer.Head()[0], 3);
    EXPECT_EQ(buffer.Head()[3], 6);
    buffer.SetFirst(buffer.Last());
    EXPECT_EQ(buffer.Len(), 0);
    EXPECT_EQ(buffer.Last(), 0);
}

TEST(Buffer, CompactMovesUnconsumedBytes) {
    TBuffer buffer(0, 8);
    const uint8_t a[] = {1, 2, 3, 4};
    buffer.AddData(a, 4);
    EXPECT_EQ(buffer.Size(), 8);
    buffer.SetFirst(3);
    buffer.Compact();
    EXPECT_EQ(buffer.First(), 0);
    EXPECT_EQ(buffer.Len(), 1);
    EXPECT_EQ(buffer.Head()[0], 4);
    // Left is the room after the data: 8 - 1 = 7, once compaction moved the single unconsumed byte
    // to the front.
    EXPECT_EQ(buffer.Left(), 7);
}
