/*
 * Turns a PMT entry's stream_type and descriptors into TSTDSizes, and lets the stream's own
 * headers replace those sizes later. ForStreamType scans the descriptor loop once for level and
 * AC-3 hints, picks a kind by stream_type, and calls MPEG2Video, AVC, HEVC, AAC or the audio
 * helper. Each setter looks its level up in a table, falls back to a default level when the value
 * is absent or unknown, and fills the leak rate, buffer size, label and fromStream. On a hit,
 * Learn calls the same setter with the level read from the elementary stream, so every field is
 * rebuilt from scratch.
 */
#include "plugin/TSTDSizes.h"

#include <algorithm>
#include <cstdio>

namespace {

// The multiplexing and overhead allowance of video: 4 ms and 1/750 s at the peak rate.
constexpr double kMuxAndOverheadSeconds = 0.004 + 1.0 / 750;

struct MPEG2Level {
    int32_t profileAndLevel;
    const char* name;
    double rmax;    // bit/s
    double vbvMax;  // bits
};

// Searched linearly by profileAndLevel. The default 0x44 must stay in this table, because
// MPEG2Video dereferences the result of the fallback lookup without checking for null.
constexpr MPEG2Level kMPEG2Levels[] = {
    {0x5A, "SP@ML", 15e6, 1835008},     {0x4A, "MP@LL", 4e6, 475136},
    {0x48, "MP@ML", 15e6, 1835008},     {0x46, "MP@H-14", 60e6, 7340032},
    {0x44, "MP@HL", 80e6, 9781248},     {0x3A, "SNR@LL", 4e6, 475136},
    {0x38, "SNR@ML", 15e6, 1835008},    {0x26, "Spatial@H-14", 60e6, 7340032},
    {0x18, "HP@ML", 20e6, 2441216},     {0x16, "HP@H-14", 80e6, 9781248},
    {0x14, "HP@HL", 100e6, 12222464},   {0x85, "422P@ML", 50e6, 9437184},
    {0x82, "422P@HL", 300e6, 47185920},
};

// level_idc, MaxBR and MaxCPB in units of 1000 bits (before the profile's factor).
struct AVCLevel {
    int32_t levelIdc;
    double maxBR, maxCPB;
};
// A levelIdc missing from this table makes AVC call itself with kDefaultAVCLevel, so level 42 must
// stay here or that recursion never ends.
constexpr AVCLevel kAVCLevels[] = {
    {9, 128, 350},        {10, 64, 175},      {11, 192, 500},       {12, 384, 1000},
    {13, 768, 2000},      {20, 2000, 2000},   {21, 4000, 4000},     {22, 4000, 4000},
    {30, 10000, 10000},   {31, 14000, 14000}, {32, 20000, 20000},   {40, 20000, 25000},
    {41, 50000, 62500},   {42, 50000, 62500}, {50, 135000, 135000}, {51, 240000, 240000},
    {52, 240000, 240000},
};

// general_level_idc, MaxBR of the Main and High tier, MaxCPB of the Main and High tier.
struct HEVCLevel {
    int32_t levelIdc;
    double mainBR, highBR, mainCPB, highCPB;
};
// As with AVC, a miss makes HEVC call itself with kDefaultHEVCLevel, so 153 must stay in this
// table. Each level step is 30 in general_level_idc, and each sub-level step is 3.
constexpr HEVCLevel kHEVCLevels[] = {
    {30, 128, 128, 350, 350},
    {60, 1500, 1500, 1500, 1500},
    {63, 3000, 3000, 3000, 3000},
    {90, 6000, 6000, 6000, 6000},
    {93, 10000, 10000, 10000, 10000},
    {120, 12000, 30000, 12000, 30000},
    {123, 20000, 50000, 20000, 50000},
    {150, 25000, 100000, 25000, 100000},
    {153, 40000, 160000, 40000, 160000},
    {156, 60000, 240000, 60000, 240000},
    {180, 60000, 240000, 60000, 240000},
    {183, 120000, 480000, 120000, 480000},
    {186, 240000, 800000, 240000, 800000},
};

// When nothing names the level: sizes no lawful stream of the kind exceeds in practice.
constexpr int32_t kDefaultMPEG2 = 0x44;  // MP@HL
constexpr int32_t kDefaultAVCProfile = 100, kDefaultAVCLevel = 42;
constexpr int32_t kDefaultHEVCLevel = 153;

// Video: the leak at 1.2 times the peak rate, MB and EB together hold the multiplexing and
// overhead allowance at that rate and the decoder's buffer.
void Video(TSTDSizes& s, double peak, double decoderBits) {
    // Example for MP@HL: a peak of 80e6 bit/s gives a leak of 96e6 bit/s.
    s.rxBitsPerSecond = 1.2 * peak;
    // The allowance is never taken at less than 2 Mbit/s. MP@HL gives (0.0053333 × 80e6 + 9781248)
    // / 8 ≈ 1275989 bytes. The label is left for the caller to write.
    s.bufferBytes = (kMuxAndOverheadSeconds * std::max(peak, 2e6) + decoderBits) / 8;
}

void Audio(TSTDSizes& s, double rx, double bytes, const char* label) {
    s.rxBitsPerSecond = rx;
    s.bufferBytes = bytes;
    // snprintf cuts the label to 63 characters plus its terminator.
    std::snprintf(s.label, sizeof s.label, "%s", label);
}

// The HRD bit rate factor of an AVC profile (1200 bits per unit, more for the high profiles).
double AVCFactor(int32_t profileIdc) {
    switch (profileIdc) {
        case 100:
            return 1500;
        case 110:
            return 3600;
        case 122:
        case 244:
        case 44:
            return 4800;
        default:
            return 1200;
    }
}

// A start code 00 00 01 at `i`.
bool StartCode(const uint8_t* b, int32_t i, int32_t size) {
    // i + 3 < size requires a byte after the start code, so callers may read b[i + 3].
    return i + 3 < size && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1;
}

}  // namespace

TSTDSizes TSTDSizes::ForStreamType(uint8_t streamType, const uint8_t* d, int32_t size) {
    TSTDSizes s;
    // Descriptors that name the level or the audio coding.
    int32_t avcProfile = -1, avcLevel = -1, hevcLevel = -1;
    bool hevcHigh = false, ac3 = false;
    // When a tag appears twice, the later one wins. A declared length that runs past size ends the
    // scan, so any descriptors after it go unread.
    for (int32_t at = 0; at + 2 <= size;) {
        const int32_t tag = d[at], length = d[at + 1];
        if (at + 2 + length > size) break;
        const uint8_t* body = d + at + 2;
        if (tag == 0x28 && length >= 3) {  // AVC_video_descriptor
            avcProfile = body[0];
            avcLevel = body[2];
        } else if (tag == 0x38 && length >= 13) {  // HEVC_video_descriptor
            // Only bit 0x20 of the first byte is kept, as the tier.
            hevcHigh = body[0] & 0x20;
            hevcLevel = body[11];
        } else if (tag == 0x6A || (tag == 0x05 && length >= 4 && body[0] == 'A' && body[1] == 'C' &&
                                   body[2] == '-' && body[3] == '3')) {
            // Only a hint: it takes effect for stream types 0x81 and 0x06, after the switch.
            ac3 = true;
        }
        at += 2 + length;
    }
    // Types not listed here keep kind kNone, which the model skips. Type 0x06 gets sizes only
    // through the AC-3 block below.
    switch (streamType) {
        case 0x01:  // MPEG-1 video: within the main level's sizes
            s.MPEG2Video(0x48, false);
            break;
        case 0x02:
            s.MPEG2Video(kDefaultMPEG2, false);
            break;
        case 0x03:
        case 0x04:
            s.kind = kMPEGAudio;
            Audio(s, 2e6, 3584, "MPEG audio");
            // The sizes are fixed, so there is nothing left for Learn to find.
            s.fromStream = true;
            break;
        case 0x0F:
        case 0x11:
            // AAC(0) gives the up-to-eight-channel sizes with fromStream false, so the model keeps
            // looking for an ADTS header.
            s.AAC(0);
            break;
        case 0x81:
            // Sets no sizes here; the AC-3 block after the switch fills them in.
            ac3 = true;
            break;
        case 0x1B:
            // A nonzero level from the AVC descriptor is used together with the profile it names.
            // Without one, the defaults apply and are marked as not known.
            if (avcLevel > 0)
                s.AVC(avcProfile, avcLevel, true);
            else
                s.AVC(kDefaultAVCProfile, kDefaultAVCLevel, false);
            break;
        case 0x24:
            if (hevcLevel > 0)
                s.HEVC(hevcHigh, hevcLevel, true);
            else
                s.HEVC(false, kDefaultHEVCLevel, false);
            break;
        default:
            break;
    }
    // AC-3 replaces whatever the switch set for these two types.
    if (ac3 && (streamType == 0x81 || streamType == 0x06)) {
        s.kind = kAC3;
        Audio(s, 2e6, 2592, "AC-3");
        s.fromStream = true;
    }
    return s;
}

void TSTDSizes::MPEG2Video(int32_t profileAndLevel, bool known) {
    kind = kMPEGVideo;
    const MPEG2Level* level = nullptr;
    for (const MPEG2Level& l : kMPEG2Levels)
        if (l.profileAndLevel == profileAndLevel) level = &l;
    if (level == nullptr) {
        // Forcing known to false marks the label "(default)" and makes the model keep learning.
        known = false;
        for (const MPEG2Level& l : kMPEG2Levels)
            if (l.profileAndLevel == kDefaultMPEG2) level = &l;
    }
    Video(*this, level->rmax, level->vbvMax);
    fromStream = known;
    std::snprintf(label, sizeof label, "MPEG-2 video %s%s", level->name, known ? "" : " (default)");
}

void TSTDSizes::AVC(int32_t profileIdc, int32_t levelIdc, bool known) {
    kind = kAVC;
    const AVCLevel* level = nullptr;
    for (const AVCLevel& l : kAVCLevels)
        if (l.levelIdc == levelIdc) level = &l;
    // An unknown level restarts with the default profile and level, marked as not known.
    if (level == nullptr) return AVC(kDefaultAVCProfile, kDefaultAVCLevel, false);
    const double factor = AVCFactor(profileIdc);
    // Example for profile 100, level 42: factor 1500 gives a peak of 75e6 bit/s and a leak of 90e6
    // bit/s. The buffer is (400000 + 93750000) / 8 = 11768750 bytes.
    Video(*this, factor * level->maxBR, factor * level->maxCPB);
    fromStream = known;
    // levelIdc 42 prints as "level 4.2", and 9 prints as "level 0.9".
    std::snprintf(label, sizeof label, "AVC profile %d level %d.%d%s", profileIdc, levelIdc / 10,
                  levelIdc % 10, known ? "" : " (default)");
}

void TSTDSizes::HEVC(bool highTier, int32_t levelIdc, bool known) {
    kind = kHEVC;
    const HEVCLevel* level = nullptr;
    for (const HEVCLevel& l : kHEVCLevels)
        if (l.levelIdc == levelIdc) level = &l;
    // An unknown level restarts at the default level in Main tier, marked as not known.
    if (level == nullptr) return HEVC(false, kDefaultHEVCLevel, false);
    constexpr double kFactor = 1100;  // the Main profiles' NAL factor
    Video(*this, kFactor * (highTier ? level->highBR : level->mainBR),
          kFactor * (highTier ? level->highCPB : level->mainCPB));
    fromStream = known;
    // levelIdc 153 gives 153 / 30 = 5 and 153 % 30 / 3 = 1, which prints as "HEVC level 5.1".
    std::snprintf(label, sizeof label, "HEVC level %d.%d %s tier%s", levelIdc / 30,
                  levelIdc % 30 / 3, highTier ? "High" : "Main", known ? "" : " (default)");
}

void TSTDSizes::AAC(int32_t channels) {
    kind = kAAC;
    // Unknown channel counts get the sizes of up to eight channels.
    if (channels >= 1 && channels <= 2)
        Audio(*this, 2e6, 3584, "AAC 1-2 channels");
    else
        Audio(*this, 5529600, 8976, channels > 0 ? "AAC 3-8 channels" : "AAC (default)");
    fromStream = channels > 0;
}

// Returns true once the sizes follow a header in these bytes, or at once for kinds that have no
// level to learn. A false result leaves the current sizes as they are.
bool TSTDSizes::Learn(const uint8_t* b, int32_t size) {
    switch (kind) {
        case kMPEGVideo:
            // The sequence extension carries profile and level.
            for (int32_t i = 0; i + 5 < size; ++i)
                if (StartCode(b, i, size) && b[i + 3] == 0xB5 && b[i + 4] >> 4 == 1) {
                    // The indication is built from the low nibble of b[i + 4] and the high nibble
                    // of b[i + 5]. For example, 0x14 and 0x8A give 0x48. A combination missing
                    // from the table falls back to the default.
                    MPEG2Video((b[i + 4] & 0x0F) << 4 | b[i + 5] >> 4, true);
                    return true;
                }
            return false;
        case kAVC:
            for (int32_t i = 0; i + 6 < size; ++i)
                if (StartCode(b, i, size) && (b[i + 3] & 0x1F) == 7) {
                    AVC(b[i + 4], b[i + 6], true);
                    return true;
                }
            return false;
        case kHEVC:
            for (int32_t i = 0; i + 5 < size; ++i) {
                // The NAL unit type is taken from bits 1 to 6 of the first header byte.
                if (!StartCode(b, i, size) || (b[i + 3] >> 1 & 0x3F) != 33) continue;
                // The profile_tier_level after the two-byte header, emulation prevention
                // bytes taken out.
                uint8_t raw[13];
                int32_t n = 0, zeros = 0;
                for (int32_t j = i + 5; j < size && n < 13; ++j) {
                    // A 03 byte that follows two zero bytes is dropped, and the zero count starts
                    // again.
                    if (zeros >= 2 && b[j] == 3) {
                        zeros = 0;
                        continue;
                    }
                    zeros = b[j] == 0 ? zeros + 1 : 0;
                    raw[n++] = b[j];
                }
                // The header is cut off by the end of these bytes, so the attempt fails and the
                // next call searches again.
                if (n < 13) return false;
                // Tier and level are read from fixed byte positions in the unescaped copy.
                HEVC(raw[1] & 0x20, raw[12], true);
                return true;
            }
            return false;
        case kAAC:
            // Only an ADTS header at the very first byte counts; unlike the video cases, there is
            // no scan.
            if (size >= 4 && b[0] == 0xFF && (b[1] & 0xF6) == 0xF0) {
                // The channel count spans the low bit of b[2] and the top two bits of b[3]. For
                // example, 0x01 and 0x80 give 4 | 2 = 6.
                AAC((b[2] & 1) << 2 | b[3] >> 6);
                return true;
            }
            return false;
        default:
            // MPEG audio, AC-3 and kNone have no level to learn, so they count as found.
            return true;
    }
}
