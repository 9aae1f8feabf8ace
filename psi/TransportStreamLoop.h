#pragma once
// The network information section (NIT) and the bouquet association section (BAT) share one
// syntax: a 16-bit id, a descriptor loop, and a loop of transport streams with descriptors.
// Only the names of the id and of the first loop's length differ, so both tables use this
// section object and parser; NIT.h and BAT.h give the names.
#include <cstdint>
#include <vector>

#include "psi/SIParser.h"

struct TTransportStreamEntry {
    uint32_t transport_stream_id = 0;
    uint32_t original_network_id = 0;
    uint32_t reserved_future_use = 0;
    uint32_t transport_descriptors_length = 0;
    TDVBdescriptors DVBdescriptors;
};

// Every entry a 12-bit transport_stream_loop_length can announce.
inline constexpr int32_t kMaxTransportStreams = MaxLoopEntries(4095, 6);

class TTransportStreamLoopSection {
  public:
    TTransportStreamLoopSection() : FTransport_stream(kMaxTransportStreams) {}

    // Empties the top-level list and the lists of the decoded entries.
    void ClearDescriptors();
    // Every value back to 0 and every list emptied.
    void Clear();

    uint32_t table_id = 0;
    uint32_t section_syntax_indicator = 0;
    uint32_t reserved_future_use_0 = 0;
    uint32_t reserved_0 = 0;
    uint32_t section_length = 0;
    uint32_t network_or_bouquet_id = 0;  // network_id (NIT) or bouquet_id (BAT)
    uint32_t reserved_1 = 0;
    uint32_t version_number = 0;
    uint32_t current_next_indicator = 0;
    uint32_t section_number = 0;
    uint32_t last_section_number = 0;
    uint32_t reserved_future_use_1 = 0;
    // network_descriptors_length (NIT) or bouquet_descriptors_length (BAT)
    uint32_t descriptors_length = 0;
    TDVBdescriptors DVBdescriptors;
    uint32_t reserved_future_use = 0;
    uint32_t transport_stream_loop_length = 0;
    int32_t FTransport_streamCount = 0;
    std::vector<TTransportStreamEntry> FTransport_stream;  // kMaxTransportStreams, fixed
    uint32_t CRC_32 = 0;
};

// The names that tell the two tables apart.
struct TTransportStreamLoopNames {
    const char* className;
    const char* tableName;
    uint32_t PID;
    const char* idName;
    const char* descriptorsLengthName;
};

class TTransportStreamLoopParser : public TSIParser {
  public:
    explicit TTransportStreamLoopParser(const TTransportStreamLoopNames& names) : FNames(names) {}

    const TTransportStreamLoopSection& Section() const { return FSection; }

  protected:
    const char* ClassName() const override { return FNames.className; }
    const char* TableName() const override { return FNames.tableName; }
    bool DecodesPID(uint32_t PID) const override { return PID == FNames.PID; }
    void ClearSection() override { FSection.Clear(); }
    void DecodeFields(TBitStream4& BitStream) override;
    void DrawFields(SIFieldWriter& Writer, FieldTree::Node TableNode) override;

    TTransportStreamLoopSection FSection;

  private:
    TTransportStreamLoopNames FNames;
};
