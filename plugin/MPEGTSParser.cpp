/*
 * Routes each packet by PID to a section decoder and records which kind of packet it was. PID 0
 * goes to the PAT decoder and PID 1 to the CAT decoder. A PID that the last PAT lists with a
 * nonzero program number goes to a PMT decoder kept per PID. PIDs 2 to 15 stay undecoded, other
 * PIDs up to 8190 are marked other, and higher ones are marked null. Callers read LastPacketType
 * and LastPMTIndex after ParseData to learn which decoder holds the result. StreamTypeText maps
 * stream_type values to names.
 */
#include "plugin/MPEGTSParser.h"

#include "platform/DebugOut.h"

TMPEGTSParser::TMPEGTSParser()
    : Fprogram_association_section_class(std::make_unique<Tprogram_association_section_class>()),
      FCA_section_class(std::make_unique<TCA_section_class>()) {}

HRESULT TMPEGTSParser::ParseData(const uint8_t* Data, int32_t Size) {
    try {
        // The kind is reset first, so a failed decode and a reserved PID both leave
        // kPacketNotDecoded. For example, PID 5 returns S_OK with that kind.
        FLastPacketType = kPacketNotDecoded;
        if (!Ftransport_packet_class.SetData(Data, Size)) return E_FAIL;
        const uint32_t pid = Ftransport_packet_class.transport_packet().PID;
        if (pid == 0) {
            if (!Fprogram_association_section_class->SetData(Data, Size)) return E_FAIL;
            Fprogram_association_section_classSet = true;
            FLastPacketType = kPacketPAT;
        } else if (pid == 1) {
            if (!FCA_section_class->SetData(Data, Size)) return E_FAIL;
            FCA_section_classSet = true;
            FLastPacketType = kPacketCAT;
        } else if (pid <= 15) {
            // Reserved PIDs 2 to 15 succeed without being decoded.
            return S_OK;
        } else if (pid <= 8190) {
            // Until one PAT has decoded, no PID counts as a PMT PID, so PMT packets seen before
            // the first PAT are reported as other.
            if (!Fprogram_association_section_classSet || !IsPMTPID(pid)) {
                FLastPacketType = kPacketOther;
                return S_OK;
            }
            int32_t index = GetPMTTableIndex(pid);
            // A new decoder is appended only when its first packet decodes, so a failure leaves no
            // entry. A failure on an existing entry keeps the entry and leaves FLastPMTIndex
            // unchanged.
            if (index < 0) {
                auto entry = std::make_unique<TTS_program_map_section_class>();
                if (!entry->SetData(Data, Size)) return E_FAIL;
                FTS_program_map_section_classList.push_back(std::move(entry));
                index = TS_program_map_section_classCount() - 1;
            } else if (!FTS_program_map_section_classList[index]->SetData(Data, Size)) {
                return E_FAIL;
            }
            FLastPMTIndex = index;
            FLastPacketType = kPacketPMT;
        } else {
            FLastPacketType = kPacketNull;
        }
        return S_OK;
    } catch (...) {
        DebugOut("kvz: Error in TMPEGTSParser.ParseData call...");
        FLastPacketType = kPacketNotDecoded;
        return E_FAIL;
    }
}

int32_t TMPEGTSParser::GetPMTTableIndex(uint32_t PID) const {
    // A linear search over the PID of the last packet each PMT decoder took. It returns -1 when no
    // decoder matches.
    for (size_t i = 0; i < FTS_program_map_section_classList.size(); ++i)
        if (FTS_program_map_section_classList[i]->transport_packet().PID == PID)
            return static_cast<int32_t>(i);
    return -1;
}

const TTS_program_map_section_class* TMPEGTSParser::GetTS_program_map_section_class(
    int32_t Index) const {
    // -1 from GetPMTTableIndex yields nullptr here, so that result can be passed straight in.
    if (Index < 0 || Index >= TS_program_map_section_classCount()) return nullptr;
    return FTS_program_map_section_classList[static_cast<size_t>(Index)].get();
}

bool TMPEGTSParser::IsPMTPID(uint32_t PID) const {
    const Tprogram_association_section& pat =
        Fprogram_association_section_class->program_association_section();
    for (int32_t i = 0; i < pat.programs_count; ++i)
        if (pat.PID[i] == PID && pat.program_number[i] != 0) return true;
    return false;
}

const char* StreamTypeText(uint32_t StreamType) {
    static const char* const kNames[] = {
        "ITU-T | ISO/IEC Reserved",
        "ISO/IEC 11172 Video",
        "ITU-T Rec. H.262 | ISO/IEC 13818-2 Video or ISO/IEC 11172-2 constrained parameter "
        "video stream",
        "ISO/IEC 11172 Audio",
        "ISO/IEC 13818-3 Audio",
        "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 private_sections",
        "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 PES packets containing private data",
        "ISO/IEC 13522 MHEG",
        "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Annex A DSM-CC",
        "ITU-T Rec. H.222.1",
        "ISO/IEC 13818-6 type A",
        "ISO/IEC 13818-6 type B",
        "ISO/IEC 13818-6 type C",
        "ISO/IEC 13818-6 type D",
        "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 auxiliary",
        "ISO/IEC 13818-7 Audio with ADTS transport syntax",
        "ISO/IEC 14496-2 Visual",
        "ISO/IEC 14496-3 Audio with the LATM transport syntax as defined in ISO/IEC 14496-3 / "
        "AMD 1",
        "ISO/IEC 14496-1 SL-packetized stream or FlexMux stream carried in PES packets",
        "ISO/IEC 14496-1 SL-packetized stream or FlexMux stream carried in ISO/IEC14496_sections",
        "ISO/IEC 13818-6 Synchronized Download Protocol",
        "Metadata carried in PES packets",
        "Metadata carried in metadata_sections",
        "Metadata carried in ISO/IEC 13818-6 Data Carousel",
        "Metadata carried in ISO/IEC 13818-6 Object Carousel",
        "Metadata carried in ISO/IEC 13818-6 Synchronized Download Protocol",
        "IPMP stream (defined in ISO/IEC 13818-11, MPEG-2 IPMP)",
        "AVC video as defined in ITU-T Rec. H.264 | ISO/IEC 14496-10 Video",
    };
    // Values 0x00 to 0x1B index the 28 names directly, so 0x1B is AVC. Then 0x1C to 0x7E are
    // reserved, 0x7F is IPMP and 0x81 is AC-3. The value 0x80 and values 0x82 to 0xFF are user
    // private, and anything above 0xFF is unknown.
    if (StreamType < sizeof kNames / sizeof kNames[0]) return kNames[StreamType];
    if (StreamType <= 0x7E) return "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved";
    if (StreamType == 0x7F) return "IPMP stream";
    if (StreamType == 0x81) return "Traditionally ATSC A52 Dolby (AC-3) Audio";
    if (StreamType <= 0xFF) return "User Private";
    return "Unknown";
}
