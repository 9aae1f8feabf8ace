/*
 * Checks the H.265 and MPEG-1/2 video parsers on units built with EsBitWriter. For H.265, Vps,
 * HevcSps, HevcPps and HevcSliceOfType write parameter sets and slice headers in syntax order and
 * share ProfileTierLevel. HevcSlice gives a short fixed slice body whose picture text comes from
 * its NAL type. The MPEG tests join raw start-code headers without escaping. Each test feeds units
 * through EsParser or ParseH265Nal, then compares summary, pixel format, picture text and
 * random-access flag, or checks that cut input leaves a note with every group closed.
 */
#include <gtest/gtest.h>

#include "es/EsParser.h"
#include "es/H265.h"
#include "tests/es/EsBitWriter.h"
#include "tests/es/RecordingSink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// profile_tier_level without sub-layers: space 0, tier 0, profile_idc, and only the compatibility
// flag for that profile, since flag j is bit 31 − j. Then come progressive 1, interlaced 0,
// non-packed 0, frame-only 1, 44 reserved bits and level_idc. level_idc is 30 × the level, so 120
// prints as 4.0 and 123 as 4.1.
void ProfileTierLevel(EsBitWriter& w, uint32_t profile, uint32_t level) {
    w.U(0, 2).U(0, 1).U(profile, 5).U(1u << (31 - profile), 32);
    w.U(1, 1).U(0, 1).U(0, 1).U(1, 1).U(0, 44).U(level, 8);
}

// VPS for one layer and one sub-layer. The header puts type 32 above the low bit of the first byte
// and temporal id plus one in the second.
Bytes Vps() {
    EsBitWriter w;
    w.U(32 << 1, 8).U(1, 8);
    w.U(0, 4).U(1, 1).U(1, 1).U(0, 6).U(0, 3).U(1, 1).U(0xFFFF, 16);
    ProfileTierLevel(w, 2, 120);
    w.Trailing();
    return Escape(w.Bytes());
}

// Inputs for HevcSps. Width and height are in luma samples, and the defaults give 1280×720 Main 10
// at 50 fps.
struct HevcParams {
    uint32_t profile = 2, level = 120, chroma = 1, bitDepth = 10;
    uint32_t width = 1280, height = 720;
    uint32_t confBottom = 0;
    uint32_t refPicSets = 0;
    bool timing = true;
    // H.265 takes the frame rate as scale / units with no factor 2, so 1 and 50 give 50 fps, where
    // the H.264 test gets 25 from the same pair.
    uint32_t units = 1, scale = 50;
};

Bytes HevcSps(const HevcParams& s) {
    EsBitWriter w;
    w.U(33 << 1, 8).U(1, 8);
    w.U(0, 4).U(0, 3).U(1, 1);
    ProfileTierLevel(w, s.profile, s.level);
    w.Ue(0).Ue(s.chroma);
    // separate_colour_plane_flag, present only for 4:4:4.
    if (s.chroma == 3) w.U(0, 1);
    w.Ue(s.width).Ue(s.height);
    w.U(s.confBottom != 0, 1);
    // Conformance window offsets left, right, top, bottom; only the bottom is set.
    if (s.confBottom) w.Ue(0).Ue(0).Ue(0).Ue(s.confBottom);
    w.Ue(s.bitDepth - 8).Ue(s.bitDepth - 8);
    w.Ue(4).U(1, 1).Ue(4).Ue(2).Ue(0);  // poc lsb, one sub-layer's ordering
    // Log2 coding and transform block sizes and the two transform hierarchy depths.
    w.Ue(0).Ue(3).Ue(0).Ue(3).Ue(2).Ue(2);
    w.U(0, 1).U(1, 1).U(1, 1).U(0, 1);  // scaling, amp, sao, pcm
    // The count of short-term reference picture sets. Their length varies, so the parser has to
    // walk each one to reach the VUI, and the cropped case with 3 sets checks that it keeps its
    // place.
    w.Ue(s.refPicSets);
    for (uint32_t i = 0; i < s.refPicSets; ++i) {
        // inter_ref_pic_set_prediction_flag exists only for sets after the first.
        if (i != 0) w.U(0, 1);  // not predicted
        w.Ue(2).Ue(1);          // two before, one after
        // Each of the 3 entries is delta_poc minus 1 = 0 followed by its used flag 1.
        for (int k = 0; k < 3; ++k) w.Ue(0).U(1, 1);
    }
    w.U(0, 1).U(1, 1).U(1, 1);  // long term, temporal mvp, strong intra smoothing
    w.U(1, 1);                  // vui
    // Eight absent VUI parts ahead of the timing flag.
    w.U(0, 1).U(0, 1).U(0, 1).U(0, 1).U(0, 1).U(0, 1).U(0, 1).U(0, 1);
    w.U(s.timing, 1);
    // num_units_in_tick and time_scale, then the poc-proportional and HRD flags, both 0.
    if (s.timing) w.U(s.units, 32).U(s.scale, 32).U(0, 1).U(0, 1);
    w.U(0, 1).U(0, 1);  // bitstream restriction, sps extension
    w.Trailing();
    return Escape(w.Bytes());
}

// Slice NAL of the given type with a fixed 4-byte body, used without any PPS.
Bytes HevcSlice(uint32_t type) {
    return {static_cast<uint8_t>(type << 1), 1, 0x80, 0x80};
}

// PPS whose num_extra_slice_header_bits is extraBits; a slice read after it must skip that many
// bits before slice_type.
Bytes HevcPps(uint32_t extraBits) {
    EsBitWriter w;
    w.U(34 << 1, 8).U(1, 8).Ue(0).Ue(0).U(0, 1).U(0, 1).U(extraBits, 3).U(0, 1).Trailing();
    return Escape(w.Bytes());
}

// Slice header: first_slice_segment flag 1, no_output_of_prior_pics only for IRAP types 16 to 23,
// PPS id 0, extraBits zero bits, then slice_type (0 B, 1 P, 2 I).
Bytes HevcSliceOfType(uint32_t nalType, uint32_t sliceType, uint32_t extraBits) {
    EsBitWriter w;
    w.U(nalType << 1, 8).U(1, 8).U(1, 1);
    if (nalType >= 16 && nalType <= 23) w.U(0, 1);
    w.Ue(0).U(0, static_cast<int>(extraBits)).Ue(sliceType).U(1, 1).Trailing();
    return Escape(w.Bytes());
}

TEST(H265, ParameterSetsGiveTheFormat) {
    struct Case {
        const char* name;
        HevcParams params;
        std::string summary;
        std::string pixels;
    };
    HevcParams main10;
    HevcParams cropped;  // 1080 lines coded as 1088, 4 chroma rows off
    cropped.profile = 1;
    cropped.level = 123;
    cropped.bitDepth = 8;
    cropped.width = 1920;
    cropped.height = 1088;
    cropped.confBottom = 4;
    cropped.refPicSets = 3;
    // 30000 / 1001 ≈ 29.97 fps. With 4:2:0 each conformance row is 2 lines, so 1088 − 2 × 4 =
    // 1080.
    cropped.units = 1001;
    cropped.scale = 30000;
    HevcParams noTiming = main10;
    // Without timing the summary drops the rate. Chroma 2 makes it 4:2:2, which maps to
    // yuv422p10le.
    noTiming.timing = false;
    noTiming.chroma = 2;
    const Case cases[] = {
        {"Main 10", main10, "H.265 Main 10@4.0, 1280\u00d7720, 50 fps, 4:2:0 10-bit",
         "yuv420p10le"},
        {"cropped, with reference sets", cropped,
         "H.265 Main@4.1, 1920\u00d71080, 29.97 fps, 4:2:0 8-bit", "yuv420p"},
        {"no timing", noTiming, "H.265 Main 10@4.0, 1280\u00d7720, 4:2:2 10-bit", "yuv422p10le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream =
            AnnexB({Vps(), HevcSps(c.params), HevcPps(0), HevcSliceOfType(19, 2, 0)});
        EsParser parser(EsCodec::H265);
        RecordingSink sink;
        parser.Parse(stream.data(), static_cast<int32_t>(stream.size()),
                     static_cast<int32_t>(stream.size()), &sink);
        EXPECT_EQ(EsSummary(parser.Format()), c.summary);
        EXPECT_EQ(EsPixelFormat(parser.Format()), c.pixels);
        EXPECT_TRUE(parser.Picture().irap);
        EXPECT_EQ(EsPictureText(parser.Picture(), EsCodec::H265), "IDR");
        EXPECT_FALSE(sink.HasNoteContaining("ends before its fields"));
    }
}

TEST(H265, NalUnitTypesNameTheRandomAccessPoints) {
    struct Case {
        uint32_t type;
        std::string text;
        bool irap;
    };
    // Types 16 to 18 are BLA, 19 and 20 IDR, 21 CRA, and 22 is an IRAP shown as I. Non-IRAP types
    // 0, 1 and 9 give empty text from this bare body.
    const Case cases[] = {{1, "", false},    {9, "", false},    {16, "BLA", true},
                          {19, "IDR", true}, {20, "IDR", true}, {21, "CRA", true},
                          {22, "I", true},   {0, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Bytes stream = AnnexB({HevcSlice(c.type)});
        EsParser parser(EsCodec::H265);
        parser.Parse(stream.data(), static_cast<int32_t>(stream.size()),
                     static_cast<int32_t>(stream.size()));
        EXPECT_EQ(EsPictureText(parser.Picture(), EsCodec::H265), c.text);
        EXPECT_EQ(parser.Picture().irap, c.irap);
        EXPECT_EQ(parser.Picture().RandomAccess(), c.irap);
    }
}

TEST(H265, SliceTypesOnceThePpsIsKnown) {
    struct Case {
        uint32_t nalType, sliceType, extraBits;
        bool withPps;
        std::string text;
    };
    // Slice types print as B, P and I, and IRAP NAL types keep their own name whatever the slice
    // type. extraBits of 2 and 3 check that the PPS's extra bits are skipped, and without a PPS a
    // P slice with no extra bits still reads as P.
    const Case cases[] = {
        {1, 0, 0, true, "B"},    {1, 1, 0, true, "P"},  {1, 2, 2, true, "I"},
        {0, 0, 3, true, "B"},    {1, 1, 0, false, "P"}, {21, 2, 0, true, "CRA"},
        {19, 2, 1, true, "IDR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nalType << "/" << c.sliceType);
        std::vector<Bytes> units;
        if (c.withPps) units.push_back(HevcPps(c.extraBits));
        units.push_back(HevcSliceOfType(c.nalType, c.sliceType, c.extraBits));
        const Bytes stream = AnnexB(units);
        EsParser parser(EsCodec::H265);
        RecordingSink sink;
        parser.Parse(stream.data(), static_cast<int32_t>(stream.size()),
                     static_cast<int32_t>(stream.size()), &sink);
        EXPECT_EQ(EsPictureText(parser.Picture(), EsCodec::H265), c.text);
        EXPECT_EQ(sink.depth, 0);
    }
}

TEST(H265, TruncatedSpsNeverReadsOutside) {
    const Bytes sps = HevcSps(HevcParams{});
    // From 2 bytes on the NAL header is whole, so each cut falls inside the SPS fields and must
    // leave the note with every group closed.
    for (size_t cut = 2; cut < sps.size() - 1; ++cut) {
        const Bytes part(sps.begin(), sps.begin() + static_cast<std::ptrdiff_t>(cut));
        EsFormat f;
        EsPicture p;
        EsBits bits;
        RecordingSink sink;
        H265State state;
        ParseH265Nal(part.data(), static_cast<int32_t>(part.size()), 0, state, f, p, &sink, bits);
        EXPECT_EQ(sink.depth, 0);
        EXPECT_TRUE(sink.HasNoteContaining("ends before its fields")) << cut;
    }
}

// MPEG sequence header: 12-bit sizes, aspect and frame_rate_code, the bit rate in 400 b/s units, a
// marker, vbv_buffer_size 112, then three zero flags.
Bytes SequenceHeader(uint32_t width, uint32_t height, uint32_t aspect, uint32_t rate,
                     uint32_t bitRate400) {
    EsBitWriter w;
    w.U(0x1B3, 32).U(width, 12).U(height, 12).U(aspect, 4).U(rate, 4);
    w.U(bitRate400, 18).U(1, 1).U(112, 10).U(0, 1).U(0, 1).U(0, 1);
    return w.Bytes();
}

// A sequence extension (id 1) marks the stream as MPEG-2. profileLevel is the profile_and_level
// byte, and chroma 1 is 4:2:0, 2 is 4:2:2.
Bytes SequenceExtension(uint32_t profileLevel, bool progressive, uint32_t chroma) {
    EsBitWriter w;
    w.U(0x1B5, 32).U(1, 4).U(profileLevel, 8).U(progressive, 1).U(chroma, 2).U(0, 2).U(0, 2);
    w.U(0, 12).U(1, 1).U(0, 8).U(0, 1).U(0, 2).U(0, 5).AlignZero();
    return w.Bytes();
}

// GOP header with a fixed time code and closed_gop set.
Bytes Gop() {
    EsBitWriter w;
    w.U(0x1B8, 32).U(0, 1).U(1, 5).U(2, 6).U(1, 1).U(3, 6).U(4, 6).U(1, 1).U(0, 1).AlignZero();
    return w.Bytes();
}

// Picture header: temporal reference 0, picture_coding_type (1 I, 2 P, 3 B), vbv_delay 0xFFFF.
Bytes PictureHeader(uint32_t type) {
    EsBitWriter w;
    w.U(0x100, 32).U(0, 10).U(type, 3).U(0xFFFF, 16).AlignZero();
    return w.Bytes();
}

// Concatenates headers; MPEG video uses no emulation prevention, so the raw bytes are the stream.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(MpegVideo, SequenceHeadersAndPictures) {
    struct Case {
        const char* name;
        Bytes stream;
        EsCodec codec;
        std::string summary;
        std::string picture;
        bool randomAccess;
    };
    // Rate code 3 is 25 fps and 4 is 30000/1001. Bit rates are value × 400, so 15000 gives 6000
    // kb/s, 200000 gives 80000 kb/s and 2875 gives 1150 kb/s. Without an extension the stream is
    // MPEG-1, and a lone picture header leaves the codec Unknown and is not random access.
    const Case cases[] = {
        {"MPEG-2 interlaced",
         Join({SequenceHeader(720, 576, 2, 3, 15000), SequenceExtension(0x48, false, 1), Gop(),
               PictureHeader(1)}),
         EsCodec::Mpeg2Video,
         "MPEG-2 video Main@Main, 720\u00d7576i, 25 fps, 4:2:0 8-bit, 6000 kb/s", "I", true},
        {"MPEG-2 High 4:2:2 progressive",
         Join({SequenceHeader(1920, 1080, 3, 4, 200000), SequenceExtension(0x14, true, 2),
               PictureHeader(1)}),
         EsCodec::Mpeg2Video,
         "MPEG-2 video High@High, 1920\u00d71080, 29.97 fps, 4:2:2 8-bit, 80000 kb/s", "I", true},
        {"MPEG-1", Join({SequenceHeader(352, 288, 1, 3, 2875), Gop(), PictureHeader(1)}),
         EsCodec::Mpeg1Video, "MPEG-1 video, 352\u00d7288, 25 fps, 4:2:0 8-bit, 1150 kb/s", "I",
         true},
        {"P picture", PictureHeader(2), EsCodec::Unknown, "", "P", false},
        {"B picture", PictureHeader(3), EsCodec::Unknown, "", "B", false},
        {"I without a sequence header", PictureHeader(1), EsCodec::Unknown, "", "I", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each parser is made for Mpeg2Video, yet the expected codec follows the stream, MPEG-1
        // included.
        EsParser parser(EsCodec::Mpeg2Video);
        RecordingSink sink;
        parser.Parse(c.stream.data(), static_cast<int32_t>(c.stream.size()),
                     static_cast<int32_t>(c.stream.size()), &sink);
        EXPECT_EQ(parser.Format().codec, c.codec);
        EXPECT_EQ(EsSummary(parser.Format()), c.summary);
        EXPECT_EQ(EsPictureText(parser.Picture(), EsCodec::Mpeg2Video), c.picture);
        EXPECT_EQ(parser.Picture().RandomAccess(), c.randomAccess);
        EXPECT_EQ(sink.depth, 0);
    }
}

TEST(MpegVideo, CutHeadersGiveANote) {
    const Bytes header = SequenceHeader(720, 576, 2, 3, 15000);
    // Every cut from 4 bytes (the start code alone) up to one byte short must give the note and no
    // format.
    for (size_t cut = 4; cut < header.size(); ++cut) {
        const Bytes part(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(cut));
        EsParser parser(EsCodec::Mpeg2Video);
        RecordingSink sink;
        parser.Parse(part.data(), static_cast<int32_t>(part.size()),
                     static_cast<int32_t>(part.size()), &sink);
        EXPECT_FALSE(parser.FormatKnown());
        EXPECT_TRUE(sink.HasNoteContaining("ends before its fields")) << cut;
    }
}

}  // namespace
