#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/FieldTree.h"

inline constexpr int kFieldNameWidth = 36;
inline constexpr int kHexDumpWidth = 50;

std::string PadRightStr(std::string_view text, int width);
std::string IntToBinStr(uint32_t value, int bitCount);
std::string ByteToHexStr(uint8_t byte);
std::string SecondsToTimeStr(double seconds);
// The Modified Julian Date that a 16-bit MJD field stands for, rollover of 2038 included.
int64_t MJDFromField(uint16_t field);
// A 40-bit MJD + BCD time as "d.m.yyyy hh:mm:ss", or "undefined" when every bit is set.
std::string MJDUTCToStr(uint64_t value);
std::string PILToStr(uint32_t value);
bool MemToStrLinesShort(const uint8_t* data, int64_t size, FieldTree& tree, FieldTree::Node parent,
                        int width);
bool MemToStrLines2(const uint8_t* data, int64_t size, std::vector<std::string>* list);

// A byte shown as a character: control codes and the soft hyphen become ".", the rest the
// Latin-1 character of that code, as UTF-8.
std::string_view PrintableChar(uint8_t byte);

// "0x" + `digits` upper-case hexadecimal digits.
std::string HexStr(uint64_t value, int digits);

// A field line: the name padded to `nameWidth`, " : ", the value and the width suffix as given.
std::string FieldLine(std::string_view name, std::string_view value, std::string_view suffix = {},
                      int nameWidth = kFieldNameWidth);

// The usual width suffix: " (1 bit)" or " (n bits)".
std::string BitsSuffix(int bits);
// The width a suffix names: 12 for " (12 bit)"; 0 when it names none.
int SuffixBits(std::string_view suffix);
