#pragma once
// The start of the VUI that H.264 and H.265 share (aspect ratio, overscan, video signal type with
// its colour description, chroma location), read into any record with the fields sarWidth,
// sarHeight, colourPrimaries, transfer and matrix.
#include <cstdint>
#include <iterator>

#include "es/EsFields.h"

// Sample aspect ratios by aspect_ratio_idc 0-16; 255 gives them explicitly.
inline constexpr uint16_t kVuiSampleAspectRatios[][2] = {
    {0, 0},   {1, 1},   {12, 11}, {10, 11}, {16, 11},  {40, 33}, {24, 11}, {20, 11}, {32, 11},
    {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};

// `matrixName`: the two standards name the matrix field differently.
template <class Target>
void ReadVuiVideo(EsBits& b, const char* matrixName, Target& t) {
    if (b.Flag("aspect_ratio_info_present_flag")) {
        const uint32_t idc = b.U("aspect_ratio_idc", 8);
        if (idc == 255) {
            t.sarWidth = static_cast<uint16_t>(b.U("sar_width", 16));
            t.sarHeight = static_cast<uint16_t>(b.U("sar_height", 16));
        } else if (idc < std::size(kVuiSampleAspectRatios)) {
            t.sarWidth = kVuiSampleAspectRatios[idc][0];
            t.sarHeight = kVuiSampleAspectRatios[idc][1];
        }
        if (t.sarWidth) EsNote(b.Sink(), "sample aspect ratio %u:%u", t.sarWidth, t.sarHeight);
    }
    if (b.Flag("overscan_info_present_flag")) b.U("overscan_appropriate_flag", 1);
    if (b.Flag("video_signal_type_present_flag")) {
        b.U("video_format", 3);
        b.U("video_full_range_flag", 1);
        if (b.Flag("colour_description_present_flag")) {
            t.colourPrimaries = static_cast<int32_t>(b.U("colour_primaries", 8));
            t.transfer = static_cast<int32_t>(b.U("transfer_characteristics", 8));
            t.matrix = static_cast<int32_t>(b.U(matrixName, 8));
        }
    }
    if (b.Flag("chroma_loc_info_present_flag")) {
        b.Ue("chroma_sample_loc_type_top_field");
        b.Ue("chroma_sample_loc_type_bottom_field");
    }
}
