/*
 * Builds lines with FieldLine, BitsSuffix and IntToBinStr and checks what SplitFieldLine recovers
 * from each. It then checks a fractional value and a number too large for int64_t.
 */
#include <gtest/gtest.h>

#include "core/FieldLineParts.h"
#include "core/TextFormat.h"

// Field lines as the decoders write them, taken apart: the name, a number in whatever base it
// is shown, the width and the meaning in brackets; texts stay texts.
TEST(FieldLineParts, SplitsTheLinesOfTheTrees) {
    struct Case {
        std::string line;
        std::string name;
        std::optional<int64_t> number;
        std::string text;
        std::optional<int64_t> bits;
        std::string meaning;
    };
    // Hex and binary texts give their number, and a "(3 bytes)" suffix counts as 24 bits.
    // Parentheses inside quotes stay part of the text, a text that only starts with digits gives
    // no number, and a line with no separator becomes the name with empty text.
    const Case cases[] = {
        {FieldLine("PID", "0x0100", BitsSuffix(13)), "PID", 256, "0x0100", 13, ""},
        {FieldLine("reserved", IntToBinStr(5, 3), BitsSuffix(3)), "reserved", 5, "101(b)", 3, ""},
        {FieldLine("pts_time", "900000 (00:00:10.00)", BitsSuffix(33)), "pts_time", 900000,
         "900000", 33, "00:00:10.00"},
        {FieldLine("stream_type", "27 (AVC video)", BitsSuffix(8)), "stream_type", 27, "27", 8,
         "AVC video"},
        {FieldLine("event_name", "\"News (late)\""), "event_name", std::nullopt, "\"News (late)\"",
         std::nullopt, ""},
        {FieldLine("DTMF_char", "\"12*\"", " (3 bytes)"), "DTMF_char", std::nullopt, "\"12*\"", 24,
         ""},
        {FieldLine("streams count", "2"), "streams count", 2, "2", std::nullopt, ""},
        {FieldLine("PID", "0x1000[Program Map PID]", BitsSuffix(13)), "PID", 0x1000, "0x1000", 13,
         "Program Map PID"},
        {FieldLine("UTC_time", "12.1.2018 10:00:00", BitsSuffix(40)), "UTC_time", std::nullopt,
         "12.1.2018 10:00:00", 40, ""},
        {"PSI", "PSI", std::nullopt, "", std::nullopt, ""},
        {"(correct)", "(correct)", std::nullopt, "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const FieldLineParts parts = SplitFieldLine(c.line);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.number, c.number);
        EXPECT_EQ(parts.text, c.text);
        EXPECT_EQ(parts.bits, c.bits);
        EXPECT_EQ(parts.meaning, c.meaning);
    }
    EXPECT_DOUBLE_EQ(SplitFieldLine("ratio : 1.25 (x)").real.value_or(0), 1.25);
    // 0xFFFFFFFFFFFFFFFF does not fit int64_t, so no number is kept.
    EXPECT_FALSE(SplitFieldLine("big : 0xFFFFFFFFFFFFFFFF").number.has_value());
}
