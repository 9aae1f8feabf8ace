#pragma once
// What an elementary stream carries, as far as its headers tell: the codec and its parameters,
// and the kind of one picture. Plain values, filled by the parsers of this folder.
#include <cstdint>
#include <string>

enum class EsCodec : uint8_t {
    Unknown,
    Mpeg1Video,
    Mpeg2Video,
    H264,
    H265,
    MpegAudio,  // layers I, II and III
    AacAdts,
    AacLatm,
    Ac3,
    Eac3,
    DvbSubtitle,
    Teletext,
    Scte35,
    Klv,
    Id3,
    PrivateData,
};

// The codec's short name as ffprobe and most tools spell it ("h264", "aac_latm", "mp2").
const char* EsCodecName(EsCodec codec, uint32_t layer = 0);
bool EsIsVideo(EsCodec codec);
bool EsIsAudio(EsCodec codec);

struct EsFormat {
    EsCodec codec = EsCodec::Unknown;
    // Video
    int32_t profile = -1;     // profile_idc, profile_and_level's profile, AAC object type
    int32_t level = -1;       // level_idc, general_level_idc, profile_and_level's level
    uint8_t constraints = 0;  // H.264 constraint_set flags, as the byte carries them
    bool highTier = false;    // H.265
    int32_t width = 0, height = 0;
    uint32_t frameRateNum = 0, frameRateDen = 0;  // 0/0 when the stream does not say
    bool interlaced = false;                      // field or frame/field coding possible
    int8_t chroma = -1;   // chroma_format_idc: 0 mono, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int8_t bitDepth = 0;  // luma
    uint16_t sarWidth = 0, sarHeight = 0;
    int32_t colourPrimaries = -1, transfer = -1, matrix = -1;
    uint32_t cpbSize = 0;  // bits; VBV buffer for MPEG video
    // Audio
    uint32_t layer = 0;  // MPEG audio layer 1..3
    uint32_t sampleRate = 0;
    int32_t channels = 0;
    bool lfe = false;
    int32_t dialnorm = 0;  // AC-3, E-AC-3: -dB
    // Both
    uint32_t bitRate = 0;  // bits per second, where the stream says

    bool operator==(const EsFormat&) const = default;
};

// The one-line summary shown per PID: "H.264 High@4.0, 1920×1080i, 25 fps, 4:2:0 8-bit",
// "AAC-LC 48 kHz stereo", "E-AC-3 5.1 384 kb/s"; empty when nothing is known.
std::string EsSummary(const EsFormat& format);
// The profile's name ("High", "Main 10", "LC") or "" when it has none.
std::string EsProfileName(const EsFormat& format);
// The level as written in summaries ("4.0", "Main", "5.1"), "" when none.
std::string EsLevelText(const EsFormat& format);
// "yuv420p", "yuv420p10le", "gray": the picture's sample layout as ffprobe names it.
std::string EsPixelFormat(const EsFormat& format);
// "4:2:0" and the like; "" when unknown.
const char* EsChromaText(int32_t chroma);

enum class EsPictureType : uint8_t { None, I, P, B, D };

// What one access unit (or the start of one) is.
struct EsPicture {
    EsPictureType type = EsPictureType::None;
    bool idr = false;             // H.264 IDR
    bool irap = false;            // H.265 IRAP (IDR, CRA, BLA)
    int32_t nalType = -1;         // of the first slice (H.264/H.265)
    bool sequenceHeader = false;  // a sequence header / SPS comes in the same unit
    bool recoveryPoint = false;   // H.264 SEI recovery point

    // Where a decoder may start: an IDR/IRAP, or an I picture after a sequence header (MPEG video
    // and H.264 with a recovery point or parameter sets).
    bool RandomAccess() const {
        return idr || irap || (type == EsPictureType::I && (sequenceHeader || recoveryPoint));
    }
};

// "I", "P", "B", "IDR", "CRA" ...: the short text for a list cell; "" when unknown.
std::string EsPictureText(const EsPicture& picture, EsCodec codec);
