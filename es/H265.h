#pragma once
// H.265 NAL units: the video and sequence parameter sets, and the kinds of pictures (IRAP).
#include <array>
#include <cstdint>

#include "es/EsFields.h"
#include "es/EsFormat.h"

// What the parsers remember between NAL units: per picture parameter set, the extra slice
// header bits that come before slice_type (-1: not seen).
struct H265State {
    std::array<int8_t, 64> extraSliceHeaderBits;
    H265State() { extraSliceHeaderBits.fill(-1); }
};

// Parses one NAL unit (from its two header bytes) lying at byte `blockByte` of the sink's
// block: fills `format` from an SPS (the VPS only when no SPS came yet) and `picture` from the
// first slice (its slice_type when the PPS it names was seen). Returns the nal_unit_type, or -1
// when the header is cut.
int32_t ParseH265Nal(const uint8_t* nal, int32_t size, int64_t blockByte, H265State& state,
                     EsFormat& format, EsPicture& picture, EsFieldSink* sink, EsBits& bits);

const char* H265NalName(uint32_t type);
