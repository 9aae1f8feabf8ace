#pragma once
#include <cstdint>
#include <vector>

#include "psi/SIParser.h"

struct TEITEventEntry {
    uint32_t event_id = 0;
    uint64_t start_time = 0;  // 16-bit MJD in bits 39-24, BCD hhmmss in bits 23-0
    uint32_t duration = 0;    // BCD hhmmss
    uint32_t running_status = 0;
    uint32_t free_CA_mode = 0;
    uint32_t descriptors_loop_length = 0;
    TDVBdescriptors DVBdescriptors;
};

// Every event a section can announce: its loop is section_length - 15 bytes.
inline constexpr int32_t kMaxEITEvents = MaxLoopEntries(4095 - 15, 12);

class Tevent_information_section_class {
  public:
    Tevent_information_section_class() : FEIT_event(kMaxEITEvents) {}

    // Empties the lists of the decoded events.
    void ClearDescriptors();
    void Clear();

    uint32_t table_id = 0;
    uint32_t section_syntax_indicator = 0;
    uint32_t reserved_future_use = 0;
    uint32_t reserved_0 = 0;
    uint32_t section_length = 0;
    uint32_t service_id = 0;
    uint32_t reserved_1 = 0;
    uint32_t version_number = 0;
    uint32_t current_next_indicator = 0;
    uint32_t section_number = 0;
    uint32_t last_section_number = 0;
    uint32_t transport_stream_id = 0;
    uint32_t original_network_id = 0;
    uint32_t segment_last_section_number = 0;
    uint32_t last_table_id = 0;
    int32_t FEIT_eventCount = 0;
    std::vector<TEITEventEntry> FEIT_event;  // kMaxEITEvents, fixed
    uint32_t CRC_32 = 0;
};

// Event information section, PID 18 (table_id 0x4E to 0x6F).
class TMPEGTSEITPacketParserEx : public TSIParser {
  public:
    Tevent_information_section_class Fevent_information_section_class;

  protected:
    const char* ClassName() const override { return "TMPEGTSEITPacketParserEx"; }
    const char* TableName() const override { return "EIT"; }
    bool DecodesPID(uint32_t PID) const override { return PID == 0x0012; }
    void ClearSection() override { Fevent_information_section_class.Clear(); }
    void DecodeFields(TBitStream4& BitStream) override;
    void DrawFields(SIFieldWriter& Writer, FieldTree::Node TableNode) override;
};
