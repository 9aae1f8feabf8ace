#pragma once
#include <cstdint>

// CRC-32 of MPEG-2 sections (polynomial 0x04C11DB7, MSB first, preset 0xFFFFFFFF, no reflection,
// no final inversion). A length of 0 or less gives 0xFFFFFFFF. A whole section including its
// CRC_32 field gives 0.
uint32_t MPEGCRC32(const uint8_t* Data, int64_t Length);
