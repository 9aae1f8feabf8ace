// The DVB text decoder: any bytes give valid UTF-8, in the decoded text and in the tree line.
#include <cstdlib>
#include <string>

#include "core/DVBText.h"

namespace {

// Checks lead bytes and continuation bytes only: 0x80 to 0xC1 and 0xF5 up cannot lead.
bool ValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        size_t follow = 0;
        if (lead >= 0xC2 && lead < 0xE0)
            follow = 1;
        else if (lead >= 0xE0 && lead < 0xF0)
            follow = 2;
        else if (lead >= 0xF0 && lead < 0xF5)
            follow = 3;
        else if (lead >= 0x80)
            return false;
        // The sequence must fit: 0xE2 0x82 at the end needs two followers but has one, so it
        // fails.
        if (i + follow >= text.size() && follow > 0) return false;
        for (size_t k = 1; k <= follow; ++k)
            if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
        i += follow + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Aborting turns invalid output into a crash the fuzzer records.
    if (!ValidUtf8(DecodeDVBText(data, static_cast<int64_t>(size)).utf8)) std::abort();
    if (!ValidUtf8(DVBTextLine(data, static_cast<int64_t>(size)))) std::abort();
    return 0;
}
