/*
 * Tests the Systems descriptor loop decoder `Tdescriptors` against hexadecimal loops, mostly by
 * drawing the decoded list as a field tree and checking its lines. `Decode` is the single path for
 * this: it turns the hex into bytes, parses them, draws the tree and returns the lines without
 * name padding. Most checks use `InOrder`, so other lines may lie between the wanted ones, and
 * absent lines are checked with `std::count`. One test calls `Parse_CA_descriptor` directly on a
 * single `TDescriptorRecord` to check its length rules.
 */
#include <gtest/gtest.h>

#include "descriptors/MPEGDescriptors.h"
#include "tests/descriptors/DescriptorTestUtil.h"
#include "tests/support/DebugCapture.h"

namespace {

// What one decode yields: the parse result, the number of descriptors the list kept, and the
// tree's lines without indentation or name padding.
struct Decoded {
    bool ok = false;
    int32_t count = 0;
    std::vector<std::string> lines;
};

// `Bytes` skips anything that is not a hex digit, so the spaced hex used throughout is accepted as
// is.
Decoded Decode(const std::string& hex) {
    const std::vector<uint8_t> loop = Bytes(hex);
    Tdescriptors list;
    Decoded d;
    d.ok = list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size()));
    d.count = list.DescriptorsCount();
    FieldTree tree;
    // The tree is drawn even when parsing failed, and a failed draw is reported inside whichever
    // test called `Decode`.
    EXPECT_TRUE(list.TreeViewUpdateDescriptors(tree, FieldTree::kTop));
    d.lines = UnpaddedLines(tree);
    return d;
}

}  // namespace

TEST(SystemsDescriptors, FieldLines) {
    struct Case {
        const char* loop;
        std::vector<std::string> lines;
    };
    // Fields are read most significant bit first. For "02 01 A7", A7 is 1010 0111, giving
    // multiple_frame_rate_flag 1, frame_rate_code 0100 = 4, then three flags of 1. For "0E 03 C0
    // 42 68", the top two bits 11 are reserved = 3, and the remaining 22 bits 0x004268 are 17000.
    const Case cases[] = {
        {"02 01 A7",
         {"video_stream_descriptor", "descriptor_tag : 0x02 (8 bits)",
          "descriptor_length : 1 (8 bits)", "multiple_frame_rate_flag : 1 (1 bit)",
          "frame_rate_code : 4 (4 bits)", "MPEG_1_only_flag : 1 (1 bit)",
          "constrained_parameter_flag : 1 (1 bit)", "still_picture_flag : 1 (1 bit)"}},
        {"03 01 A8",
         {"audio_stream_descriptor", "free_format_flag : 1 (1 bit)", "ID : 0 (1 bit)",
          "layer : 2 (2 bits)", "variable_rate_audio_indicator : 1 (1 bit)",
          "reserved : 0 (3 bits)"}},
        {"04 04 D9 CA CB CC",
         {"hierarchy_descriptor", "reserved : 13 (4 bits)", "hierarchy_type : 9 (4 bits)",
          "reserved : 3 (2 bits)", "hierarchy_layer_index : 10 (6 bits)",
          "hierarchy_embedded_layer_index : 11 (6 bits)", "hierarchy_channel : 12 (6 bits)"}},
        {"06 01 03 07 04 01 90 0C 83 08 04 00 C8 04 61",
         {"data_stream_alignment_descriptor", "alignment_type : 3 (8 bits)",
          "target_background_grid_descriptor", "horizontal_size : 100 (14 bits)",
          "vertical_size : 200 (14 bits)", "aspect_ratio_information : 3 (4 bits)",
          "video_window_descriptor", "horizontal_offset : 50 (14 bits)",
          "vertical_offset : 70 (14 bits)", "window_priority : 1 (4 bits)"}},
        {"0B 02 2F 7F 0C 04 B0 39 DD 57",
         {"system_clock_descriptor", "external_clock_reference_indicator : 0 (1 bit)",
          "reserved : 0 (1 bit)", "clock_accuracy_integer : 47 (6 bits)",
          "clock_accuracy_exponent : 3 (3 bits)", "reserved : 31 (5 bits)",
          "multiplex_buffer_utilization_descriptor", "bound_valid_flag : 1 (1 bit)",
          "LTW_offset_lower_bound : 12345 (15 bits)", "reserved : 1 (1 bit)",
          "LTW_offset_upper_bound : 23895 (15 bits)"}},
        {"0E 03 C0 42 68 0F 04 00 00 00 2A 10 06 D2 34 56 E5 89 63",
         {"maximum_bitrate_descriptor", "reserved : 3 (2 bits)",
          "maximum_bitrate : 17000 (22 bits)", "private_data_indicator_descriptor",
          "private_data_indicator : 42 (32 bits)", "smoothing_buffer_descriptor",
          "sb_leak_rate : 1193046 (22 bits)", "sb_size : 2460003 (22 bits)"}},
        {"11 01 FF 12 02 40 18",
         {"STD_descriptor", "reserved : 127 (7 bits)", "leak_valid_flag : 1 (1 bit)",
          "ibp_descriptor", "closed_gop_flag : 0 (1 bit)", "identical_gop_flag : 1 (1 bit)",
          "max_gop_length : 24 (14 bits)"}},
        {"1B 01 34 1C 01 12 1E 02 98 76 20 02 45 67 23 06 00 00 10 00 00 20",
         {"MPEG_4_video_descriptor", "MPEG_4_visual_profile_and_level : 52 (8 bits)",
          "MPEG_4_audio_descriptor", "MPEG_4_audio_profile_and_level : 18 (8 bits)",
          "SL_descriptor", "ES_ID : 39030 (16 bits)", "External_ES_ID_descriptor",
          "External_ES_ID : 17767 (16 bits)", "MultiplexBuffer_descriptor",
          "MB_buffer_size : 16 (24 bits)", "TB_leak_rate : 32 (24 bits)"}},
        {"1D 03 0A 01 FF 21 00 22 00",
         {"IOD_descriptor", "Scope_of_IOD_label : 10 (8 bits)", "IOD_label : 1 (8 bits)",
          "InitialObjectDescriptor() : ", "Muxcode_descriptor",
          "MuxCodeTableEntry() : ", "FmxBufferSize_descriptor",
          "DefaultFlexMuxBufferDescriptor() : ", "FlexMuxBufferDescriptor() : "}},
        {"28 04 64 00 28 3F",
         {"AVC_video_descriptor", "AVC_profile : 100 [High profile] (8 bits)",
          "AVC_level : 40 [Level 4.0] (8 bits)"}},
        {"1F 06 00 01 02 00 03 04",
         {"FMC_descriptor", "0", "ES_ID : 1 (16 bits)", "FlexMuxChannel : 2 (8 bits)", "1",
          "ES_ID : 3 (16 bits)", "FlexMuxChannel : 4 (8 bits)"}},
        {"0D 06 00 00 12 34 78 96",
         {"copyright_descriptor", "copyright_identifier : 4660 (32 bits)",
          "additional_copyright_info", PadRightStr("78 96 ", 50) + "x."}},
    };
    // Each case is a whole loop. Several cases chain descriptors to check that the loop goes on to
    // the next tag after each one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        const Decoded d = Decode(c.loop);
        EXPECT_TRUE(d.ok);
        EXPECT_TRUE(InOrder(d.lines, c.lines));
    }
}

TEST(SystemsDescriptors, VideoStreamMinimumFollowsTheMPEG1Flag) {
    // Expected line count: one name line, descriptor_tag and descriptor_length, then the five flag
    // and code fields.
    const Decoded mpeg1 = Decode("02 01 A7");  // MPEG_1_only_flag 1: three bytes are enough
    EXPECT_TRUE(mpeg1.ok);
    EXPECT_EQ(mpeg1.lines.size(), 1u + 2u + 5u);
    // A3 is 1010 0011, so MPEG_1_only_flag is 0 and the three MPEG-2 fields follow. 48 is 72, and
    // 5F is 0101 1111, giving chroma_format 1, frame_rate_extension_flag 0 and reserved 31. That
    // makes nine fields.
    const Decoded mpeg2 = Decode("02 03 A3 48 5F");
    EXPECT_TRUE(mpeg2.ok);
    EXPECT_EQ(mpeg2.lines.size(), 1u + 2u + 9u);
    EXPECT_TRUE(InOrder(mpeg2.lines,
                        {"profile_and_level_indication : 72 (8 bits)", "chroma_format : 1 (2 bits)",
                         "frame_rate_extension_flag : 0 (1 bit)", "reserved : 31 (5 bits)"}));
    // Flag 0 needs five bytes, the descriptor has three: kept, with the fields that fit.
    const Decoded short2 = Decode("02 01 A3");
    // Being short is not an error: the descriptor is kept and the note line ends the drawing.
    EXPECT_TRUE(short2.ok);
    EXPECT_EQ(short2.count, 1);
    EXPECT_EQ(short2.lines.back(),
              "(the descriptor ends inside these fields: later fields are missing)");
}

TEST(SystemsDescriptors, RegistrationShowsItsIdentifierInTransmissionOrder) {
    // The four identifier bytes are shown both as one big-endian 32-bit value and as bytes with
    // their text.
    const Decoded d = Decode("05 04 43 55 45 49");
    EXPECT_TRUE(d.ok);
    EXPECT_TRUE(InOrder(
        d.lines, {"registration_descriptor", "format_identifier : 0x43554549 (32 bits)",
                  PadRightStr("43 55 45 49 ", 50) + "CUEI", "additional_identification_info"}));
    // The additional_identification_info heading is still drawn when no bytes are left for it.
    EXPECT_EQ(d.lines.back(), "additional_identification_info");
    const Decoded more = Decode("05 06 48 44 4D 56 FF 1B");
    // In the text column, a byte without a printable character is shown as "." (0x1B here).
    EXPECT_EQ(more.lines.back(), PadRightStr("FF 1B ", 50) + "ÿ.");
}

TEST(SystemsDescriptors, LanguageAndCAEntries) {
    // Each language entry takes four bytes: a 24-bit code and audio_type. 65 6E 67 is 0x656E67 =
    // 6647399.
    const Decoded two = Decode("0A 08 65 6E 67 00 66 72 61 03");
    EXPECT_TRUE(
        InOrder(two.lines,
                {"ISO_639_language_descriptor", "0",
                 "ISO_639_language_code : 6647399 [eng] (24 bits)", "audio_type : 0 (8 bits)", "1",
                 "ISO_639_language_code : 6713953 [fra] (24 bits)", "audio_type : 3 (8 bits)"}));
    // Seven bytes hold one whole entry plus three bytes, and no partial entry "1" is drawn from
    // those three.
    const Decoded seven = Decode("0A 07 65 6E 67 00 66 72 61");
    EXPECT_TRUE(InOrder(seven.lines, {"0"}));
    EXPECT_EQ(std::count(seven.lines.begin(), seven.lines.end(), "1"), 0);

    // 0B 00 is CA_system_ID 2816. E1 00 is 1110 0001 0000 0000, split into reserved 7 and CA_PID
    // 0x0100.
    const Decoded ca4 = Decode("09 04 0B 00 E1 00");
    EXPECT_TRUE(InOrder(ca4.lines, {"CA_descriptor", "CA_system_ID : 2816 (16 bits)",
                                    "reserved : 7 (3 bits)", "CA_PID : 0x0100 (13 bits)"}));
    // With descriptor_length 4 nothing is left after CA_PID, so no private_data_byte heading is
    // drawn.
    EXPECT_EQ(std::count(ca4.lines.begin(), ca4.lines.end(), "private_data_byte"), 0);
    const Decoded ca6 = Decode("09 06 0B 00 E1 00 AB CD");
    EXPECT_TRUE(InOrder(ca6.lines, {"private_data_byte", PadRightStr("AB CD ", 50) + "«Í"}));
}

TEST(SystemsDescriptors, DVBTagsAreHandedOn) {
    // Tags 0x52 and 0x90 belong to the DVB range. The Systems list still decodes them, so all
    // three descriptors are counted and drawn.
    const Decoded d = Decode("52 01 01 0A 04 65 6E 67 00 90 02 01 02");
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.count, 3);
    EXPECT_TRUE(InOrder(d.lines, {"stream_identifier_descriptor", "component_tag : 0x01 (8 bits)",
                                  "ISO_639_language_descriptor", "user_defined",
                                  "descriptor_tag : 0x90 (8 bits)"}));
}

TEST(SystemsDescriptors, UnknownTagsAreKeptAndTheLoopGoesOn) {
    // Reserved and forbidden tags: shown by tag, length and bytes; the loop goes on after them.
    for (const char* tag : {"00", "01", "FF"}) {
        SCOPED_TRACE(tag);
        // The capture checks that no debug output is written for these tags.
        DebugCapture debug;
        // The unknown descriptor sits between two known ones, so the test shows both that it is
        // kept and that the loop resumes after its two bytes.
        const Decoded d = Decode(std::string("0E 03 C0 42 68 ") + tag + " 02 AB CD 52 01 07");
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.count, 3);
        EXPECT_TRUE(
            InOrder(d.lines, {"maximum_bitrate_descriptor", "unknown_descriptor",
                              std::string("descriptor_tag : 0x") + tag + " (8 bits)",
                              "descriptor_length : 2 (8 bits)", "data",
                              PadRightStr("AB CD ", 50) + "«Í", "stream_identifier_descriptor"}));
        EXPECT_TRUE(debug.Lines().empty());
    }
    // An empty loop parses successfully.
    EXPECT_TRUE(Decode("").ok);
}

TEST(SystemsDescriptors, CADescriptorOfAnyTag) {
    // Parse_CA_descriptor decodes the bytes as a CA descriptor whatever the tag byte says.
    const std::vector<uint8_t> bytes = Bytes("90 05 01 00 E0 20 77");
    // The same record is reused by every call below.
    TDescriptorRecord record;
    ASSERT_TRUE(Parse_CA_descriptor(bytes.data(), static_cast<int32_t>(bytes.size()), record));
    EXPECT_EQ(record.descriptor_tag, 0x90u);
    // From "90 05 01 00 E0 20 77": 01 00 gives CA_system_ID 0x100, and E0 20 gives CA_PID 0x20
    // once the three reserved bits are masked. The one remaining byte out of length 5 is private
    // data.
    EXPECT_EQ(DescriptorField(record, "CA_system_ID"), 0x100u);
    EXPECT_EQ(DescriptorField(record, "CA_PID"), 0x20u);
    EXPECT_EQ(DescriptorString(record, "private_data_byte")->size(), 1u);
    // Fewer than six bytes, or fewer than descriptor_length + 2: rejected.
    EXPECT_FALSE(Parse_CA_descriptor(bytes.data(), 5, record));
    // Six bytes are still one fewer than descriptor_length 5 plus the two header bytes.
    EXPECT_FALSE(Parse_CA_descriptor(bytes.data(), 6, record));
    // A descriptor_length of 2 leaves no room for the CA_PID: the next bytes are not read.
    const std::vector<uint8_t> shortCA = Bytes("09 02 01 00 E0 20 52 01 07");
    // The bytes after the two announced by descriptor_length, E0 20 and onward, belong to the next
    // descriptor, so the call fails rather than reading CA_PID from them.
    EXPECT_FALSE(Parse_CA_descriptor(shortCA.data(), static_cast<int32_t>(shortCA.size()), record));
}

TEST(SystemsDescriptors, AddedDescriptorsShowTheirFields) {
    struct Case {
        const char* loop;
        std::vector<std::string> lines;
        // Lines that must not appear. The default of none means most cases check presence only.
        std::vector<std::string> absent = {};
    };
    // In "28 04 64 A8 28 BF", A8 = 1010 1000 sets constraint_set0, set2 and set4. BF = 1011 1111
    // gives still_present 1, 24-hour flag 0, frame packing 1, and reserved bits shown in binary.
    const Case cases[] = {
        {"28 04 64 A8 28 BF",
         {"AVC_video_descriptor", "AVC_profile : 100 [High profile] (8 bits)",
          "constraint_set0_flag : 1 (1 bit)", "constraint_set1_flag : 0 (1 bit)",
          "constraint_set4_flag : 1 (1 bit)", "AVC_compatible_flags : 0 (2 bits)",
          "AVC_level : 40 [Level 4.0] (8 bits)", "AVC_still_present : 1 (1 bit)",
          "AVC_24_hour_picture_flag : 0 (1 bit)", "frame_packing_SEI_not_present_flag : 1 (1 bit)",
          "reserved : 11111(b) (5 bits)"}},
        // An AVC video descriptor of three bytes ends after level_idc, whole.
        {"28 03 4D 40 1E",
         {"AVC_profile : 77 [Main profile] (8 bits)", "AVC_level : 30 [Level 3.0] (8 bits)"},
         {"AVC_still_present : 0 (1 bit)",
          "(the descriptor ends inside these fields: later fields are missing)"}},
        // copied_44bits needs more than 32 bits.
        {"38 0D 01 12 34 56 78 90 00 AB CD EF 12 5A 20",
         {"HEVC_video_descriptor", "profile_idc : 1 (5 bits)",
          "profile_compatibility_indication : 0x12345678 (32 bits)",
          "progressive_source_flag : 1 (1 bit)", "frame_only_constraint_flag : 1 (1 bit)",
          "copied_44bits : 0x000ABCDEF12 (44 bits)", "level_idc : 90 (8 bits)",
          "HEVC_24hr_picture_present_flag : 1 (1 bit)"},
         {"temporal_id_min : 0 (3 bits)"}},
        {"13 06 00 00 00 2A 01 02",
         {"carousel_identifier_descriptor", "carousel_id : 42 (32 bits)", "private_data_byte",
          PadRightStr("01 02 ", 50) + ".."}},
        // Extended event linkage with a user-defined target.
        {"4A 0E 00 01 00 02 00 03 0E 05 12 34 8F 56 78 AA",
         {"linkage_type : 14 (8 bits)", "loop_length : 5 (8 bits)", "extended_event_linkages",
          "extended_event_linkage #0", "target_event_id : 4660 (16 bits)",
          "target_listed : 1 (1 bit)", "target_id_type : 3 (2 bits)",
          "user_defined_id : 22136 (16 bits)", "private_data_byte", PadRightStr("AA ", 50) + "ª"},
         {"target_service_id : 0 (16 bits)", "extended_event_linkage #1"}},
        // Entries counted by a field, not by bytes.
        {"3F 04 18 02 0A 0B",
         {"LCEVC_linkage_descriptor (Extension_descriptor)",
          "extension_descriptor_tag : 24 (8 bits)", "num_lcevc_stream_tags : 2 (8 bits)",
          "lcevc_stream_tags", "lcevc_stream_tag #0", "lcevc_stream_tag : 0x0A (8 bits)",
          "lcevc_stream_tag #1", "lcevc_stream_tag : 0x0B (8 bits)"}},
        {"3F 02 40 AA",
         {"Extension_descriptor", "extension_descriptor_tag : 64 (8 bits)", "extension_data",
          PadRightStr("AA ", 50) + "ª"}},
        {"7F 05 04 AB CD EF 00",
         {"T2_delivery_system_descriptor (extension_descriptor)", "plp_id : 171 (8 bits)",
          "T2_system_id : 52719 (16 bits)",
          "(the descriptor ends inside these fields: later fields are missing)"}},
    };
    // Every case here is a single descriptor, so the count must be 1 and any cut-off must be shown
    // as a note, not as a failed parse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        const Decoded d = Decode(c.loop);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.count, 1);
        EXPECT_TRUE(InOrder(d.lines, c.lines));
        for (const std::string& line : c.absent)
            EXPECT_EQ(std::count(d.lines.begin(), d.lines.end(), line), 0) << line;
    }
}
