#pragma once
// H.264 NAL units: sequence and picture parameter sets, access unit delimiters, the first
// fields of slice headers and the recovery point SEI.
#include <array>
#include <cstdint>

#include "es/EsFields.h"
#include "es/EsFormat.h"

struct H264Sps {
    bool valid = false;
    uint8_t profile = 0, constraints = 0, level = 0;
    uint8_t chroma = 1, bitDepthLuma = 8, bitDepthChroma = 8;
    bool separateColourPlanes = false;
    uint8_t log2MaxFrameNum = 4;
    bool frameMbsOnly = true;
    int32_t width = 0, height = 0;
    uint32_t unitsInTick = 0, timeScale = 0;
    uint16_t sarWidth = 0, sarHeight = 0;
    int32_t colourPrimaries = -1, transfer = -1, matrix = -1;
    uint32_t bitRate = 0, cpbSize = 0;
};

// What the parsers remember between NAL units of one stream: the parameter sets by id.
struct H264State {
    std::array<H264Sps, 32> sps;
    std::array<int8_t, 256> ppsSps;  // the SPS a PPS names; -1 unknown
    int32_t lastSps = -1;
    H264State() { Clear(); }
    // Forgets every parameter set (cheaper than a new state: only the flags are written).
    void Clear() {
        for (H264Sps& s : sps) s.valid = false;
        ppsSps.fill(-1);
        lastSps = -1;
    }
};

// Parses one NAL unit (from its header byte; `size` bytes, up to the next start code) lying at
// byte `blockByte` of the sink's block. Fills `format` from an SPS and `picture` from a slice,
// an AUD or an SEI. Returns the nal_unit_type, or -1 when there is no byte.
int32_t ParseH264Nal(const uint8_t* nal, int32_t size, int64_t blockByte, H264State& state,
                     EsFormat& format, EsPicture& picture, EsFieldSink* sink, EsBits& bits);

// The format an SPS gives.
void H264FormatFromSps(const H264Sps& sps, EsFormat& format);
// "SPS", "IDR slice", ...: the name of a nal_unit_type.
const char* H264NalName(uint32_t type);
