// The descriptors of a real program map section agree with the reference analyser's tables
// (test-015.tstables.xml). Values are compared as transmitted: BCD and scaled fields raw.
#include <gtest/gtest.h>

#include "descriptors/MPEGDescriptors.h"
#include "tests/descriptors/DescriptorTestUtil.h"

namespace {

// The n-th descriptor with `tag` in a loop, decoded on its own.
bool DecodeNth(const std::vector<uint8_t>& loop, int tag, int nth, Tdescriptors& list) {
    // Each descriptor is a tag byte, a length byte and that many payload bytes, so the walk steps
    // by 2 plus the length byte and stops once fewer than two bytes remain for a header; for a
    // loop starting 50 06, the next descriptor begins at byte 8.
    for (size_t at = 0; at + 2 <= loop.size(); at += 2 + loop[at + 1]) {
        // Descriptors with another tag are skipped; among matching ones the post-decrement lets
        // nth of them pass first, so nth 0 takes the first match and nth 2 the third.
        if (loop[at] != tag || nth-- > 0) continue;
        // The size is clipped to the bytes left in the loop, so a final descriptor whose length
        // byte overstates its extent is handed over truncated instead of read beyond the vector:
        // with 5 bytes left and a length of 0x10, size is 5.
        const int32_t size =
            static_cast<int32_t>(std::min<size_t>(2 + loop[at + 1], loop.size() - at));
        // Success needs the parser to accept the slice and to yield exactly one descriptor from
        // it.
        return list.ParseDescriptors(&loop[at], size) && list.DescriptorsCount() == 1;
    }
    // Reached when the loop holds fewer than nth + 1 descriptors with this tag.
    return false;
}

// Packs a three-letter code into 24 bits, first letter highest, which is how the raw
// ISO_639_language_code field compares: "fre" gives 0x667265.
uint32_t Lang(const char* code) {
    return static_cast<uint32_t>(code[0]) << 16 | static_cast<uint32_t>(code[1]) << 8 | code[2];
}

}  // namespace

TEST(ReferenceDescriptors, ProgramInfoOfTest015) {
    TESSALY_FIXTURE(path, "external/tsduck-test/si-packs/test-015/test-015.pack.ts");
    std::vector<uint8_t> loop;
    // PID 0xC8 is 200; only sections with table_id 0x02, a PMT, are used, and if several arrive
    // the last one's loop replaces the earlier ones.
    for (const auto& section : SectionsOnPid(path, 0xC8)) {
        if (section[0] != 0x02) continue;
        // program_info_length is the low 12 bits of bytes 10 and 11, so bytes F0 2A give 42; the
        // program descriptors start at byte 12, right after it.
        const size_t length = (section[10] & 0x0F) << 8 | section[11];
        loop.assign(section.begin() + 12, section.begin() + 12 + length);
    }
    // Stops here when no PMT section was found or its program loop is empty.
    ASSERT_FALSE(loop.empty());

    // nth picks which descriptor with the tag is decoded, and occurrence picks which repetition of
    // a field inside it, as with the second teletext page or the second and third VBI line_offset.
    struct Field {
        int tag;
        int nth;
        const char* name;
        uint64_t value;
        int occurrence = 0;
    };
    // maximum_bitrate counts units of 400 bit/s, so 6.8 Mbit/s is 6800000 / 400 = 17000; flags,
    // ids and codes are the transmitted integers.
    const Field fields[] = {
        {0x50, 0, "stream_content", 0x1},
        {0x50, 0, "component_type", 0x02},
        {0x50, 0, "ISO_639_language_code", Lang("fre")},
        {0x50, 1, "stream_content", 0x9},
        {0x50, 1, "component_tag", 0x0F},
        {0x50, 5, "stream_content", 0x6},
        {0x50, 5, "component_type", 0x11},
        {0x7C, 0, "profile_and_level", 0x45},
        {0x7C, 1, "AAC_type_flag", 0},
        {0x7C, 2, "profile_and_level", 0x21},
        {0x7C, 2, "AAC_type", 0x40},
        {0x7B, 0, "sample_rate_code", 0x0D},
        {0x7B, 0, "bit_rate_code", 0x08},
        {0x7B, 0, "nblks", 0x10},
        {0x7B, 0, "fsize", 0x1234},
        {0x7B, 0, "surround_mode", 0x09},
        {0x7B, 0, "lfe_flag", 0},
        {0x7B, 1, "lfe_flag", 1},
        {0x7B, 1, "extended_surround_flag", 2},
        // 312 MHz, 27.45 Msymbol/s, RS outer code, 16-QAM, inner 3/5: as BCD and codes.
        {0x44, 0, "frequency", 0x03120000},
        {0x44, 0, "symbol_rate", 0x0274500},
        {0x44, 0, "FEC_outer", 2},
        {0x44, 0, "modulation", 1},
        {0x44, 0, "FEC_inner", 7},
        {0x44, 1, "frequency", 0x02201237},
        {0x44, 1, "modulation", 3},
        {0x44, 1, "FEC_inner", 3},
        // Teletext pages 888 and 889: magazine 8 is sent as 0.
        {0x56, 0, "ISO_639_language_code", Lang("fra")},
        {0x56, 0, "teletext_type", 5},
        {0x56, 0, "teletext_magazine_number", 0},
        {0x56, 0, "teletext_page_number", 0x88},
        {0x56, 0, "teletext_type", 2, 1},
        {0x56, 0, "teletext_page_number", 0x89, 1},
        {0x46, 0, "teletext_page_number", 0x89, 1},
        {0x45, 1, "data_service_id", 1},
        {0x45, 1, "line_offset", 0},
        {0x45, 1, "line_offset", 10, 1},
        {0x45, 1, "field_parity", 1, 2},
        {0x45, 1, "line_offset", 20, 2},
        {0x45, 1, "data_service_id", 3, 1},
        {0x0E, 0, "maximum_bitrate", 6800000 / 400},
        {0x4F, 0, "reference_service_id", 0x1234},
        {0x4F, 0, "reference_event_id", 0x5678},
        {0x4C, 0, "reference_service_id", 0x9ABC},
        {0x4B, 1, "transport_stream_id", 0x1234},
        {0x4B, 1, "original_network_id", 0x5678},
        {0x4B, 1, "service_id", 0x9ABC},
        {0x4B, 1, "service_id", 0x7654, 1},
        {0x65, 0, "scrambling_mode", 0x02},
        {0x65, 1, "scrambling_mode", 0x70},
        {0x5C, 1, "ISO_639_language_code", Lang("foo")},
        {0x5C, 1, "ISO_639_language_code", Lang("bar"), 1},
        {0x5E, 0, "component_tag", 7},
        {0x5E, 1, "component_tag", 10},
        {0x60, 0, "new_original_network_id", 0x1234},
        {0x60, 0, "new_transport_stream_id", 0x5678},
        {0x60, 0, "new_service_id", 0xABCD},
        {0x28, 0, "AVC_profile", 0x2D},
        {0x28, 0, "AVC_level", 0x4E},
        {0x20, 0, "External_ES_ID", 0x4567},
        {0x1C, 0, "MPEG_4_audio_profile_and_level", 0x12},
        {0x1B, 0, "MPEG_4_visual_profile_and_level", 0x34},
        {0x06, 0, "alignment_type", 0x03},
        {0x04, 0, "hierarchy_type", 9},
        {0x04, 0, "hierarchy_layer_index", 10},
        {0x04, 0, "hierarchy_embedded_layer_index", 11},
        {0x04, 0, "hierarchy_channel", 12},
        {0x03, 0, "free_format_flag", 1},
        {0x03, 0, "ID", 0},
        {0x03, 0, "layer", 2},
        {0x03, 0, "variable_rate_audio_indicator", 0},
        {0x02, 0, "multiple_frame_rate_flag", 1},
        {0x02, 0, "frame_rate_code", 2},
        {0x02, 0, "MPEG_1_only_flag", 1},
        {0x02, 0, "constrained_parameter_flag", 0},
        {0x02, 0, "still_picture_flag", 1},
        {0x02, 1, "frame_rate_code", 3},
        {0x02, 1, "MPEG_1_only_flag", 0},
        {0x02, 1, "profile_and_level_indication", 0x30},
        {0x02, 1, "chroma_format", 2},
        {0x02, 1, "frame_rate_extension_flag", 0},
        {0x07, 0, "horizontal_size", 100},
        {0x07, 0, "vertical_size", 200},
        {0x07, 0, "aspect_ratio_information", 3},
        {0x08, 0, "horizontal_offset", 50},
        {0x08, 0, "vertical_offset", 70},
        {0x08, 0, "window_priority", 1},
        {0x10, 0, "sb_leak_rate", 0x123456},
        {0x10, 0, "sb_size", 0x258963},
        {0x0B, 0, "external_clock_reference_indicator", 0},
        {0x0B, 0, "clock_accuracy_integer", 47},
        {0x0B, 0, "clock_accuracy_exponent", 3},
        {0x0C, 1, "LTW_offset_lower_bound", 12345},
        {0x0C, 1, "LTW_offset_upper_bound", 23895},
        {0x0D, 0, "copyright_identifier", 0x1234},
        {0x0D, 1, "copyright_identifier", 0x6789},
        {0x12, 0, "closed_gop_flag", 0},
        {0x12, 0, "identical_gop_flag", 1},
        {0x12, 0, "max_gop_length", 24},
        {0x1E, 0, "ES_ID", 0x9876},
    };
    for (const Field& f : fields) {
        // The trace names tag, nth, field and occurrence, since many rows share a field name.
        SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << f.tag << std::dec << " #"
                                        << f.nth << " " << f.name << " [" << f.occurrence << "]");
        Tdescriptors list;
        // ASSERT ends the whole test at the first descriptor that cannot be found or decoded,
        // since GetDescriptor(0) below needs one.
        ASSERT_TRUE(DecodeNth(loop, f.tag, f.nth, list));
        EXPECT_EQ(DescriptorField(*list.GetDescriptor(0), f.name, f.occurrence), f.value);
    }

    // Byte fields are compared as exact byte strings; each literal becomes a std::string up to its
    // terminating zero, so none of them can carry a zero byte.
    struct String {
        int tag;
        int nth;
        const char* name;
        std::string bytes;
        int occurrence = 0;
    };
    const String strings[] = {
        {0x50, 1, "text_char", "A string description"},
        {0x7C, 2, "additional_info_byte", "\x01\x23\x45\x67\x89"},
        {0x7B, 1, "additional_info_byte", "\x78\x96\x54\x12"},
        {0x45, 1, "reserved", "\x01\x23\x45\x67\x89\xAB\xCD\xEF"},
        {0x5C, 1, "name", "Foo bouquet"},
        {0x5C, 1, "name", "Bar maid", 1},
        {0x5B, 1, "char", "Foo network"},
        {0x5E, 1, "text_char", "Bar component", 1},
        {0x5D, 1, "service_provider_name", "Foo provider"},
        {0x5D, 1, "service_name", "Bar maid", 1},
        {0x42, 1, "stuffing", "\x01\x23\x45\x67\x89"},
        {0x0D, 1, "additional_copyright_info", "\x78\x96\x32\x14\x52"},
    };
    for (const String& s : strings) {
        SCOPED_TRACE(testing::Message()
                     << "tag 0x" << std::hex << s.tag << std::dec << " " << s.name);
        Tdescriptors list;
        ASSERT_TRUE(DecodeNth(loop, s.tag, s.nth, list));
        const auto bytes = DescriptorString(*list.GetDescriptor(0), s.name, s.occurrence);
        // Asserted before the optional is dereferenced on the next line.
        ASSERT_TRUE(bytes.has_value());
        // The bytes are copied into a std::string so that a mismatch prints as text.
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), s.bytes);
    }
}
