/*
 * Declares the time and date section record and its parser for PID 0x14. The parser plugs into
 * TSIParser through overrides: ClearSection resets the record, DecodeFields fills it, and
 * DrawFields shows it.
 */
#pragma once
#include <cstdint>

#include "psi/SIParser.h"

struct Ttime_date_section {
    uint32_t table_id;
    uint32_t section_syntax_indicator;
    uint32_t reserved_future_use;
    uint32_t reserved;
    uint32_t section_length;
    uint64_t UTC_time;  // 16-bit MJD in bits 39-24, BCD hhmmss in bits 23-0
};

// Time and date section, PID 20 (table_id 0x70).
class TMPEGTSTDTPacketParserEx : public TSIParser {
  public:
    // Value-initialized, so every field is 0 before the first decode.
    Ttime_date_section Ftime_date_section{};

  protected:
    const char* ClassName() const override { return "TMPEGTSTDTPacketParserEx"; }
    const char* TableName() const override { return "TDT"; }
    bool DecodesPID(uint32_t PID) const override { return PID == 0x0014; }
    void ClearSection() override { Ftime_date_section = {}; }
    void DecodeFields(TBitStream4& BitStream) override;
    void DrawFields(SIFieldWriter& Writer, FieldTree::Node TableNode) override;
};
