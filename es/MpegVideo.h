#pragma once
// MPEG-1 and MPEG-2 video: sequence header and extension, GOP header, picture header.
#include <cstdint>

#include "es/EsFields.h"
#include "es/EsFormat.h"

// Parses the unit that begins with the start code 00 00 01 `code` at `unit` (`size` bytes up to
// the next start code; the 4 start-code bytes included), at byte `blockByte` of the sink's
// block. A sequence header makes the format MPEG-1 video until a sequence extension says MPEG-2.
// Returns false for a start code it does not read.
bool ParseMpegVideoUnit(const uint8_t* unit, int32_t size, int64_t blockByte, EsFormat& format,
                        EsPicture& picture, EsFieldSink* sink, EsBits& bits);
