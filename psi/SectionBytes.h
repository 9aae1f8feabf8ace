#pragma once
#include <cstdint>

// A bounded view of one section's bytes. Reads past the end give 0, so a length field that
// lies can only make a decoder read zeros, never outside the section.
struct SectionBytes {
    const uint8_t* data = nullptr;
    int32_t size = 0;

    bool Has(int32_t at, int32_t count) const {
        return at >= 0 && count >= 0 && at + count <= size;
    }
    uint32_t U8(int32_t at) const { return Has(at, 1) ? data[at] : 0u; }
    uint32_t U16(int32_t at) const { return U8(at) << 8 | U8(at + 1); }
    uint32_t U24(int32_t at) const { return U16(at) << 8 | U8(at + 2); }
    uint32_t U32(int32_t at) const { return U16(at) << 16 | U16(at + 2); }
    // The 12-bit length in the low bits of bytes `at` and `at + 1` (section_length and the
    // descriptor-loop lengths).
    uint32_t Length12(int32_t at) const { return U16(at) & 0x0FFF; }
};
