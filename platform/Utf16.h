#pragma once
#include <string>
#include <string_view>

// Text crosses the plug-in boundary as UTF-16; inside, the program keeps UTF-8.
// Unpaired surrogates and malformed bytes become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
