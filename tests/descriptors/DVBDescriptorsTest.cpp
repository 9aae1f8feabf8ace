/*
 * Tests TDVBdescriptors, the DVB descriptor loop decoder. In each case, ParseDescriptors must
 * accept a hex loop, and the rendered FieldTree must show given lines in order and none from a
 * list of forbidden ones. The cases cover fixed fields, strings, byte-counted loops with numbered
 * entry nodes, and fields that appear only behind flags, type values or the remaining length.
 * Further tests cover extension descriptors, unknown and systems-layer tags kept in a DVB loop,
 * index lookups, moving and clearing lists, and the per-kind Parse_ and TreeView_Update_ routines
 * used directly on a TBitStream4 reader.
 */
#include <gtest/gtest.h>

#include "descriptors/DVBDescriptors.h"
#include "tests/descriptors/DescriptorTestUtil.h"
#include "tests/support/DebugCapture.h"

namespace {

// One loop to decode, together with what its tree must and must not show.
struct Case {
    const char* what;
    const char* loop;                      // the loop's bytes in hexadecimal
    std::vector<std::string> lines;        // unpadded tree lines that must appear in this order
    std::vector<std::string> absent = {};  // lines that must not appear
};

// Renders every descriptor under the top node and returns its lines without the name column's
// padding. That is why field lines in the cases are unpadded, while hex dump lines keep their
// 50-column hex part. A failed rendering is recorded as a test failure, but the lines are still
// returned.
std::vector<std::string> Draw(const TDescriptorList& list) {
    FieldTree tree;
    EXPECT_TRUE(list.TreeViewUpdateDescriptors(tree, FieldTree::kTop));
    return UnpaddedLines(tree);
}

// Parsing must succeed. InOrder then requires the wanted lines to appear in that order, with other
// lines allowed between them, and std::count requires each absent line to be missing everywhere.
void Check(const Case& c) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> loop = Bytes(c.loop);
    TDVBdescriptors list;
    EXPECT_TRUE(list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size())));
    const std::vector<std::string> lines = Draw(list);
    EXPECT_TRUE(InOrder(lines, c.lines));
    for (const std::string& line : c.absent)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 0) << line;
}

}  // namespace

// Names, texts, delivery systems and identifiers: fixed fields and plain strings.
TEST(DVBDescriptors, FixedFieldsAndStrings) {
    // Worked traces: satellite bytes 01 17 50 00 show as the plain value 0x01175000 = 18305024,
    // and 0x81 splits into west_east 1, polarization 0, roll_off 0, modulation_system 0 and
    // modulation_type 1. Terrestrial 04 C4 B4 00 is 0x04C4B400 = 80000000. The PDC label's 20
    // bits, 0x29D0F = 171279, decode as day 5, month 3, 20:15 with the shifts PILToStr uses. ISO
    // 639 codes show their 24-bit value, 0x656E67 = 6647399 for eng. Tags 0x80 and 0xFE, even with
    // no bytes, show as user_defined with a data node.
    const Case cases[] = {
        {"network name",
         "40 03 41 42 43",
         {"network_name_descriptor", "descriptor_tag : 0x40 (8 bits)",
          "descriptor_length : 3 (8 bits)", "network_name", PadRightStr("41 42 43 ", 50) + "ABC"}},
        {"service",
         "48 0A 01 03 42 42 43 04 4E 61 6D 65",
         {"service_descriptor", "service_type : 1 (8 bits)",
          "service_provider_name_length : 3 (8 bits)", "service_provider_name",
          PadRightStr("42 42 43 ", 50) + "BBC", "service_name_length : 4 (8 bits)", "service_name",
          PadRightStr("4E 61 6D 65 ", 50) + "Name"}},
        {"satellite: BCD shown raw",
         "43 0B 01 17 50 00 01 92 81 02 75 00 0F",
         {"frequency : 18305024 (32 bits)", "orbital_position : 402 (16 bits)",
          "west_east_flag : 1 (1 bit)", "polarization : 0 (2 bits)", "roll_off : 0 (2 bits)",
          "modulation_system : 0 (1 bit)", "modulation_type : 1 (2 bits)",
          "symbol_rate : 2576384 (28 bits)", "FEC_inner : 15 (4 bits)"}},
        {"cable",
         "44 0B 03 12 00 00 FF F2 01 02 74 50 07",
         {"reserved_future_use : 111111111111(b) (12 bits)", "FEC_outer : 2 (4 bits)",
          "modulation : 1 (8 bits)", "symbol_rate : 2573568 (28 bits)", "FEC_inner : 7 (4 bits)"}},
        {"terrestrial",
         "5A 0B 04 C4 B4 00 1F 42 22 FF FF FF FF",
         {"centre_frequency : 80000000 (32 bits)", "bandwidth : 0 (3 bits)", "priority : 1 (1 bit)",
          "Time_Slicing_indicator : 1 (1 bit)", "MPE_FEC_indicator : 1 (1 bit)",
          "reserved_future_use : 11(b) (2 bits)", "constellation : 1 (2 bits)",
          "hierarchy_information : 0 (3 bits)", "code_rate_HP_stream : 2 (3 bits)",
          "code_rate_LP_stream : 1 (3 bits)", "guard_interval : 0 (2 bits)",
          "transmission_mode : 1 (2 bits)", "other_frequency_flag : 0 (1 bit)",
          "reserved_future_use : " + std::string(32, '1') + "(b) (32 bits)"}},
        {"stream identifier",
         "52 01 0A",
         {"stream_identifier_descriptor", "component_tag : 0x0A (8 bits)"}},
        {"short event",
         "4D 0A 65 6E 67 02 48 69 03 61 62 63",
         {"ISO_639_language_code : 6647399 [eng] (24 bits)", "event_name_length : 2 (8 bits)",
          "event_name", PadRightStr("48 69 ", 50) + "Hi", "text_length : 3 (8 bits)", "text"}},
        {"component",
         "50 08 F1 03 0A 66 72 65 41 42",
         {"reserved_future_use : 1111(b) (4 bits)", "stream_content : 1 (4 bits)",
          "component_type : 3 (8 bits)", "component_tag : 10 (8 bits)",
          "ISO_639_language_code : 6713957 [fre] (24 bits)", "text_char",
          PadRightStr("41 42 ", 50) + "AB"}},
        {"PDC label day 5, month 3, 20:15",
         "69 03 F2 9D 0F",
         {"reserved_future_use : 1111(b) (4 bits)",
          "programme_identification_label : 171279 [05.03. 20:15] (20 bits)"}},
        {"time-shifted, move, private data specifier, XAIT, FTA",
         "4C 02 12 34 4F 04 12 34 56 78 60 06 12 34 56 78 AB CD 5F 04 00 00 00 28"
         " 7D 05 00 01 00 02 1B 7E 01 F6",
         {"reference_service_id : 4660 (16 bits)", "reference_event_id : 22136 (16 bits)",
          "new_service_id : 43981 (16 bits)", "private_data_specifier : 40 (32 bits)",
          "xait_version_number : 3 (5 bits)", "xait_update_policy : 3 (3 bits)",
          "reserved_future_use : 15 (4 bits)", "do_not_scramble : 0 (1 bit)",
          "control_remote_access_over_internet : 3 (2 bits)",
          "do_not_apply_revocation : 0 (1 bit)"}},
        {"partial transport stream",
         "63 08 C0 12 34 C0 56 78 C1 23",
         {"DVB_reserved_future_use : 11(b) (2 bits)", "peak_rate : 4660 (22 bits)",
          "minimum_overall_smoothing_rate : 22136 (22 bits)",
          "maximum_overall_smoothing_buffer : 291 (14 bits)"}},
        {"data broadcast",
         "64 0B 01 23 05 02 AA BB 65 6E 67 01 58",
         {"data_broadcast_id : 291 (16 bits)", "component_tag : 5 (8 bits)",
          "selector_length : 2 (8 bits)", "selector",
          "ISO_639_language_code : 6647399 [eng] (24 bits)", "text_length : 1 (8 bits)",
          "text_char"}},
        {"plain data dumps",
         "67 01 41 68 00 6F 00 71 00 72 00 73 00 74 00 75 00 76 00 77 00 78 00",
         {"transport_stream_descriptor", "transport_stream_descriptor",
          PadRightStr("41 ", 50) + "A", "DSNG_descriptor", "application_signalling_descriptor",
          "service_identifier_descriptor", "service_availability_descriptor",
          "default_authority_descriptor", "related_content_descriptor", "TVA_id_descriptor",
          "content_identifier_descriptor", "time_slice_fec_identifier_descriptor",
          "ECM_repetition_rate_descriptor"}},
        {"user defined, empty",
         "80 00",
         {"user_defined", "descriptor_tag : 0x80 (8 bits)", "descriptor_length : 0 (8 bits)",
          "data"}},
        {"user defined 0xFE",
         "FE 01 7A",
         {"user_defined", "descriptor_tag : 0xFE (8 bits)", "data"}},
    };
    // Check builds a fresh list for each case, so one case's result cannot leak into the next.
    for (const Case& c : cases) Check(c);
}

// Loops counted down in bytes, with their entry nodes.
TEST(DVBDescriptors, Loops) {
    // Loops stop once their byte count is spent, which the absent #n lines check. Bouquet names
    // take 3 + 1 + 3 and 3 + 1 + 5 bytes, together 0x10. The cell list's 0x12 bytes are 6 of
    // position, 3 of two 12-bit extents, 1 of subcell length and 8 of one subcell. VBI byte 0x25
    // gives reserved 00, field_parity 1 and line_offset 5, and 0xC8 gives 11, 0 and 8. In
    // announcements, 0x10 has reference_type 0 and carries no ids, while 0x21 has reference_type 1
    // and is followed by ids and a component tag.
    const Case cases[] = {
        {"service list of two",
         "41 06 00 01 01 00 02 19",
         {"services", "service #0", "service_id : 1 (16 bits)", "service_type : 1 (8 bits)",
          "service #1", "service_id : 2 (16 bits)", "service_type : 25 (8 bits)"},
         {"service #2"}},
        {"country availability",
         "49 04 80 47 42 52",
         {"country_availability_flag : 1 (1 bit)", "reserved_future_use : 0000000(b) (7 bits)",
          "country_codes", "country_code #0", "country_code : 4670034 : [GBR] (24 bits)"}},
        {"parental rating",
         "55 04 47 42 52 09",
         {"parental_ratings", "parental_rating #0", "country_code : 4670034 [GBR] (24 bits)",
          "rating : 9 (8 bits)"}},
        {"local time offset",
         "58 0D 47 42 52 06 00 00 C0 79 12 45 00 01 00",
         {"local_time_offset_descriptors", "local_time_offset_descriptor #0",
          "country_region_id : 1 (6 bits)", "reserved : 1(b) (1 bit)",
          "local_time_offset_polarity : 0 (1 bit)", "local_time_offset : 0 (16 bits)",
          "time_of_change : 0xC079124500 [13.10.1993 12:45:00] (40 bits)",
          "next_time_offset : 256 (16 bits)"}},
        {"teletext and subtitling",
         "56 05 66 72 61 29 88 59 08 66 72 61 10 00 01 00 02",
         {"teletext_descriptors", "teletext_descriptor #0", "teletext_type : 5 (5 bits)",
          "teletext_magazine_number : 1 (3 bits)", "teletext_page_number : 136 (8 bits)",
          "subtitling_descriptors", "subtitling_descriptor #0", "subtitling_type : 16 (8 bits)",
          "composition_page_id : 1 (16 bits)", "ancillary_page_id : 2 (16 bits)"}},
        {"multilingual bouquet names of 3 and 5 bytes",
         "5C 10 65 6E 67 03 41 42 43 66 72 65 05 41 42 43 44 45",
         {"bouquet_names", "bouquet_name #0", "bouquet_name_length : 3 (8 bits)", "name",
          "bouquet_name #1", "bouquet_name_length : 5 (8 bits)"},
         {"bouquet_name #2"}},
        {"multilingual service names (2, 3) and (0, 4)",
         "5D 13 65 6E 67 02 41 42 03 43 44 45 66 72 65 00 04 46 47 48 49",
         {"multilingual_service_name_descriptors", "multilingual_service_name_descriptor #0",
          "service_provider_name_length : 2 (8 bits)", "service_name_length : 3 (8 bits)",
          "multilingual_service_name_descriptor #1", "service_provider_name_length : 0 (8 bits)",
          "service_name_length : 4 (8 bits)"},
         {"multilingual_service_name_descriptor #2"}},
        {"multilingual component and network name",
         "5E 06 07 65 6E 67 01 41 5B 05 65 6E 67 01 42",
         {"component_tag : 0x07 (8 bits)", "multilingual_component_descriptors",
          "multilingual_component_descriptor #0", "text_description_length : 1 (8 bits)",
          "multilingual_network_name_descriptors", "multilingual_network_name_descriptor #0",
          "network_name_length : 1 (8 bits)", "char"}},
        {"extended event with one item",
         "4E 0D 01 65 6E 67 05 01 41 02 42 43 02 44 45",
         {"descriptor_number : 0 (4 bits)", "last_descriptor_number : 1 (4 bits)",
          "length_of_items : 5 (8 bits)", "items", "item #0",
          "item_description_length : 1 (8 bits)", "item_description_char",
          "item_length : 2 (8 bits)", "item_char", "text_length : 2 (8 bits)", "text_char"},
         {"item #1"}},
        {"CA identifier, content, NVOD",
         "53 04 01 00 0B 00 54 02 F1 23 4B 06 00 01 00 02 00 03",
         {"CA_system_ids", "CA_system_id #0", "CA_system_id : 256 (16 bits)", "CA_system_id #1",
          "CA_system_id : 2816 (16 bits)", "contents", "content #0",
          "content_nibble_level_1 : 15 (4 bits)", "content_nibble_level_2 : 1 (4 bits)",
          "user_nibble_0 : 2 (4 bits)", "user_nibble_1 : 3 (4 bits)", "NVOD_reference_descriptors",
          "NVOD_reference_descriptor #0", "transport_stream_id : 1 (16 bits)",
          "original_network_id : 2 (16 bits)", "service_id : 3 (16 bits)"}},
        {"frequency list",
         "62 09 FD 01 02 03 04 05 06 07 08",
         {"reserved_future_use : 111111(b) (6 bits)", "coding_type : 1 (2 bits)",
          "centre_frequencies", "centre_frequency #0", "centre_frequency : 16909060 (32 bits)",
          "centre_frequency #1"}},
        {"VBI data: field lines for id 2, a string for id 3",
         "45 09 02 02 25 C8 03 03 AA BB CC",
         {"VBI_data_descriptors", "VBI_data_descriptor #0", "data_service_id : 2 (8 bits)",
          "data_service_descriptor_length : 2 (8 bits)", "data_service_descriptors",
          "data_service_descriptor #0", "reserved : 00(b) (2 bits)", "field_parity : 1 (1 bit)",
          "line_offset : 5 (5 bits)", "data_service_descriptor #1", "reserved : 11(b) (2 bits)",
          "field_parity : 0 (1 bit)", "line_offset : 8 (5 bits)", "VBI_data_descriptor #1",
          "data_service_id : 3 (8 bits)"}},
        {"mosaic",
         "51 09 91 05 00 02 01 02 01 00 07",
         {"mosaic_entry_point : 1 (1 bit)", "number_of_horizontal_elementary_cells : 1 (3 bits)",
          "reserved_future_use : 0(b) (1 bit)", "number_of_vertical_elementary_cells : 1 (3 bits)",
          "mosaic_descriptors", "mosaic_descriptor #0", "logical_cell_id : 1 (6 bits)",
          "logical_cell_presentation_info : 0 (3 bits)",
          "elementary_cell_field_length : 2 (8 bits)", "elementary_cell_fields",
          "elementary_cell_field #0", "elementary_cell_id : 1 (6 bits)", "elementary_cell_field #1",
          "elementary_cell_id : 2 (6 bits)", "cell_linkage_info : 1 (8 bits)",
          "bouquet_id : 7 (16 bits)"},
         {"event_id : 0 (16 bits)"}},
        {"cell list with one subcell",
         "6C 12 00 01 00 02 00 03 00 10 02 08 05 00 06 00 07 00 20 03",
         {"cells", "cell #0", "cell_id : 1 (16 bits)", "cell_latitude : 2 (16 bits)",
          "cell_longitude : 3 (16 bits)", "cell_extent_of_latitude : 1 (12 bits)",
          "cell_extent_of_longitude : 2 (12 bits)", "subcell_info_loop_length : 8 (8 bits)",
          "subcells", "subcell #0", "cell_id_extension : 5 (8 bits)",
          "subcell_latitude : 6 (16 bits)", "subcell_longitude : 7 (16 bits)",
          "subcell_extent_of_latitude : 2 (12 bits)", "subcell_extent_of_longitude : 3 (12 bits)"},
         {"cell #1", "subcell #1"}},
        {"cell frequency link",
         "6D 0C 00 01 00 00 00 02 05 09 00 00 00 03",
         {"cells", "cell #0", "frequency : 2 (32 bits)", "subcell_info_loop_length : 5 (8 bits)",
          "cell_infos", "cell_info #0", "cell_id_extension : 9 (8 bits)",
          "transposer_frequency : 3 (32 bits)"}},
        {"announcement support",
         "6E 0B 00 05 10 21 00 01 00 02 00 03 07",
         {"announcement_support_indicator : 5 (16 bits)", "announcements", "announcement #0",
          "announcement_type : 1 (4 bits)", "reference_type : 0 (3 bits)", "announcement #1",
          "announcement_type : 2 (4 bits)", "reference_type : 1 (3 bits)",
          "original_network_id : 1 (16 bits)", "service_id : 3 (16 bits)",
          "component_tag : 7 (8 bits)"},
         {"announcement #2"}},
        {"telephone",
         "57 07 C1 25 01 31 32 33 34",
         {"foreign_availability : 0 (1 bit)", "connection_type : 1 (5 bits)",
          "country_prefix_length : 1 (2 bits)", "international_area_code_length : 1 (3 bits)",
          "operator_code_length : 1 (2 bits)", "national_area_code_length : 0 (3 bits)",
          "core_number_length : 1 (4 bits)", "country_prefix", "international_area_code",
          "operator_code", "national_area_code", "core_number"}},
    };
    // In the mosaic, cell_linkage_info 1 is followed by bouquet_id alone, as the absent event_id
    // shows. The telephone descriptor packs five lengths into 0x25 and 0x01 (1, 1, 1, 0, 1), so
    // its four digit bytes are split one each and national_area_code is empty.
    for (const Case& c : cases) Check(c);
}

// Fields behind flags, types and lengths.
TEST(DVBDescriptors, ConditionalFields) {
    // Linkage type 8 reads 0x10 as hand_over_type 1 and origin_type 0, which bring in network_id
    // and initial_service_id before the private bytes; type 9 has no hand-over fields. AC-3 flags
    // 0x90 set only component_type and asvc, so 0x42 and 0x07 fill those and 0xEE is left as
    // additional_info. In DTS, fsize is 14 bits spanning three bytes, 0x1234, and the 40 bits are
    // used exactly. Supplementary audio byte 0x85 gives mix_type 1, editorial_classification 1,
    // reserved 0 and the language flag, and the length ends before any private data.
    const Case cases[] = {
        {"linkage type 8, hand-over 1, origin 0",
         "4A 10 00 01 00 02 00 03 08 10 00 04 00 05 AA BB CC DD",
         {"linkage_type : 8 (8 bits)", "hand_over_type : 1 (4 bits)",
          "reserved_future_use : 000(b) (3 bits)", "origin_type : 0 (1 bit)",
          "network_id : 4 (16 bits)", "initial_service_id : 5 (16 bits)", "private_data_byte",
          PadRightStr("AA BB CC DD ", 50) + "ª»ÌÝ"}},
        {"linkage type 9",
         "4A 09 00 01 00 02 00 03 09 AA BB",
         {"linkage_type : 9 (8 bits)", "private_data_byte", PadRightStr("AA BB ", 50) + "ª»"},
         {"hand_over_type : 0 (4 bits)"}},
        {"AC-3 without options",
         "6A 01 00",
         {"AC_3_descriptor", "component_type_flag : 0 (1 bit)", "bsid_flag : 0 (1 bit)",
          "mainid_flag : 0 (1 bit)", "asvc_flag : 0 (1 bit)", "reserved_flags : 0000(b) (4 bits)",
          "additional_info"}},
        {"AC-3 with type and asvc",
         "6A 04 90 42 07 EE",
         {"component_type : 66 (8 bits)", "asvc : 7 (8 bits)", "additional_info",
          PadRightStr("EE ", 50) + "î"},
         {"bsid : 0 (8 bits)"}},
        {"enhanced AC-3 with substream 2",
         "7A 03 02 33 44",
         {"substream2_flag : 1 (1 bit)", "substream2 : 51 (8 bits)", "additional_info_byte"}},
        {"enhanced AC-3 without extra bytes",
         "7A 01 00",
         {"substream3_flag : 0 (1 bit)"},
         {"additional_info_byte"}},
        {"DTS",
         "7B 05 D2 08 24 68 48",
         {"sample_rate_code : 13 (4 bits)", "bit_rate_code : 8 (6 bits)", "nblks : 16 (7 bits)",
          "fsize : 4660 (14 bits)", "surround_mode : 9 (6 bits)", "lfe_flag : 0 (1 bit)",
          "extended_surround_flag : 0 (2 bits)"},
         {"additional_info_byte"}},
        {"AAC with type",
         "7C 04 21 80 40 01",
         {"profile_and_level : 33 (8 bits)", "AAC_type_flag : 1 (1 bit)", "reserved : 0 (7 bits)",
          "AAC_type : 64 (8 bits)", "additional_info_byte"}},
        {"AAC profile only",
         "7C 01 45",
         {"profile_and_level : 69 (8 bits)"},
         {"AAC_type_flag : 0 (1 bit)"}},
        {"S2 with descriptor_length 0",
         "79 00",
         {"S2_satellite_delivery_system_descriptor", "descriptor_length : 0 (8 bits)"},
         {"scrambling_sequence_selector : 0 (1 bit)"}},
        {"S2 with both options",
         "79 05 C0 00 00 05 09",
         {"scrambling_sequence_selector : 1 (1 bit)", "multiple_input_stream_flag : 1 (1 bit)",
          "backwards_compatibility_indicator : 0 (1 bit)", "reserved_future_use : 0 (5 bits)",
          "Reserved : 0 (6 bits)", "scrambling_sequence_index : 5 (18 bits)",
          "input_stream_identifier : 9 (8 bits)"}},
        {"short smoothing buffer",
         "61 02 45 AA",
         {"sb_size : 1 (2 bits)", "sb_leak_rate : 5 (6 bits)", "DVB_reserved"}},
        {"supplementary audio with a language",
         "7F 05 06 85 65 6E 67",
         {"supplementary_audio_descriptor (extension_descriptor)", "descriptor_tag : 0x7F (8 bits)",
          "descriptor_tag_extension : 6 (8 bits)", "mix_type : 1 (1 bit)",
          "editorial_classification : 1 (5 bits)", "reserved : 0 (1 bit)",
          "language_code_present : 1 (1 bit)", "ISO_639_language_code : 6647399 [eng] (24 bits)"},
         {"private_data_byte"}},
        {"extension with a selector",
         "7F 03 12 01 02",
         {"extension_descriptor", "descriptor_tag_extension : 18 (8 bits)", "selector_byte",
          PadRightStr("01 02 ", 50) + ".."}},
    };
    // Enhanced AC-3 flags 0x02 set only substream2, so 0x33 is substream2 and 0x44 is left over.
    // An S2 descriptor of length 0 shows no flag fields, so nothing is read past its declared
    // length.
    for (const Case& c : cases) Check(c);
}

TEST(DVBDescriptors, EveryExtensionIsShown) {
    // Tag extensions without a decoding of their own show their selector bytes.
    for (const char* extension : {"12", "30", "FF"}) {
        SCOPED_TRACE(extension);
        // Each loop is a two-byte extension descriptor followed by a stream_identifier descriptor.
        // A count of 2 shows the extension consumed exactly its declared length.
        const std::vector<uint8_t> loop = Bytes(std::string("7F 02 ") + extension + " 00 52 01 01");
        TDVBdescriptors list;
        ASSERT_TRUE(list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size())));
        EXPECT_EQ(list.DescriptorsCount(), 2);
        // The tag extension is printed in decimal, so the hex text is converted first: FF gives
        // 255.
        const int value = std::stoi(extension, nullptr, 16);
        EXPECT_TRUE(InOrder(
            Draw(list),
            {"extension_descriptor", "descriptor_tag : 0x7F (8 bits)",
             "descriptor_length : 2 (8 bits)",
             "descriptor_tag_extension : " + std::to_string(value) + " (8 bits)", "selector_byte",
             PadRightStr("00 ", 50) + ".", "stream_identifier_descriptor"}));
    }
    // An extension descriptor with descriptor_length 0 has no tag extension: the byte after it
    // is the next descriptor's tag.
    const std::vector<uint8_t> empty = Bytes("7F 00 52 01 01");
    TDVBdescriptors list;
    ASSERT_TRUE(list.ParseDescriptors(empty.data(), static_cast<int32_t>(empty.size())));
    EXPECT_EQ(list.DescriptorsCount(), 2);
    EXPECT_TRUE(InOrder(Draw(list), {"extension_descriptor", "descriptor_length : 0 (8 bits)",
                                     "stream_identifier_descriptor"}));
}

// Index lookups, field access by name, moving lists and clearing them.
TEST(DVBDescriptors, ListInterface) {
    TDVBdescriptors list;
    const uint8_t empty = 0;
    // A zero-length loop parses successfully into an empty list.
    EXPECT_TRUE(list.ParseDescriptors(&empty, 0));
    EXPECT_EQ(list.DescriptorsCount(), 0);

    // A service descriptor of length 5 (type 1, provider name A, service name B) followed by a
    // stream identifier with component tag 7.
    const std::vector<uint8_t> loop = Bytes("48 05 01 01 41 01 42 52 01 07");
    ASSERT_TRUE(list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size())));
    ASSERT_EQ(list.DescriptorsCount(), 2);
    EXPECT_EQ(list.GetDescriptorsType(0), 0x48);
    EXPECT_EQ(list.GetDescriptorsType(1), 0x52);
    // Indexes out of range, above or below, give type 0 and a null record.
    EXPECT_EQ(list.GetDescriptorsType(2), 0);
    EXPECT_EQ(list.GetDescriptorsType(-1), 0);
    EXPECT_EQ(list.GetDescriptor(2), nullptr);
    EXPECT_EQ(list.GetDescriptor(-1), nullptr);
    const TDescriptorRecord* service = list.GetDescriptor(0);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->descriptor_length, 5u);
    // DescriptorField looks a field up by its name and returns an optional; an unknown name leaves
    // it empty.
    EXPECT_EQ(DescriptorField(*service, "service_type"), 1u);
    const auto name = DescriptorString(*service, "service_name");
    ASSERT_TRUE(name.has_value());
    // The string value comes back as a byte sequence and is copied into std::string for
    // comparison.
    EXPECT_EQ(std::string(name->begin(), name->end()), "B");
    EXPECT_EQ(DescriptorField(*list.GetDescriptor(1), "component_tag"), 7u);
    EXPECT_FALSE(DescriptorField(*service, "no_such_field").has_value());

    // Lists move with their records, so table parsers can keep one per loop entry in a vector.
    std::vector<TDVBdescriptors> entries;
    entries.push_back(std::move(list));
    // emplace_back may reallocate and move the first list again, and its records must still be
    // reachable afterwards.
    entries.emplace_back();
    ASSERT_EQ(entries[0].DescriptorsCount(), 2);
    EXPECT_EQ(DescriptorField(*entries[0].GetDescriptor(1), "component_tag"), 7u);

    // After clearing, index 0 is out of range, so the lookup gives null.
    entries[0].ClearDescriptors();
    EXPECT_EQ(entries[0].DescriptorsCount(), 0);
    EXPECT_EQ(entries[0].GetDescriptor(0), nullptr);
}

TEST(DVBDescriptors, UnknownTagsAndSystemsDescriptorsAreKept) {
    struct Case {
        const char* tail;
        std::vector<std::string> lines;
    };
    // Tags 0xFF and 0x01 have no decoding here and show as unknown_descriptor with a data dump.
    // 0x0A and 0x11 are systems descriptors and get their own decodings.
    const Case cases[] = {
        {"FF 00", {"unknown_descriptor", "descriptor_tag : 0xFF (8 bits)", "data"}},
        {"01 01 AA", {"unknown_descriptor", "descriptor_tag : 0x01 (8 bits)", "data"}},
        // A systems descriptor in a DVB table's loop is shown as what it is.
        {"0A 04 65 6E 67 00", {"ISO_639_language_descriptor", "0"}},
        {"11 01 FF", {"STD_descriptor", "leak_valid_flag : 1 (1 bit)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        // A service descriptor with empty names, the descriptor under test, then a stream
        // identifier. The count of 3 shows each tail was consumed by its own length without
        // disturbing its neighbours.
        const std::vector<uint8_t> loop =
            Bytes(std::string("48 03 01 00 00 ") + c.tail + " 52 01 07");
        DebugCapture debug;
        TDVBdescriptors list;
        EXPECT_TRUE(list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size())));
        EXPECT_EQ(list.DescriptorsCount(), 3);
        // Unknown and foreign tags are kept without any debug output.
        EXPECT_TRUE(debug.Lines().empty());
        std::vector<std::string> wanted = {"service_descriptor"};
        wanted.insert(wanted.end(), c.lines.begin(), c.lines.end());
        wanted.push_back("stream_identifier_descriptor");
        EXPECT_TRUE(InOrder(Draw(list), wanted));
    }
}

TEST(DVBDescriptors, NamedRoutinesReadThroughTheBitReader) {
    const std::vector<uint8_t> bytes = Bytes("41 03 00 05 01 52 01 09");
    TBitStream4 reader;
    ASSERT_EQ(reader.SetData(bytes.data(), static_cast<int32_t>(bytes.size())), S_OK);
    TDescriptorRecord record;
    ASSERT_TRUE(Parse_service_list_descriptor(reader, record));
    // 41 03 00 05 01 is tag, length and one 3-byte service entry, so the reader stops at byte 5,
    // where the stream identifier begins.
    EXPECT_EQ(reader.ByteIndex(), 5);
    EXPECT_EQ(DescriptorField(record, "service_id"), 5u);
    TDescriptorRecord second;
    // The second routine continues from byte 5 and reads component tag 9.
    ASSERT_TRUE(Parse_stream_identifier_descriptor(reader, second));
    FieldTree tree;
    EXPECT_TRUE(TreeView_Update_stream_identifier_descriptor(tree, FieldTree::kTop, second));
    EXPECT_TRUE(InOrder(UnpaddedLines(tree),
                        {"stream_identifier_descriptor", "component_tag : 0x09 (8 bits)"}));
    // Parse_ decodes as its own kind whatever the tag byte says.
    ASSERT_EQ(reader.SetData(bytes.data(), static_cast<int32_t>(bytes.size())), S_OK);
    TDescriptorRecord asUser;
    ASSERT_TRUE(Parse_user_defined(reader, asUser));
    FieldTree userTree;
    TreeView_Update_user_defined(userTree, FieldTree::kTop, asUser);
    // The first node is still the user_defined heading, despite the 0x41 tag.
    EXPECT_EQ(userTree.Text(1), "user_defined");
}
