/*
 * Splits a tree's field line back into name, value, width and meaning. SplitFieldLine cuts at the
 * first " : ", takes a trailing " (N bits)" or " (N bytes)" off the value with TakeWidth, then
 * reads the value's first token as a whole number (Whole) or, failing that, a number with a
 * fraction (Real). The rest of the value becomes the meaning, with one enclosing pair of brackets
 * or parentheses removed. When the token is neither kind of number, the whole value is kept as
 * text and there is no meaning.
 */
#include "core/FieldLineParts.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// An empty string fails every test, so an empty token is never taken as a number.
bool AllOf(std::string_view s, bool (*test)(char)) {
    if (s.empty()) return false;
    for (const char c : s)
        if (!test(c)) return false;
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsBinary(char c) {
    return c == '0' || c == '1';
}

// " (12 bits)", " (1 bit)", " (3 bytes)" at the end of `s`: the width in bits, taken off `s`.
std::optional<int64_t> TakeWidth(std::string_view& s) {
    // The width is the last " (...)" group, so "5 (3 bytes)" gives 24. Any other unit, such as
    // "(running)", leaves `s` untouched.
    if (s.empty() || s.back() != ')') return std::nullopt;
    const size_t open = s.rfind(" (");
    if (open == std::string_view::npos) return std::nullopt;
    // This is the text between " (" and the closing ")".
    const std::string_view inside = s.substr(open + 2, s.size() - open - 3);
    const size_t space = inside.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view count = inside.substr(0, space), unit = inside.substr(space + 1);
    int64_t n = 0;
    if (!AllOf(count, IsDigit) ||
        std::from_chars(count.data(), count.data() + count.size(), n).ec != std::errc())
        return std::nullopt;
    int64_t scale = 0;
    if (unit == "bit" || unit == "bits") scale = 1;
    if (unit == "byte" || unit == "bytes") scale = 8;
    if (scale == 0) return std::nullopt;
    s = s.substr(0, open);
    return n * scale;
}

// Three forms are accepted: "0x1F" gives 31 and must fit in int64, "101(b)" gives 5, and otherwise
// decimal digits with an optional leading minus.
std::optional<int64_t> Whole(std::string_view token) {
    int64_t value = 0;
    const char* end = token.data() + token.size();
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X') &&
        AllOf(token.substr(2), IsHex)) {
        uint64_t u = 0;
        if (std::from_chars(token.data() + 2, end, u, 16).ec != std::errc() ||
            u > uint64_t{INT64_MAX})
            return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (token.size() > 3 && token.substr(token.size() - 3) == "(b)" &&
        AllOf(token.substr(0, token.size() - 3), IsBinary)) {
        uint64_t u = 0;
        if (std::from_chars(token.data(), end - 3, u, 2).ec != std::errc()) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    // The digits are checked first because from_chars stops silently at the first non-digit:
    // without the check, "12a" would read as 12.
    const std::string_view digits = !token.empty() && token[0] == '-' ? token.substr(1) : token;
    if (!AllOf(digits, IsDigit)) return std::nullopt;
    if (std::from_chars(token.data(), end, value).ec != std::errc()) return std::nullopt;
    return value;
}

// Exactly one dot is required, with digits on both sides. "-0.5" is accepted, while ".5", "1." and
// "-.5" are refused because an empty side fails AllOf.
std::optional<double> Real(std::string_view token) {
    const size_t dot = token.find('.');
    if (dot == std::string_view::npos || dot == 0 || token.find('.', dot + 1) != token.npos)
        return std::nullopt;
    const std::string_view whole =
        token[0] == '-' ? token.substr(1, dot - 1) : token.substr(0, dot);
    if (!AllOf(whole, IsDigit) || !AllOf(token.substr(dot + 1), IsDigit)) return std::nullopt;
    double value = 0;
    if (std::from_chars(token.data(), token.data() + token.size(), value).ec != std::errc())
        return std::nullopt;
    return value;
}

}  // namespace

FieldLineParts SplitFieldLine(std::string_view line) {
    FieldLineParts parts;
    const size_t colon = line.find(" : ");
    if (colon == std::string_view::npos) {
        parts.name = std::string(Trim(line));
        return parts;
    }
    parts.name = std::string(Trim(line.substr(0, colon)));
    parts.hasValue = true;
    std::string_view value = Trim(line.substr(colon + 3));
    // The width is removed before the token is found, so "5 (3 bits)" gives the token "5" and bits
    // 3.
    parts.bits = TakeWidth(value);
    value = Trim(value);
    // The number ends at a blank, or at the bracket of a role ("0x1000[Program Map PID]").
    const size_t space = value.find_first_of(" [");
    const std::string_view token = value.substr(0, space);
    parts.number = Whole(token);
    // Real is tried only when the token is not whole, so "12" sets `number`, never `real`.
    if (!parts.number) parts.real = Real(token);
    if (!parts.number && !parts.real) {
        parts.text = std::string(value);
        return parts;
    }
    parts.text = std::string(token);
    if (space != std::string_view::npos) {
        // For "0x1000[Program Map PID]", text is "0x1000" and meaning is "Program Map PID". For "1
        // (running)", the meaning is "running".
        std::string_view rest = Trim(value.substr(space));
        if (rest.size() >= 2 && ((rest.front() == '(' && rest.back() == ')') ||
                                 (rest.front() == '[' && rest.back() == ']')))
            rest = rest.substr(1, rest.size() - 2);
        parts.meaning = std::string(rest);
    }
    return parts;
}
