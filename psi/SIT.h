/*
 * Holds one decoded selection information section: header fields, a top-level descriptor list, a
 * preallocated array of service entries each with its own descriptor list, and the CRC_32. The
 * parser decodes PID 0x001F only. Before each section ClearSection empties the record through
 * Clear, then DecodeFields fills it and DrawFields writes it out.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "psi/SIParser.h"

struct TSITServiceEntry {
    uint32_t service_id = 0;
    uint32_t DVB_reserved_future_use = 0;
    uint32_t running_status = 0;
    uint32_t service_loop_length = 0;
    TDVBdescriptors DVBdescriptors;
};

// Every service a 12-bit section_length can announce (4 bytes each after 11 of header).
inline constexpr int32_t kMaxSITServices = MaxLoopEntries(4095 - 11, 4);

class Tselection_information_section_class {
  public:
    // Sizes the service array once to kMaxSITServices, so the number of decoded services is held
    // in FSIT_serviceCount rather than in the vector's size.
    Tselection_information_section_class() : FSIT_service(kMaxSITServices) {}

    // Empties the top-level list and the lists of the decoded services.
    void ClearDescriptors();
    void Clear();

    uint32_t table_id = 0;
    uint32_t section_syntax_indicator = 0;
    uint32_t DVB_reserved_future_use_0 = 0;
    uint32_t ISO_reserved_0 = 0;
    uint32_t section_length = 0;
    uint32_t DVB_reserved_future_use_1 = 0;
    uint32_t ISO_reserved_1 = 0;
    uint32_t version_number = 0;
    uint32_t current_next_indicator = 0;
    uint32_t section_number = 0;
    uint32_t last_section_number = 0;
    uint32_t DVB_reserved_for_future_use = 0;
    uint32_t transmission_info_loop_length = 0;
    TDVBdescriptors DVBdescriptors;
    // How many leading entries of FSIT_service hold decoded services.
    int32_t FSIT_serviceCount = 0;
    std::vector<TSITServiceEntry> FSIT_service;  // kMaxSITServices, fixed
    uint32_t CRC_32 = 0;
};

// Selection information section, PID 31 (table_id 0x7F).
class TMPEGTSSITPacketParserEx : public TSIParser {
  public:
    Tselection_information_section_class Fselection_information_section_class;

  protected:
    const char* ClassName() const override { return "TMPEGTSSITPacketParserEx"; }
    const char* TableName() const override { return "SIT"; }
    bool DecodesPID(uint32_t PID) const override { return PID == 0x001F; }
    void ClearSection() override { Fselection_information_section_class.Clear(); }
    void DecodeFields(TBitStream4& BitStream) override;
    void DrawFields(SIFieldWriter& Writer, FieldTree::Node TableNode) override;
};
