/*
 * Exercises the text helpers: right padding, binary and hexadecimal numbers, field lines with
 * bit-count suffixes, clock and date strings, and hex dumps written into a FieldTree or a string
 * vector. It also checks the lookup names for stream types, PID roles and table kinds. Finally it
 * checks that FieldTree handles survive growth and that its text output is depth-first with one
 * indent per level.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "core/FieldTree.h"
#include "core/NameTables.h"
#include "core/TextFormat.h"

TEST(TextFormat, PaddingAndBits) {
    // Padding adds spaces only; a longer string comes back whole, never cut.
    EXPECT_EQ(PadRightStr("PID", 36), "PID" + std::string(33, ' '));
    EXPECT_EQ(PadRightStr(std::string(40, 'x'), 36), std::string(40, 'x'));
    EXPECT_EQ(IntToBinStr(5, 3), "101(b)");
    // Only the low bits are printed. 4 is 100 in binary, so two bits give 00, and zero bits give
    // an empty string with no (b) suffix.
    EXPECT_EQ(IntToBinStr(4, 2), "00(b)");
    EXPECT_EQ(IntToBinStr(0, 6), "000000(b)");
    EXPECT_EQ(IntToBinStr(7, 0), "");
    EXPECT_EQ(IntToBinStr(0xFFFFFFFF, 32), std::string(32, '1') + "(b)");
    EXPECT_EQ(FieldLine("PID", HexStr(256, 4), BitsSuffix(13)),
              PadRightStr("PID", 36) + " : 0x0100 (13 bits)");
    EXPECT_EQ(BitsSuffix(1), " (1 bit)");
}

TEST(TextFormat, Times) {
    struct Case {
        double seconds;
        const char* text;
    };
    // 3725.5 s is 1 h 2 min 5.5 s. (2^33 - 1) / 90000 is about 95443.72 s, which is one day of
    // 86400 s plus 9043.72 s, hence (1) and 02:30:43.72. 59.999 shows as a whole minute, so
    // rounding to hundredths happens before the split into fields.
    for (const Case c : {Case{3725.5, "01:02:05.50"}, Case{0.004, "00:00:00.00"},
                         Case{8589934591.0 / 90000.0, "(1) 02:30:43.72"},
                         Case{86400, "(1) 00:00:00.00"}, Case{59.999, "00:01:00.00"}}) {
        EXPECT_EQ(SecondsToTimeStr(c.seconds), c.text) << c.seconds;
    }
    EXPECT_EQ(MJDUTCToStr(0xC079124500ull), "13.10.1993 12:45:00");
    // Each nibble of the minutes byte is printed as a decimal number, so 0x1A gives 1 followed by
    // 10.
    EXPECT_EQ(MJDUTCToStr(0xC079121A00ull).substr(11), "12:110:00");
    // Fields by shift: day from bit 15, month in the 4 bits from bit 11, hour in the 5 bits from
    // bit 6, and minute in the low 6 bits.
    EXPECT_EQ(PILToStr((13u << 15) | (10u << 11) | (9u << 6) | 5u), "13.10. 09:05");
}

TEST(TextFormat, HexDumpLines) {
    FieldTree tree;
    const uint8_t four[] = {0x47, 0x40, 0x00, 0x10};
    // Adds one line under the top node: the hex text padded to 50 columns, then the bytes as
    // characters. 0x00 and 0x10 show as dots, and 0x47 and 0x40 as G and @.
    ASSERT_TRUE(MemToStrLinesShort(four, 4, tree, FieldTree::kTop, 50));
    ASSERT_EQ(tree.Count(), 1);
    EXPECT_EQ(tree.Text(1), PadRightStr("47 40 00 10 ", 50) + "G@..");

    tree.Clear();
    uint8_t seventeen[17];
    for (int i = 0; i < 17; ++i) seventeen[i] = static_cast<uint8_t>(0xA0 + i);
    // 17 bytes need two lines. The second holds only 0xB0, shown as the Latin-1 degree sign
    // encoded in UTF-8.
    ASSERT_TRUE(MemToStrLinesShort(seventeen, 17, tree, FieldTree::kTop, 50));
    ASSERT_EQ(tree.Count(), 2);
    EXPECT_EQ(tree.Text(2), PadRightStr("B0 ", 50) + "\u00B0");
    // 0xAD (soft hyphen) is shown as a dot, 0xAE as its Latin-1 character.
    EXPECT_NE(tree.Text(1).find(".\u00AE"), std::string::npos);
    // A zero-length dump into the tree succeeds but adds no line, while the vector form below
    // reports false for zero bytes.
    EXPECT_TRUE(MemToStrLinesShort(four, 0, tree, FieldTree::kTop, 50));
    EXPECT_EQ(tree.Count(), 2);

    std::vector<std::string> lines;
    EXPECT_FALSE(MemToStrLines2(four, 0, &lines));
    EXPECT_TRUE(MemToStrLines2(four, 4, &lines));
    EXPECT_EQ(lines.at(0), tree.Text(1).empty() ? "" : PadRightStr("47 40 00 10 ", 50) + "G@..");
}

TEST(NameTables, StreamTypesRolesAndTableKinds) {
    EXPECT_EQ(StreamTypeName(0x1B),
              "(AVC video stream as defined in ITU-T Rec. H.264 | ISO/IEC 14496-10 Video)");
    EXPECT_EQ(StreamTypeName(0x24), "ITU-T Rec. H.265 and ISO/IEC 23008-2 (Ultra HD video)");
    EXPECT_EQ(StreamTypeName(0x1C), "(ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved)");
    EXPECT_EQ(StreamTypeName(0x81), "(Traditionally ATSC A52 Dolby (AC-3) Audio)");
    EXPECT_EQ(StreamTypeName(0x80), "(User Private)");
    EXPECT_EQ(StreamTypeName(0x100), "(Unknown)");
    EXPECT_EQ(PIDRoleName(0), "Network PID");
    EXPECT_EQ(PIDRoleName(7), "Program Map PID");
    EXPECT_EQ(TableKindName(0), "PAT");
    EXPECT_EQ(TableKindName(0x55), "EIT-ATSS");
    EXPECT_EQ(TableKindName(0x6F), "EIT-OTSS");
    EXPECT_EQ(TableKindName(0x7F), "SIT");
    EXPECT_EQ(TableKindName(-1), "");
    EXPECT_EQ(TableKindName(0x43), "");
}

TEST(FieldTree, HandlesStayValidAndTextIsDepthFirst) {
    FieldTree tree;
    const auto packet = tree.Add(FieldTree::kTop, "Packet");
    const auto af = tree.Add(packet, "adaptation_field", {10, 2});
    const auto header = tree.Add(packet, "header");
    tree.Add(af, "length");
    for (int i = 0; i < 1000; ++i) tree.Add(header, "x");  // growth must not move handles
    EXPECT_EQ(tree.Text(af), "adaptation_field");
    EXPECT_EQ(tree.Range(af).offset, 10);
    EXPECT_EQ(tree.Parent(af), packet);
    tree.Clear();
    const auto a = tree.Add(FieldTree::kTop, "a");
    tree.Add(tree.Add(a, "b"), "c");
    tree.Add(a, "d");
    tree.Add(FieldTree::kTop, "e");
    // Order is depth-first: a's children b (with its child c) and d come before the next top node
    // e. Each level is indented by one more copy of the given string.
    EXPECT_EQ(tree.ToText("  "), "a\n  b\n    c\n  d\ne\n");
    EXPECT_EQ(tree.ToText(""), "a\nb\nc\nd\ne\n");
}

TEST(TextFormat, HexStrMatchesPrintfFormat) {
    for (uint64_t value :
         {uint64_t{0}, uint64_t{0xA}, uint64_t{0x1FFF}, uint64_t{0x12345}, ~uint64_t{0}}) {
        // -6 is a negative printf field width, which left-justifies the digits in 6 columns with
        // spaces after them. Width 0 still prints zero as 0.
        for (int digits : {0, 1, 2, 4, 16, 20, -6}) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "0x%0*llX", digits,
                          static_cast<unsigned long long>(value));
            EXPECT_EQ(HexStr(value, digits), expected) << value << " " << digits;
        }
    }
}
