/*
 * Decides a PID's codec without decoding it. EsCodecFromPmt maps the PMT stream_type and, for
 * types that leave it open, walks the entry's descriptors through FromDescriptors, which reads
 * registration identifiers through FromRegistration. EsCodecFromPayload guesses from the PES
 * stream_id and the first payload bytes. Nothing is kept between calls, and short or absent input
 * gives Unknown.
 */
#include "es/EsRecognition.h"

#include <cstring>

namespace {

// Compares four identifier bytes with each entry; the fifth char only holds the terminator and is
// never compared, so the caller must provide four readable bytes.
EsCodec FromRegistration(const uint8_t* id) {
    static constexpr struct {
        char id[5];
        EsCodec codec;
    } kIds[] = {{"AC-3", EsCodec::Ac3}, {"EAC3", EsCodec::Eac3}, {"HEVC", EsCodec::H265},
                {"KLVA", EsCodec::Klv}, {"ID3 ", EsCodec::Id3},  {"CUEI", EsCodec::Scte35}};
    for (const auto& k : kIds)
        if (std::memcmp(id, k.id, 4) == 0) return k.codec;
    return EsCodec::Unknown;
}

// What the descriptors of a PMT entry say, the first telling one winning.
EsCodec FromDescriptors(const uint8_t* d, int32_t length, bool pes) {
    EsCodec registered = EsCodec::Unknown;
    // Each descriptor is tag, length, body; the walk ends at the first one whose length runs past
    // the list, so a damaged tail is never read.
    for (int32_t at = 0; d != nullptr && at + 2 <= length;) {
        const uint8_t tag = d[at];
        const int32_t size = d[at + 1];
        if (at + 2 + size > length) break;
        const uint8_t* body = d + at + 2;
        switch (tag) {
            case 0x59:
                return EsCodec::DvbSubtitle;
            case 0x56:
            case 0x46:
                return EsCodec::Teletext;
            case 0x6A:
                return EsCodec::Ac3;
            case 0x7A:
                return EsCodec::Eac3;
            case 0x7C:
                return EsCodec::AacLatm;
            case 0x05:
                // Only the first registration descriptor is kept, and it is used only when no
                // decisive tag turns up anywhere in the list.
                if (size >= 4 && registered == EsCodec::Unknown)
                    registered = FromRegistration(body);
                break;
            case 0x26: {  // metadata descriptor: application format, then the metadata format
                // Skips the two-byte application format, plus four bytes when it is 0xFFFF; a
                // metadata format byte of 0xFF is then followed by the four-byte identifier
                // compared here.
                int32_t f = 2;
                if (size >= 2 && body[0] == 0xFF && body[1] == 0xFF) f += 4;
                if (f + 5 <= size && body[f] == 0xFF) {
                    if (std::memcmp(body + f + 1, "ID3 ", 4) == 0) return EsCodec::Id3;
                    if (std::memcmp(body + f + 1, "KLVA", 4) == 0) return EsCodec::Klv;
                }
                break;
            }
            default:
                break;
        }
        at += 2 + size;
    }
    if (registered != EsCodec::Unknown) return registered;
    // With pes false (stream_type 0x05), an undecided entry is PrivateData rather than Unknown.
    return pes ? EsCodec::Unknown : EsCodec::PrivateData;
}

bool StartCodeAt(const uint8_t* p, int32_t size, int32_t at) {
    return at + 3 < size && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1;
}

}  // namespace

EsCodec EsCodecFromPmt(uint32_t streamType, const uint8_t* descriptors, int32_t length) {
    switch (streamType) {
        case 0x01:
            return EsCodec::Mpeg1Video;
        case 0x02:
            return EsCodec::Mpeg2Video;
        case 0x03:
        case 0x04:
            return EsCodec::MpegAudio;
        case 0x0F:
            return EsCodec::AacAdts;
        case 0x11:
            return EsCodec::AacLatm;
        case 0x1B:
            return EsCodec::H264;
        case 0x24:
            return EsCodec::H265;
        case 0x81:
            return EsCodec::Ac3;
        case 0x87:
            return EsCodec::Eac3;
        case 0x86:
            return EsCodec::Scte35;
        case 0x15: {
            const EsCodec c = FromDescriptors(descriptors, length, true);
            return c == EsCodec::Unknown ? EsCodec::Id3 : c;
        }
        case 0x05:
            return FromDescriptors(descriptors, length, false);
        case 0x06: {
            const EsCodec c = FromDescriptors(descriptors, length, true);
            return c == EsCodec::Unknown ? EsCodec::PrivateData : c;
        }
        default:
            break;
    }
    return FromDescriptors(descriptors, length, true);
}

EsCodec EsCodecFromPayload(uint32_t streamId, const uint8_t* p, int32_t size) {
    if (p == nullptr || size < 4) return EsCodec::Unknown;
    if (streamId >= 0xC0 && streamId <= 0xDF) {
        // ADTS is tested before MPEG audio because any ADTS sync also passes the looser 0xFF/0xE0
        // test, so the other order would call every ADTS stream MPEG audio.
        if (p[0] == 0xFF && (p[1] & 0xF6) == 0xF0) return EsCodec::AacAdts;
        if (p[0] == 0x56 && (p[1] & 0xE0) == 0xE0) return EsCodec::AacLatm;
        if (p[0] == 0xFF && (p[1] & 0xE0) == 0xE0) return EsCodec::MpegAudio;
        return EsCodec::Unknown;
    }
    if (streamId == 0xBD) {
        // The top five bits of the sixth byte above 10 select E-AC-3.
        if (p[0] == 0x0B && p[1] == 0x77 && size >= 6)
            return (p[5] >> 3) > 10 ? EsCodec::Eac3 : EsCodec::Ac3;
        if (p[0] == 0x20 && p[1] == 0x00) return EsCodec::DvbSubtitle;
        if (p[0] >= 0x10 && p[0] <= 0x1F) return EsCodec::Teletext;
        return EsCodec::Unknown;
    }
    if (streamId < 0xE0 || streamId > 0xEF) return EsCodec::Unknown;
    // Video: the unit after the first start code tells the syntax.
    int32_t at = 0;
    while (at < size && !StartCodeAt(p, size, at)) ++at;
    if (!StartCodeAt(p, size, at)) return EsCodec::Unknown;
    const uint8_t first = p[at + 3];
    const uint8_t second = at + 4 < size ? p[at + 4] : 0;
    // Each MPEG video start code tested here gives Mpeg2Video; Mpeg1Video comes only from the PMT.
    if (first == 0xB3 || first == 0xB8 || first == 0x00 || first == 0xB5)
        return EsCodec::Mpeg2Video;
    // H.265 is tested first: 0x46 0x01 is an H.265 unit of type 35, but its first byte would also
    // pass the H.264 test below as type 6.
    const uint32_t hevcType = (first >> 1) & 0x3F;
    // H.265 headers have a zero layer id and a temporal id of at least 1 in their second byte.
    if (!(first & 0x81) && second >= 1 && second <= 7 && (hevcType >= 32 && hevcType <= 40))
        return EsCodec::H265;
    const uint32_t avcType = first & 0x1F;
    // Only delimiter, SPS, SEI and slice types count, with the top bit clear; a payload opening
    // with a PPS or other unit stays Unknown.
    if (!(first & 0x80) &&
        (avcType == 9 || avcType == 7 || avcType == 6 || avcType == 1 || avcType == 5))
        return EsCodec::H264;
    return EsCodec::Unknown;
}
