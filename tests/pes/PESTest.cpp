/*
 * Tests the PES header parser and its field-tree view. ParsePES fills a TPES_packet from raw
 * bytes, and the PTS/DTS getters report a stamp only when the parser actually read it.
 * UpdatePESTreeView renders the fields as padded name lines. Cut or lying input makes ParsePES
 * return false while keeping the fields read before the cut. System header parsing and
 * IsInsideBlock are checked with small hand-made byte strings.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pes/PES.h"
#include "pes/PESTreeView.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A video PES header: flags byte 2 given, then the optional fields as given.
Bytes Video(uint8_t flags, Bytes optional) {
    // Start code, stream 0xE0, PES_packet_length 0, flags byte 1 of 0x84, the given flags byte 2,
    // then PES_header_data_length set to the size of the optional bytes.
    Bytes b{0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x84, flags, static_cast<uint8_t>(optional.size())};
    b.insert(b.end(), optional.begin(), optional.end());
    return b;
}

// Renders the whole tree as text from the top node; building the tree must succeed.
std::string Tree(const TPES_packet& pes) {
    FieldTree tree;
    EXPECT_TRUE(UpdatePESTreeView(tree, FieldTree::kTop, pes));
    return tree.ToText("");
}

TEST(PES, TimeStampsAreShownOnlyWhenRead) {
    // The tree test below reads these bytes as PTS_29_15 = 27 and PTS_14_0 = 15264: 27 x 32768 +
    // 15264 = 900000 ticks, which is 10 s at 90 kHz.
    const Bytes pts{0x21, 0x00, 0x37, 0x77, 0x41};  // 10 s
    const Bytes dts{0x11, 0x00, 0x37, 0x77, 0x41};
    struct Case {
        const char* name;
        Bytes bytes;
        bool result, hasPTS, hasDTS;
    };
    Bytes both = pts;
    both.insert(both.end(), dts.begin(), dts.end());
    // Flags 0x80 mean PTS only and 0xC0 PTS and DTS; 0x40 is the forbidden value 01, which parses
    // but reads no stamp.
    const Case cases[] = {
        {"PTS only", Video(0x80, pts), true, true, false},
        {"PTS and DTS", Video(0xC0, both), true, true, true},
        {"forbidden flags 1 read nothing", Video(0x40, pts), true, false, false},
        {"PTS cut", Video(0x80, {0x21, 0x00, 0x37, 0x77}), false, false, false},
        {"DTS cut: both stay unread", Video(0xC0, Bytes(both.begin(), both.begin() + 8)), false,
         false, false},
    };
    for (const Case& c : cases) {
        TPES_packet pes;
        EXPECT_EQ(ParsePES(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), pes), c.result)
            << c.name;
        double s = -1;
        EXPECT_EQ(GetPTSSeconds(pes, s), c.hasPTS) << c.name;
        if (c.hasPTS) {
            EXPECT_DOUBLE_EQ(s, 10.0) << c.name;
        }
        EXPECT_EQ(GetDTSSeconds(pes, s), c.hasDTS) << c.name;
        const std::string tree = Tree(pes);
        // The padded label is searched so that a PTS or DTS line counts only where the getter says
        // the stamp was read.
        EXPECT_EQ(tree.find("PTS                                : ") != std::string::npos, c.hasPTS)
            << c.name;
        EXPECT_EQ(tree.find("DTS                                : ") != std::string::npos, c.hasDTS)
            << c.name;
    }
}

TEST(PES, AllBitsOfThePTS) {
    // Every value bit is set: 2^33 - 1 = 8589934591 ticks, and dividing by 90000 gives about
    // 95443.72 s.
    const Bytes b = Video(0x80, {0x2F, 0xFF, 0xFF, 0xFF, 0xFF});
    TPES_packet pes;
    ASSERT_TRUE(ParsePES(b.data(), static_cast<int32_t>(b.size()), pes));
    int64_t ticks = 0;
    ASSERT_TRUE(GetPTSTicks(pes, ticks));
    EXPECT_EQ(ticks, (int64_t{1} << 33) - 1);
    double s = 0;
    GetPTSSeconds(pes, s);
    EXPECT_NEAR(s, 95443.72, 0.01);
}

TEST(PES, ShortAndHeaderlessPackets) {
    TPES_packet pes;
    const Bytes five{0x00, 0x00, 0x01, 0xE0, 0x00};
    // Five bytes fail and leave stream_id at 0, even though byte 3 holds one.
    EXPECT_FALSE(ParsePES(five.data(), 5, pes));
    EXPECT_EQ(pes.stream_id, 0u);
    // These stream IDs carry no optional header: the length 0x0102 = 258 is read, and the
    // following 0x80 0xC0 bytes are not taken as flags.
    for (uint8_t id : {0xBE, 0xBF, 0xF0, 0xF1, 0xF2, 0xF8, 0xFF}) {
        const Bytes b{0x00, 0x00, 0x01, id, 0x01, 0x02, 0x80, 0xC0, 0x0A};
        ASSERT_TRUE(ParsePES(b.data(), static_cast<int32_t>(b.size()), pes));
        EXPECT_EQ(pes.PES_packet_length, 0x102u);
        EXPECT_EQ(pes.PTS_DTS_flags, 0u);
    }
    // The tree for the last ID, 0xFF, stops after the length field.
    EXPECT_EQ(Tree(pes),
              "packet_start_code_prefix           : 0x000001 (24 bits)\n"
              "stream_id                          : 0xFF (8 bits)\n"
              "PES_packet_length                  : 258 (16 bits)\n");
}

TEST(PES, VideoTreeLines) {
    const Bytes b = Video(0x80, {0x21, 0x00, 0x37, 0x77, 0x41});
    TPES_packet pes;
    ASSERT_TRUE(ParsePES(b.data(), static_cast<int32_t>(b.size()), pes));
    EXPECT_EQ(Tree(pes),
              "packet_start_code_prefix           : 0x000001 (24 bits)\n"
              "stream_id                          : 0xE0 (8 bits)\n"
              "PES_packet_length                  : 0 (16 bits)\n"
              "reserved                           : 2 (2 bits)\n"
              "PES_scrambling_control             : 0 (2 bits)\n"
              "PES_priority                       : 0 (1 bit)\n"
              "data_alignment_indicator           : 1 (1 bit)\n"
              "copyright                          : 0 (1 bit)\n"
              "original_or_copy                   : 0 (1 bit)\n"
              "PTS_DTS_flags                      : 2 (2 bits)\n"
              "ESCR_flag                          : 0 (1 bit)\n"
              "ES_rate_flag                       : 0 (1 bit)\n"
              "DSM_trick_mode_flag                : 0 (1 bit)\n"
              "additional_copy_info_flag          : 0 (1 bit)\n"
              "PES_CRC_flag                       : 0 (1 bit)\n"
              "PES_extension_flag                 : 0 (1 bit)\n"
              "PES_header_data_length             : 5 (8 bits)\n"
              "reserved                           : 2 (4 bits)\n"
              "PTS_32_30                          : 0 (3 bits)\n"
              "marker_bit                         : 1 (1 bit)\n"
              "PTS_29_15                          : 27 (15 bits)\n"
              "marker_bit                         : 1 (1 bit)\n"
              "PTS_14_0                           : 15264 (15 bits)\n"
              "marker_bit                         : 1 (1 bit)\n"
              "PTS                                : 00:00:10.00\n");
}

// The optional blocks in order: trick mode 3, extension with pack header, counter, P-STD and
// an empty second extension.
TEST(PES, ExtensionBlocks) {
    // A 14-byte pack header whose mux-rate bits 0x0189C3 >> 2 give 100803 / 4 = 25200.
    Bytes pack{0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    Bytes opt{0x7B};      // trick mode 3: field_id 3, intra 0, frequency_truncation 3
    opt.push_back(0x71);  // extension: pack header, counter, P-STD, extension 2
    opt.push_back(static_cast<uint8_t>(pack.size()));
    opt.insert(opt.end(), pack.begin(), pack.end());
    // 0x85 is a marker and counter 5, 0x60 0x20 yield P-STD size 32, and 0x80 opens extension 2
    // with field length 0.
    opt.insert(opt.end(), {0x85, 0x41, 0x60, 0x20, 0x80});
    // Flags byte 2 of 0x09 sets DSM_trick_mode_flag and PES_extension_flag, so the trick-mode byte
    // comes before the extension.
    const Bytes b = Video(0x09, opt);
    TPES_packet pes;
    ASSERT_TRUE(ParsePES(b.data(), static_cast<int32_t>(b.size()), pes));
    EXPECT_EQ(pes.pack_header.pack_start_code, 0x000001BAu);
    EXPECT_EQ(pes.pack_header.program_mux_rate, 25200u);
    EXPECT_EQ(pes.program_packet_sequence_counter, 5u);
    EXPECT_EQ(pes.P_STD_buffer_size, 32u);
    const std::string tree = Tree(pes);
    EXPECT_NE(tree.find("frequency_truncation               : 3 (2bit)\n"), std::string::npos);
    EXPECT_NE(tree.find("PES_extension_flag_2               : 1 (1 bit)\n"), std::string::npos);
    EXPECT_NE(tree.find("pack_field_length                  : 14 (8 bits)\npack_header\n"),
              std::string::npos);
    EXPECT_NE(tree.find("reserved_PES_extension_field       : \n"), std::string::npos);

    // Cut before the second extension's length byte: false, the earlier fields kept.
    ASSERT_FALSE(ParsePES(b.data(), static_cast<int32_t>(b.size()) - 1, pes));
    EXPECT_EQ(pes.P_STD_buffer_size, 32u);
    // A pack_field_length beyond the bytes left.
    Bytes lying = b;
    // Byte 11 is pack_field_length, after 9 header bytes, the trick-mode byte and the extension
    // flags byte; 200 runs past the bytes left, yet the pack header flag already read stays 1.
    lying[11] = 200;
    ASSERT_FALSE(ParsePES(lying.data(), static_cast<int32_t>(lying.size()), pes));
    EXPECT_EQ(pes.pack_header_field_flag, 1u);
}

TEST(PES, SystemHeaderEntriesStopAtTheBytesGiven) {
    // header_length 0x12 = 18 covers the 6 fixed bytes plus room for four 3-byte entries, but only
    // three follow, so the count stops at the bytes given.
    Bytes b{0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0x00, 0x01, 0x04, 0xE1, 0xFF};
    for (int i = 0; i < 3; ++i) b.insert(b.end(), {0xE0, 0xE0, 0xE8});
    Tsystem_header h;
    ASSERT_TRUE(ParseSystemHeader(b.data(), static_cast<int32_t>(b.size()), h));
    EXPECT_EQ(h.PSTD_buffer_params_count, 3);
    // A lone extra byte does not make a fourth entry.
    b.push_back(0x7F);
    ASSERT_TRUE(ParseSystemHeader(b.data(), static_cast<int32_t>(b.size()), h));
    EXPECT_EQ(h.PSTD_buffer_params_count, 3);
    // The entry bytes E0 E8 after the stream ID are two marker bits, scale 1 and then 13 size
    // bits, giving 0x0E8 = 232.
    EXPECT_EQ(h.PSTD_buffer_params[2].P_STD_buffer_size_bound, 232u);
}

TEST(PES, IsInsideBlock) {
    // With the same first three arguments, 88 passes and 89 fails as the fourth; equal or reversed
    // first two arguments fail whatever the fourth is.
    EXPECT_FALSE(IsInsideBlock(100, 100, 188, 0));
    EXPECT_TRUE(IsInsideBlock(100, 200, 188, 88));
    EXPECT_FALSE(IsInsideBlock(100, 200, 188, 89));
    EXPECT_FALSE(IsInsideBlock(100, 99, 188, 10));
}

}  // namespace
