/*
 * Declares the time offset section record, which owns its descriptor list, and its parser for PID
 * 0x14. ClearSection calls Clear, so each decode starts from zeros and an empty list.
 */
#pragma once
#include <cstdint>

#include "psi/SIParser.h"

class Ttime_offset_section_class {
  public:
    // Empties only the descriptor list; Clear also zeros the numeric fields.
    void ClearDescriptors() { DVBdescriptors.ClearDescriptors(); }
    void Clear();

    uint32_t table_id = 0;
    uint32_t section_syntax_indicator = 0;
    uint32_t reserved_future_use = 0;
    uint32_t reserved_0 = 0;
    uint32_t section_length = 0;
    uint64_t UTC_time = 0;  // 16-bit MJD in bits 39-24, BCD hhmmss in bits 23-0
    uint32_t reserved_1 = 0;
    uint32_t descriptors_loop_length = 0;
    TDVBdescriptors DVBdescriptors;
    uint32_t CRC_32 = 0;
};

// Time offset section, PID 20 (table_id 0x73).
class TMPEGTSTOTPacketParserEx : public TSIParser {
  public:
    Ttime_offset_section_class Ftime_offset_section_class;

  protected:
    const char* ClassName() const override { return "TMPEGTSTOTPacketParserEx"; }
    const char* TableName() const override { return "TOT"; }
    bool DecodesPID(uint32_t PID) const override { return PID == 0x0014; }
    void ClearSection() override { Ftime_offset_section_class.Clear(); }
    void DecodeFields(TBitStream4& BitStream) override;
    void DrawFields(SIFieldWriter& Writer, FieldTree::Node TableNode) override;
};
