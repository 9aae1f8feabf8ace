/*
 * Formats decoded values as display text: padded columns, binary and hex numbers, durations,
 * MJD/UTC dates and PIL values, plus 16-byte hex dump lines with a printable-character column that
 * go either under a FieldTree node or into a list. FieldLine and BitsSuffix build "name : value (n
 * bits)" lines, and SuffixBits reads the bit count back out of such a suffix. The only shared
 * state is the printable-character table, which is built on first use.
 */
#include "core/TextFormat.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/DebugOut.h"

std::string PadRightStr(std::string_view text, int width) {
    std::string out(text);
    // Text longer than width is returned whole and is never cut.
    if (static_cast<int>(out.size()) < width)
        out.append(static_cast<size_t>(width) - out.size(), ' ');
    return out;
}

std::string IntToBinStr(uint32_t value, int bitCount) {
    if (bitCount <= 0) return {};
    std::string out(static_cast<size_t>(bitCount), '0');
    for (int i = bitCount - 1; i >= 0; --i) {
        out[static_cast<size_t>(i)] = (value & 1) ? '1' : '0';
        // Bits are filled from the right, and after 32 of them the value is cleared, so wider
        // fields get leading zeros: IntToBinStr(5, 4) gives "0101(b)".
        value = bitCount - i < 32 ? value >> 1 : 0;
    }
    return out + "(b)";
}

std::string ByteToHexStr(uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string HexStr(uint64_t value, int digits) {
    // As "0x%0*llX" would print it, without the cost of printf on the per-packet path.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char reversed[16];
    int count = 0;
    do {
        reversed[count++] = kDigits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    // Positive digits pad with leading zeros and negative ones with trailing spaces: HexStr(0x1F,
    // 4) gives "0x001F", and HexStr(0x1F, -4) gives "0x1F" followed by two spaces.
    const int width = digits < 0 ? -digits : digits;
    const int pad = width > count ? width - count : 0;
    std::string text = "0x";
    text.reserve(static_cast<size_t>(2 + count + pad));
    if (digits > 0) text.append(static_cast<size_t>(pad), '0');
    while (count > 0) text += reversed[--count];
    if (digits < 0) text.append(static_cast<size_t>(pad), ' ');
    return text;
}

std::string SecondsToTimeStr(double seconds) {
    // nearbyint rounds ties to even under the default rounding mode.
    const int64_t t = static_cast<int64_t>(std::nearbyint(seconds * 100.0));
    double x = static_cast<double>(t) / 100.0;
    const int64_t totalHours = static_cast<int64_t>(x / 3600.0);
    x -= 3600.0 * static_cast<double>(totalHours);
    const int64_t minutes = static_cast<int64_t>(x / 60.0);
    x -= 60.0 * static_cast<double>(minutes);
    const int64_t secs = static_cast<int64_t>(x);
    x -= static_cast<double>(secs);
    // Hours from 24 on become a day count in front: 90000 seconds print as "(1) 01:00:00.00".
    const int64_t days = totalHours / 24;
    const int64_t hours = totalHours - 24 * days;
    char text[96];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld.%.2lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(secs),
                  static_cast<long long>(std::nearbyint(x * 100.0)));
    if (days <= 0) return text;
    char withDays[128];
    std::snprintf(withDays, sizeof withDays, "(%lld) %s", static_cast<long long>(days), text);
    return withDays;
}

namespace {

// Day, month and year of a Modified Julian Date. The broadcast formula holds from 1900-03-01
// (MJD 15079) to 2100-02-28 (MJD 88127); outside it the civil calendar is counted exactly.
void MJDToDate(int64_t mjd, int64_t& d, int64_t& m, int64_t& y) {
    // For example, MJD 45218 gives yy 82, yDays 29950 and mm 10, so the day is 6, the month 9 and
    // the year 1982.
    if (mjd >= 15079 && mjd <= 88127) {
        const int64_t yy = static_cast<int64_t>((static_cast<double>(mjd) - 15078.2) / 365.25);
        const int64_t yDays = static_cast<int64_t>(static_cast<double>(yy) * 365.25);
        const int64_t mm = static_cast<int64_t>(
            (static_cast<double>(mjd) - 14956.1 - static_cast<double>(yDays)) / 30.6001);
        d = mjd - 14956 - yDays - static_cast<int64_t>(static_cast<double>(mm) * 30.6001);
        // mm values of 14 and 15 are January and February, which fall in the following year.
        const int64_t k = (mm == 14 || mm == 15) ? 1 : 0;
        m = mm - 1 - 12 * k;
        y = yy + k + 1900;
        return;
    }
    // Days since 0000-03-01 in the proleptic Gregorian calendar, in 400-year eras.
    const int64_t z = mjd + 678881;
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Years start in March here, so mp values of 10 and 11 are January and February of the next
    // civil year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

}  // namespace

// For example, field 0xC000 has its top bit set and stays 49152, while field 0x0001 becomes 65537.
int64_t MJDFromField(uint16_t field) {
    // The 16 bits roll over on 23 April 2038: a clear top bit counts from there (to 2127),
    // a set one from MJD 32768 (5 August 1948) as before.
    return (field & 0x8000) != 0 ? int64_t{field} : int64_t{0x10000} + field;
}

std::string MJDUTCToStr(uint64_t value) {
    // All 40 bits set: the time is undefined (an event not yet scheduled, for one).
    if ((value & 0xFFFFFFFFFFull) == 0xFFFFFFFFFFull) return "undefined";
    int64_t d = 0, m = 0, y = 0;
    // The top 16 of the 40 bits hold the date, and the low 24 bits hold six 4-bit digits for
    // hours, minutes and seconds.
    MJDToDate(MJDFromField(static_cast<uint16_t>(value >> 24)), d, m, y);
    char text[96];
    std::snprintf(text, sizeof text, "%lld.%lld.%lld ", static_cast<long long>(d),
                  static_cast<long long>(m), static_cast<long long>(y));
    std::string out = text;
    for (int i = 0; i < 6; ++i) {
        // Each nibble prints as a decimal number: low bits 0x123456 give "12:34:56".
        out += std::to_string((value >> (20 - 4 * i)) & 0x0F);
        if (i == 1 || i == 3) out += ':';
    }
    return out;
}

std::string PILToStr(uint32_t value) {
    char text[64];
    // Fields of 5 bits from bit 15, 4 bits from bit 11, 5 bits from bit 6 and the low 6 bits, each
    // printed with at least two digits.
    std::snprintf(text, sizeof text, "%2.2u.%2.2u. %2.2u:%2.2u", (value >> 15) & 0x1F,
                  (value >> 11) & 0x0F, (value >> 6) & 0x1F, value & 0x3F);
    return text;
}

std::string_view PrintableChar(uint8_t byte) {
    // UTF-8 of every byte's character, built once.
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) {
            // Control bytes, DEL, 0x80 to 0x9F and 0xAD show as a dot; other bytes from 0xA0
            // become their two-byte UTF-8 form, so 0xE9 becomes C3 A9.
            if (b < 0x20 || (b >= 0x7F && b <= 0x9F) || b == 0xAD)
                t[b] = ".";
            else if (b < 0x80)
                t[b] = std::string(1, static_cast<char>(b));
            else
                t[b] = {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
        }
        return t;
    }();
    return table[byte];
}

namespace {

// Calls `emit` with each formatted line of the hex dump.
template <typename Emit>
void ForEachHexLine(const uint8_t* data, int64_t size, int width, Emit emit) {
    std::string hex;
    std::string chars;
    for (int64_t i = 0; i < size; ++i) {
        if (i > 0 && i % 16 == 0) {
            // A line is flushed before its 17th byte; the hex column is padded to width so that a
            // short last line keeps the characters aligned.
            emit(PadRightStr(hex, width) + chars);
            hex.clear();
            chars.clear();
        }
        hex += ByteToHexStr(data[i]);
        hex += ' ';
        chars += PrintableChar(data[i]);
    }
    if (!hex.empty()) emit(PadRightStr(hex, width) + chars);
}

}  // namespace

bool MemToStrLinesShort(const uint8_t* data, int64_t size, FieldTree& tree, FieldTree::Node parent,
                        int width) {
    try {
        // Nothing to dump counts as success here, while MemToStrLines2 returns false for the same
        // input.
        if (data == nullptr || size <= 0) return true;
        ForEachHexLine(data, size, width,
                       [&](std::string line) { tree.Add(parent, std::move(line)); });
        return true;
    } catch (...) {
        DebugOut("kvz: Error in MemToStrLinesShort call...");
        return false;
    }
}

bool MemToStrLines2(const uint8_t* data, int64_t size, std::vector<std::string>* list) {
    try {
        if (data == nullptr || size <= 0 || list == nullptr) return false;
        ForEachHexLine(data, size, kHexDumpWidth,
                       [&](std::string line) { list->push_back(std::move(line)); });
        return true;
    } catch (...) {
        DebugOut("kvz: Error in MemToStrLines2 call...");
        return false;
    }
}

std::string FieldLine(std::string_view name, std::string_view value, std::string_view suffix,
                      int nameWidth) {
    std::string line = PadRightStr(name, nameWidth);
    line += " : ";
    line += value;
    line += suffix;
    return line;
}

std::string BitsSuffix(int bits) {
    // BitsSuffix(8) gives " (8 bits)", and a count of 1 takes the singular.
    return bits == 1 ? std::string(" (1 bit)") : " (" + std::to_string(bits) + " bits)";
}

int SuffixBits(std::string_view suffix) {
    // Only the first run of digits is read and the scan stops after it: " (12 bits)" gives 12, and
    // a suffix without digits gives 0.
    int bits = 0;
    for (char c : suffix) {
        if (c >= '0' && c <= '9')
            bits = bits * 10 + (c - '0');
        else if (bits > 0)
            break;
    }
    return bits;
}
