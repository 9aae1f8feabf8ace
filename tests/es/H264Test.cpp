/*
 * Checks the H.264 elementary-stream parser against sequence parameter sets, slices and other NAL
 * units built bit by bit with EsBitWriter. Sps turns an SpsParams into an escaped SPS whose
 * optional parts follow its profile, cropping, VUI and HRD settings, and Slice, Aud,
 * RecoveryPointSei and Pps build the other units. Some tests wrap units with AnnexB, feed them to
 * an EsParser and read Format and Picture. Others pass one NAL to ParseH264Nal with a
 * RecordingSink to check field positions, notes, and that every opened group is closed.
 */
#include <gtest/gtest.h>

#include "es/EsParser.h"
#include "es/H264.h"
#include "tests/es/EsBitWriter.h"
#include "tests/es/RecordingSink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Inputs for Sps. The defaults give High profile at level_idc 40 with 120 macroblocks across and
// 68 rows, that is 1920×1088 before cropping, 4:2:0 8-bit, progressive and without VUI.
struct SpsParams {
    uint32_t profile = 100, constraints = 0, level = 40;
    uint32_t chroma = 1, bitDepth = 8;
    // heightUnits is in map units: with frameMbsOnly false each unit is a pair of field macroblock
    // rows, so 34 gives 34 × 2 × 16 = 1088 lines.
    uint32_t widthMbs = 120, heightUnits = 68;
    bool frameMbsOnly = true;
    uint32_t cropRight = 0, cropBottom = 0;
    bool vui = false;
    // Written only when vui is set. H.264 takes the frame rate as timeScale / (2 × unitsInTick),
    // so the defaults 1 and 50 give 25 fps.
    uint32_t unitsInTick = 1, timeScale = 50;
    bool hrd = false;
    uint32_t id = 0;
};

// Profiles whose SPS carries chroma_format_idc and the bit depths. For any other profile these
// fields are left out, and the baseline case expects 4:2:0 8-bit.
bool HighProfile(uint32_t p) {
    return p == 100 || p == 110 || p == 122 || p == 244;
}

// Fields go out in SPS syntax order, so a wrong conditional write here shifts every later field.
Bytes Sps(const SpsParams& s) {
    EsBitWriter w;
    w.U(0x67, 8).U(s.profile, 8).U(s.constraints, 8).U(s.level, 8).Ue(s.id);
    if (HighProfile(s.profile)) {
        w.Ue(s.chroma);
        // separate_colour_plane_flag, present only for 4:4:4.
        if (s.chroma == 3) w.U(0, 1);
        // Bit depths are sent minus 8, followed by the bypass and scaling-matrix flags, both 0.
        w.Ue(s.bitDepth - 8).Ue(s.bitDepth - 8).U(0, 1).U(0, 1);
    }
    w.Ue(0).Ue(0).Ue(2);  // log2_max_frame_num, poc type 0, its lsb length
    w.Ue(4).U(0, 1);      // max_num_ref_frames, gaps
    // Sizes are sent minus 1, and frame_mbs_only_flag decides whether heightUnits counts frame
    // rows or field-pair map units.
    w.Ue(s.widthMbs - 1).Ue(s.heightUnits - 1).U(s.frameMbsOnly, 1);
    // mb_adaptive_frame_field_flag, present only when fields are allowed.
    if (!s.frameMbsOnly) w.U(1, 1);
    w.U(1, 1);
    const bool crop = s.cropRight || s.cropBottom;
    w.U(crop, 1);
    // Offsets go left, right, top, bottom in crop units. For 4:2:0 a unit is 2 pixels across and 2
    // lines down, or 4 lines down when interlaced. For 4:2:2 progressive it is 1 line.
    if (crop) w.Ue(0).Ue(s.cropRight).Ue(0).Ue(s.cropBottom);
    w.U(s.vui, 1);
    if (s.vui) {
        w.U(1, 1).U(1, 8);                                          // aspect ratio 1:1
        w.U(0, 1);                                                  // overscan
        w.U(1, 1).U(5, 3).U(0, 1).U(1, 1).U(1, 8).U(1, 8).U(1, 8);  // BT.709
        w.U(0, 1);                                                  // chroma loc
        w.U(1, 1).U(s.unitsInTick, 32).U(s.timeScale, 32).U(1, 1);
        w.U(s.hrd, 1);
        if (s.hrd) {
            // cpb_cnt_minus1 0, bit_rate_scale 4 and cpb_size_scale 6, so both values are shifted
            // left by 4 + 6 = 10.
            w.Ue(0).U(4, 4).U(6, 4);
            w.Ue(15624).Ue(31249).U(0, 1);  // (15625 << 10) = 16 Mb/s; (31250 << 10) bits
            // Lengths of the delay and time-offset fields.
            w.U(23, 5).U(23, 5).U(23, 5).U(24, 5);
        }
        w.U(0, 1);             // vcl hrd
        if (s.hrd) w.U(0, 1);  // low delay
        w.U(0, 1).U(0, 1);     // pic_struct, bitstream_restriction
    }
    w.Trailing();
    // Escape adds emulation-prevention bytes, so the result is the NAL as carried and the parser
    // has to strip them.
    return Escape(w.Bytes());
}

// Passing the size as both limits lets headers start anywhere in the stream, unlike the 10-byte
// limit in the last test.
EsFormat ParseStream(const Bytes& stream, EsParser& parser) {
    parser.Parse(stream.data(), static_cast<int32_t>(stream.size()),
                 static_cast<int32_t>(stream.size()));
    return parser.Format();
}

TEST(H264, SequenceParameterSetsGiveTheFormat) {
    struct Case {
        const char* name;
        SpsParams sps;
        int32_t width, height;
        bool interlaced;
        uint32_t rateNum, rateDen;
        std::string summary;
    };
    SpsParams interlaced;  // 1080i: 34 map units of field pairs, 8 lines cropped
    interlaced.heightUnits = 34;
    interlaced.frameMbsOnly = false;
    interlaced.cropBottom = 2;
    interlaced.vui = true;
    SpsParams progressive;  // 1080p: 68 macroblock rows, 8 lines cropped, High 10
    progressive.profile = 110;
    progressive.bitDepth = 10;
    progressive.cropBottom = 4;
    progressive.vui = true;
    progressive.unitsInTick = 1001;
    progressive.timeScale = 60000;
    SpsParams baseline;  // no chroma fields, no VUI, right edge cropped
    baseline.profile = 66;
    baseline.constraints = 0xC0;
    baseline.level = 31;
    baseline.widthMbs = 45;
    baseline.heightUnits = 30;
    baseline.cropRight = 4;
    SpsParams high422;  // 4:2:2 crops lines one by one
    high422.profile = 122;
    high422.chroma = 2;
    high422.cropBottom = 8;
    // The same interlaced stream plus HRD parameters: the bit rate 15625 << 10 = 16 000 000 b/s
    // shows as 16000 kb/s.
    SpsParams hrd = interlaced;
    hrd.hrd = true;
    // Worked sizes: 1080i is 34 × 2 × 16 = 1088 less 2 × 4 = 1080. 1080p is 68 × 16 less 4 × 2.
    // Baseline is 45 × 16 = 720 less 4 × 2 = 712 wide and 30 × 16 = 480 high. The 4:2:2 case drops
    // 8 single lines. Rates are 50 / 2 = 25 and 60000 / (2 × 1001) = 30000 / 1001 ≈ 29.97. Profile
    // 66 with constraint byte 0xC0 prints as Constrained Baseline.
    const Case cases[] = {
        {"1080i", interlaced, 1920, 1080, true, 25, 1,
         "H.264 High@4.0, 1920\u00d71080i, 25 fps, 4:2:0 8-bit"},
        {"1080p High 10", progressive, 1920, 1080, false, 30000, 1001,
         "H.264 High 10@4.0, 1920\u00d71080, 29.97 fps, 4:2:0 10-bit"},
        {"baseline cropped", baseline, 712, 480, false, 0, 0,
         "H.264 Constrained Baseline@3.1, 712\u00d7480, 4:2:0 8-bit"},
        {"4:2:2", high422, 1920, 1080, false, 0, 0,
         "H.264 High 4:2:2@4.0, 1920\u00d71080, 4:2:2 8-bit"},
        {"HRD", hrd, 1920, 1080, true, 25, 1,
         "H.264 High@4.0, 1920\u00d71080i, 25 fps, 4:2:0 8-bit, 16000 kb/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh parser for each case, so no SPS state carries over.
        EsParser parser(EsCodec::H264);
        const EsFormat f = ParseStream(AnnexB({Sps(c.sps)}), parser);
        EXPECT_TRUE(parser.FormatKnown());
        EXPECT_EQ(f.codec, EsCodec::H264);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.interlaced, c.interlaced);
        EXPECT_EQ(f.frameRateNum, c.rateNum);
        EXPECT_EQ(f.frameRateDen, c.rateDen);
        EXPECT_EQ(EsSummary(f), c.summary);
    }
}

TEST(H264, EmulationPreventionBytesAreRemovedAndRangesPointPastThem) {
    // Constraint flags 0 and level_idc 0, then seq_parameter_set_id 63, whose code begins with
    // six zeros: the RBSP holds 00 00 02, sent as 00 00 03 02.
    EsBitWriter w;
    // Profile 66 has no chroma fields, so ue(63) follows the three header bytes: six zeros, a 1
    // and six more zeros, 13 bits in all.
    w.U(0x67, 8).U(66, 8).U(0, 8).U(0, 8).Ue(63);
    // A minimal SPS follows: poc type 0, one reference frame, 40 × 30 macroblocks (640 × 480),
    // frame-only, no crop and no VUI.
    w.Ue(0).Ue(0).Ue(2).Ue(1).U(0, 1).Ue(39).Ue(29).U(1, 1).U(1, 1).U(0, 1).U(0, 1).Trailing();
    const Bytes rbsp = w.Bytes();
    const Bytes nal = Escape(rbsp);
    // Exactly one 03 is inserted, at byte 4, where 00 00 would otherwise be followed by 02.
    ASSERT_EQ(nal.size(), rbsp.size() + 1);
    ASSERT_EQ(nal[4], 0x03);
    RecordingSink sink;
    H264State state;
    EsFormat format;
    EsPicture picture;
    EsBits bits;
    // The 100 is a byte offset added to every reported position. The expected 7 is the H.264 NAL
    // unit type of an SPS.
    ASSERT_EQ(ParseH264Nal(nal.data(), static_cast<int32_t>(nal.size()), 100, state, format,
                           picture, &sink, bits),
              7);
    EXPECT_EQ(format.width, 640);
    EXPECT_EQ(format.height, 480);
    const auto* level = sink.Find("level_idc");
    ASSERT_NE(level, nullptr);
    // level_idc is byte 3 of the NAL, so its bit position is (100 + 3) × 8.
    EXPECT_EQ(level->bit, (100 + 3) * 8);
    // The id's code begins in the byte after the 03: its range steps over the removed byte.
    const auto* id = sink.Find("seq_parameter_set_id");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->value, 63);
    // bits covers the whole Exp-Golomb code, 6 + 1 + 6 = 13.
    EXPECT_EQ(id->bit, (100 + 5) * 8);
    EXPECT_EQ(id->bits, 13);
    EXPECT_FALSE(sink.HasNoteContaining("ends before its fields"));
}

TEST(H264, TruncatedParameterSetsGiveANoteAndNoFormat) {
    SpsParams s;
    s.vui = true;
    s.heightUnits = 34;
    s.frameMbsOnly = false;
    const Bytes sps = Sps(s);
    // Every length from 1 to size − 2 is tried, and each cut must give the note.
    for (size_t cut = 1; cut < sps.size() - 1; ++cut) {
        SCOPED_TRACE(cut);
        // The bytes are copied so that a read past the cut would be found by the sanitizers.
        const Bytes part(sps.begin(), sps.begin() + static_cast<std::ptrdiff_t>(cut));
        RecordingSink sink;
        H264State state;
        EsFormat format;
        EsPicture picture;
        EsBits bits;
        ParseH264Nal(part.data(), static_cast<int32_t>(part.size()), 0, state, format, picture,
                     &sink, bits);
        // Nothing partial reaches the format: codec stays Unknown.
        EXPECT_EQ(format.codec, EsCodec::Unknown);
        EXPECT_TRUE(sink.HasNoteContaining("ends before its fields"));
        // depth 0 shows that each group opened before the cut was closed on the early return.
        EXPECT_EQ(sink.depth, 0);
    }
}

// Slice header of NAL type 5 (IDR) or else 1: first_mb_in_slice 0, slice_type, the PPS id, then 4
// zero bits for frame_num. The 4 comes from the default SPS's log2_max_frame_num_minus4 of 0.
Bytes Slice(uint32_t nalType, uint32_t sliceType, uint32_t ppsId = 0) {
    EsBitWriter w;
    w.U(nalType == 5 ? 0x65 : 0x41, 8).Ue(0).Ue(sliceType).Ue(ppsId).U(0, 4).Trailing();
    return Escape(w.Bytes());
}

// Access unit delimiter holding only primary_pic_type; its bytes contain no 00 00, so it is not
// escaped.
Bytes Aud(uint32_t primary) {
    EsBitWriter w;
    w.U(0x09, 8).U(primary, 3).Trailing();
    return w.Bytes();
}

// SEI holding one recovery_point message (payload type 6, size 1): recovery_frame_cnt 0,
// exact_match 1, broken_link 0, two zero bits, then alignment.
Bytes RecoveryPointSei() {
    EsBitWriter w;
    w.U(0x06, 8).U(6, 8).U(1, 8).Ue(0).U(1, 1).U(0, 1).U(0, 2).AlignZero();
    w.Trailing();
    return w.Bytes();
}

// PPS with its id, the SPS id and entropy_coding_mode_flag 0.
Bytes Pps(uint32_t id, uint32_t spsId) {
    EsBitWriter w;
    w.U(0x68, 8).Ue(id).Ue(spsId).U(0, 1).Trailing();
    return w.Bytes();
}

TEST(H264, PicturesTakeTheirTypeFromTheFirstSlice) {
    struct Case {
        const char* name;
        std::vector<Bytes> units;
        std::string text;
        bool randomAccess;
    };
    const Bytes sps = Sps(SpsParams{});
    const Case cases[] = {
        {"IDR", {Aud(0), sps, Pps(0, 0), Slice(5, 7)}, "IDR", true},
        {"I without parameter sets", {Aud(0), Slice(1, 2)}, "I", false},
        {"I at a recovery point", {Aud(2), RecoveryPointSei(), Slice(1, 7)}, "I", true},
        {"P", {Aud(1), Slice(1, 0)}, "P", false},
        {"B, all slices", {Aud(2), Slice(1, 6)}, "B", false},
        {"SP counts as P", {Slice(1, 3)}, "P", false},
        {"delimiter says I, no slice in the bytes", {Aud(0)}, "I", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EsParser parser(EsCodec::H264);
        const Bytes stream = AnnexB(c.units);
        parser.Parse(stream.data(), static_cast<int32_t>(stream.size()),
                     static_cast<int32_t>(stream.size()));
        EXPECT_EQ(EsPictureText(parser.Picture(), EsCodec::H264), c.text);
        EXPECT_EQ(parser.Picture().RandomAccess(), c.randomAccess);
    }
}

TEST(H264, HeadersStartingInTheFirstBytesAreReadOnIntoTheRest) {
    // The SPS starts in the first 10 bytes and runs on: it is read whole. The slice that starts
    // beyond them is not read.
    const Bytes stream = AnnexB({Aud(0), Sps(SpsParams{}), Slice(5, 7)});
    EsParser parser(EsCodec::H264);
    RecordingSink sink;
    // The expected 2 matches the two units, delimiter and SPS, that start in the first 10 bytes.
    EXPECT_EQ(parser.Parse(stream.data(), 10, static_cast<int32_t>(stream.size()), &sink), 2);
    EXPECT_TRUE(parser.FormatKnown());
    // nalType stays -1 because the IDR slice starts past the limit and is never read.
    EXPECT_EQ(parser.Picture().nalType, -1);
    EXPECT_EQ(sink.depth, 0);
}

}  // namespace
