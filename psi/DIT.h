/*
 * Declares the DIT record and its parser, which accepts only PID 0x001E and fills the record
 * through the shared SI decode and draw hooks; ClearSection sets every field back to zero.
 */
#pragma once
#include <cstdint>

#include "psi/SIParser.h"

struct Tdiscontinuity_information_section {
    uint32_t table_id;
    uint32_t section_syntax_indicator;
    // The bit after section_syntax_indicator. reserved_future_use_1 is the separate seven bits
    // that follow transition_flag.
    uint32_t reserved_future_use_0;
    uint32_t reserved;
    uint32_t section_length;
    uint32_t transition_flag;
    uint32_t reserved_future_use_1;
};

// Discontinuity information section, PID 30 (table_id 0x7E).
class TMPEGTSDITPacketParserEx : public TSIParser {
  public:
    Tdiscontinuity_information_section Fdiscontinuity_information_section{};

  protected:
    const char* ClassName() const override { return "TMPEGTSDITPacketParserEx"; }
    const char* TableName() const override { return "DIT"; }
    bool DecodesPID(uint32_t PID) const override { return PID == 0x001E; }
    void ClearSection() override { Fdiscontinuity_information_section = {}; }
    void DecodeFields(TBitStream4& BitStream) override;
    void DrawFields(SIFieldWriter& Writer, FieldTree::Node TableNode) override;
};
