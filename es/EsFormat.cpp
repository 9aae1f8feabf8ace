/*
 * Turns the EsFormat and EsPicture values filled in by the parsers into text: short codec
 * identifiers, profile and level names, chroma and pixel-format names, picture types, and a
 * one-line summary. EsSummary builds on the rest. It returns fixed text for subtitle, teletext and
 * data codecs. It assembles video lines from EsProfileName, EsLevelText and EsChromaText, and
 * audio lines from AudioName and ChannelText. Numbers go through Number. A negative level or
 * chroma means unknown and yields an empty part, which the summary leaves out.
 */
#include "es/EsFormat.h"

#include <cstdio>

namespace {

// Prints with three decimals, then trims trailing zeros and a bare point: 29.970 becomes "29.97"
// and 25.000 becomes "25". Rounding happens first, so 23.976023 prints as "23.976".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string ChannelText(const EsFormat& f) {
    // With lfe set, one channel is counted as LFE, so 6 channels print as "5.1". No channel count
    // gives an empty part, which EsSummary skips.
    if (f.channels <= 0) return "";
    if (f.lfe && f.channels > 1) return std::to_string(f.channels - 1) + ".1";
    if (f.channels == 1) return "mono";
    if (f.channels == 2) return "stereo";
    return std::to_string(f.channels) + " channels";
}

std::string AudioName(const EsFormat& f) {
    switch (f.codec) {
        case EsCodec::MpegAudio: {
            static constexpr const char* kLayers[] = {"", "I", "II", "III"};
            // Masking with 3 keeps any layer value inside the four entries; layer 0 maps to the
            // empty entry.
            return "MPEG audio layer " + std::string(kLayers[f.layer & 3]);
        }
        case EsCodec::AacAdts:
        case EsCodec::AacLatm: {
            const std::string profile = EsProfileName(f);
            // rfind at position 0 is a prefix test. HE profiles stand alone ("HE-AAC",
            // "HE-AACv2"), an empty profile gives "AAC", and the others get a prefix, as in
            // "AAC-LC".
            std::string name = profile.rfind("HE", 0) == 0 ? profile
                               : profile.empty()           ? "AAC"
                                                           : "AAC-" + profile;
            if (f.codec == EsCodec::AacLatm) name += " (LATM)";
            return name;
        }
        case EsCodec::Ac3:
            return "AC-3";
        case EsCodec::Eac3:
            return "E-AC-3";
        default:
            return "";
    }
}

}  // namespace

const char* EsCodecName(EsCodec codec, uint32_t layer) {
    switch (codec) {
        case EsCodec::Mpeg1Video:
            return "mpeg1video";
        case EsCodec::Mpeg2Video:
            return "mpeg2video";
        case EsCodec::H264:
            return "h264";
        case EsCodec::H265:
            return "hevc";
        case EsCodec::MpegAudio:
            // Layer 1 gives "mp1", layer 3 gives "mp3", and any other layer, 0 included, gives
            // "mp2".
            return layer == 1 ? "mp1" : layer == 3 ? "mp3" : "mp2";
        case EsCodec::AacAdts:
            return "aac";
        case EsCodec::AacLatm:
            return "aac_latm";
        case EsCodec::Ac3:
            return "ac3";
        case EsCodec::Eac3:
            return "eac3";
        case EsCodec::DvbSubtitle:
            return "dvb_subtitle";
        case EsCodec::Teletext:
            return "dvb_teletext";
        case EsCodec::Scte35:
            return "scte_35";
        case EsCodec::Klv:
            return "klv";
        case EsCodec::Id3:
            return "timed_id3";
        case EsCodec::PrivateData:
            return "private_data";
        case EsCodec::Unknown:
            break;
    }
    return "";
}

bool EsIsVideo(EsCodec codec) {
    return codec == EsCodec::Mpeg1Video || codec == EsCodec::Mpeg2Video || codec == EsCodec::H264 ||
           codec == EsCodec::H265;
}

bool EsIsAudio(EsCodec codec) {
    return codec == EsCodec::MpegAudio || codec == EsCodec::AacAdts || codec == EsCodec::AacLatm ||
           codec == EsCodec::Ac3 || codec == EsCodec::Eac3;
}

std::string EsProfileName(const EsFormat& f) {
    // cs1 and cs3 test bits 0x40 and 0x10 of constraints. cs1 turns H.264 profile 66 into
    // Constrained Baseline, and cs3 turns 110, 122 and 244 into their Intra names.
    const bool cs1 = f.constraints & 0x40, cs3 = f.constraints & 0x10;
    switch (f.codec) {
        case EsCodec::H264:
            switch (f.profile) {
                case 66:
                    return cs1 ? "Constrained Baseline" : "Baseline";
                case 77:
                    return "Main";
                case 88:
                    return "Extended";
                case 100:
                    return "High";
                case 110:
                    return cs3 ? "High 10 Intra" : "High 10";
                case 122:
                    return cs3 ? "High 4:2:2 Intra" : "High 4:2:2";
                case 244:
                    return cs3 ? "High 4:4:4 Intra" : "High 4:4:4 Predictive";
                case 44:
                    return "CAVLC 4:4:4";
                default:
                    // An unlisted non-negative profile prints as its number, as in "profile 118".
                    return f.profile >= 0 ? "profile " + std::to_string(f.profile) : "";
            }
        case EsCodec::H265:
            switch (f.profile) {
                case 1:
                    return "Main";
                case 2:
                    return "Main 10";
                case 3:
                    return "Main Still Picture";
                case 4:
                    return "Rext";
                default:
                    return f.profile >= 0 ? "profile " + std::to_string(f.profile) : "";
            }
        case EsCodec::Mpeg2Video:
            switch (f.profile) {
                case 1:
                    return "High";
                case 2:
                    return "Spatially Scalable";
                case 3:
                    return "SNR Scalable";
                case 4:
                    return "Main";
                case 5:
                    return "Simple";
                case 8:
                    // Profile code 8 names 4:2:2 only with level 2 or 5. EsLevelText then calls
                    // any unlisted level of that profile "Main", so profile 8 with level 5 reads
                    // "4:2:2@Main".
                    return f.level == 2 || f.level == 5 ? "4:2:2" : "";
                default:
                    return "";
            }
        case EsCodec::AacAdts:
        case EsCodec::AacLatm:
            switch (f.profile) {
                case 1:
                    return "Main";
                case 2:
                    return "LC";
                case 3:
                    return "SSR";
                case 4:
                    return "LTP";
                case 5:
                    return "HE-AAC";
                case 23:
                    return "LD";
                case 29:
                    return "HE-AACv2";
                case 39:
                    return "ELD";
                default:
                    return "";
            }
        default:
            return "";
    }
}

std::string EsLevelText(const EsFormat& f) {
    if (f.level < 0) return "";
    switch (f.codec) {
        case EsCodec::H264:
            // Level 11 with the 0x10 constraint bit in Baseline is shown as level 1b, not 1.1.
            if (f.level == 11 && (f.constraints & 0x10) && f.profile == 66) return "1b";
            // Level 41 splits into tens and units: "4.1".
            return std::to_string(f.level / 10) + "." + std::to_string(f.level % 10);
        case EsCodec::H265:
            // The H.265 level value is 30 times the level: 93 gives 93/30 = 3 and 93%30/3 = 1, so
            // "3.1"; 120 gives "4.0".
            return std::to_string(f.level / 30) + "." + std::to_string(f.level % 30 / 3);
        case EsCodec::Mpeg2Video:
            switch (f.level) {
                case 4:
                    return "High";
                case 6:
                    return "High 1440";
                case 8:
                    return "Main";
                case 10:
                    return "Low";
                default:
                    return f.profile == 8 ? "Main" : "";
            }
        default:
            return "";
    }
}

const char* EsChromaText(int32_t chroma) {
    switch (chroma) {
        case 0:
            return "4:0:0";
        case 1:
            return "4:2:0";
        case 2:
            return "4:2:2";
        case 3:
            return "4:4:4";
        default:
            return "";
    }
}

std::string EsPixelFormat(const EsFormat& f) {
    if (!EsIsVideo(f.codec) || f.chroma < 0) return "";
    static constexpr const char* kLayouts[] = {"gray", "yuv420p", "yuv422p", "yuv444p"};
    // Masking chroma with 3 keeps the index in range. Depths above 8 add a suffix, so chroma 1 at
    // 10 bits gives "yuv420p10le".
    std::string name = kLayouts[f.chroma & 3];
    if (f.bitDepth > 8) name += std::to_string(f.bitDepth) + "le";
    return name;
}

std::string EsSummary(const EsFormat& f) {
    std::string s;
    // Empty parts are skipped, and the separator goes only between parts, so the summary never
    // starts with one.
    const auto add = [&s](const std::string& part, const char* separator = ", ") {
        if (part.empty()) return;
        if (!s.empty()) s += separator;
        s += part;
    };
    switch (f.codec) {
        case EsCodec::Unknown:
            return "";
        case EsCodec::DvbSubtitle:
            return "DVB subtitles";
        case EsCodec::Teletext:
            return "Teletext";
        case EsCodec::Scte35:
            return "SCTE-35 splice information";
        case EsCodec::Klv:
            return "KLV metadata";
        case EsCodec::Id3:
            return "ID3 metadata";
        case EsCodec::PrivateData:
            return "private data";
        default:
            break;
    }
    if (EsIsVideo(f.codec)) {
        static constexpr const char* kNames[] = {"", "MPEG-1 video", "MPEG-2 video", "H.264",
                                                 "H.265"};
        // Indexed by the integer value of f.codec: entry 0 is empty, and the next four names line
        // up with enum values 1 to 4.
        s = kNames[static_cast<int>(f.codec)];
        const std::string profile = EsProfileName(f), level = EsLevelText(f);
        if (!profile.empty() || !level.empty())
            s += " " + profile + (level.empty() ? "" : "@" + level);
        if (f.codec == EsCodec::H265 && f.highTier) s += " High tier";
        if (f.width > 0)
            add(std::to_string(f.width) + "\u00d7" + std::to_string(f.height) +
                (f.interlaced ? "i" : ""));
        // Both terms must be non-zero, which also keeps the division defined; 30000/1001 prints as
        // "29.97 fps".
        if (f.frameRateNum && f.frameRateDen)
            add(Number(double(f.frameRateNum) / f.frameRateDen) + " fps");
        if (f.chroma >= 0) {
            std::string layout = EsChromaText(f.chroma);
            if (f.bitDepth > 0) layout += " " + std::to_string(f.bitDepth) + "-bit";
            add(layout);
        }
        // The bit rate in bits per second is shown in kb/s: 15000000 gives "15000 kb/s".
        if (f.bitRate) add(Number(f.bitRate / 1000.0) + " kb/s");
        return s;
    }
    s = AudioName(f);
    // Audio parts are joined with spaces rather than commas, as in "AAC-LC 48 kHz stereo 128
    // kb/s".
    if (f.sampleRate) add(Number(f.sampleRate / 1000.0) + " kHz", " ");
    add(ChannelText(f), " ");
    if (f.bitRate) add(Number(f.bitRate / 1000.0) + " kb/s", " ");
    return s;
}

std::string EsPictureText(const EsPicture& p, EsCodec codec) {
    // For H.265 the NAL unit type decides first: 19 or 20 is IDR, 21 is CRA, and 16 to 18 is BLA.
    // Other types fall through to the idr flag and the picture type.
    if (codec == EsCodec::H265 && p.nalType >= 0) {
        if (p.nalType == 19 || p.nalType == 20) return "IDR";
        if (p.nalType == 21) return "CRA";
        if (p.nalType >= 16 && p.nalType <= 18) return "BLA";
    }
    if (p.idr) return "IDR";
    switch (p.type) {
        case EsPictureType::I:
            return "I";
        case EsPictureType::P:
            return "P";
        case EsPictureType::B:
            return "B";
        case EsPictureType::D:
            return "D";
        default:
            return "";
    }
}
