#pragma once
#include <cstdint>

#include "descriptors/DescriptorLayout.h"
#include "psi/SectionParser.h"

inline constexpr int32_t kCATMaxDescriptors = 256;

struct TConditionalAccessTable {
    uint32_t table_id;
    uint32_t section_syntax_indicator;
    uint32_t zero_bit;
    uint32_t reserved1;
    uint32_t section_length;
    uint32_t reserved2;  // the 18 reserved bits between section_length and version_number
    uint32_t version_number;
    uint32_t current_next_indicator;
    uint32_t section_number;
    uint32_t last_section_number;
    int32_t CA_descriptors_count;
    // The descriptors of the loop, each decoded by its tag as in every loop (a CA descriptor is
    // tag 0x09; the loop may also hold others).
    TDescriptorRecord CA_descriptor[kCATMaxDescriptors];
    uint32_t CRC_32;
};

class TMPEGTSCATPacketParserEx : public TSectionParser {
  public:
    TConditionalAccessTable FConditionalAccessTable{};
    // A note when the loop held more descriptors than the record, or nullptr.
    const char* FLoopStop = nullptr;

  protected:
    const char* ClassName() const override { return "TMPEGTSCATPacketParserEx"; }
    const char* TableName() const override { return "CAT"; }
    bool DecodesPID(uint32_t PID) const override { return PID == 1; }
    void ClearSection() override;
    void DecodeSection(SectionBytes Section) override;
    void DrawSection(FieldTree& TreeView, FieldTree::Node TableNode) override;
};
