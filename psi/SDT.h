/*
 * Holds a decoded service description section: the header fields, a fixed pool of service entries,
 * each with its descriptor list, the count of entries in use, and CRC_32.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "psi/SIParser.h"

// One service of the loop: 16+6+1+1+3+1+12 = 40 bits, so 5 fixed bytes, followed by the
// descriptors of its loop.
struct TSDTServiceEntry {
    uint32_t service_id = 0;
    uint32_t reserved_future_use = 0;
    uint32_t EIT_schedule_flag = 0;
    uint32_t EIT_present_following_flag = 0;
    uint32_t running_status = 0;
    uint32_t free_CA_mode = 0;
    uint32_t descriptors_loop_length = 0;
    TDVBdescriptors DVBdescriptors;
};

// Every service a section can announce: its loop is section_length - 12 bytes.
inline constexpr int32_t kMaxSDTServices = MaxLoopEntries(4095 - 12, 5);

class Tservice_description_section_class {
  public:
    // The vector is sized once, and its entries are overwritten by later decodes rather than
    // freed, so indexing below kMaxSDTServices stays in range.
    Tservice_description_section_class() : FSDT_service(kMaxSDTServices) {}

    // Empties the lists of the decoded services.
    void ClearDescriptors();
    // DecodeFields adds services from the current FSDT_serviceCount, so this is where the count
    // goes back to 0.
    void Clear();

    uint32_t table_id = 0;
    uint32_t section_syntax_indicator = 0;
    uint32_t reserved_future_use_0 = 0;
    uint32_t reserved_0 = 0;
    uint32_t section_length = 0;
    uint32_t transport_stream_id = 0;
    uint32_t reserved_1 = 0;
    uint32_t version_number = 0;
    uint32_t current_next_indicator = 0;
    uint32_t section_number = 0;
    uint32_t last_section_number = 0;
    uint32_t original_network_id = 0;
    uint32_t reserved_future_use_1 = 0;
    // Entries from this index on are left from earlier sections or never used, and they are not
    // drawn.
    int32_t FSDT_serviceCount = 0;
    std::vector<TSDTServiceEntry> FSDT_service;  // kMaxSDTServices, fixed
    uint32_t CRC_32 = 0;
};

// Service description section, PID 17 (table_id 0x42 actual, 0x46 other transport stream).
class TMPEGTSSDTPacketParserEx : public TSIParser {
  public:
    Tservice_description_section_class Fservice_description_section_class;

  protected:
    const char* ClassName() const override { return "TMPEGTSSDTPacketParserEx"; }
    const char* TableName() const override { return "SDT"; }
    bool DecodesPID(uint32_t PID) const override { return PID == 0x0011; }
    void ClearSection() override { Fservice_description_section_class.Clear(); }
    void DecodeFields(TBitStream4& BitStream) override;
    void DrawFields(SIFieldWriter& Writer, FieldTree::Node TableNode) override;
};
