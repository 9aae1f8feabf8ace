/*
 * Declares the bit reader. Public members read, peek or skip fields at bit or whole-byte
 * granularity, with fixed-width helpers forwarding to the general ones; private helpers hold the
 * checking rule, the zero-filled load and the position arithmetic.
 */
#pragma once
#include <cstdint>

#include "platform/Result.h"

// Big-endian bit reader over bytes it does not own. Reads may end up to 32 bits past the data
// (they are then refused); bits beyond the data read as 0 and no byte outside it is touched.
class TBitStream4 {
  public:
    HRESULT SetData(const uint8_t* Data, int32_t Size);

    bool EndOfStream() const { return FEndOfStream; }
    void SetEndOfStream(bool value) { FEndOfStream = value; }
    // Bits already consumed in the current byte, 0 to 7.
    int32_t BitsTaken() const { return FBitsTaken; }
    int32_t DataSize() const { return FDataSize; }
    int32_t ByteIndex() const { return FByteIndex; }
    // Goes negative when a read ends past the data: down to -32 through checked members, and
    // further through NoCheck ones.
    int64_t RemainBits() const { return FRemainBits; }
    const uint8_t* NextByte() const { return FNextByte; }
    // Still counts a partly read byte, since it works in whole bytes from FByteIndex.
    int32_t DataSizeLeft() const { return FDataSize - FByteIndex; }

    // Read members consume and Next members only peek; NoCheck forms log a shortage but still read
    // and move.
    uint32_t ReadBitsDW(int BitCount);
    uint32_t NextBitsDW(int BitCount);
    uint32_t ReadBitsDWNoCheck(int BitCount);
    uint32_t NextBitsDWNoCheck(int BitCount);

    uint32_t Read1BitDW();
    uint32_t Read2BitsDW() { return ReadBitsDW(2); }
    uint32_t Read3BitsDW() { return ReadBitsDW(3); }
    uint32_t Read4BitsDW() { return ReadBitsDW(4); }
    uint32_t Read5BitsDW() { return ReadBitsDW(5); }
    uint32_t Read6BitsDW() { return ReadBitsDW(6); }
    uint32_t Read7BitsDW() { return ReadBitsDW(7); }
    uint32_t Read8BitsDW() { return ReadBitsDW(8); }
    uint32_t Read10BitsDW() { return ReadBitsDW(10); }
    uint32_t Read16BitsDW() { return ReadBitsDW(16); }
    uint32_t Next1BitDW() { return NextBitsDW(1); }
    uint32_t Next4BitsDW() { return NextBitsDW(4); }
    uint32_t Next11BitsDW() { return NextBitsDW(11); }
    uint32_t Next16BitsDW() { return NextBitsDW(16); }
    uint32_t Next23BitsDW() { return NextBitsDW(23); }
    uint32_t Read32BitsDW();
    int64_t Read40BitsIntInt64();
    uint32_t ReadUpTo32BitsDW(int BitCount);

    void DumpBits(int64_t BitCount);
    void DumpBitsNoCheck(int64_t BitCount);
    void ReadBitsAlignToByte();

    uint32_t ReadAligned8BitDW();
    uint32_t NextAligned8BitDW();
    // These call AlignedRead directly, so unlike the 8-bit and counted forms they log nothing when
    // the stream is short or unaligned.
    uint32_t ReadAligned16BitDW() { return AlignedRead(2, true); }
    uint32_t ReadAligned24BitDW() { return AlignedRead(3, true); }
    uint32_t ReadAligned32BitDW() { return AlignedRead(4, true); }
    uint32_t NextAligned16BitDW() { return AlignedRead(2, false); }
    uint32_t NextAligned24BitDW() { return AlignedRead(3, false); }
    uint32_t NextAligned32BitDW() { return AlignedRead(4, false); }
    uint32_t ReadAlignedBytesDW(int BytesCount);
    uint32_t NextAlignedBytes(int BytesCount);
    void DumpAligned8Bits() { AlignedDump(1, true); }
    void DumpAligned16Bits() { AlignedDump(2, true); }
    void DumpAligned24Bits() { AlignedDump(3, true); }
    void DumpAligned32Bits() { AlignedDump(4, true); }
    // NoCheck dumps move the position and count with no check at all.
    void DumpAligned8BitsNoCheck() { AlignedDump(1, false); }
    void DumpAligned16BitsNoCheck() { AlignedDump(2, false); }
    void DumpAligned24BitsNoCheck() { AlignedDump(3, false); }
    void DumpAligned32BitsNoCheck() { AlignedDump(4, false); }
    void DumpAlignedBytes(int64_t Bytes);
    void SeekBackAlignedBytes(int64_t Bytes);

    uint32_t Read_ue();
    int32_t Read_se();
    bool more_rbsp_data() const;
    void OutputDebugStringNumBits(int BitsNum);

  private:
    // True when a member covering `bits` may proceed; otherwise marks the end of stream.
    bool Check(int64_t bits);
    // Lets a read end up to 32 bits past the data: with 10 bits left, a 42-bit request passes and
    // a 43-bit one fails.
    bool CheckQuiet(int64_t bits) const { return FRemainBits >= bits - 32; }
    uint32_t Load32() const;
    uint32_t Peek(int n) const;
    void Advance(int64_t bits);
    void AdvanceBytes(int64_t bytes);
    uint32_t AlignedRead(int bytes, bool consume);
    void AlignedDump(int bytes, bool checked);
    uint32_t AlignedReadReporting(const char* name, int bytes, bool consume);

    int32_t FDataSize = 0;
    int32_t FByteIndex = 0;
    int32_t FBitsTaken = 0;
    // Kept equal to FData + FByteIndex by SetData and AdvanceBytes.
    const uint8_t* FNextByte = nullptr;
    bool FEndOfStream = false;
    int64_t FRemainBits = 0;
    // Not owned; the bytes must outlive every read.
    const uint8_t* FData = nullptr;
};
