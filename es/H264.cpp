/*
 * Reads H.264 NAL units for the elementary-stream view. ParseH264Nal reads the header byte and
 * dispatches to the SPS, PPS, SEI, delimiter and slice readers, which pull fields through an
 * EsBits that also reports them to the sink. H264State carries what later units need: SPS records
 * by id and the SPS id of each PPS. A slice can therefore read frame_num only after both were
 * seen. Sps fills the EsFormat through H264FormatFromSps, while SEI, delimiter and slices mark the
 * caller's EsPicture.
 */
#include "es/H264.h"

#include <algorithm>

#include "es/VuiVideo.h"

namespace {

// The slice_type names, for types 0..9 (5..9: every slice of the picture has that type).
constexpr const char* kSliceTypes[] = {"P", "B", "I", "SP", "SI"};

// slice_type 5..9 repeat 0..4, so the remainder picks the kind, with SP counted as P and SI as I;
// for example, 7 gives 2, which is I.
EsPictureType SliceTypeToPicture(uint32_t sliceType) {
    switch (sliceType % 5) {
        case 0:
        case 3:
            return EsPictureType::P;
        case 1:
            return EsPictureType::B;
        default:
            return EsPictureType::I;
    }
}

// Steps over one scaling list, reading delta_scale only while the next value is nonzero; once a
// delta makes it zero, the remaining entries read no bits.
void ScalingList(EsBits& b, int size) {
    int32_t last = 8, next = 8;
    for (int j = 0; j < size && !b.Truncated(); ++j) {
        if (next != 0) {
            const int32_t delta = b.Se("delta_scale");
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

// Only the first CPB's values are kept, each value plus one shifted by its scale:
// bit_rate_value_minus1 3124 with bit_rate_scale 4 gives 3125 << 10 = 3,200,000 b/s. Results
// saturate at UINT32_MAX, and at most 32 entries are read.
void Hrd(EsBits& b, H264Sps& sps) {
    EsHeaderScope scope(b, "hrd_parameters");
    const uint32_t count = b.Ue("cpb_cnt_minus1") + 1;
    const uint32_t rateScale = b.U("bit_rate_scale", 4);
    const uint32_t sizeScale = b.U("cpb_size_scale", 4);
    for (uint32_t i = 0; i < count && i < 32 && !b.Truncated(); ++i) {
        const uint32_t rate = b.Ue("bit_rate_value_minus1");
        const uint32_t size = b.Ue("cpb_size_value_minus1");
        b.U("cbr_flag", 1);
        if (i == 0) {
            sps.bitRate = static_cast<uint32_t>(
                std::min<uint64_t>((uint64_t{rate} + 1) << (6 + rateScale), UINT32_MAX));
            sps.cpbSize = static_cast<uint32_t>(
                std::min<uint64_t>((uint64_t{size} + 1) << (4 + sizeScale), UINT32_MAX));
            EsNote(b.Sink(), "bit rate %u b/s, CPB size %u bits", sps.bitRate, sps.cpbSize);
        }
    }
    b.U("initial_cpb_removal_delay_length_minus1", 5);
    b.U("cpb_removal_delay_length_minus1", 5);
    b.U("dpb_output_delay_length_minus1", 5);
    b.U("time_offset_length", 5);
}

// Fields are read in bitstream order, so each must be consumed even when its value is dropped;
// skipping one would misalign every field after it.
void Vui(EsBits& b, H264Sps& sps) {
    EsHeaderScope scope(b, "vui_parameters");
    ReadVuiVideo(b, "matrix_coefficients", sps);
    if (b.Flag("timing_info_present_flag")) {
        sps.unitsInTick = b.U("num_units_in_tick", 32);
        sps.timeScale = b.U("time_scale", 32);
        b.U("fixed_frame_rate_flag", 1);
        // The note shows two ticks per frame: time_scale 50 with num_units_in_tick 1 reads 50/2.
        if (sps.unitsInTick)
            EsNote(b.Sink(), "frame rate %u/%u", sps.timeScale, 2 * sps.unitsInTick);
    }
    const bool nal = b.Flag("nal_hrd_parameters_present_flag");
    if (nal) Hrd(b, sps);
    const bool vcl = b.Flag("vcl_hrd_parameters_present_flag");
    // When both HRDs are present, the VCL one is read into a copy and discarded, so the NAL HRD's
    // rate and size stay.
    if (vcl) {
        H264Sps ignored = sps;
        Hrd(b, nal ? ignored : sps);
    }
    if (nal || vcl) b.U("low_delay_hrd_flag", 1);
    b.U("pic_struct_present_flag", 1);
    // The bitstream restriction fields that follow change nothing shown here.
}

// Profiles whose SPS carries chroma format, bit depths and scaling matrices; for the others, those
// fields are absent and the H264Sps values stay as constructed.
bool HasChromaInfo(uint32_t profile) {
    switch (profile) {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135:
            return true;
        default:
            return false;
    }
}

// Reads into a local record and derives the cropped picture size along the way; the record is
// stored under its id and copied into the format only at the end.
void Sps(EsBits& b, H264State& state, EsFormat& format) {
    EsHeaderScope scope(b, "seq_parameter_set_rbsp");
    H264Sps sps;
    sps.profile = static_cast<uint8_t>(b.U("profile_idc", 8));
    sps.constraints = static_cast<uint8_t>(b.U("constraint_set_flags", 8));
    sps.level = static_cast<uint8_t>(b.U("level_idc", 8));
    const uint32_t id = b.Ue("seq_parameter_set_id");
    if (HasChromaInfo(sps.profile)) {
        // Masked to two bits, so a corrupt value still names one of the four chroma formats.
        sps.chroma = static_cast<uint8_t>(b.Ue("chroma_format_idc") & 3);
        if (sps.chroma == 3) sps.separateColourPlanes = b.Flag("separate_colour_plane_flag");
        sps.bitDepthLuma =
            static_cast<uint8_t>(8 + std::min<uint32_t>(b.Ue("bit_depth_luma_minus8"), 8));
        sps.bitDepthChroma =
            static_cast<uint8_t>(8 + std::min<uint32_t>(b.Ue("bit_depth_chroma_minus8"), 8));
        b.U("qpprime_y_zero_transform_bypass_flag", 1);
        if (b.Flag("seq_scaling_matrix_present_flag")) {
            // The six 4x4 lists come first, then the 8x8 ones: two for 4:2:0 or 4:2:2, six for
            // 4:4:4.
            const int lists = sps.chroma != 3 ? 8 : 12;
            for (int i = 0; i < lists && !b.Truncated(); ++i)
                if (b.Flag("seq_scaling_list_present_flag")) ScalingList(b, i < 6 ? 16 : 64);
        }
    }
    sps.log2MaxFrameNum =
        static_cast<uint8_t>(std::min<uint32_t>(b.Ue("log2_max_frame_num_minus4"), 12) + 4);
    const uint32_t pocType = b.Ue("pic_order_cnt_type");
    if (pocType == 0) {
        b.Ue("log2_max_pic_order_cnt_lsb_minus4");
    } else if (pocType == 1) {
        b.U("delta_pic_order_always_zero_flag", 1);
        b.Se("offset_for_non_ref_pic");
        b.Se("offset_for_top_to_bottom_field");
        const uint32_t cycle = b.Ue("num_ref_frames_in_pic_order_cnt_cycle");
        for (uint32_t i = 0; i < cycle && i < 256 && !b.Truncated(); ++i)
            b.Se("offset_for_ref_frame");
    }
    b.Ue("max_num_ref_frames");
    b.U("gaps_in_frame_num_value_allowed_flag", 1);
    // Both clamps cap the picture at 1024 units, i.e. 16384 luma samples across, before any field
    // doubling.
    const uint32_t widthMbs = std::min<uint32_t>(b.Ue("pic_width_in_mbs_minus1"), 1023) + 1;
    const uint32_t heightUnits =
        std::min<uint32_t>(b.Ue("pic_height_in_map_units_minus1"), 1023) + 1;
    sps.frameMbsOnly = b.Flag("frame_mbs_only_flag");
    if (!sps.frameMbsOnly) b.U("mb_adaptive_frame_field_flag", 1);
    b.U("direct_8x8_inference_flag", 1);
    int32_t width = static_cast<int32_t>(widthMbs * 16);
    // Without frame_mbs_only, each map unit covers two macroblock rows, so the height doubles.
    int32_t height = static_cast<int32_t>(heightUnits * 16 * (sps.frameMbsOnly ? 1 : 2));
    if (b.Flag("frame_cropping_flag")) {
        const uint32_t left = b.Ue("frame_crop_left_offset");
        const uint32_t right = b.Ue("frame_crop_right_offset");
        const uint32_t top = b.Ue("frame_crop_top_offset");
        const uint32_t bottom = b.Ue("frame_crop_bottom_offset");
        // Crop offsets count in chroma units. For 4:2:0 frames unitX and unitY are 2, so 1920x1088
        // with frame_crop_bottom_offset 4 gives 1088 - 8 = 1080; fields double unitY again.
        const bool sampled = sps.chroma != 0 && !sps.separateColourPlanes;
        const int64_t unitX = sampled && sps.chroma < 3 ? 2 : 1;
        const int64_t unitY = (sampled && sps.chroma == 1 ? 2 : 1) * (sps.frameMbsOnly ? 1 : 2);
        const int64_t w = width - unitX * (int64_t{left} + right);
        const int64_t h = height - unitY * (int64_t{top} + bottom);
        if (w > 0 && h > 0) {
            width = static_cast<int32_t>(w);
            height = static_cast<int32_t>(h);
        } else {
            EsNote(b.Sink(), "(the cropping removes the whole picture: ignored)");
        }
    }
    sps.width = width;
    sps.height = height;
    EsNote(b.Sink(), "picture %d x %d%s", width, height,
           sps.frameMbsOnly ? " (frames)" : " (frames or fields)");
    if (b.Flag("vui_parameters_present_flag")) Vui(b, sps);
    if (b.Truncated()) return;  // nothing of a cut SPS is kept
    sps.valid = true;
    // An id outside the state's table is not stored, yet the format is still updated from this
    // SPS.
    if (id < state.sps.size()) {
        state.sps[id] = sps;
        state.lastSps = static_cast<int32_t>(id);
    }
    H264FormatFromSps(sps, format);
}

// Links a PPS id to its SPS id; both ids must fit the state's tables, and nothing is stored when
// the bits ran out.
void Pps(EsBits& b, H264State& state) {
    EsHeaderScope scope(b, "pic_parameter_set_rbsp");
    const uint32_t id = b.Ue("pic_parameter_set_id");
    const uint32_t sps = b.Ue("seq_parameter_set_id");
    b.U("entropy_coding_mode_flag", 1);
    if (!b.Truncated() && id < state.ppsSps.size() && sps < state.sps.size())
        state.ppsSps[id] = static_cast<int8_t>(sps);
}

void Aud(EsBits& b, EsPicture& picture) {
    EsHeaderScope scope(b, "access_unit_delimiter_rbsp");
    static constexpr const char* kTypes[] = {"I",      "I, P",  "I, P, B",      "SI",
                                             "SI, SP", "I, SI", "I, SI, P, SP", "I, SI, P, SP, B"};
    const uint32_t t = b.U("primary_pic_type", 3);
    if (picture.type == EsPictureType::None && !b.Truncated()) {
        // The delimiter bounds the slice types: only "I" (or "I, SI") says what the picture is.
        if (t == 0 || t == 5) picture.type = EsPictureType::I;
    }
    EsNote(b.Sink(), "slice types: %s", kTypes[t & 7]);
}

// Reads no further than frame_num, whose width comes from the SPS reached through the slice's PPS.
// It is skipped when either is unknown or the SPS codes colour planes separately.
void Slice(EsBits& b, uint32_t nalType, const H264State& state, EsPicture& picture) {
    EsHeaderScope scope(b, "slice_header");
    b.Ue("first_mb_in_slice");
    const uint32_t sliceType = b.Ue("slice_type");
    const uint32_t ppsId = b.Ue("pic_parameter_set_id");
    if (b.Truncated()) return;
    EsNote(b.Sink(), "%s slice%s", kSliceTypes[sliceType % 5],
           sliceType >= 5 ? " (all slices of the picture)" : "");
    const int32_t spsId = ppsId < state.ppsSps.size() ? state.ppsSps[ppsId] : -1;
    if (spsId >= 0 && state.sps[spsId].valid && !state.sps[spsId].separateColourPlanes)
        b.U("frame_num", state.sps[spsId].log2MaxFrameNum);
    // Only the first slice of a Parse call sets the picture, and it replaces a type a delimiter
    // set earlier.
    if (picture.nalType < 0) {
        picture.nalType = static_cast<int32_t>(nalType);
        picture.type = SliceTypeToPicture(sliceType);
        picture.idr = nalType == 5;
    }
}

// Each message's type and size are sums of bytes, where 0xFF means another byte follows, so FF 05
// is type 260. After the body, reading jumps to the end the size gave, however much was read.
void Sei(EsBits& b, EsPicture& picture) {
    EsHeaderScope scope(b, "sei_rbsp");
    // Messages one after another; only the recovery point is read, the rest stepped over.
    for (int n = 0; n < 64 && b.BitsLeft() > 16 && !b.Truncated(); ++n) {
        uint32_t type = 0, size = 0, byte = 0;
        do {
            byte = b.U("payload_type_byte", 8);
            type += byte;
        } while (byte == 0xFF && !b.Truncated());
        do {
            byte = b.U("payload_size_byte", 8);
            size += byte;
        } while (byte == 0xFF && !b.Truncated());
        const int64_t end = b.Position() + int64_t{size} * 8;
        // Type 6 is the recovery point; the picture is marked only when all its fields were read.
        if (type == 6) {
            EsHeaderScope point(b, "recovery_point");
            b.Ue("recovery_frame_cnt");
            b.U("exact_match_flag", 1);
            b.U("broken_link_flag", 1);
            b.U("changing_slice_group_idc", 2);
            if (!b.Truncated()) picture.recoveryPoint = true;
        }
        b.Skip(end - b.Position());
        if (b.BitsLeft() <= 8) break;  // the trailing bits
    }
}

}  // namespace

// Copies the SPS into the format. The frame rate is time_scale over twice num_units_in_tick,
// reduced by their greatest common divisor: 50 and 1 give 50/2, then 25/1. Without timing, both
// parts become 0.
void H264FormatFromSps(const H264Sps& sps, EsFormat& format) {
    format.codec = EsCodec::H264;
    format.profile = sps.profile;
    format.constraints = sps.constraints;
    format.level = sps.level;
    format.width = sps.width;
    format.height = sps.height;
    format.interlaced = !sps.frameMbsOnly;
    format.chroma = static_cast<int8_t>(sps.chroma);
    format.bitDepth = static_cast<int8_t>(sps.bitDepthLuma);
    format.sarWidth = sps.sarWidth;
    format.sarHeight = sps.sarHeight;
    format.colourPrimaries = sps.colourPrimaries;
    format.transfer = sps.transfer;
    format.matrix = sps.matrix;
    format.bitRate = sps.bitRate;
    format.cpbSize = sps.cpbSize;
    if (sps.unitsInTick && sps.timeScale) {
        // Two ticks make a frame; the fraction is kept as the stream gives it, reduced.
        uint64_t num = sps.timeScale, den = uint64_t{sps.unitsInTick} * 2;
        uint64_t a = num, c = den;
        while (c) {
            const uint64_t t = a % c;
            a = c;
            c = t;
        }
        format.frameRateNum = static_cast<uint32_t>(num / a);
        format.frameRateDen = static_cast<uint32_t>(den / a);
    } else {
        format.frameRateNum = format.frameRateDen = 0;
    }
}

const char* H264NalName(uint32_t type) {
    switch (type) {
        case 1:
            return "non-IDR slice";
        case 2:
        case 3:
        case 4:
            return "slice data partition";
        case 5:
            return "IDR slice";
        case 6:
            return "SEI";
        case 7:
            return "SPS";
        case 8:
            return "PPS";
        case 9:
            return "access unit delimiter";
        case 10:
            return "end of sequence";
        case 11:
            return "end of stream";
        case 12:
            return "filler data";
        case 13:
            return "SPS extension";
        case 14:
            return "prefix NAL unit";
        case 15:
            return "subset SPS";
        case 20:
            return "coded slice extension";
        default:
            return "NAL unit";
    }
}

// Returns the NAL type, or -1 for an empty unit, which EsParser counts as not parsed. nal starts
// after the start code and blockByte is its offset in the caller's data, so sink positions count
// from data[0].
int32_t ParseH264Nal(const uint8_t* nal, int32_t size, int64_t blockByte, H264State& state,
                     EsFormat& format, EsPicture& picture, EsFieldSink* sink, EsBits& b) {
    if (nal == nullptr || size < 1) return -1;
    const uint32_t type = nal[0] & 0x1F;
    // Only what is shown or used needs the bits: slices are read for their first fields.
    const bool wanted = type == 1 || type == 5 || type == 6 || type == 7 || type == 8 || type == 9;
    if (!wanted && sink == nullptr) return static_cast<int32_t>(type);
    // A slice is held to its first 48 bytes, since Slice reads no further than frame_num.
    const int32_t held = (type == 1 || type == 5) ? std::min(size, 48) : size;
    b.Start(nal, held, blockByte, true, sink);
    if (sink) sink->Open(H264NalName(type), b.BlockBit(0));
    b.U("forbidden_zero_bit", 1);
    b.U("nal_ref_idc", 2);
    b.U("nal_unit_type", 5, H264NalName(type));
    switch (type) {
        case 1:
        case 5:
            Slice(b, type, state, picture);
            break;
        case 6:
            Sei(b, picture);
            break;
        case 7:
            // Set before parsing, so even a cut SPS marks the unit as carrying one.
            picture.sequenceHeader = true;
            Sps(b, state, format);
            break;
        case 8:
            Pps(b, state);
            break;
        case 9:
            Aud(b, picture);
            break;
        default:
            break;
    }
    if (sink) sink->Close();
    return static_cast<int32_t>(type);
}
