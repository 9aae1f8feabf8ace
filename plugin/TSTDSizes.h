#pragma once
// The buffer sizes and leak rates of the transport stream system target decoder per kind of
// elementary stream: MPEG-2 video by profile and level, AVC and HEVC by level, audio by its
// fixed sizes. Read from the PMT's stream_type and descriptors and refined from the stream's own
// headers (sequence header, sequence parameter set, ADTS header) when they are met.
#include <cstdint>

struct TSTDSizes {
    enum Kind : int32_t { kNone, kMPEGVideo, kMPEGAudio, kAAC, kAC3, kAVC, kHEVC };
    Kind kind = kNone;
    double rxBitsPerSecond = 0;  // the transport buffer's leak rate
    double bufferBytes = 0;      // MB and EB together (video), B (audio)
    bool fromStream = false;     // the sizes come from the stream's or descriptor's own level
    char label[64] = "";         // "MPEG-2 video MP@ML", "AVC level 4.0 (default)"

    // From the PMT: the sizes of the stream type, at the defaults until its level is known.
    static TSTDSizes ForStreamType(uint8_t streamType, const uint8_t* descriptors, int32_t size);
    // Looks for the header that names the level in the first bytes of the elementary stream;
    // true when it was found and the sizes now follow it.
    bool Learn(const uint8_t* es, int32_t size);
    // MPEG-2 video by profile_and_level_indication, AVC by profile_idc and level_idc, HEVC by
    // general_tier_flag and general_level_idc, AAC by channel count.
    void MPEG2Video(int32_t profileAndLevel, bool known);
    void AVC(int32_t profileIdc, int32_t levelIdc, bool known);
    void HEVC(bool highTier, int32_t levelIdc, bool known);
    void AAC(int32_t channels);
};
