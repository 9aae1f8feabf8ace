#pragma once
// The picture a video PES begins, told from the packet that starts it and the packets of its PID
// that follow in memory (the list's INFO cell, the search for random access points).
#include <array>
#include <cstdint>

#include "es/EsParser.h"

class TPesPictureReader {
  public:
    // Payload bytes read at most: the parameter sets and the first slice header of a unit.
    static constexpr int32_t kMaxBytes = 2048;

    // The picture whose PES starts in `packet` (188 bytes, packets `packetLength` apart up to
    // `end`: those of the same PID that follow are read on until the next unit start), with the
    // codec recognised from its payload. False when the packet starts no unscrambled video PES
    // or its bytes name no picture.
    bool Read(const uint8_t* packet, const uint8_t* end, int32_t packetLength, EsPicture& picture,
              EsCodec& codec);

    // Where a decoder may start: the adaptation field sets random_access_indicator, or the packet
    // starts a PES whose picture is an IDR/IRAP, or an I picture after a sequence header.
    bool IsRandomAccess(const uint8_t* packet, const uint8_t* end, int32_t packetLength);

  private:
    std::array<uint8_t, kMaxBytes> bytes_{};
    EsParser parser_;
};

// Whether the adaptation field of `packet` sets random_access_indicator.
bool HasRandomAccessIndicator(const uint8_t* packet);
