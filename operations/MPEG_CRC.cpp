/*
 * Computes the MPEG-2 section CRC-32 one byte at a time, from a 256-entry table built at compile
 * time.
 */
#include "operations/MPEG_CRC.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t MPEGCRC32(const uint8_t* Data, int64_t Length) {
    uint32_t crc = 0xFFFFFFFFu;
    if (Data == nullptr) return crc;
    // Each step XORs the register's top byte with the next data byte to pick a table entry, then
    // shifts the register left by eight.
    for (int64_t i = 0; i < Length; ++i) crc = kTable[(crc >> 24 ^ Data[i]) & 0xFF] ^ crc << 8;
    return crc;
}
