#pragma once
// The headers at the start of an elementary stream's PES payload, read with the parser its codec
// needs: video start codes and NAL units, audio sync frames. One parser per stream; it keeps what
// later units need (H.264 parameter sets) and the format found so far. Allocates nothing once
// made.
#include <cstdint>

#include "es/EsFields.h"
#include "es/EsFormat.h"
#include "es/H264.h"
#include "es/H265.h"

class EsParser {
  public:
    explicit EsParser(EsCodec codec = EsCodec::Unknown) { Reset(codec); }
    void Reset(EsCodec codec);
    EsCodec Codec() const { return codec_; }

    // Reads the headers that start in bytes [0, size) of `data`; each may run on into bytes
    // [size, total), the payload of the packets that follow. Positions reported to the sink count
    // from data[0]. Returns the number of headers read.
    int32_t Parse(const uint8_t* data, int32_t size, int32_t total, EsFieldSink* sink = nullptr);

    // The format the headers read so far gave (codec Unknown until one did, except for streams
    // recognised without headers: subtitles, teletext, SCTE-35, metadata).
    const EsFormat& Format() const { return format_; }
    bool FormatKnown() const { return known_; }
    // The picture the last Parse began (video).
    const EsPicture& Picture() const { return picture_; }

  private:
    int32_t ParseVideo(const uint8_t* data, int32_t size, int32_t total, EsFieldSink* sink);
    int32_t ParseAudio(const uint8_t* data, int32_t size, int32_t total, EsFieldSink* sink);

    EsCodec codec_ = EsCodec::Unknown;
    EsFormat format_;
    EsPicture picture_;
    bool known_ = false;
    H264State h264_;
    H265State h265_;
    EsBits bits_;
};
