#pragma once
// Splice information sections (table_id 0xFC), the cues of ad insertion. Their PID is named
// by the PMT (stream_type 0x86, or a "CUEI" registration), so the parser takes any PID it is
// given; the list gives a packet this parser when its section is one (see PacketBrowser).
#include <array>
#include <cstdint>

#include "psi/SectionParser.h"
#include "psi/SpliceCue.h"

inline constexpr uint8_t kSpliceInfoTableId = 0xFC;

// What DecodeSpliceInfo makes of a whole section's bytes (`section.size` = section_length + 3).
TSpliceCue DecodeSpliceInfo(SectionBytes section);
// Draws every field of the section under `table`; the tree's source must hold the section's
// bytes from bit 0.
TSpliceCue DrawSpliceInfo(SectionBytes section, FieldTree& tree, FieldTree::Node table);

// Whether a payload that starts a section (pointer_field first) starts a splice_info_section:
// table_id 0xFC, section_syntax_indicator and private_indicator 0, protocol_version 0, and a
// correct CRC_32 when the section ends in the payload. The list asks this of payloads that no
// table claims, so it reads nothing outside the payload and allocates nothing.
bool StartsSpliceInfoSection(const uint8_t* payload, int32_t size);

class TMPEGTSSCTE35PacketParserEx : public TSectionParser {
  public:
    const TSpliceCue& Cue() const { return FCue; }

  protected:
    const char* ClassName() const override { return "TMPEGTSSCTE35PacketParserEx"; }
    const char* TableName() const override { return "SCTE35"; }
    bool DecodesPID(uint32_t PID) const override { return PID >= 0x0010 && PID <= 0x1FFE; }
    void ClearSection() override;
    void DecodeSection(SectionBytes Section) override;
    void DrawSection(FieldTree& TreeView, FieldTree::Node TableNode) override;

  private:
    TSpliceCue FCue;
    // The section's own copy: the tree is drawn after the packet buffer may have gone.
    std::array<uint8_t, 3 + 4095> FBytes{};
    int32_t FSize = 0;
};
