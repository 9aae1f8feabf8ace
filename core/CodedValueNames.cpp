/*
 * Turns numeric field values into readable notes. Fixed tables, looked up by field name, map
 * single values or inclusive ranges to names; CodedValueName searches them. For fields held as
 * packed decimal digits or bit groups, DerivedValueText formats the number instead. AddValueNote
 * tries the table name first, falls back to the derived text, and adds the result in brackets to a
 * tree line only when notes are enabled. Unknown fields and unlisted values give empty results,
 * which add no note.
 */
#include "core/CodedValueNames.h"

#include <algorithm>
#include <cstdio>

namespace {

// A value, or the range value..last when last is above it.
struct Named {
    // Stored as a byte, so a looked-up value above 0xFF never matches any entry.
    uint8_t value;
    const char* name;
    // 0 by default, so most entries stand for one value only.
    uint8_t last = 0;
};

struct Field {
    // Compared with the caller's string, so the text must match exactly, spaces and case included.
    const char* field;
    const Named* names;
    // Set by Of from the array length.
    int count;
};

// Takes the count from the array type, so it cannot drift from the table's length.
template <size_t N>
constexpr Field Of(const char* field, const Named (&names)[N]) {
    return {field, names, static_cast<int>(N)};
}

// 6 and 7 have no entry and yield no name.
constexpr Named kRunningStatus[] = {
    {0, "undefined"}, {1, "not running"}, {2, "starts in a few seconds"},
    {3, "pausing"},   {4, "running"},     {5, "service off-air"}};
// The single entries and ranges together cover every value from 0x00 to 0xFF, so any byte gets a
// name.
constexpr Named kServiceType[] = {
    {0x00, "reserved for future use"},
    {0x01, "digital television service"},
    {0x02, "digital radio sound service"},
    {0x03, "Teletext service"},
    {0x04, "NVOD reference service"},
    {0x05, "NVOD time-shifted service"},
    {0x06, "mosaic service"},
    {0x07, "FM radio service"},
    {0x08, "DVB SRM service"},
    {0x09, "reserved for future use"},
    {0x0A, "advanced codec digital radio sound service"},
    {0x0B, "H.264/AVC mosaic service"},
    {0x0C, "data broadcast service"},
    {0x0D, "reserved for Common Interface usage"},
    {0x0E, "RCS Map"},
    {0x0F, "RCS FLS"},
    {0x10, "DVB MHP service"},
    {0x11, "MPEG-2 HD digital television service"},
    {0x12, "reserved for future use", 0x15},
    {0x16, "H.264/AVC SD digital television service"},
    {0x17, "H.264/AVC SD NVOD time-shifted service"},
    {0x18, "H.264/AVC SD NVOD reference service"},
    {0x19, "H.264/AVC HD digital television service"},
    {0x1A, "H.264/AVC HD NVOD time-shifted service"},
    {0x1B, "H.264/AVC HD NVOD reference service"},
    {0x1C, "H.264/AVC frame compatible plano-stereoscopic HD digital television service"},
    {0x1D, "H.264/AVC frame compatible plano-stereoscopic HD NVOD time-shifted service"},
    {0x1E, "H.264/AVC frame compatible plano-stereoscopic HD NVOD reference service"},
    {0x1F, "HEVC digital television service"},
    {0x20, "HEVC UHD digital television service with HDR and/or a high frame rate"},
    {0x21, "reserved for future use", 0x7F},
    {0x80, "user defined", 0xFE},
    {0xFF, "reserved for future use"}};
// No entry for 0 or for values above 9; these get no note, as DerivedValueText has no rule for
// this field either.
constexpr Named kStreamContent[] = {
    {1, "MPEG-2 video"}, {2, "MPEG-1 Layer 2 audio"}, {3, "subtitles"},
    {4, "AC-3 audio"},   {5, "H.264/AVC video"},      {6, "HE-AAC audio"},
    {7, "DTS audio"},    {8, "DVB SRM data"},         {9, "HEVC video / AC-4"}};
// Like kServiceType, every byte value falls in some entry; 0x0E to 0x1F share one name.
constexpr Named kLinkageType[] = {{0x00, "reserved for future use"},
                                  {0x01, "information service"},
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
                                  {0x0E, "extended event linkage", 0x1F},
                                  {0x20, "downloadable font info linkage"},
                                  {0x21, "reserved for future use", 0x7F},
                                  {0x80, "user defined", 0xFE},
                                  {0xFF, "reserved for future use"}};
// The four entries cover every 2-bit value.
constexpr Named kPolarization[] = {{0, "linear - horizontal"},
                                   {1, "linear - vertical"},
                                   {2, "circular - left"},
                                   {3, "circular - right"}};
// Named through this table on its own; the orbital position text reads the same flag from bit 0 of
// its value.
constexpr Named kWestEast[] = {{0, "west"}, {1, "east"}};
// 0 and values above 5 are unnamed.
constexpr Named kCableModulation[] = {
    {1, "16-QAM"}, {2, "32-QAM"}, {3, "64-QAM"}, {4, "128-QAM"}, {5, "256-QAM"}};
// Kept apart from kCableModulation: the field names "modulation" and "modulation_type" select
// different lists.
constexpr Named kSatelliteModulation[] = {{0, "Auto"}, {1, "QPSK"}, {2, "8PSK"}, {3, "16-QAM"}};
constexpr Named kModulationSystem[] = {{0, "DVB-S"}, {1, "DVB-S2"}};
// 3 has no entry.
constexpr Named kRollOff[] = {{0, "α = 0,35"}, {1, "α = 0,25"}, {2, "α = 0,20"}};
// 0 and 10 to 14 are unnamed; 15 is the only entry past 9.
constexpr Named kFECInner[] = {
    {1, "1/2"}, {2, "2/3"}, {3, "3/4"}, {4, "5/6"},  {5, "7/8"},
    {6, "8/9"}, {7, "3/5"}, {8, "4/5"}, {9, "9/10"}, {15, "no conv. coding"}};
// 0 and values from 3 up are unnamed.
constexpr Named kFECOuter[] = {{1, "no outer FEC coding"}, {2, "RS(204/188)"}};
constexpr Named kBandwidth[] = {{0, "8 MHz"}, {1, "7 MHz"}, {2, "6 MHz"}, {3, "5 MHz"}};
constexpr Named kConstellation[] = {{0, "QPSK"}, {1, "16-QAM"}, {2, "64-QAM"}};
// Listed once and used by both code rate fields in kFields; 5 to 7 are unnamed.
constexpr Named kCodeRate[] = {{0, "1/2"}, {1, "2/3"}, {2, "3/4"}, {3, "5/6"}, {4, "7/8"}};
constexpr Named kGuardInterval[] = {{0, "1/32"}, {1, "1/16"}, {2, "1/8"}, {3, "1/4"}};
// 3 is unnamed.
constexpr Named kTransmissionMode[] = {{0, "2k mode"}, {1, "8k mode"}, {2, "4k mode"}};
// Covers all 16 nibble values; 0xD and 0xE share one reserved entry.
constexpr Named kContentLevel1[] = {{0x0, "undefined content"},
                                    {0x1, "Movie/Drama"},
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
                                    {0xC, "Adult"},
                                    {0xD, "reserved for future use", 0xE},
                                    {0xF, "user defined"}};
// Both nibbles as one byte: level 1 in the high nibble. The gaps of each genre are reserved
// and its last value is user defined.
constexpr Named kContentLevel2[] = {{0x00, "undefined content", 0x0F},
                                    {0x10, "movie/drama (general)"},
                                    {0x11, "detective/thriller"},
                                    {0x12, "adventure/western/war"},
                                    {0x13, "science fiction/fantasy/horror"},
                                    {0x14, "comedy"},
                                    {0x15, "soap/melodrama/folklore"},
                                    {0x16, "romance"},
                                    {0x17, "serious/classical/religious/historical movie/drama"},
                                    {0x18, "adult movie/drama"},
                                    {0x19, "reserved for future use", 0x1E},
                                    {0x1F, "user defined"},
                                    {0x20, "news/current affairs (general)"},
                                    {0x21, "news/weather report"},
                                    {0x22, "news magazine"},
                                    {0x23, "documentary"},
                                    {0x24, "discussion/interview/debate"},
                                    {0x25, "reserved for future use", 0x2E},
                                    {0x2F, "user defined"},
                                    {0x30, "show/game show (general)"},
                                    {0x31, "game show/quiz/contest"},
                                    {0x32, "variety show"},
                                    {0x33, "talk show"},
                                    {0x34, "reserved for future use", 0x3E},
                                    {0x3F, "user defined"},
                                    {0x40, "sports (general)"},
                                    {0x41, "special events (Olympic Games, World Cup, etc.)"},
                                    {0x42, "sports magazines"},
                                    {0x43, "football/soccer"},
                                    {0x44, "tennis/squash"},
                                    {0x45, "team sports (excluding football)"},
                                    {0x46, "athletics"},
                                    {0x47, "motor sport"},
                                    {0x48, "water sport"},
                                    {0x49, "winter sports"},
                                    {0x4A, "equestrian"},
                                    {0x4B, "martial sports"},
                                    {0x4C, "reserved for future use", 0x4E},
                                    {0x4F, "user defined"},
                                    {0x50, "children's/youth programmes (general)"},
                                    {0x51, "pre-school children's programmes"},
                                    {0x52, "entertainment programmes for 6 to 14"},
                                    {0x53, "entertainment programmes for 10 to 16"},
                                    {0x54, "informational/educational/school programmes"},
                                    {0x55, "cartoons/puppets"},
                                    {0x56, "reserved for future use", 0x5E},
                                    {0x5F, "user defined"},
                                    {0x60, "music/ballet/dance (general)"},
                                    {0x61, "rock/pop"},
                                    {0x62, "serious music/classical music"},
                                    {0x63, "folk/traditional music"},
                                    {0x64, "jazz"},
                                    {0x65, "musical/opera"},
                                    {0x66, "ballet"},
                                    {0x67, "reserved for future use", 0x6E},
                                    {0x6F, "user defined"},
                                    {0x70, "arts/culture (without music, general)"},
                                    {0x71, "performing arts"},
                                    {0x72, "fine arts"},
                                    {0x73, "religion"},
                                    {0x74, "popular culture/traditional arts"},
                                    {0x75, "literature"},
                                    {0x76, "film/cinema"},
                                    {0x77, "experimental film/video"},
                                    {0x78, "broadcasting/press"},
                                    {0x79, "new media"},
                                    {0x7A, "arts/culture magazines"},
                                    {0x7B, "fashion"},
                                    {0x7C, "reserved for future use", 0x7E},
                                    {0x7F, "user defined"},
                                    {0x80, "social/political issues/economics (general)"},
                                    {0x81, "magazines/reports/documentary"},
                                    {0x82, "economics/social advisory"},
                                    {0x83, "remarkable people"},
                                    {0x84, "reserved for future use", 0x8E},
                                    {0x8F, "user defined"},
                                    {0x90, "education/science/factual topics (general)"},
                                    {0x91, "nature/animals/environment"},
                                    {0x92, "technology/natural sciences"},
                                    {0x93, "medicine/physiology/psychology"},
                                    {0x94, "foreign countries/expeditions"},
                                    {0x95, "social/spiritual sciences"},
                                    {0x96, "further education"},
                                    {0x97, "languages"},
                                    {0x98, "reserved for future use", 0x9E},
                                    {0x9F, "user defined"},
                                    {0xA0, "leisure hobbies (general)"},
                                    {0xA1, "tourism/travel"},
                                    {0xA2, "handicraft"},
                                    {0xA3, "motoring"},
                                    {0xA4, "fitness and health"},
                                    {0xA5, "cooking"},
                                    {0xA6, "advertisement/shopping"},
                                    {0xA7, "gardening"},
                                    {0xA8, "reserved for future use", 0xAE},
                                    {0xAF, "user defined"},
                                    {0xB0, "original language"},
                                    {0xB1, "black and white"},
                                    {0xB2, "unpublished"},
                                    {0xB3, "live broadcast"},
                                    {0xB4, "plano-stereoscopic"},
                                    {0xB5, "local or regional"},
                                    {0xB6, "reserved for future use", 0xBE},
                                    {0xBF, "user defined"},
                                    {0xC0, "adult (general)"},
                                    {0xC1, "reserved for future use", 0xCE},
                                    {0xCF, "user defined"},
                                    {0xD0, "reserved for future use", 0xEF},
                                    {0xF0, "user defined", 0xFF}};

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
// 0x06 to 0x3F and 0x43 to 0x46 fall between entries and get no name.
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
// Values between the groups, such as 0x04 or 0x15, are unnamed.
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
// 0x02, 0x06, 0x09, 0x0A, 0x0D and 0x0E are missing, so they get no name.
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
// 0x02, 0x04, 0x06 to 0x3F and values above 0x4A are unnamed.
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

// Searched in order by exact name. There is no entry for stream_content 4, 7, 8 or 9; the AC-3
// component type is handled by DerivedValueText under its own field name, "AC-3 component_type".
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
    Of("content_nibble", kContentLevel2),
    Of("component_type of stream_content 1", kMPEG2Video),
    Of("component_type of stream_content 2", kMPEG1Layer2Audio),
    Of("component_type of stream_content 3", kSubtitles),
    Of("component_type of stream_content 5", kAVCVideo),
    Of("component_type of stream_content 6", kHEAACAudio),
};

// Two BCD digits of `value` from bit `shift`.
int Digits2(uint64_t value, int shift) {
    // Example: value 0x1234 with shift 8 reads nibbles 1 and 2 and gives 12.
    return static_cast<int>(((value >> (shift + 4)) & 0xF) * 10 + ((value >> shift) & 0xF));
}

bool IsBCD(uint64_t value, int digits) {
    // Checks only the lowest `digits` nibbles, so higher bits are never looked at. Example: 0x0A00
    // with 4 digits fails on the A.
    for (int i = 0; i < digits; ++i)
        if (((value >> (4 * i)) & 0xF) > 9) return false;
    return true;
}

// Digits in groups of three: "841 465 000".
std::string Grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    // Inserts from the right so earlier positions stay valid: "841465000" gets a space at 6, then
    // at 3, and stops at 0. Numbers of three digits or fewer get none.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), " ");
    return digits;
}

// The AC-3 and E-AC-3 component_type: the codec, whether the service stands alone, what kind of
// service it is and its channels.
std::string AC3ComponentTypeText(uint64_t value) {
    static constexpr const char* kService[] = {
        "complete main", "music and effects", "visually impaired", "hearing impaired",
        "dialogue",      "commentary",        "emergency",         "voiceover"};
    static constexpr const char* kChannels[] = {"mono",
                                                "1+1 mode",
                                                "2 channels (stereo)",
                                                "2 channels (surround encoded)",
                                                "multichannel (more than 2)",
                                                "multichannel (more than 5.1)",
                                                "multiple programmes in independent substreams",
                                                "reserved channels"};
    // Bit 7 picks E-AC-3 over AC-3, bit 6 a full over an associated service, bits 5 to 3 the
    // service kind and bits 2 to 0 the channels; bits above 7 are ignored.
    const bool full = (value & 0x40) != 0;
    const unsigned service = (value >> 3) & 7;
    std::string text = (value & 0x80) ? "E-AC-3, " : "AC-3, ";
    text += full ? "full service, " : "associated service, ";
    // Service 7 reads as karaoke only for a full service, otherwise as voiceover.
    text += service == 7 && full ? "karaoke" : kService[service];
    // Both arrays have 8 entries, so each 3-bit index stays inside. Example: 0x42 gives "AC-3,
    // full service, complete main, 2 channels (stereo)".
    return text + ", " + kChannels[value & 7];
}

}  // namespace

std::string_view CodedValueName(std::string_view field, uint64_t value) {
    for (const Field& f : kFields) {
        // The string_view comparison is by content, not by pointer, against the table's field
        // name.
        if (field != f.field) continue;
        for (int i = 0; i < f.count; ++i) {
            const Named& n = f.names[i];
            // The first entry whose range covers the value wins; max turns a last of 0, or any
            // last below value, into a single-value match.
            if (value >= n.value && value <= std::max(n.value, n.last)) return n.name;
        }
        // A known field with no matching entry ends the search; later fields are not tried.
        return {};
    }
    return {};
}

std::string DerivedValueText(std::string_view field, uint64_t value) {
    // Stays empty unless a rule writes to it, so unknown fields and failed digit checks return an
    // empty string.
    char text[48] = "";
    // Stored in units of 10 Hz: 84146500 becomes "841 465 000 Hz". There is no digit check, so 0
    // still gives "0 Hz".
    if (field == "terrestrial centre_frequency") return Grouped(value * 10) + " Hz";
    // Always produces text, so this field never goes without a note.
    if (field == "AC-3 component_type") return AC3ComponentTypeText(value);
    // Bit 0 is the east flag and the four digits sit above it, hence the shift by 1 before every
    // digit read.
    if (field == "orbital position" && IsBCD(value >> 1, 4)) {
        // Four digits in degrees with the point before the last, and the west_east_flag.
        std::snprintf(text, sizeof text, "%d.%d\u00B0 %c",
                      Digits2(value >> 1, 8) * 10 + static_cast<int>((value >> 5) & 0xF),
                      static_cast<int>((value >> 1) & 0xF), (value & 1) ? 'E' : 'W');
        // Example: 0x325 holds digits 0192 and flag 1, giving "19.2° E"; with flag 0 it would end
        // in W.
        return text;
    }
    if ((field == "local_time_offset" || field == "next_time_offset") && IsBCD(value, 4)) {
        // Hours then minutes: 0x0130 gives "01:30".
        std::snprintf(text, sizeof text, "%02d:%02d", Digits2(value, 8), Digits2(value, 0));
    } else if (field == "symbol_rate" && IsBCD(value, 7)) {
        // Seven digits in Msymbol/s, the decimal point after the third.
        const int whole = Digits2(value, 20) * 10 + static_cast<int>(value >> 16 & 0xF);
        // Example: 0x0274500 gives whole 27 and part 4500, printed as "27.4500 Msymbol/s".
        const int part = Digits2(value, 8) * 100 + Digits2(value, 0);
        std::snprintf(text, sizeof text, "%d.%04d Msymbol/s", whole, part);
    } else if (field == "satellite frequency" && IsBCD(value, 8)) {
        // Eight digits in GHz, the decimal point after the third.
        const int whole = Digits2(value, 24) * 10 + static_cast<int>(value >> 20 & 0xF);
        // Example: 0x01172750 gives 11 and 72750, printed as "11.72750 GHz"; %05d keeps leading
        // zeros of the fraction.
        const int part = static_cast<int>(value >> 16 & 0xF) * 10000 + Digits2(value, 8) * 100 +
                         Digits2(value, 0);
        std::snprintf(text, sizeof text, "%d.%05d GHz", whole, part);
    } else if (field == "cable frequency" && IsBCD(value, 8)) {
        // Eight digits in MHz, the decimal point after the fourth.
        const int whole = Digits2(value, 24) * 100 + Digits2(value, 16);
        // Example: 0x03120000 gives 312 and 0, printed as "312.0000 MHz".
        const int part = Digits2(value, 8) * 100 + Digits2(value, 0);
        std::snprintf(text, sizeof text, "%d.%04d MHz", whole, part);
    }
    // A matched field whose value fails its digit check falls through here with the empty text
    // too.
    return text;
}

void AddValueNote(FieldTree& tree, FieldTree::Node line, std::string_view field, uint64_t value) {
    // Nothing is looked up when the tree takes no notes.
    if (!tree.Notes()) return;
    // A table name wins; the derived text is tried only when no table names the value.
    if (const std::string_view name = CodedValueName(field, value); !name.empty())
        tree.AddNote(line, "[" + std::string(name) + "]");
    else if (const std::string read = DerivedValueText(field, value); !read.empty())
        tree.AddNote(line, "[" + read + "]");
}
