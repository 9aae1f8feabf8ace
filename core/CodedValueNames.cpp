#include "core/CodedValueNames.h"

#include <cstdio>

namespace {

struct Named {
    uint8_t value;
    const char* name;
};

struct Field {
    const char* field;
    const Named* names;
    int count;
};

template <size_t N>
constexpr Field Of(const char* field, const Named (&names)[N]) {
    return {field, names, static_cast<int>(N)};
}

constexpr Named kRunningStatus[] = {
    {0, "undefined"}, {1, "not running"}, {2, "starts in a few seconds"},
    {3, "pausing"},   {4, "running"},     {5, "service off-air"}};
constexpr Named kServiceType[] = {{0x01, "digital television service"},
                                  {0x02, "digital radio sound service"},
                                  {0x03, "Teletext service"},
                                  {0x04, "NVOD reference service"},
                                  {0x05, "NVOD time-shifted service"},
                                  {0x06, "mosaic service"},
                                  {0x07, "FM radio service"},
                                  {0x08, "DVB SRM service"},
                                  {0x0A, "advanced codec digital radio sound service"},
                                  {0x0B, "H.264/AVC mosaic service"},
                                  {0x0C, "data broadcast service"},
                                  {0x0D, "reserved for Common Interface usage"},
                                  {0x0E, "RCS Map"},
                                  {0x0F, "RCS FLS"},
                                  {0x10, "DVB MHP service"},
                                  {0x11, "MPEG-2 HD digital television service"},
                                  {0x16, "H.264/AVC SD digital television service"},
                                  {0x17, "H.264/AVC SD NVOD time-shifted service"},
                                  {0x18, "H.264/AVC SD NVOD reference service"},
                                  {0x19, "H.264/AVC HD digital television service"},
                                  {0x1A, "H.264/AVC HD NVOD time-shifted service"},
                                  {0x1B, "H.264/AVC HD NVOD reference service"},
                                  {0x1C, "H.264/AVC frame compatible plano-stereoscopic HD"},
                                  {0x1F, "HEVC digital television service"},
                                  {0x20, "HEVC UHD digital television service"}};
constexpr Named kStreamContent[] = {
    {1, "MPEG-2 video"}, {2, "MPEG-1 Layer 2 audio"}, {3, "subtitles"},
    {4, "AC-3 audio"},   {5, "H.264/AVC video"},      {6, "HE-AAC audio"},
    {7, "DTS audio"},    {8, "DVB SRM data"},         {9, "HEVC video / AC-4"}};
constexpr Named kLinkageType[] = {{0x01, "information service"},
                                  {0x02, "EPG service"},
                                  {0x03, "CA replacement service"},
                                  {0x04, "TS containing complete Network/Bouquet SI"},
                                  {0x05, "service replacement service"},
                                  {0x06, "data broadcast service"},
                                  {0x07, "RCS Map"},
                                  {0x08, "mobile hand-over"},
                                  {0x09, "System Software Update Service"},
                                  {0x0A, "TS containing SSU BAT or NIT"},
                                  {0x0B, "IP/MAC Notification Service"},
                                  {0x0C, "TS containing INT BAT or NIT"},
                                  {0x0D, "event linkage"},
                                  {0x0E, "extended event linkage"}};
constexpr Named kPolarization[] = {{0, "linear - horizontal"},
                                   {1, "linear - vertical"},
                                   {2, "circular - left"},
                                   {3, "circular - right"}};
constexpr Named kWestEast[] = {{0, "west"}, {1, "east"}};
constexpr Named kCableModulation[] = {
    {1, "16-QAM"}, {2, "32-QAM"}, {3, "64-QAM"}, {4, "128-QAM"}, {5, "256-QAM"}};
constexpr Named kSatelliteModulation[] = {{0, "Auto"}, {1, "QPSK"}, {2, "8PSK"}, {3, "16-QAM"}};
constexpr Named kModulationSystem[] = {{0, "DVB-S"}, {1, "DVB-S2"}};
constexpr Named kRollOff[] = {{0, "α = 0,35"}, {1, "α = 0,25"}, {2, "α = 0,20"}};
constexpr Named kFECInner[] = {
    {1, "1/2"}, {2, "2/3"}, {3, "3/4"}, {4, "5/6"},  {5, "7/8"},
    {6, "8/9"}, {7, "3/5"}, {8, "4/5"}, {9, "9/10"}, {15, "no conv. coding"}};
constexpr Named kFECOuter[] = {{1, "no outer FEC coding"}, {2, "RS(204/188)"}};
constexpr Named kBandwidth[] = {{0, "8 MHz"}, {1, "7 MHz"}, {2, "6 MHz"}, {3, "5 MHz"}};
constexpr Named kConstellation[] = {{0, "QPSK"}, {1, "16-QAM"}, {2, "64-QAM"}};
constexpr Named kCodeRate[] = {{0, "1/2"}, {1, "2/3"}, {2, "3/4"}, {3, "5/6"}, {4, "7/8"}};
constexpr Named kGuardInterval[] = {{0, "1/32"}, {1, "1/16"}, {2, "1/8"}, {3, "1/4"}};
constexpr Named kTransmissionMode[] = {{0, "2k mode"}, {1, "8k mode"}, {2, "4k mode"}};
constexpr Named kContentLevel1[] = {{0x1, "Movie/Drama"},
                                    {0x2, "News/Current affairs"},
                                    {0x3, "Show/Game show"},
                                    {0x4, "Sports"},
                                    {0x5, "Children's/Youth programmes"},
                                    {0x6, "Music/Ballet/Dance"},
                                    {0x7, "Arts/Culture (without music)"},
                                    {0x8, "Social/Political issues/Economics"},
                                    {0x9, "Education/Science/Factual topics"},
                                    {0xA, "Leisure hobbies"},
                                    {0xB, "Special characteristics"},
                                    {0xC, "Adult"}};

// component_type by stream_content (the component descriptor's coding table).
constexpr Named kMPEG2Video[] = {
    {0x01, "MPEG-2 video, 4:3 aspect ratio, 25 Hz"},
    {0x02, "MPEG-2 video, 16:9 aspect ratio with pan vectors, 25 Hz"},
    {0x03, "MPEG-2 video, 16:9 aspect ratio without pan vectors, 25 Hz"},
    {0x04, "MPEG-2 video, > 16:9 aspect ratio, 25 Hz"},
    {0x05, "MPEG-2 video, 4:3 aspect ratio, 30 Hz"},
    {0x06, "MPEG-2 video, 16:9 aspect ratio with pan vectors, 30 Hz"},
    {0x07, "MPEG-2 video, 16:9 aspect ratio without pan vectors, 30 Hz"},
    {0x08, "MPEG-2 video, > 16:9 aspect ratio, 30 Hz"},
    {0x09, "MPEG-2 high definition video, 4:3 aspect ratio, 25 Hz"},
    {0x0A, "MPEG-2 high definition video, 16:9 aspect ratio with pan vectors, 25 Hz"},
    {0x0B, "MPEG-2 high definition video, 16:9 aspect ratio without pan vectors, 25 Hz"},
    {0x0C, "MPEG-2 high definition video, > 16:9 aspect ratio, 25 Hz"},
    {0x0D, "MPEG-2 high definition video, 4:3 aspect ratio, 30 Hz"},
    {0x0E, "MPEG-2 high definition video, 16:9 aspect ratio with pan vectors, 30 Hz"},
    {0x0F, "MPEG-2 high definition video, 16:9 aspect ratio without pan vectors, 30 Hz"},
    {0x10, "MPEG-2 high definition video, > 16:9 aspect ratio, 30 Hz"}};
constexpr Named kMPEG1Layer2Audio[] = {
    {0x01, "MPEG-1 Layer 2 audio, single mono channel"},
    {0x02, "MPEG-1 Layer 2 audio, dual mono channel"},
    {0x03, "MPEG-1 Layer 2 audio, stereo (2 channel)"},
    {0x04, "MPEG-1 Layer 2 audio, multi-lingual, multi-channel"},
    {0x05, "MPEG-1 Layer 2 audio, surround sound"},
    {0x40, "MPEG-1 Layer 2 audio description for the visually impaired"},
    {0x41, "MPEG-1 Layer 2 audio for the hard of hearing"},
    {0x42, "receiver-mixed supplementary audio"},
    {0x47, "MPEG-1 Layer 2 audio, receiver-mix audio description"},
    {0x48, "MPEG-1 Layer 2 audio, broadcast-mix audio description"}};
constexpr Named kSubtitles[] = {
    {0x01, "EBU Teletext subtitles"},
    {0x02, "associated EBU Teletext"},
    {0x03, "VBI data"},
    {0x10, "DVB subtitles (normal) with no monitor aspect ratio criticality"},
    {0x11, "DVB subtitles (normal) for display on 4:3 aspect ratio monitor"},
    {0x12, "DVB subtitles (normal) for display on 16:9 aspect ratio monitor"},
    {0x13, "DVB subtitles (normal) for display on 2.21:1 aspect ratio monitor"},
    {0x14, "DVB subtitles (normal) for display on a high definition monitor"},
    {0x20, "DVB subtitles (for the hard of hearing) with no monitor aspect ratio criticality"},
    {0x21, "DVB subtitles (for the hard of hearing) for display on 4:3 aspect ratio monitor"},
    {0x22, "DVB subtitles (for the hard of hearing) for display on 16:9 aspect ratio monitor"},
    {0x23, "DVB subtitles (for the hard of hearing) for display on 2.21:1 aspect ratio monitor"},
    {0x24, "DVB subtitles (for the hard of hearing) for display on a high definition monitor"},
    {0x30, "open (in-vision) sign language interpretation for the deaf"},
    {0x31, "closed sign language interpretation for the deaf"}};
constexpr Named kAVCVideo[] = {
    {0x01, "H.264/AVC standard definition video, 4:3 aspect ratio, 25 Hz"},
    {0x03, "H.264/AVC standard definition video, 16:9 aspect ratio, 25 Hz"},
    {0x04, "H.264/AVC standard definition video, > 16:9 aspect ratio, 25 Hz"},
    {0x05, "H.264/AVC standard definition video, 4:3 aspect ratio, 30 Hz"},
    {0x07, "H.264/AVC standard definition video, 16:9 aspect ratio, 30 Hz"},
    {0x08, "H.264/AVC standard definition video, > 16:9 aspect ratio, 30 Hz"},
    {0x0B, "H.264/AVC high definition video, 16:9 aspect ratio, 25 Hz"},
    {0x0C, "H.264/AVC high definition video, > 16:9 aspect ratio, 25 Hz"},
    {0x0F, "H.264/AVC high definition video, 16:9 aspect ratio, 30 Hz"},
    {0x10, "H.264/AVC high definition video, > 16:9 aspect ratio, 30 Hz"}};
constexpr Named kHEAACAudio[] = {
    {0x01, "HE-AAC audio, single mono channel"},
    {0x03, "HE-AAC audio, stereo"},
    {0x05, "HE-AAC audio, surround sound"},
    {0x40, "HE-AAC audio description for the visually impaired"},
    {0x41, "HE-AAC audio for the hard of hearing"},
    {0x42, "HE-AAC receiver-mixed supplementary audio"},
    {0x43, "HE-AAC v2 audio, stereo"},
    {0x44, "HE-AAC v2 audio description for the visually impaired"},
    {0x45, "HE-AAC v2 audio for the hard of hearing"},
    {0x46, "HE-AAC v2 receiver-mixed supplementary audio"},
    {0x47, "HE-AAC receiver-mix audio description for the visually impaired"},
    {0x48, "HE-AAC broadcast-mix audio description for the visually impaired"},
    {0x49, "HE-AAC v2 receiver-mix audio description for the visually impaired"},
    {0x4A, "HE-AAC v2 broadcast-mix audio description for the visually impaired"}};

constexpr Field kFields[] = {
    Of("running_status", kRunningStatus),
    Of("service_type", kServiceType),
    Of("stream_content", kStreamContent),
    Of("linkage_type", kLinkageType),
    Of("polarization", kPolarization),
    Of("west_east_flag", kWestEast),
    Of("modulation", kCableModulation),
    Of("modulation_type", kSatelliteModulation),
    Of("modulation_system", kModulationSystem),
    Of("roll_off", kRollOff),
    Of("FEC_inner", kFECInner),
    Of("FEC_outer", kFECOuter),
    Of("bandwidth", kBandwidth),
    Of("constellation", kConstellation),
    Of("code_rate_HP_stream", kCodeRate),
    Of("code_rate_LP_stream", kCodeRate),
    Of("guard_interval", kGuardInterval),
    Of("transmission_mode", kTransmissionMode),
    Of("content_nibble_level_1", kContentLevel1),
    Of("component_type of stream_content 1", kMPEG2Video),
    Of("component_type of stream_content 2", kMPEG1Layer2Audio),
    Of("component_type of stream_content 3", kSubtitles),
    Of("component_type of stream_content 5", kAVCVideo),
    Of("component_type of stream_content 6", kHEAACAudio),
};

// Two BCD digits of `value` from bit `shift`.
int Digits2(uint64_t value, int shift) {
    return static_cast<int>(((value >> (shift + 4)) & 0xF) * 10 + ((value >> shift) & 0xF));
}

bool IsBCD(uint64_t value, int digits) {
    for (int i = 0; i < digits; ++i)
        if (((value >> (4 * i)) & 0xF) > 9) return false;
    return true;
}

}  // namespace

std::string_view CodedValueName(std::string_view field, uint64_t value) {
    for (const Field& f : kFields) {
        if (field != f.field) continue;
        for (int i = 0; i < f.count; ++i)
            if (f.names[i].value == value) return f.names[i].name;
        return {};
    }
    return {};
}

std::string BCDValueText(std::string_view field, uint64_t value) {
    char text[48] = "";
    if ((field == "local_time_offset" || field == "next_time_offset") && IsBCD(value, 4)) {
        std::snprintf(text, sizeof text, "%02d:%02d", Digits2(value, 8), Digits2(value, 0));
    } else if (field == "symbol_rate" && IsBCD(value, 7)) {
        // Seven digits in Msymbol/s, the decimal point after the third.
        const int whole = Digits2(value, 20) * 10 + static_cast<int>(value >> 16 & 0xF);
        const int part = Digits2(value, 8) * 100 + Digits2(value, 0);
        std::snprintf(text, sizeof text, "%d.%04d Msymbol/s", whole, part);
    } else if (field == "satellite frequency" && IsBCD(value, 8)) {
        // Eight digits in GHz, the decimal point after the third.
        const int whole = Digits2(value, 24) * 10 + static_cast<int>(value >> 20 & 0xF);
        const int part = static_cast<int>(value >> 16 & 0xF) * 10000 + Digits2(value, 8) * 100 +
                         Digits2(value, 0);
        std::snprintf(text, sizeof text, "%d.%05d GHz", whole, part);
    } else if (field == "cable frequency" && IsBCD(value, 8)) {
        // Eight digits in MHz, the decimal point after the fourth.
        const int whole = Digits2(value, 24) * 100 + Digits2(value, 16);
        const int part = Digits2(value, 8) * 100 + Digits2(value, 0);
        std::snprintf(text, sizeof text, "%d.%04d MHz", whole, part);
    }
    return text;
}

void AddValueNote(FieldTree& tree, FieldTree::Node line, std::string_view field, uint64_t value) {
    if (!tree.Notes()) return;
    if (const std::string_view name = CodedValueName(field, value); !name.empty())
        tree.AddNote(line, "[" + std::string(name) + "]");
    else if (const std::string bcd = BCDValueText(field, value); !bcd.empty())
        tree.AddNote(line, "[" + bcd + "]");
}
