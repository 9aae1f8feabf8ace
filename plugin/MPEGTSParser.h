/*
 * Declares the packet router and the codes it leaves in LastPacketType. The router owns one PAT
 * decoder, one CAT decoder and a growing list of PMT decoders, and it is used by calling ParseData
 * and then reading the accessors.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Result.h"
#include "plugin/ValidationPackets.h"

// Packet kinds left in LastPacketType.
enum : int32_t {
    // Also the result of a failed decode and of reserved PIDs 2 to 15.
    kPacketNotDecoded = 0,
    kPacketPAT = 1,
    kPacketCAT = 2,
    kPacketPMT = 4,
    kPacketOther = 5,
    kPacketNull = 6,
};

// Decides for each packet which decoder applies and keeps the last PAT, the last CAT and one PMT
// per PMT PID.
class TMPEGTSParser {
  public:
    TMPEGTSParser();
    HRESULT ParseData(const uint8_t* Data, int32_t Size);

    int32_t GetPMTTableIndex(uint32_t PID) const;
    const TTS_program_map_section_class* GetTS_program_map_section_class(int32_t Index) const;
    int32_t TS_program_map_section_classCount() const {
        return static_cast<int32_t>(FTS_program_map_section_classList.size());
    }
    bool IsPMTPID(uint32_t PID) const;

    const Ttransport_packet_class& transport_packet_class() const {
        return Ftransport_packet_class;
    }
    const Tprogram_association_section_class& program_association_section_class() const {
        return *Fprogram_association_section_class;
    }
    const TCA_section_class& CA_section_class() const { return *FCA_section_class; }
    int32_t LastPacketType() const { return FLastPacketType; }
    int32_t LastPMTIndex() const { return FLastPMTIndex; }

  private:
    Ttransport_packet_class Ftransport_packet_class;
    // Set only by a successful decode. Until the PAT flag is true, ParseData treats no PID as a
    // PMT PID.
    bool Fprogram_association_section_classSet = false;
    std::unique_ptr<Tprogram_association_section_class> Fprogram_association_section_class;
    bool FCA_section_classSet = false;
    std::unique_ptr<TCA_section_class> FCA_section_class;
    // One decoder per PMT PID in the order first seen. Indices from GetPMTTableIndex and
    // LastPMTIndex point into this list, and ParseData never removes an entry.
    std::vector<std::unique_ptr<TTS_program_map_section_class>> FTS_program_map_section_classList;
    int32_t FLastPacketType = kPacketNotDecoded;
    // -1 until the first PMT packet decodes. It then keeps its value through packets of other
    // kinds, so it is meaningful only when LastPacketType is kPacketPMT.
    int32_t FLastPMTIndex = -1;
};

// Name of a stream_type value.
const char* StreamTypeText(uint32_t StreamType);
