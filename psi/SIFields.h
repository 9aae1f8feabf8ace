#pragma once
// Pieces shared by the DVB service information parsers: the header fields most of them carry,
// the time texts, and the field lines of their trees.
#include <cstdint>
#include <string>

#include "core/BitStream4.h"
#include "core/FieldTree.h"
#include "descriptors/DVBDescriptors.h"

// The most entries of `entrySize` bytes a loop of up to `loopLength` bytes can announce: a loop
// is walked while bytes are left, so a last partial entry counts too.
constexpr int32_t MaxLoopEntries(int32_t loopLength, int32_t entrySize) {
    return (loopLength + entrySize - 1) / entrySize;
}

// Empties the descriptor lists of the first `count` entries.
template <class Entries>
void ClearEntryDescriptors(Entries& entries, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        entries[static_cast<size_t>(i)].DVBdescriptors.ClearDescriptors();
}

// Six BCD digits hhmmss as "hh:mm:ss"; a byte that is not BCD shows its hexadecimal digits.
std::string DurationToStr(uint32_t value);

// A 40-bit MJD + BCD time: "0x" and 10 hexadecimal digits, then the date and time in brackets.
std::string UTCTimeValue(uint64_t value);

// table_id, section_syntax_indicator, the two reserved fields and section_length, the five
// fields every section starts with.
void ReadSectionHeader(TBitStream4& BitStream, uint32_t& table_id,
                       uint32_t& section_syntax_indicator, uint32_t& reserved_future_use,
                       uint32_t& reserved, uint32_t& section_length);

// The 16-bit table id extension and the version fields that follow it in long sections.
void ReadVersionFields(TBitStream4& BitStream, uint32_t& id, uint32_t& reserved,
                       uint32_t& version_number, uint32_t& current_next_indicator,
                       uint32_t& section_number, uint32_t& last_section_number);

// Field lines of the SI trees, all in the usual form of name, value and width suffix.
class SIFieldWriter {
  public:
    using Node = FieldTree::Node;

    explicit SIFieldWriter(FieldTree& TreeView) : FTree(TreeView) {}

    FieldTree& Tree() { return FTree; }
    Node Group(Node parent, const std::string& text) { return FTree.Add(parent, text); }
    // Decimal value, " (n bits)".
    void Dec(Node parent, const char* name, uint64_t value, int bits);
    // Decimal value with a suffix as given.
    void Dec(Node parent, const char* name, uint64_t value, const char* suffix);
    // Bit string of `bits` digits, " (n bits)".
    void Bin(Node parent, const char* name, uint32_t value, int bits);
    // A count: decimal, no suffix.
    void Count(Node parent, const char* name, int32_t value);
    // "0x" and 8 hexadecimal digits, " (32 bits)".
    void CRC(Node parent, const char* name, uint32_t value);
    // The bare label line: the padded name and " : ".
    void Label(Node parent, const char* name);
    // A 40-bit time line: UTCTimeValue and " (40 bits)".
    void UTCTime(Node parent, const char* name, uint64_t value);

    // The five header lines; `rfuName` and `reservedName` name the reserved fields, and
    // `syntaxSuffix` is the suffix of the section_syntax_indicator line.
    void SectionHeader(Node parent, uint32_t table_id, uint32_t section_syntax_indicator,
                       uint32_t reserved_future_use, uint32_t reserved, uint32_t section_length,
                       const char* rfuName = "reserved_future_use",
                       const char* reservedName = "reserved",
                       const char* syntaxSuffix = " (1 bit)");
    // The five lines of ReadVersionFields that follow the 16-bit id.
    void VersionFields(Node parent, uint32_t reserved, uint32_t version_number,
                       uint32_t current_next_indicator, uint32_t section_number,
                       uint32_t last_section_number, const char* reservedName = "reserved");
    // A "descriptors" group with the list's descriptors, only when the loop length is not 0.
    void Descriptors(Node parent, uint32_t loopLength, const TDVBdescriptors& list);
    // The count line, the group of the entries (always) and one group per entry,
    // "entryName #index", which `draw(entryNode, entry)` fills.
    template <class List, class Draw>
    void Entries(Node parent, const char* countName, const char* groupName, const char* entryName,
                 const List& entries, int32_t count, Draw draw) {
        Count(parent, countName, count);
        const Node group = Group(parent, groupName);
        for (int32_t i = 0; i < count; ++i)
            draw(Group(group, std::string(entryName) + " #" + std::to_string(i)),
                 entries[static_cast<size_t>(i)]);
    }

  private:
    FieldTree& FTree;
};
