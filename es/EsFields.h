#pragma once
// How the parsers of this folder report the fields they read: to a sink, when there is one, with
// each field's position in bits from the start of the block they were given. Without a sink
// nothing is formatted or allocated, so the same parsers serve the whole-file scan.
#include <cstdint>
#include <string_view>

#include "core/BitStream4.h"

class EsFieldSink {
  public:
    virtual ~EsFieldSink() = default;
    // A header begins at `bit` (a group for the fields that follow, until Close).
    virtual void Open(std::string_view name, int64_t bit) = 0;
    // One field: its value and, optionally, what the value means.
    virtual void Field(std::string_view name, int64_t value, int64_t bit, int64_t bits,
                       std::string_view meaning) = 0;
    // A line of the parser's own under the open header (a derived value, a truncation).
    virtual void Note(std::string_view text) = 0;
    virtual void Close() = 0;
};

// Bytes of a header read as bits, emulation-prevention bytes (00 00 03) taken out when asked,
// every field reported to the sink at its place in the block as given. Holds at most kMaxBytes
// of the header: fields beyond read as 0 and make Truncated() true.
class EsBits {
  public:
    static constexpr int32_t kMaxBytes = 1024;
    static constexpr int32_t kMaxRemoved = 128;

    // `data` lies at byte `blockByte` of the block the sink's positions count from.
    void Start(const uint8_t* data, int32_t size, int64_t blockByte, bool unescape,
               EsFieldSink* sink);

    uint32_t U(const char* name, int bits, std::string_view meaning = {});
    uint32_t Ue(const char* name, std::string_view meaning = {});
    int32_t Se(const char* name);
    bool Flag(const char* name) { return U(name, 1) != 0; }
    // Bits read without a field line (reserved runs, tables not shown).
    void Skip(int64_t bits);
    void AlignByte();

    // Read past the end of what was held (the header was cut or lies about its length).
    bool Truncated() const { return bits_.RemainBits() < 0 || bits_.EndOfStream(); }
    int64_t BitsLeft() const { return bits_.RemainBits(); }
    // Bit position in the held (unescaped) bytes.
    int64_t Position() const { return int64_t{size_} * 8 - bits_.RemainBits(); }
    EsFieldSink* Sink() const { return sink_; }
    // The block bit where held bit `bit` came from.
    int64_t BlockBit(int64_t bit) const;

  private:
    void Report(const char* name, int64_t value, int64_t start, std::string_view meaning);

    uint8_t bytes_[kMaxBytes];
    int32_t size_ = 0;
    // Held byte indices before which an emulation-prevention byte was removed, ascending.
    int32_t removed_[kMaxRemoved];
    int32_t removedCount_ = 0;
    int64_t blockByte_ = 0;
    EsFieldSink* sink_ = nullptr;
    TBitStream4 bits_;
};

// Opens a header group in the sink (when there is one) and closes it when done, with a note
// when the header ran past its bytes.
class EsHeaderScope {
  public:
    EsHeaderScope(EsBits& bits, std::string_view name) : bits_(bits) {
        if (bits_.Sink()) bits_.Sink()->Open(name, bits_.BlockBit(0));
    }
    ~EsHeaderScope();
    EsHeaderScope(const EsHeaderScope&) = delete;
    EsHeaderScope& operator=(const EsHeaderScope&) = delete;

  private:
    EsBits& bits_;
};

// A note with a formatted value, only when there is a sink.
void EsNote(EsFieldSink* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
