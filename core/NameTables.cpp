/*
 * Turns numeric codes read from a transport stream into display text: a PMT stream_type into a
 * bracketed description, a PAT program number into the role of the PID it lists, and a table code
 * into the short name for the list's PSI column. Each function is a stateless lookup, and codes
 * without an entry fall back to a generic name or an empty string.
 */
#include "core/NameTables.h"

std::string StreamTypeName(uint32_t streamType) {
    // Indexed directly by stream type, so entry k must stay at position k: the 28 entries cover
    // 0x00 to 0x1B, and inserting or dropping one shifts every later name.
    static const char* const kNames[] = {
        "(ITU-T | ISO/IEC Reserved)",
        "(ISO/IEC 11172 Video)",
        "(ITU-T Rec. H.262 | ISO/IEC 13818-2 Video or ISO/IEC 11172-2 constrained parameter video "
        "stream)",
        "(ISO/IEC 11172 Audio)",
        "(ISO/IEC 13818-3 Audio)",
        "(ITU-T Rec. H.222.0 | ISO/IEC 13818-1 private_sections)",
        "(ITU-T Rec. H.222.0 | ISO/IEC 13818-1 PES packets containing private data)",
        "(ISO/IEC 13522 MHEG)",
        "(ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Annex A DSM CC)",
        "(ITU-T Rec. H.222.1)",
        "(ISO/IEC 13818-6 type A)",
        "(ISO/IEC 13818-6 type B)",
        "(ISO/IEC 13818-6 type C)",
        "(ISO/IEC 13818-6 type D)",
        "(ISO/IEC 13818-1 auxiliary)",
        "(ISO/IEC 13818-7 Audio with ADTS transport syntax)",
        "(ISO/IEC 14496-2 Visual)",
        "(ISO/IEC 14496-3 Audio with the LATM transport syntax as defined in ISO/IEC 14496-3 / AMD "
        "1)",
        "(ISO/IEC 14496-1 SL-packetized stream or FlexMux stream carried in PES packets)",
        "(ISO/IEC 14496-1 SL-packetized stream or FlexMux stream carried in "
        "ISO/IEC14496_sections.)",
        "(ISO/IEC 13818-6 Synchronized Download Protocol)",
        "(Metadata carried in PES packets)",
        "(Metadata carried in metadata_sections)",
        "(Metadata carried in ISO/IEC 13818-6 Data Carousel)",
        "(Metadata carried in ISO/IEC 13818-6 Object Carousel)",
        "(Metadata carried in ISO/IEC 13818-6 Synchronized Download Protocol)",
        "(IPMP stream (defined in ISO/IEC 13818-11, MPEG-2 IPMP)",
        "(AVC video stream as defined in ITU-T Rec. H.264 | ISO/IEC 14496-10 Video)",
    };
    if (streamType < std::size(kNames)) return kNames[streamType];
    // Must come before the reserved test below, which would otherwise take 0x24; 0x1C to 0x23 and
    // 0x25 to 0x7E all land in that reserved name.
    if (streamType == 0x24) return "ITU-T Rec. H.265 and ISO/IEC 23008-2 (Ultra HD video)";
    if (streamType <= 0x7E) return "(ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved)";
    if (streamType == 0x7F) return "(IPMP stream)";
    // 0x86 and 0x81 are tested ahead of the user-private catch-all, which takes the rest of 0x80
    // to 0xFF; anything above 0xFF gets "(Unknown)".
    if (streamType == 0x86) return "(SCTE-35 splice information)";
    if (streamType == 0x81) return "(Traditionally ATSC A52 Dolby (AC-3) Audio)";
    if (streamType <= 0xFF) return "(User Private)";
    return "(Unknown)";
}

std::string PIDRoleName(uint32_t programNumber) {
    // Program number 0 in a PAT entry marks the network PID; any other number marks that program's
    // PMT PID.
    return programNumber == 0 ? "Network PID" : "Program Map PID";
}

std::string TableKindName(int tableCode) {
    // Cases 0 to 3 are the browser's own codes; the cases from 0x40 on are DVB table_id values.
    switch (tableCode) {
        case kTablePAT:
            return "PAT";
        case kTableCAT:
            return "CAT";
        case kTablePMT:
            return "PMT";
        case kTableTSDT:
            return "TSDT";
        case 0x40:
            return "NIT-AN";
        case 0x41:
            return "NIT-ON";
        case 0x42:
            return "SDT-ATS";
        case 0x46:
            return "SDT-OTS";
        case 0x4A:
            return "BAT";
        case 0x4E:
            return "EIT-ATSPF";
        case 0x4F:
            return "EIT-OTSPF";
        case 0x70:
            return "TDT";
        case 0x71:
            return "RST";
        case 0x72:
            return "ST";
        case 0x73:
            return "TOT";
        case 0x7E:
            return "DIT";
        case 0x7F:
            return "SIT";
        case 0xFC:
            return "SCTE35";
        default:
            break;
    }
    // These table_ids span ranges, so they are tested after the switch; kTableNone and every other
    // code give an empty name.
    if (tableCode >= 0x50 && tableCode <= 0x5F) return "EIT-ATSS";
    if (tableCode >= 0x60 && tableCode <= 0x6F) return "EIT-OTSS";
    return {};
}
