#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "descriptors/MPEGDescriptors.h"
#include "platform/Result.h"
#include "psi/SectionParser.h"

// One elementary stream of a program map section.
class TProgram {
  public:
    uint32_t stream_type = 0;
    uint32_t reserved1 = 0;
    uint32_t elementary_PID = 0;
    uint32_t reserved2 = 0;
    uint32_t ES_info_length = 0;
    Tdescriptors Fdescriptors;  // the ES_info loop
};

// A decoded TS_program_map_section.
class TProgramMapTable {
  public:
    uint32_t table_id = 0;
    uint32_t section_syntax_indicator = 0;
    uint32_t zero_bit = 0;
    uint32_t reserved1 = 0;
    uint32_t section_length = 0;
    uint32_t program_number = 0;
    uint32_t reserved2 = 0;
    uint32_t version_number = 0;
    uint32_t current_next_indicator = 0;
    uint32_t section_number = 0;
    uint32_t last_section_number = 0;
    uint32_t reserved3 = 0;
    uint32_t PCR_PID = 0;
    uint32_t reserved4 = 0;
    uint32_t program_info_length = 0;
    Tdescriptors Fdescriptors;  // the program_info loop
    std::vector<std::unique_ptr<TProgram>> program_list;
    uint32_t CRC_32 = 0;

    // Frees every program with its descriptors.
    HRESULT ClearProgramList();
    // The program at Index, or null outside the list.
    TProgram* GetProgram(int32_t Index) const;
    int32_t ProgramsCount() const { return static_cast<int32_t>(program_list.size()); }
};

class TMPEGTSPMTPacketParserEx : public TSectionParser {
  public:
    TProgramMapTable FProgramMapTable;

  protected:
    const char* ClassName() const override { return "TMPEGTSPMTPacketParserEx"; }
    const char* TableName() const override { return "PMT"; }
    bool DecodesPID(uint32_t PID) const override { return PID >= 0x0010 && PID <= 0x1FFE; }
    void ClearSection() override;
    void DecodeSection(SectionBytes Section) override;
    void DrawSection(FieldTree& TreeView, FieldTree::Node TableNode) override;

  private:
    // Loops whose length ran past the section: only the bytes inside it were decoded.
    bool FProgramInfoCut = false;
    std::vector<int32_t> FStreamsCut;
};
