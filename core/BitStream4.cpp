/*
 * Reads big-endian bit fields from a byte array it does not own. It tracks a byte index, the 0 to
 * 7 bits already taken in that byte, and a remaining-bit count that can go negative, because reads
 * may run past the data into zero fill. Bit reads build their value with Peek over a four-byte
 * load, then move with Advance, which updates position and count together; aligned reads work in
 * whole bytes from the byte index. Checked members refuse a short request, leave the position
 * alone and set the end flag, while NoCheck members only log and read anyway.
 */
#include "core/BitStream4.h"

#include <string>

#include "platform/DebugOut.h"

HRESULT TBitStream4::SetData(const uint8_t* Data, int32_t Size) {
    // A rejected call leaves the previous data, position and counts in place.
    if (Data == nullptr || Size <= 0) return E_FAIL;
    FData = Data;
    FNextByte = Data;
    FDataSize = Size;
    FByteIndex = 0;
    FBitsTaken = 0;
    FEndOfStream = false;
    // Counted in 64 bits, because 8 * Size exceeds the int32 range for sizes of 268 435 456 bytes
    // or more.
    FRemainBits = int64_t{8} * Size;
    return S_OK;
}

bool TBitStream4::Check(int64_t bits) {
    // A passing check never clears an end flag set earlier; only SetData, SetEndOfStream and
    // SeekBackAlignedBytes reset it.
    if (CheckQuiet(bits)) return true;
    FEndOfStream = true;
    return false;
}

uint32_t TBitStream4::Load32() const {
    // Bytes outside the data read as zero, so reads near the end never leave the buffer.
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k) {
        const int64_t index = int64_t{FByteIndex} + k;
        const uint32_t byte = (FData && index >= 0 && index < FDataSize) ? FData[index] : 0;
        // The byte at FByteIndex lands in the top eight bits, so FBitsTaken counts from the top of
        // the word.
        w = w << 8 | byte;
    }
    return w;
}

uint32_t TBitStream4::Peek(int n) const {
    if (n <= 0) return 0;  // a zero-width read is 0; shifting a word by 32 is not defined
    // Example: with 7 bits taken and n = 26, 33 bits would be needed, so 16 bits are peeked, the
    // copy moves 2 bytes on with 7 bits still taken, and the last 10 bits fill the low end.
    if (n + FBitsTaken > 32) {
        // Wider than one load can serve: split so that each part fits.
        TBitStream4 copy = *this;
        const uint32_t high = copy.Peek(16);
        copy.Advance(16);
        return high << (n - 16) | copy.Peek(n - 16);
    }
    const uint32_t w = Load32();
    // For n = 32, 1u << 32 would be undefined, hence the explicit full mask.
    const uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    // Example: with 3 bits taken and n = 5 the word shifts right by 24, leaving bits 3 to 7 of the
    // current byte at the low end.
    return (w >> (32 - FBitsTaken - n)) & mask;
}

void TBitStream4::Advance(int64_t bits) {
    // Example: 5 bits taken plus 12 gives t = 17, so 2 whole bytes and 1 bit into the next.
    const int64_t t = FBitsTaken + bits;
    AdvanceBytes(t / 8);
    FBitsTaken = static_cast<int32_t>(t % 8);
    FRemainBits -= bits;
}

void TBitStream4::AdvanceBytes(int64_t bytes) {
    FByteIndex = static_cast<int32_t>(FByteIndex + bytes);
    FNextByte = FData + FByteIndex;
}

uint32_t TBitStream4::ReadBitsDW(int BitCount) {
    // A refused read returns 0 and does not move.
    if (!Check(BitCount)) return 0;
    const uint32_t v = Peek(BitCount);
    Advance(BitCount);
    return v;
}

uint32_t TBitStream4::NextBitsDW(int BitCount) {
    if (!Check(BitCount)) return 0;
    return Peek(BitCount);
}

uint32_t TBitStream4::ReadBitsDWNoCheck(int BitCount) {
    // Only logs a shortage; the read still happens, so the count can fall below -32.
    if (!CheckQuiet(BitCount))
        DebugOut("kvz: Error in TBitStream4.ReadBitsDWNoCheck - no enough bits call...");
    const uint32_t v = Peek(BitCount);
    Advance(BitCount);
    return v;
}

uint32_t TBitStream4::NextBitsDWNoCheck(int BitCount) {
    if (!CheckQuiet(BitCount))
        DebugOut("kvz: Error in TBitStream4.NextBitsDWNoCheck - no enough bits call...");
    return Peek(BitCount);
}

uint32_t TBitStream4::Read1BitDW() {
    if (!Check(1)) return 0;
    // Reads straight from the current byte instead of through Peek; bytes outside the data count
    // as 0.
    const uint32_t byte = (FByteIndex >= 0 && FByteIndex < FDataSize) ? FData[FByteIndex] : 0;
    const uint32_t v = (byte >> (7 - FBitsTaken)) & 1;
    Advance(1);
    return v;
}

uint32_t TBitStream4::Read32BitsDW() {
    // Refuses up front only when the count is already negative; each 16-bit half is then checked
    // on its own.
    if (FRemainBits < 0) {
        FEndOfStream = true;
        return 0;
    }
    const uint32_t high = ReadBitsDW(16);
    return high << 16 | ReadBitsDW(16);
}

int64_t TBitStream4::Read40BitsIntInt64() {
    // 8 is 40 minus the 32-bit allowance; the two 20-bit halves are joined in int64, so the top
    // half keeps all its bits.
    if (FRemainBits < 8) {
        FEndOfStream = true;
        return 0;
    }
    const int64_t high = ReadBitsDW(20);
    return high << 20 | ReadBitsDW(20);
}

uint32_t TBitStream4::ReadUpTo32BitsDW(int BitCount) {
    if (FRemainBits < 0) {
        FEndOfStream = true;
        return 0;
    }
    // Counts of 25 and up are read as 16 high bits shifted left by the rest; example: 30 bits are
    // 16 bits shifted by 14, then 14 low bits.
    if (BitCount < 25) return ReadBitsDW(BitCount);
    const uint32_t high = ReadBitsDW(16);
    return high << (BitCount - 16) | ReadBitsDW(BitCount - 16);
}

void TBitStream4::DumpBits(int64_t BitCount) {
    if (BitCount < 0) {
        DebugOut("kvz: Error in TBitStream4.DumpBits - negative value...");
        return;
    }
    if (!Check(BitCount)) return;
    Advance(BitCount);
}

void TBitStream4::DumpBitsNoCheck(int64_t BitCount) {
    if (!CheckQuiet(BitCount))
        DebugOut("kvz: Error in TBitStream4.DumpBitsNoCheck - no enough bits call...");
    Advance(BitCount);
}

void TBitStream4::ReadBitsAlignToByte() {
    if (FBitsTaken != 0) Advance(8 - FBitsTaken);
}

uint32_t TBitStream4::AlignedRead(int bytes, bool consume) {
    // Aligned reads load from FByteIndex and ignore FBitsTaken, so they assume the stream sits on
    // a byte boundary.
    if (!Check(8 * bytes)) return 0;
    const uint32_t w = Load32();
    // Keeps the top bytes of the loaded word: 2 bytes shift right by 16.
    const uint32_t v = bytes == 4 ? w : w >> (32 - 8 * bytes);
    if (consume) {
        // Moves by whole bytes only, leaving FBitsTaken as it was.
        AdvanceBytes(bytes);
        FRemainBits -= 8 * bytes;
    }
    return v;
}

void TBitStream4::AlignedDump(int bytes, bool checked) {
    if (checked && !Check(8 * bytes)) return;
    AdvanceBytes(bytes);
    FRemainBits -= 8 * bytes;
}

uint32_t TBitStream4::AlignedReadReporting(const char* name, int bytes, bool consume) {
    // Both messages are diagnostics only: AlignedRead still applies its own check and returns 0
    // when short.
    if (!CheckQuiet(8 * bytes))
        DebugOut(std::string("kvz: Error in TBitStream4.") + name + " - no enough bits call...");
    if (FBitsTaken != 0)
        DebugOut(std::string("kvz: Error in TBitStream4.") + name + " - not aligned.");
    return AlignedRead(bytes, consume);
}

uint32_t TBitStream4::ReadAligned8BitDW() {
    return AlignedReadReporting("ReadAligned8BitDW", 1, true);
}

uint32_t TBitStream4::NextAligned8BitDW() {
    return AlignedReadReporting("NextAligned8BitDW", 1, false);
}

uint32_t TBitStream4::ReadAlignedBytesDW(int BytesCount) {
    // Counts outside 1 to 4 return 0 with no logging, check or movement.
    if (BytesCount < 1 || BytesCount > 4) return 0;
    return AlignedReadReporting("ReadAlignedBytesDW", BytesCount, true);
}

uint32_t TBitStream4::NextAlignedBytes(int BytesCount) {
    if (BytesCount < 1 || BytesCount > 4) return 0;
    return AlignedReadReporting("NextAlignedBytes", BytesCount, false);
}

void TBitStream4::DumpAlignedBytes(int64_t Bytes) {
    if (Bytes < 0 || !Check(8 * Bytes)) return;
    AdvanceBytes(Bytes);
    FRemainBits -= 8 * Bytes;
}

void TBitStream4::SeekBackAlignedBytes(int64_t Bytes) {
    // Returns the stepped-back bits to the count and clears the end flag so that reading can
    // resume.
    if (Bytes <= 0) return;
    AdvanceBytes(-Bytes);
    FRemainBits += 8 * Bytes;
    FEndOfStream = false;
}

// Decodes an Exp-Golomb code: zero bits are counted up to the first 1, then that many bits are
// read as v, giving 2^zeros - 1 + v. Example: 00101 gives zeros = 2 and v = 1, so 4.
uint32_t TBitStream4::Read_ue() {
    if (FRemainBits < 0) {
        FEndOfStream = true;
        return 0;
    }
    int zeros = 0;
    while (true) {
        const uint32_t bit = Read1BitDW();
        // Also catches a flag set by an earlier read, so a stream already at its end yields 0.
        if (FRemainBits < 0 || FEndOfStream) {
            FEndOfStream = true;
            return 0;
        }
        if (bit) break;
        if (++zeros > 31) {  // outside the code's range; stop rather than loop on
            FEndOfStream = true;
            return 0;
        }
    }
    // With zeros = 0 this is a zero-width read returning 0, so a lone 1 bit decodes to 0.
    const uint32_t v = ReadBitsDW(zeros);
    // The largest result, 31 zeros with all bits set, is 2^32 - 2 and still fits.
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + v);
}

int32_t TBitStream4::Read_se() {
    // Odd codes map to positives and even codes to negatives: 0 -> 0, 1 -> 1, 2 -> -1, 3 -> 2.
    const uint32_t k = Read_ue();
    const int32_t c = static_cast<int32_t>((uint64_t{k} + 1) / 2);
    return (k & 1) ? c : -c;
}

bool TBitStream4::more_rbsp_data() const {
    // More than one byte left means data certainly follows.
    if (FRemainBits > 8) return true;
    if (FRemainBits <= 0) return false;
    const uint32_t byte = (FByteIndex >= 0 && FByteIndex < FDataSize) ? FData[FByteIndex] : 0;
    const uint32_t bits = byte & ((1u << FRemainBits) - 1);
    // With 8 or fewer bits left they are the low bits of the current byte; data remains unless
    // they are a single 1 followed by zeros. Example: 5 bits reading 10000 give false.
    return bits != (1u << (FRemainBits - 1));
}

void TBitStream4::OutputDebugStringNumBits(int BitsNum) {
    if (!CheckQuiet(BitsNum) || BitsNum < 0) {
        DebugOut("kvz: Error in TBitStream4.OutputDebugStringNumBits - not enough bits");
        return;
    }
    const uint32_t v = Peek(BitsNum);
    std::string text;
    // Writes the peeked bits most significant first without moving the position.
    for (int i = BitsNum - 1; i >= 0; --i) text += ((v >> i) & 1) ? '1' : '0';
    DebugOut(text);
}
