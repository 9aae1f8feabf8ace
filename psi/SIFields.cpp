/*
 * Implements the shared SI pieces. The two readers fill header fields in the order they are sent.
 * SIFieldWriter turns values into tree lines: fields of the section go through AddField with a bit
 * width, while counts, groups and labels go through Add with none. Each reader has a matching
 * writer method with the same fields, order and widths, so a DrawFields that calls them follows
 * its DecodeFields.
 */
#include "psi/SIFields.h"

#include <cstdio>

#include "core/CodedValueNames.h"
#include "core/TextFormat.h"
#include "psi/FieldLines.h"

std::string DurationToStr(uint32_t value) {
    // All 24 bits set: the duration is undefined.
    if ((value & 0xFFFFFF) == 0xFFFFFF) return "undefined";
    char text[16];
    // Each byte prints as two hex digits, which for BCD are its decimal digits: 0x013045 gives
    // "01:30:45", and a non-BCD byte 0x1A shows as "1A".
    std::snprintf(text, sizeof text, "%2.2x:%2.2x:%2.2x", (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                  value & 0xFF);
    // Upper-case digits like every hexadecimal text of the trees.
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string UTCTimeValue(uint64_t value) {
    // Only the low 40 bits are shown in hex, as 10 digits; MJDUTCToStr supplies the bracketed date
    // and time.
    return HexStr(value & 0xFFFFFFFFFFull, 10) + " [" + MJDUTCToStr(value) + "]";
}

void ReadSectionHeader(TBitStream4& bs, uint32_t& table_id, uint32_t& section_syntax_indicator,
                       uint32_t& reserved_future_use, uint32_t& reserved,
                       uint32_t& section_length) {
    // The fields take 8+1+1+2+12 = 24 bits, the 3 bytes that come before the bytes section_length
    // counts.
    table_id = bs.ReadBitsDW(8);
    section_syntax_indicator = bs.ReadBitsDW(1);
    reserved_future_use = bs.ReadBitsDW(1);
    reserved = bs.ReadBitsDW(2);
    section_length = bs.ReadBitsDW(12);
}

void ReadVersionFields(TBitStream4& bs, uint32_t& id, uint32_t& reserved, uint32_t& version_number,
                       uint32_t& current_next_indicator, uint32_t& section_number,
                       uint32_t& last_section_number) {
    // 16+2+5+1+8+8 = 40 bits, or 5 bytes; the caller reads what follows.
    id = bs.ReadBitsDW(16);
    reserved = bs.ReadBitsDW(2);
    version_number = bs.ReadBitsDW(5);
    current_next_indicator = bs.ReadBitsDW(1);
    section_number = bs.ReadBitsDW(8);
    last_section_number = bs.ReadBitsDW(8);
}

void SIFieldWriter::Dec(Node parent, const char* name, uint64_t value, int bits) {
    // Besides the line, the value and field name go to AddValueNote; the suffix overload below
    // does not do this.
    AddValueNote(FTree, AddDecimalLine(FTree, parent, name, value, bits), name, value);
}

void SIFieldWriter::Dec(Node parent, const char* name, uint64_t value, const char* suffix) {
    // The bit width comes from SuffixBits(suffix), so the suffix text decides the width given to
    // the tree.
    FTree.AddField(parent, FieldLine(name, std::to_string(value), suffix), SuffixBits(suffix));
}

void SIFieldWriter::Bin(Node parent, const char* name, uint32_t value, int bits) {
    AddBitsLine(FTree, parent, name, value, bits);
}

void SIFieldWriter::Count(Node parent, const char* name, int32_t value) {
    // Add rather than AddField: a count is not a field of the section, so it gets no bit width.
    FTree.Add(parent, FieldLine(name, std::to_string(value)));
}

void SIFieldWriter::CRC(Node parent, const char* name, uint32_t value) {
    FTree.AddField(parent, FieldLine(name, HexStr(value, 8), " (32 bits)"), 32);
}

void SIFieldWriter::Label(Node parent, const char* name) {
    FTree.Add(parent, FieldLine(name, ""));
}

void SIFieldWriter::UTCTime(Node parent, const char* name, uint64_t value) {
    FTree.AddField(parent, FieldLine(name, UTCTimeValue(value), BitsSuffix(40)), 40);
}

void SIFieldWriter::SectionHeader(Node parent, uint32_t table_id, uint32_t section_syntax_indicator,
                                  uint32_t reserved_future_use, uint32_t reserved,
                                  uint32_t section_length, const char* rfuName,
                                  const char* reservedName, const char* syntaxSuffix) {
    // Same order and widths as ReadSectionHeader, 24 bits in all.
    Dec(parent, "table_id", table_id, 8);
    Dec(parent, "section_syntax_indicator", section_syntax_indicator, syntaxSuffix);
    Bin(parent, rfuName, reserved_future_use, 1);
    Bin(parent, reservedName, reserved, 2);
    Dec(parent, "section_length", section_length, 12);
}

void SIFieldWriter::VersionFields(Node parent, uint32_t reserved, uint32_t version_number,
                                  uint32_t current_next_indicator, uint32_t section_number,
                                  uint32_t last_section_number, const char* reservedName) {
    // The 16-bit id is not drawn here: its name and form differ from table to table, so each
    // caller writes it first.
    Bin(parent, reservedName, reserved, 2);
    Dec(parent, "version_number", version_number, 5);
    Dec(parent, "current_next_indicator", current_next_indicator, 1);
    Dec(parent, "section_number", section_number, 8);
    Dec(parent, "last_section_number", last_section_number, 8);
}

void SIFieldWriter::Descriptors(Node parent, uint32_t loopLength, const TDVBdescriptors& list) {
    if (loopLength == 0) return;
    // The cursor is saved so it can be set to exactly loopLength bytes after the loop start,
    // whatever the descriptors drew: a 10-byte loop moves it 80 bits.
    const int64_t loop = FTree.Cursor();
    list.TreeViewUpdateDescriptors(FTree, FTree.Add(parent, "descriptors"));
    FTree.SetCursor(loop + int64_t{loopLength} * 8);
}
