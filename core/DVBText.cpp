#include "core/DVBText.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/TextFormat.h"

namespace {

// Converters from a character set to UTF-8, opened once per thread and kept: opening one costs
// far more than a short name. They are closed when their thread ends (scans decode texts on
// threads of their own).
iconv_t Converter(const char* charset) {
    struct Open {
        const char* charset;
        iconv_t cd;
    };
    struct Converters {
        std::array<Open, 24> open{};
        ~Converters() {
            for (const Open& o : open)
                if (o.charset != nullptr && o.cd != iconv_t(-1)) iconv_close(o.cd);
        }
    };
    thread_local Converters converters;
    for (Open& o : converters.open) {
        if (o.charset == charset) return o.cd;
        if (o.charset == nullptr) {
            o = {charset, iconv_open("UTF-8", charset)};
            return o.cd;
        }
    }
    return iconv_t(-1);
}

// Appends `bytes` converted from `charset`; false (and `failedAt` set) at the first byte that
// does not convert.
bool Convert(const char* charset, const uint8_t* bytes, size_t size, int32_t base,
             DVBTextDecoded& out) {
    if (size == 0) return true;
    const iconv_t cd = Converter(charset);
    if (cd == iconv_t(-1)) {
        out.failedAt = base;
        out.problem = "character table not available";
        return false;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    size_t inLeft = size;
    char buffer[1024];
    while (inLeft > 0) {
        char* outAt = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(cd, &in, &inLeft, &outAt, &outLeft);
        out.utf8.append(buffer, static_cast<size_t>(outAt - buffer));
        if (done == size_t(-1) && errno != E2BIG) {
            out.failedAt = base + static_cast<int32_t>(size - inLeft);
            out.problem = errno == EINVAL ? "text ends inside a character" : "invalid character";
            return false;
        }
    }
    return true;
}

// Control codes of the DVB texts: 0x8A breaks the line, the rest (emphasis on and off among
// them) are dropped.
void AppendControl(uint32_t code, std::string& out) {
    if (code == 0x8A) out += '\n';
}

// Where the default table differs from iconv's ISO 6937: 0xA4 is the euro sign and 0xE2 the
// capital D with stroke (U+0110), not the capital eth; nullptr elsewhere.
const char* DefaultTableOverride(uint8_t b) {
    switch (b) {
        case 0xA4:
            return "\xE2\x82\xAC";
        case 0xE2:
            return "\xC4\x90";
        default:
            return nullptr;
    }
}

// A table of one byte per character: control codes handled here, runs of characters through
// iconv, and in the default table the bytes iconv reads otherwise.
void DecodeSingleByte(const char* charset, bool defaultTable, const uint8_t* data, int32_t from,
                      int32_t size, DVBTextDecoded& out) {
    int32_t run = from;
    for (int32_t i = from; i <= size; ++i) {
        const bool end = i == size;
        const uint8_t b = end ? 0 : data[i];
        const bool control = b >= 0x80 && b <= 0x9F;
        const char* replaced = defaultTable && !end ? DefaultTableOverride(b) : nullptr;
        if (!end && !control && replaced == nullptr && b >= 0x20) continue;
        if (!Convert(charset, data + run, static_cast<size_t>(i - run), run, out)) return;
        if (control) AppendControl(b, out.utf8);
        if (replaced != nullptr) out.utf8 += replaced;
        run = i + 1;
    }
}

// Characters U+0080-U+009F and U+E080-U+E09F are the control codes in the multi-byte tables.
void ReplaceControls(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) <= 0x9F) {
            AppendControl(static_cast<uint8_t>(text[++i]), out);
        } else if (b == 0xEE && i + 2 < text.size() && static_cast<uint8_t>(text[i + 1]) == 0x82 &&
                   static_cast<uint8_t>(text[i + 2]) >= 0x80 &&
                   static_cast<uint8_t>(text[i + 2]) <= 0x9F) {
            AppendControl(static_cast<uint8_t>(text[i + 2]), out);
            i += 2;
        } else if (b >= 0x20 || b == '\n') {
            out += static_cast<char>(b);
        }
    }
    text = std::move(out);
}

// Where `bytes` stop being well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF), or -1. iconv passes some ill-formed sequences through unchanged, and the text
// must be valid UTF-8 for everything that shows or writes it. `cut`: the bytes end inside a
// character there.
int32_t FirstInvalidUtf8(const uint8_t* bytes, int32_t size, bool& cut) {
    cut = false;
    for (int32_t i = 0; i < size;) {
        const uint8_t lead = bytes[i];
        int32_t follow = 0;
        uint8_t low = 0x80, high = 0xBF;  // the range of the byte after the lead
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        for (int32_t k = 1; k <= follow; ++k) {
            if (i + k >= size) {
                cut = true;
                return i;
            }
            const uint8_t b = bytes[i + k];
            if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return i;
        }
        i += follow + 1;
    }
    return -1;
}

const char* const kLatin[] = {"ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7",  "ISO-8859-8",
                              "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11", nullptr,
                              "ISO-8859-13", "ISO-8859-14", "ISO-8859-15"};
const char* const kPart[] = {nullptr,      "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",
                             "ISO-8859-4", "ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7",
                             "ISO-8859-8", "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11",
                             nullptr,      "ISO-8859-13", "ISO-8859-14", "ISO-8859-15"};

}  // namespace

DVBTextDecoded DecodeDVBText(const uint8_t* data, int64_t size64) {
    DVBTextDecoded out;
    if (data == nullptr || size64 <= 0) return out;
    const auto size = static_cast<int32_t>(std::min<int64_t>(size64, 1 << 20));
    const uint8_t first = data[0];
    auto fail = [&](int32_t at, const char* problem) {
        out.failedAt = at;
        out.problem = problem;
        return out;
    };
    if (first >= 0x20) {
        DecodeSingleByte("ISO_6937", true, data, 0, size, out);
        return out;
    }
    if (first >= 0x01 && first <= 0x0B) {
        const char* charset = kLatin[first - 1];
        if (charset == nullptr) return fail(0, "reserved character table");
        DecodeSingleByte(charset, false, data, 1, size, out);
        return out;
    }
    if (first == 0x10) {
        if (size < 3) return fail(0, "text ends inside the character table selection");
        const int part = data[1] << 8 | data[2];
        const char* charset = part < 16 ? kPart[part] : nullptr;
        if (charset == nullptr) return fail(0, "reserved character table");
        DecodeSingleByte(charset, false, data, 3, size, out);
        return out;
    }
    const char* wide = nullptr;
    switch (first) {
        case 0x11:
            wide = "UCS-2BE";
            break;
        case 0x12:
            wide = "EUC-KR";
            break;
        case 0x13:
            wide = "GB2312";
            break;
        case 0x14:
            wide = "BIG5";
            break;
        case 0x15:
            wide = "UTF-8";
            break;
        case 0x1F:
            return fail(0, "compressed text");
        default:
            return fail(0, "reserved character table");
    }
    int32_t take = size - 1;
    bool cut = false;
    const int32_t bad = first == 0x15 ? FirstInvalidUtf8(data + 1, take, cut) : -1;
    if (bad >= 0) take = bad;
    Convert(wide, data + 1, static_cast<size_t>(take), 1, out);
    ReplaceControls(out.utf8);
    if (bad >= 0 && out.failedAt < 0)
        fail(1 + bad, cut ? "text ends inside a character" : "invalid character");
    return out;
}

std::string DVBTextLine(const uint8_t* data, int64_t size) {
    const DVBTextDecoded text = DecodeDVBText(data, size);
    std::string shown = "\"";
    for (char c : text.utf8) {
        if (c == '\n')
            shown += "\xE2\x86\xB5";
        else
            shown += c;
    }
    shown += '"';
    if (text.failedAt >= 0)
        shown += " (" + std::string(text.problem) + " at byte " + std::to_string(text.failedAt) +
                 ": decoded up to there)";
    return FieldLine("decoded text", shown);
}
