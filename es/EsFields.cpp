/*
 * Reads the bytes of one elementary-stream header as bits and reports each field read to an
 * optional sink, placed at its bit position in the original block. Start copies the bytes,
 * dropping emulation-prevention bytes when asked and recording where, so BlockBit can map held
 * positions back to the block. U, Ue and Se read through the bit stream and pass each value to
 * Report. EsHeaderScope brackets a header's reads with Open and Close, and EsNote adds formatted
 * lines.
 */
#include "es/EsFields.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

void EsBits::Start(const uint8_t* data, int32_t size, int64_t blockByte, bool unescape,
                   EsFieldSink* sink) {
    sink_ = sink;
    blockByte_ = blockByte;
    removedCount_ = 0;
    size_ = 0;
    if (data == nullptr || size < 0) size = 0;
    int32_t zeros = 0;
    for (int32_t i = 0; i < size && size_ < kMaxBytes; ++i) {
        const uint8_t b = data[i];
        // After two zero bytes a 0x03 is dropped and its held index recorded; resetting zeros
        // keeps a second 03 in 00 00 03 03. For 00 00 03 01 the held bytes are 00 00 01 and
        // removed_ is {2}. Once kMaxRemoved is reached, further 03 bytes are kept.
        if (unescape && zeros >= 2 && b == 0x03 && removedCount_ < kMaxRemoved) {
            removed_[removedCount_++] = size_;
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        bytes_[size_++] = b;
    }
    if (size_ > 0) {
        bits_.SetData(bytes_, size_);
    } else {
        // Nothing to read: every read is past the end.
        bits_ = TBitStream4();
        bits_.SetEndOfStream(true);
    }
}

int64_t EsBits::BlockBit(int64_t bit) const {
    const int64_t byte = bit >> 3;
    // Removed bytes before this one shift it on in the block.
    const int32_t before =
        static_cast<int32_t>(std::upper_bound(removed_, removed_ + removedCount_, byte) - removed_);
    return (blockByte_ + before) * 8 + bit;
}

void EsBits::Report(const char* name, int64_t value, int64_t start, std::string_view meaning) {
    if (sink_ == nullptr) return;
    const int64_t end = Position();
    const int64_t from = BlockBit(start);
    // The end is mapped from the field's last bit plus one, so a field that spans a removed byte
    // also covers that byte; a read of no bits gets zero length.
    const int64_t to = end > start ? BlockBit(end - 1) + 1 : from;
    sink_->Field(name, value, from, to - from, meaning);
}

uint32_t EsBits::U(const char* name, int bits, std::string_view meaning) {
    const int64_t start = Position();
    uint32_t v = 0;
    if (bits > 0 && bits <= 32) v = bits == 32 ? bits_.Read32BitsDW() : bits_.ReadBitsDW(bits);
    if (Truncated()) v = 0;
    Report(name, v, start, meaning);
    return v;
}

uint32_t EsBits::Ue(const char* name, std::string_view meaning) {
    const int64_t start = Position();
    uint32_t v = bits_.Read_ue();
    if (Truncated()) v = 0;
    Report(name, v, start, meaning);
    return v;
}

int32_t EsBits::Se(const char* name) {
    const int64_t start = Position();
    int32_t v = bits_.Read_se();
    if (Truncated()) v = 0;
    Report(name, v, start, {});
    return v;
}

void EsBits::Skip(int64_t bits) {
    if (bits <= 0) return;
    // A skip running more than 32 bits past the held bits only marks end of stream, so Truncated
    // turns true without moving the reader.
    if (bits > bits_.RemainBits() + 32) {
        bits_.SetEndOfStream(true);
        return;
    }
    bits_.DumpBits(bits);
}

void EsBits::AlignByte() {
    const int64_t rest = Position() % 8;
    if (rest != 0) Skip(8 - rest);
}

EsHeaderScope::~EsHeaderScope() {
    EsFieldSink* sink = bits_.Sink();
    if (sink == nullptr) return;
    // The note comes before Close so that it falls inside the header's group.
    if (bits_.Truncated()) sink->Note("(the header ends before its fields do: cut or corrupt)");
    sink->Close();
}

void EsNote(EsFieldSink* sink, const char* format, ...) {
    if (sink == nullptr) return;
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sink->Note(text);
}
