#pragma once
// Builds elementary-stream headers bit by bit for the tests, with Exp-Golomb codes and the
// emulation-prevention bytes an encoder inserts.
#include <cstdint>
#include <vector>

class EsBitWriter {
  public:
    EsBitWriter& U(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) Bit((value >> i) & 1);
        return *this;
    }
    EsBitWriter& Ue(uint32_t value) {
        const uint64_t v = uint64_t{value} + 1;
        int length = 0;
        while ((v >> length) > 1) ++length;
        U(0, length);
        return U(v, length + 1);
    }
    EsBitWriter& Se(int32_t value) {
        return Ue(value > 0 ? static_cast<uint32_t>(2 * value - 1)
                            : static_cast<uint32_t>(-2 * value));
    }
    // rbsp_trailing_bits: a one, then zeros up to the byte boundary.
    EsBitWriter& Trailing() {
        Bit(1);
        while (bits_ % 8) Bit(0);
        return *this;
    }
    EsBitWriter& AlignZero() {
        while (bits_ % 8) Bit(0);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    void Bit(uint64_t b) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
        ++bits_;
    }
    std::vector<uint8_t> bytes_;
    int64_t bits_ = 0;
};

// The NAL unit's bytes as they travel: 00 00 followed by 00..03 gets a 03 between.
inline std::vector<uint8_t> Escape(const std::vector<uint8_t>& rbsp) {
    std::vector<uint8_t> out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

// A start code before each unit.
inline std::vector<uint8_t> AnnexB(const std::vector<std::vector<uint8_t>>& units) {
    std::vector<uint8_t> out;
    for (const auto& u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}
