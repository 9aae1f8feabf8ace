#pragma once
#include <cstdint>

#include "psi/SIParser.h"

struct Tstuffing_section {
    uint32_t table_id;
    uint32_t section_syntax_indicator;
    uint32_t reserved_future_use;
    uint32_t reserved;
    uint32_t section_length;
    uint8_t data_byte[1024];  // never filled: stuffing carries nothing to show
};

// Stuffing section, on any SI PID from 16 to 20 (table_id 0x72).
class TMPEGTSSTPacketParserEx : public TSIParser {
  public:
    Tstuffing_section Fstuffing_section{};

  protected:
    const char* ClassName() const override { return "TMPEGTSSTPacketParserEx"; }
    const char* TableName() const override { return "ST"; }
    bool DecodesPID(uint32_t PID) const override { return PID >= 0x0010 && PID <= 0x0014; }
    void ClearSection() override;
    void DecodeFields(TBitStream4& BitStream) override;
    void DrawFields(SIFieldWriter& Writer, FieldTree::Node TableNode) override;
};
