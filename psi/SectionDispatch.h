#pragma once
// Which section parser shows a packet in the detail tree. The rows of kSectionParserRows
// (SectionDispatch.cpp) are tried in order and the first whose test holds decides; a row whose
// parser is not written yet (no factory) shows no section. Adding a parser means giving its
// row the factory: MakeSectionParser<TMPEGTSCATPacketParserEx>.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "psi/SectionParser.h"

// What the choice is made from: the packet's PID and payload start, the table code of its row,
// and whether the PAT in force names the PID as a program map PID.
struct SectionChoice {
    uint32_t PID;
    bool PUSI;
    int32_t TableCode;
    bool IsPMT;
};

struct SectionParserRow {
    const char* table;  // "PAT", "CAT", ...
    bool (*Matches)(const SectionChoice& choice);
    std::unique_ptr<TSectionParser> (*Create)();  // nullptr until the parser exists
};

template <class Parser>
std::unique_ptr<TSectionParser> MakeSectionParser() {
    return std::make_unique<Parser>();
}

inline constexpr size_t kSectionParserRowCount = 14;
extern const std::array<SectionParserRow, kSectionParserRowCount> kSectionParserRows;

// A new parser of the row named `table` ("PAT", "NIT", ...), or nullptr when there is none.
std::unique_ptr<TSectionParser> CreateSectionParser(std::string_view table);

// The choice that a section with this table_id would meet on the PID it is sent on, so that a
// section found on another PID is given the parser of its table.
SectionChoice ChoiceForTableId(uint8_t tableId);

// One parser of each kind, created once and reused for every packet shown.
class TSectionParsers {
  public:
    TSectionParsers();
    // The parser for the packet, or nullptr when no row matches or its parser is not there yet.
    TSectionParser* Choose(const SectionChoice& choice) const;
    // The row that matches, or -1.
    static int32_t ChooseRow(const SectionChoice& choice);

  private:
    std::array<std::unique_ptr<TSectionParser>, kSectionParserRowCount> FParsers;
};
