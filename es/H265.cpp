/*
 * Reads the header fields of H.265 NAL units through an EsBits reader. It fills an EsFormat from
 * the VPS and SPS, stores each PPS's count of extra slice header bits in H265State, and types the
 * current EsPicture from its first slice. ParseH265Nal gets the unit type from the two-byte header
 * and sets the picture's flags when the unit is the first slice. It starts the bit reader only for
 * parameter sets, delimiters and first slices, or for any unit when a sink wants the fields.
 * Format values are written only after reads that were not truncated. A slice reaches slice_type
 * with the right number of skipped bits only when its PPS was parsed first.
 */
#include "es/H265.h"

#include <algorithm>

#include "es/VuiVideo.h"

namespace {

// Only the general profile, level and tier are kept; every sub-layer field is stepped over.
struct ProfileTierLevel {
    uint32_t profile = 0, level = 0;
    bool highTier = false;
};

// The general part is 96 bits: 2 + 1 + 5 + 32 + 4 flags + 44 skipped + 8. Then come one pair of
// presence flags per sub-layer, padded to eight pairs, then 88 bits for each present sub-layer
// profile and 8 for each present level. For example, maxSubLayersMinus1 2 reads 4 flag bits, skips
// 12 reserved bits, and then skips 96 bits when both sub-layers have a profile and a level.
ProfileTierLevel ReadProfileTierLevel(EsBits& b, uint32_t maxSubLayersMinus1) {
    EsHeaderScope scope(b, "profile_tier_level");
    ProfileTierLevel ptl;
    b.U("general_profile_space", 2);
    ptl.highTier = b.Flag("general_tier_flag");
    ptl.profile = b.U("general_profile_idc", 5);
    b.U("general_profile_compatibility_flags", 32);
    b.U("general_progressive_source_flag", 1);
    b.U("general_interlaced_source_flag", 1);
    b.U("general_non_packed_constraint_flag", 1);
    b.U("general_frame_only_constraint_flag", 1);
    b.Skip(44);  // the constraint flags of the range extensions and reserved bits
    ptl.level = b.U("general_level_idc", 8);
    bool profilePresent[8] = {}, levelPresent[8] = {};
    // Clamping to 7 keeps every index inside the eight-entry presence arrays.
    const uint32_t sub = std::min<uint32_t>(maxSubLayersMinus1, 7);
    for (uint32_t i = 0; i < sub; ++i) {
        profilePresent[i] = b.Flag("sub_layer_profile_present_flag");
        levelPresent[i] = b.Flag("sub_layer_level_present_flag");
    }
    // With no sub-layers, neither the flags nor their padding are present, so nothing is skipped.
    if (sub > 0) b.Skip(2 * (8 - sub));
    for (uint32_t i = 0; i < sub; ++i) {
        if (profilePresent[i]) b.Skip(88);
        if (levelPresent[i]) b.Skip(8);
    }
    return ptl;
}

// Shared by the VPS and the SPS, so both write the same four fields in the same way.
void ApplyProfileTierLevel(const ProfileTierLevel& ptl, EsFormat& format) {
    format.codec = EsCodec::H265;
    format.profile = static_cast<int32_t>(ptl.profile);
    format.level = static_cast<int32_t>(ptl.level);
    format.highTier = ptl.highTier;
}

void Vps(EsBits& b, EsFormat& format) {
    EsHeaderScope scope(b, "video_parameter_set_rbsp");
    b.U("vps_video_parameter_set_id", 4);
    b.U("vps_base_layer_internal_flag", 1);
    b.U("vps_base_layer_available_flag", 1);
    b.U("vps_max_layers_minus1", 6);
    const uint32_t sub = b.U("vps_max_sub_layers_minus1", 3);
    b.U("vps_temporal_id_nesting_flag", 1);
    b.U("vps_reserved_0xffff_16bits", 16);
    const ProfileTierLevel ptl = ReadProfileTierLevel(b, sub);
    // The VPS fills in profile data only while no picture size has been set, so a VPS that follows
    // an SPS does not overwrite the SPS's values.
    if (!b.Truncated() && format.width == 0) ApplyProfileTierLevel(ptl, format);
}

// Steps over a short-term reference picture set; `deltaPocs` keeps each set's picture count
// (the next set may be predicted from it).
bool ShortTermRefPicSet(EsBits& b, uint32_t index, uint32_t count, uint8_t* deltaPocs) {
    bool predicted = false;
    if (index != 0) predicted = b.Flag("inter_ref_pic_set_prediction_flag");
    if (predicted) {
        uint32_t deltaIdx = 1;
        // delta_idx_minus1 is present only when index equals count. In the SPS loop the index is
        // always below count, so a predicted set there is always predicted from the previous set.
        if (index == count) deltaIdx = b.Ue("delta_idx_minus1") + 1;
        // Rejects a reference before set 0. The false return makes Sps stop before the long-term
        // sets and the VUI.
        if (deltaIdx > index) return false;
        b.U("delta_rps_sign", 1);
        b.Ue("abs_delta_rps_minus1");
        const uint32_t ref = deltaPocs[index - deltaIdx];
        uint32_t pictures = 0;
        // The loop reads ref + 1 flag groups: one for each picture of the reference set plus one
        // more. A set of 3 pictures gives 4 groups. The count of kept pictures is clamped to 32 so
        // it fits the byte array.
        for (uint32_t j = 0; j <= ref && !b.Truncated(); ++j) {
            const bool used = b.Flag("used_by_curr_pic_flag");
            bool useDelta = true;
            if (!used) useDelta = b.Flag("use_delta_flag");
            if (used || useDelta) ++pictures;
        }
        deltaPocs[index] = static_cast<uint8_t>(std::min<uint32_t>(pictures, 32));
        return true;
    }
    const uint32_t negative = b.Ue("num_negative_pics");
    const uint32_t positive = b.Ue("num_positive_pics");
    // Larger counts stop the SPS before the VUI. The format fields applied earlier stay in place.
    if (negative > 16 || positive > 16) return false;
    for (uint32_t i = 0; i < negative + positive && !b.Truncated(); ++i) {
        b.Ue("delta_poc_minus1");
        b.U("used_by_curr_pic_flag", 1);
    }
    // Both counts are at most 16, so the sum fits in a byte.
    deltaPocs[index] = static_cast<uint8_t>(negative + positive);
    return true;
}

// There are four size ids with six matrices each, except size 3, which steps by 3 and so reads
// only matrices 0 and 3. The coefficient count is 16 for size 0 and 64 for every other size. Sizes
// 2 and 3 also carry a DC coefficient first. A matrix predicted from another carries only a delta
// id.
void SkipScalingListData(EsBits& b) {
    for (int size = 0; size < 4; ++size) {
        for (int matrix = 0; matrix < 6; matrix += size == 3 ? 3 : 1) {
            if (!b.Flag("scaling_list_pred_mode_flag")) {
                b.Ue("scaling_list_pred_matrix_id_delta");
                continue;
            }
            const int coefs = std::min(64, 1 << (4 + (size << 1)));
            if (size > 1) b.Se("scaling_list_dc_coef_minus8");
            for (int i = 0; i < coefs && !b.Truncated(); ++i) b.Se("scaling_list_delta_coef");
        }
    }
}

void Vui(EsBits& b, uint32_t maxSubLayersMinus1, EsFormat& format) {
    EsHeaderScope scope(b, "vui_parameters");
    ReadVuiVideo(b, "matrix_coeffs", format);
    b.U("neutral_chroma_indication_flag", 1);
    // field_seq_flag marks the stream as interlaced. A clear flag leaves any earlier value
    // unchanged.
    if (b.Flag("field_seq_flag")) format.interlaced = true;
    b.U("frame_field_info_present_flag", 1);
    if (b.Flag("default_display_window_flag")) {
        b.Ue("def_disp_win_left_offset");
        b.Ue("def_disp_win_right_offset");
        b.Ue("def_disp_win_top_offset");
        b.Ue("def_disp_win_bottom_offset");
    }
    (void)maxSubLayersMinus1;
    // The tick and time scale are reduced by their greatest common divisor. For example, 60000 and
    // 2002 share a divisor of 2, which gives 30000/1001.
    if (b.Flag("vui_timing_info_present_flag")) {
        const uint32_t units = b.U("vui_num_units_in_tick", 32);
        const uint32_t scale = b.U("vui_time_scale", 32);
        if (units && scale && !b.Truncated()) {
            uint32_t a = scale, c = units;
            while (c) {
                const uint32_t t = a % c;
                a = c;
                c = t;
            }
            format.frameRateNum = scale / a;
            format.frameRateDen = units / a;
            EsNote(b.Sink(), "frame rate %u/%u", format.frameRateNum, format.frameRateDen);
        }
        // The HRD that may follow says nothing shown here.
    }
}

// Reads up to the conformance window and bit depth, then commits profile, chroma, depth and size.
// It then walks every field before the VUI so that the timing info can be reached. Any early
// return after the commit keeps those values, with the frame rate left at zero.
void Sps(EsBits& b, EsFormat& format) {
    EsHeaderScope scope(b, "seq_parameter_set_rbsp");
    b.U("sps_video_parameter_set_id", 4);
    const uint32_t sub = b.U("sps_max_sub_layers_minus1", 3);
    b.U("sps_temporal_id_nesting_flag", 1);
    const ProfileTierLevel ptl = ReadProfileTierLevel(b, sub);
    b.Ue("sps_seq_parameter_set_id");
    // The mask keeps the chroma value in the range 0 to 3 used by the crop units and by
    // format.chroma.
    const uint32_t chroma = b.Ue("chroma_format_idc") & 3;
    bool separate = false;
    if (chroma == 3) separate = b.Flag("separate_colour_plane_flag");
    int64_t width = b.Ue("pic_width_in_luma_samples");
    int64_t height = b.Ue("pic_height_in_luma_samples");
    if (b.Flag("conformance_window_flag")) {
        const uint32_t left = b.Ue("conf_win_left_offset");
        const uint32_t right = b.Ue("conf_win_right_offset");
        const uint32_t top = b.Ue("conf_win_top_offset");
        const uint32_t bottom = b.Ue("conf_win_bottom_offset");
        // Offsets count in chroma samples. 4:2:0 scales both axes by 2 and 4:2:2 scales only the
        // width. For example, 1920x1088 in 4:2:0 with a bottom offset of 4 gives 1088 - 8 = 1080.
        const int64_t unitX = !separate && (chroma == 1 || chroma == 2) ? 2 : 1;
        const int64_t unitY = !separate && chroma == 1 ? 2 : 1;
        const int64_t w = width - unitX * (int64_t{left} + right);
        const int64_t h = height - unitY * (int64_t{top} + bottom);
        // A window that would leave a zero or negative size is ignored, and the coded size is
        // kept.
        if (w > 0 && h > 0) {
            width = w;
            height = h;
        }
    }
    const uint32_t depthLuma = b.Ue("bit_depth_luma_minus8") + 8;
    b.Ue("bit_depth_chroma_minus8");
    EsNote(b.Sink(), "picture %lld x %lld, %u-bit", static_cast<long long>(width),
           static_cast<long long>(height), depthLuma);
    // Returning before any write means a cut SPS leaves the previous format whole.
    if (b.Truncated()) return;
    ApplyProfileTierLevel(ptl, format);
    format.chroma = static_cast<int8_t>(chroma);
    // The clamps keep the depth and size within the format's narrow types.
    format.bitDepth = static_cast<int8_t>(std::min<uint32_t>(depthLuma, 16));
    format.width = static_cast<int32_t>(std::min<int64_t>(width, 65535));
    format.height = static_cast<int32_t>(std::min<int64_t>(height, 65535));
    // Clears any rate from an earlier SPS, so only this SPS's VUI can set one.
    format.frameRateNum = format.frameRateDen = 0;

    // On to the VUI, through the fields between.
    const uint32_t log2MaxPocLsb = b.Ue("log2_max_pic_order_cnt_lsb_minus4") + 4;
    const bool subLayerOrdering = b.Flag("sps_sub_layer_ordering_info_present_flag");
    // Without ordering info, only the entry for the highest sub-layer is coded, so the loop starts
    // at sub.
    for (uint32_t i = subLayerOrdering ? 0 : sub; i <= sub && !b.Truncated(); ++i) {
        b.Ue("sps_max_dec_pic_buffering_minus1");
        b.Ue("sps_max_num_reorder_pics");
        b.Ue("sps_max_latency_increase_plus1");
    }
    b.Ue("log2_min_luma_coding_block_size_minus3");
    b.Ue("log2_diff_max_min_luma_coding_block_size");
    b.Ue("log2_min_luma_transform_block_size_minus2");
    b.Ue("log2_diff_max_min_luma_transform_block_size");
    b.Ue("max_transform_hierarchy_depth_inter");
    b.Ue("max_transform_hierarchy_depth_intra");
    if (b.Flag("scaling_list_enabled_flag") && b.Flag("sps_scaling_list_data_present_flag"))
        SkipScalingListData(b);
    b.U("amp_enabled_flag", 1);
    b.U("sample_adaptive_offset_enabled_flag", 1);
    if (b.Flag("pcm_enabled_flag")) {
        b.U("pcm_sample_bit_depth_luma_minus1", 4);
        b.U("pcm_sample_bit_depth_chroma_minus1", 4);
        b.Ue("log2_min_pcm_luma_coding_block_size_minus3");
        b.Ue("log2_diff_max_min_pcm_luma_coding_block_size");
        b.U("pcm_loop_filter_disabled_flag", 1);
    }
    const uint32_t sets = b.Ue("num_short_term_ref_pic_sets");
    // At most 64 sets fit the 65-entry deltaPocs array. Larger counts end the parse before the
    // VUI.
    if (sets > 64) return;
    uint8_t deltaPocs[65] = {};
    for (uint32_t i = 0; i < sets && !b.Truncated(); ++i)
        if (!ShortTermRefPicSet(b, i, sets, deltaPocs)) return;
    if (b.Flag("long_term_ref_pics_present_flag")) {
        const uint32_t longTerm = b.Ue("num_long_term_ref_pics_sps");
        if (longTerm > 32) return;
        for (uint32_t i = 0; i < longTerm && !b.Truncated(); ++i) {
            // The width is clamped to 16 bits because the coded log2 size can be any Exp-Golomb
            // value.
            b.U("lt_ref_pic_poc_lsb_sps", static_cast<int>(std::min<uint32_t>(log2MaxPocLsb, 16)));
            b.U("used_by_curr_pic_lt_sps_flag", 1);
        }
    }
    b.U("sps_temporal_mvp_enabled_flag", 1);
    b.U("strong_intra_smoothing_enabled_flag", 1);
    if (b.Flag("vui_parameters_present_flag")) {
        // The VUI is read into a copy and committed only when it was not cut short, so a half-read
        // timing section never reaches the format.
        EsFormat vui = format;
        Vui(b, sub, vui);
        if (!b.Truncated()) format = vui;
    }
}

// Types 16 to 23 are the intra random access point range. This covers BLA, IDR, CRA and the
// reserved IRAP types.
bool IsIrap(uint32_t type) {
    return type >= 16 && type <= 23;
}

void Pps(EsBits& b, H265State& state) {
    EsHeaderScope scope(b, "pic_parameter_set_rbsp");
    const uint32_t id = b.Ue("pps_pic_parameter_set_id");
    b.Ue("pps_seq_parameter_set_id");
    b.U("dependent_slice_segments_enabled_flag", 1);
    b.U("output_flag_present_flag", 1);
    const uint32_t extra = b.U("num_extra_slice_header_bits", 3);
    // PPS ids of 64 or above, and truncated PPSs, are not recorded. Their slices later take the
    // assumed zero.
    if (!b.Truncated() && id < state.extraSliceHeaderBits.size())
        state.extraSliceHeaderBits[id] = static_cast<int8_t>(extra);
}

// The first fields of a slice segment header, up to slice_type when the segment starts the
// picture (later ones need the picture's size to be read).
void SliceHeader(EsBits& b, uint32_t type, const H265State& state, EsPicture& picture) {
    EsHeaderScope scope(b, "slice_segment_header");
    const bool first = b.Flag("first_slice_segment_in_pic_flag");
    // IRAP slices carry this flag before the PPS id, so it must be consumed to read the id
    // correctly.
    if (IsIrap(type)) b.U("no_output_of_prior_pics_flag", 1);
    const uint32_t ppsId = b.Ue("slice_pic_parameter_set_id");
    // Later segments of a picture stop here because their remaining fields depend on the picture
    // size.
    if (!first || ppsId >= state.extraSliceHeaderBits.size()) return;
    int32_t extra = state.extraSliceHeaderBits[ppsId];
    if (extra < 0) {
        // Encoders leave them out nearly always; a picture read without its PPS still gets a type.
        EsNote(b.Sink(), "(its PPS was not seen: no extra slice header bits assumed)");
        extra = 0;
    }
    b.Skip(extra);
    const uint32_t sliceType = b.Ue("slice_type");
    // Values 0, 1 and 2 index the tables below as B, P and I. Any other value leaves the picture
    // untyped.
    if (b.Truncated() || sliceType > 2) return;
    static constexpr EsPictureType kTypes[] = {EsPictureType::B, EsPictureType::P,
                                               EsPictureType::I};
    static constexpr const char* kNames[] = {"B", "P", "I"};
    EsNote(b.Sink(), "%s slice", kNames[sliceType]);
    if (picture.nalType == static_cast<int32_t>(type) && picture.type == EsPictureType::None)
        picture.type = kTypes[sliceType];
}

}  // namespace

const char* H265NalName(uint32_t type) {
    static constexpr const char* kNames[] = {
        "TRAIL_N slice", "TRAIL_R slice", "TSA_N slice",  "TSA_R slice",  "STSA_N slice",
        "STSA_R slice",  "RADL_N slice",  "RADL_R slice", "RASL_N slice", "RASL_R slice"};
    // Types 0 to 9 come from the table. Types 10 to 15, 22 to 31 and 41 and above fall to the
    // generic name.
    if (type < 10) return kNames[type];
    switch (type) {
        case 16:
        case 17:
        case 18:
            return "BLA slice";
        case 19:
        case 20:
            return "IDR slice";
        case 21:
            return "CRA slice";
        case 32:
            return "VPS";
        case 33:
            return "SPS";
        case 34:
            return "PPS";
        case 35:
            return "access unit delimiter";
        case 36:
            return "end of sequence";
        case 37:
            return "end of bitstream";
        case 38:
            return "filler data";
        case 39:
            return "prefix SEI";
        case 40:
            return "suffix SEI";
        default:
            return "NAL unit";
    }
}

int32_t ParseH265Nal(const uint8_t* nal, int32_t size, int64_t blockByte, H265State& state,
                     EsFormat& format, EsPicture& picture, EsFieldSink* sink, EsBits& b) {
    if (nal == nullptr || size < 2) return -1;
    // The type is bits 1 to 6 of the first header byte, below forbidden_zero_bit.
    const uint32_t type = (nal[0] >> 1) & 0x3F;
    const bool slice = type < 32;
    // The caller marks a new picture with a negative nalType. The first slice after that mark
    // starts the picture, and later slices leave it alone.
    const bool firstSlice = slice && picture.nalType < 0;
    if (firstSlice) {
        picture.nalType = static_cast<int32_t>(type);
        picture.irap = IsIrap(type);
        picture.idr = type == 19 || type == 20;
        if (picture.irap) picture.type = EsPictureType::I;
    }
    // Either a VPS or an SPS counts as a sequence header for the picture.
    if (type == 32 || type == 33) picture.sequenceHeader = true;
    const bool wanted = type == 32 || type == 33 || type == 34 || type == 35 || firstSlice;
    // Without a sink, units that set nothing are only classified, and their bits are never read.
    if (!wanted && sink == nullptr) return static_cast<int32_t>(type);
    // A slice is read from at most 16 bytes, enough for the first fields that SliceHeader needs.
    b.Start(nal, slice ? std::min(size, 16) : size, blockByte, true, sink);
    if (sink) sink->Open(H265NalName(type), b.BlockBit(0));
    b.U("forbidden_zero_bit", 1);
    b.U("nal_unit_type", 6, H265NalName(type));
    b.U("nuh_layer_id", 6);
    b.U("nuh_temporal_id_plus1", 3);
    if (slice) {
        if (IsIrap(type)) EsNote(sink, "(an intra random access point)");
        SliceHeader(b, type, state, picture);
    } else if (type == 34) {
        Pps(b, state);
    } else if (type == 32) {
        Vps(b, format);
    } else if (type == 33) {
        Sps(b, format);
    } else if (type == 35) {
        // The access unit delimiter carries only pic_type, which is recorded for the sink and not
        // kept.
        b.U("pic_type", 3);
    }
    if (sink) sink->Close();
    return static_cast<int32_t>(type);
}
