#pragma once
#include <cstdint>

#include "psi/SectionParser.h"

inline constexpr int32_t kPATMaxPrograms = 256;

struct TProgramAssociationTable {
    uint32_t table_id;
    uint32_t section_syntax_indicator;
    uint32_t zero_bit;
    uint32_t reserved1;
    uint32_t section_length;
    uint32_t transport_stream_id;
    uint32_t reserved2;
    uint32_t version_number;
    uint32_t current_next_indicator;
    uint32_t section_number;
    uint32_t last_section_number;
    // (section_length - 9) div 4, negative for lengths below 9; never above kPATMaxPrograms,
    // so the first program_count entries of the arrays are always valid.
    int32_t program_count;
    uint32_t program_number[kPATMaxPrograms];
    uint32_t reserved3[kPATMaxPrograms];
    uint32_t PID[kPATMaxPrograms];
    uint32_t CRC32;
};

class TMPEGTSPATPacketParserEx : public TSectionParser {
  public:
    TProgramAssociationTable FProgramAssociationTable{};
    // Entries the section announced beyond the record's capacity (not stored).
    int32_t FProgramsNotStored = 0;

  protected:
    const char* ClassName() const override { return "TMPEGTSPATPacketParserEx"; }
    const char* TableName() const override { return "PAT"; }
    bool DecodesPID(uint32_t PID) const override { return PID == 0; }
    void ClearSection() override;
    void DecodeSection(SectionBytes Section) override;
    void DrawSection(FieldTree& TreeView, FieldTree::Node TableNode) override;
};
