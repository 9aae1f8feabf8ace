/*
 * Reads the four MPEG-1/MPEG-2 video headers that ParseMpegVideoUnit picks by the byte after the
 * 00 00 01 prefix, naming each field through EsBits so a sink can record it, and folds the values
 * into the caller's EsFormat and EsPicture. The sequence header and sequence extension both write
 * size, rates and buffer size, so each merges with what the other left: the header owns the low 12
 * size bits and base rates, the extension the high bits and multipliers. Readers that update the
 * records return first when the bits ran out.
 */
#include "es/MpegVideo.h"

#include <algorithm>
#include <iterator>

namespace {

// Indexed by frame_rate_code; code 0 leaves a zero denominator, which SequenceExtension takes as
// no rate to scale.
constexpr uint32_t kFrameRates[][2] = {{0, 0},  {24000, 1001}, {24, 1},
                                       {25, 1}, {30000, 1001}, {30, 1},
                                       {50, 1}, {60000, 1001}, {60, 1}};
constexpr const char* kAspects[] = {"forbidden", "square samples", "4:3", "16:9", "2.21:1"};
constexpr const char* kPictureTypes[] = {"forbidden", "I", "P", "B", "D"};

void SequenceHeader(EsBits& b, EsFormat& format, EsPicture& picture) {
    EsHeaderScope scope(b, "sequence_header");
    b.U("sequence_header_code", 32);
    const uint32_t width = b.U("horizontal_size_value", 12);
    const uint32_t height = b.U("vertical_size_value", 12);
    const uint32_t aspect = b.U("aspect_ratio_information", 4);
    if (aspect < std::size(kAspects)) EsNote(b.Sink(), "aspect ratio %s", kAspects[aspect]);
    const uint32_t rate = b.U("frame_rate_code", 4);
    const uint32_t bitRate = b.U("bit_rate_value", 18);
    b.U("marker_bit", 1);
    const uint32_t vbv = b.U("vbv_buffer_size_value", 10);
    b.U("constrained_parameters_flag", 1);
    if (b.Flag("load_intra_quantiser_matrix")) b.Skip(64 * 8);
    if (b.Flag("load_non_intra_quantiser_matrix")) b.Skip(64 * 8);
    // A cut header leaves format and picture untouched.
    if (b.Truncated()) return;
    picture.sequenceHeader = true;
    // A codec already made MPEG-2 by an extension stays so.
    if (format.codec != EsCodec::Mpeg2Video) format.codec = EsCodec::Mpeg1Video;
    // An extension seen earlier keeps its high bits: they come again after this header.
    format.width = static_cast<int32_t>((format.width & ~0xFFF) | width);
    format.height = static_cast<int32_t>((format.height & ~0xFFF) | height);
    // MPEG-1 has no size extension, so earlier high bits are dropped.
    if (format.codec == EsCodec::Mpeg1Video) {
        format.width = static_cast<int32_t>(width);
        format.height = static_cast<int32_t>(height);
    }
    if (rate < std::size(kFrameRates)) {
        format.frameRateNum = kFrameRates[rate][0];
        format.frameRateDen = kFrameRates[rate][1];
    }
    // Only an unset (negative) chroma gets 1, 4:2:0; an extension's value stays.
    format.chroma = format.chroma < 0 ? 1 : format.chroma;
    format.bitDepth = 8;
    // 0x3FFFF: a variable rate (MPEG-1).
    format.bitRate = bitRate == 0x3FFFF ? 0 : bitRate * 400;
    // Units of 16 kbit: a value of 112 gives 1835008 bits.
    format.cpbSize = vbv * 16 * 1024;
    // The note shows bitRate * 400 even for 0x3FFFF.
    EsNote(b.Sink(), "%u x %u, bit rate %u b/s, VBV buffer %u bits", width, height, bitRate * 400,
           vbv * 16 * 1024);
}

void SequenceExtension(EsBits& b, EsFormat& format) {
    // Escape bit and profile (4 bits), level (4 bits).
    const uint32_t profileLevel = b.U("profile_and_level_indication", 8);
    const uint32_t progressive = b.U("progressive_sequence", 1);
    const uint32_t chroma = b.U("chroma_format", 2);
    const uint32_t widthExt = b.U("horizontal_size_extension", 2);
    const uint32_t heightExt = b.U("vertical_size_extension", 2);
    const uint32_t rateExt = b.U("bit_rate_extension", 12);
    b.U("marker_bit", 1);
    const uint32_t vbvExt = b.U("vbv_buffer_size_extension", 8);
    b.U("low_delay", 1);
    const uint32_t n = b.U("frame_rate_extension_n", 2);
    const uint32_t d = b.U("frame_rate_extension_d", 5);
    if (b.Truncated()) return;
    format.codec = EsCodec::Mpeg2Video;
    format.profile = static_cast<int32_t>(profileLevel >> 4);
    format.level = static_cast<int32_t>(profileLevel & 0x0F);
    format.interlaced = progressive == 0;
    format.chroma = static_cast<int8_t>(chroma);
    // Keeps the header's low 12 bits: 0x780 with extension 1 gives 0x1780, 6016.
    format.width = static_cast<int32_t>((format.width & 0xFFF) | (widthExt << 12));
    format.height = static_cast<int32_t>((format.height & 0xFFF) | (heightExt << 12));
    // Adds to the header's base values, so it relies on the sequence header having been read
    // before this extension.
    format.bitRate += (rateExt << 18) * 400;
    format.cpbSize += (vbvExt << 10) * 16 * 1024;
    // 30000/1001 with n = 1 and d = 0 becomes 60000/1001.
    if (format.frameRateDen) {
        format.frameRateNum *= n + 1;
        format.frameRateDen *= d + 1;
    }
}

void Extension(EsBits& b, EsFormat& format) {
    EsHeaderScope scope(b, "extension");
    b.U("extension_start_code", 32);
    const uint32_t id = b.U("extension_start_code_identifier", 4);
    // Only identifier 1, the sequence extension, is decoded; other kinds are noted and skipped.
    if (id != 1) {
        EsNote(b.Sink(), "(extension %u: not read)", id);
        return;
    }
    SequenceExtension(b, format);
}

void Gop(EsBits& b) {
    EsHeaderScope scope(b, "group_of_pictures_header");
    b.U("group_start_code", 32);
    b.U("drop_frame_flag", 1);
    const uint32_t hours = b.U("time_code_hours", 5);
    const uint32_t minutes = b.U("time_code_minutes", 6);
    b.U("marker_bit", 1);
    const uint32_t seconds = b.U("time_code_seconds", 6);
    const uint32_t pictures = b.U("time_code_pictures", 6);
    b.U("closed_gop", 1);
    b.U("broken_link", 1);
    EsNote(b.Sink(), "time code %02u:%02u:%02u:%02u", hours, minutes, seconds, pictures);
}

void Picture(EsBits& b, EsPicture& picture) {
    EsHeaderScope scope(b, "picture_header");
    b.U("picture_start_code", 32);
    b.U("temporal_reference", 10);
    const uint32_t type = b.U("picture_coding_type", 3);
    b.U("vbv_delay", 16);
    if (b.Truncated()) return;
    if (type < std::size(kPictureTypes)) EsNote(b.Sink(), "%s picture", kPictureTypes[type]);
    // Only the first picture header read into this record sets the type; later ones are only
    // noted.
    if (picture.type != EsPictureType::None) return;
    switch (type) {
        case 1:
            picture.type = EsPictureType::I;
            break;
        case 2:
            picture.type = EsPictureType::P;
            break;
        case 3:
            picture.type = EsPictureType::B;
            break;
        case 4:
            picture.type = EsPictureType::D;
            break;
        default:
            break;
    }
}

}  // namespace

bool ParseMpegVideoUnit(const uint8_t* unit, int32_t size, int64_t blockByte, EsFormat& format,
                        EsPicture& picture, EsFieldSink* sink, EsBits& b) {
    // Fewer than 4 bytes cannot hold the start code.
    if (unit == nullptr || size < 4) return false;
    const uint8_t code = unit[3];
    if (code != 0xB3 && code != 0xB5 && code != 0xB8 && code != 0x00) return false;
    // 140 bytes fit a full sequence header: 32 + 62 + 1 + 512 + 1 + 512 = 1120 bits; the other
    // headers need at most 80 bits, which 12 bytes cover.
    b.Start(unit, std::min(size, code == 0xB3 ? 140 : 12), blockByte, false, sink);
    switch (code) {
        case 0xB3:
            SequenceHeader(b, format, picture);
            break;
        case 0xB5:
            Extension(b, format);
            break;
        case 0xB8:
            Gop(b);
            break;
        // Code 0x00 is the picture start code.
        default:
            Picture(b, picture);
            break;
    }
    // True means the code was recognised, even when its header was cut short.
    return true;
}
