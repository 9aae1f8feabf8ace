/*
 * Holds a decoded running status section as header fields plus a fixed array of event entries. The
 * array is sized for the longest section_length, and a count marks how many of its entries the
 * last decode filled.
 */
#pragma once
#include <array>
#include <cstdint>

#include "psi/SIParser.h"

// One 9-byte event of the loop; its fields have no initializers, but FRST_event's braces
// value-initialize them to 0.
struct TRSTEventEntry {
    uint32_t transport_stream_id;
    uint32_t original_network_id;
    uint32_t service_id;
    uint32_t event_id;
    uint32_t reserved_future_use;
    uint32_t running_status;
};

// Every entry a 12-bit section_length can announce.
inline constexpr int32_t kMaxRSTEvents = MaxLoopEntries(4095, 9);

class Trunning_status_section_class {
  public:
    uint32_t table_id = 0;
    uint32_t section_syntax_indicator = 0;
    uint32_t reserved_future_use_0 = 0;
    uint32_t reserved = 0;
    uint32_t section_length = 0;
    // Only entries below this count hold decoded values; DecodeFields and DrawFields both stop
    // here.
    int32_t FRST_eventCount = 0;
    // MaxLoopEntries(4095, 9) = (4095 + 8) / 9 = 455 entries, all held inline in the section
    // object.
    std::array<TRSTEventEntry, kMaxRSTEvents> FRST_event{};
};

// Running status section, PID 19 (table_id 0x71). It has no CRC.
class TMPEGTSRSTPacketParserEx : public TSIParser {
  public:
    Trunning_status_section_class Frunning_status_section_class;

  protected:
    const char* ClassName() const override { return "TMPEGTSRSTPacketParserEx"; }
    const char* TableName() const override { return "RST"; }
    bool DecodesPID(uint32_t PID) const override { return PID == 0x0013; }
    void ClearSection() override;
    void DecodeFields(TBitStream4& BitStream) override;
    void DrawFields(SIFieldWriter& Writer, FieldTree::Node TableNode) override;
};
