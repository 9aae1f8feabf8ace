#pragma once
// Text fields of the DVB service information (names, event texts, ...) decoded to UTF-8: the
// first byte may select a character table, the default being ISO/IEC 6937 with the euro sign.
#include <cstdint>
#include <string>

struct DVBTextDecoded {
    std::string utf8;          // the text, line breaks as "\n", emphasis marks dropped
    int32_t failedAt = -1;     // byte of the field where decoding stopped, -1 when whole
    const char* problem = "";  // why it stopped, empty when whole
};

DVBTextDecoded DecodeDVBText(const uint8_t* data, int64_t size);

// The node shown under a text field's dump: the decoded text in quotes, line breaks as "↵",
// and what could not be decoded.
std::string DVBTextLine(const uint8_t* data, int64_t size);
