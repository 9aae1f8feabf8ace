#pragma once
// A field line taken apart again, for the JSON forms of the trees: "name : value (N bits)"
// gives the name, the value (a number where the value is one, shown in decimal, hexadecimal
// "0x..." or binary "...(b)"), the width and what the value means (the text in brackets
// after it: a named value, a time, a decoded text). A line without " : " is only a name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct FieldLineParts {
    std::string name;
    bool hasValue = false;
    std::optional<int64_t> number;  // the value, when it is a whole number
    std::optional<double> real;     // the value, when it is a number with a fraction
    std::string text;               // the value as shown, without the meaning
    std::optional<int64_t> bits;    // from " (N bits)" or " (N bytes)"
    std::string meaning;            // empty when none
};

FieldLineParts SplitFieldLine(std::string_view line);
