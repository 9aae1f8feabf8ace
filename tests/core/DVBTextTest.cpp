/*
 * Checks DecodeDVBText, which turns DVB text bytes into UTF-8 and reports where decoding stopped,
 * and DVBTextLine, which formats such text as a quoted line. The cases select character tables by
 * the first byte, including the three-byte form that starts with 0x10. Invalid UTF-8 must stop
 * decoding rather than pass through.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DVBText.h"

namespace {

// failedAt is -1 when every byte decoded. Otherwise it is the index where decoding stopped, and
// utf8 holds only the text before it; in {0x15, 'o', 'k', 0xFF, 'x'} it is 3, the index of 0xFF.
struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string utf8;
    int32_t failedAt = -1;
};

}  // namespace

// Each character table selection, the control codes and text that does not decode.
TEST(DVBText, DecodesEveryCharacterTable) {
    // A first byte that selects no known table, or a 0x10 part number with no table, fails at byte
    // 0 with empty text.
    const Case cases[] = {
        {"empty", {}, ""},
        {"default: plain", {'A', 'b', 'c'}, "Abc"},
        {"default: euro sign", {'5', 0xA4}, "5\xE2\x82\xAC"},
        {"default: capital D with stroke, small d with stroke",
         {0xE2, 'a', 0xF2},
         "\xC4\x90"
         "a\xC4\x91"},
        {"default: non-spacing acute before e", {'C', 'a', 'f', 0xC2, 'e'}, "Caf\xC3\xA9"},
        {"default: emphasis dropped, line break", {0x86, 'A', 0x87, 0x8A, 'B'}, "A\nB"},
        {"0x01: ISO 8859-5 Cyrillic", {0x01, 0xB0, 0xB1}, "\xD0\x90\xD0\x91"},
        {"0x03: ISO 8859-7 Greek", {0x03, 0xE1}, "\xCE\xB1"},
        {"0x05: ISO 8859-9", {0x05, 0xFD}, "\xC4\xB1"},
        {"0x0B: ISO 8859-15 euro", {0x0B, 0xA4}, "\xE2\x82\xAC"},
        {"0x10: ISO 8859-1 by part number",
         {0x10, 0x00, 0x01, 'F', 0xE9, 0x8A, 'x'},
         "F\xC3\xA9\nx"},
        {"0x10: ISO 8859-2", {0x10, 0x00, 0x02, 0xB1}, "\xC4\x85"},
        {"0x11: UCS-2 with its control codes",
         {0x11, 0x00, 'A', 0xE0, 0x86, 0x00, 0xE9, 0xE0, 0x87, 0xE0, 0x8A, 0x20, 0xAC},
         "A\xC3\xA9\n\xE2\x82\xAC"},
        {"0x13: GB2312", {0x13, 0xD6, 0xD0, 0xCE, 0xC4}, "\xE4\xB8\xAD\xE6\x96\x87"},
        {"0x14: Big5", {0x14, 0xA4, 0xA4}, "\xE4\xB8\xAD"},
        {"0x15: UTF-8 with a line break", {0x15, 0xC3, 0xA9, 0xC2, 0x8A, 'a'}, "\xC3\xA9\na"},
        {"0x15: invalid sequence keeps what came before", {0x15, 'o', 'k', 0xFF, 'x'}, "ok", 3},
        // Found by fuzzing: iconv passed these through, and the text was no longer UTF-8.
        {"0x15: lead byte past U+10FFFF", {0x15, 'a', 0xF7, 0x96, 0x96, 0x96}, "a", 2},
        {"0x15: overlong form", {0x15, 'a', 0xC0, 0xAF}, "a", 2},
        {"0x15: surrogate", {0x15, 0xED, 0xA0, 0x80}, "", 1},
        {"0x15: four-byte character", {0x15, 0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},
        {"0x15: ends inside a character", {0x15, 'a', 0xE2, 0x82}, "a", 2},
        {"0x11: odd byte count", {0x11, 0x00, 'A', 0x00}, "A", 3},
        {"reserved table", {0x0C, 'A'}, "", 0},
        {"0x10: part number 12 does not exist", {0x10, 0x00, 0x0C, 'A'}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DVBTextDecoded d =
            DecodeDVBText(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        EXPECT_EQ(d.utf8, c.utf8);
        EXPECT_EQ(d.failedAt, c.failedAt);
    }
}

TEST(DVBText, LineQuotesTheTextAndSaysWhereDecodingStopped) {
    const uint8_t good[] = {'H', 'i', 0x8A, '!'};
    // After the first 36 characters, the line holds the quoted text. The 0x8A line break is
    // written as a visible mark rather than a newline, so the text stays on one line.
    EXPECT_EQ(DVBTextLine(good, 4).substr(36), " : \"Hi\xE2\x86\xB5!\"");
    const uint8_t bad[] = {0x15, 'o', 0xFF};
    // The line keeps the text decoded before the bad byte and names index 2, the 0xFF.
    EXPECT_NE(DVBTextLine(bad, 3).find("\"o\" (invalid character at byte 2"), std::string::npos);
}
