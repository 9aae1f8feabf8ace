#pragma once
// Audio frame headers: MPEG-1/2 audio, AAC in ADTS and in LATM/LOAS, AC-3 and E-AC-3.
#include <cstdint>

#include "es/EsFields.h"
#include "es/EsFormat.h"

// Each parser reads the header at `frame` (`size` bytes available, lying at byte `blockByte` of
// the sink's block) and fills `format`. Each returns the frame's length in bytes, or 0 when the
// bytes hold no such header (then `format` is left as it was).
int32_t ParseMpegAudioHeader(const uint8_t* frame, int32_t size, int64_t blockByte,
                             EsFormat& format, EsFieldSink* sink, EsBits& bits);
int32_t ParseAdtsHeader(const uint8_t* frame, int32_t size, int64_t blockByte, EsFormat& format,
                        EsFieldSink* sink, EsBits& bits);
// A LOAS AudioSyncStream frame whose AudioMuxElement carries its StreamMuxConfig.
int32_t ParseLoasFrame(const uint8_t* frame, int32_t size, int64_t blockByte, EsFormat& format,
                       EsFieldSink* sink, EsBits& bits);
// AC-3 (bsid up to 10) or E-AC-3 (bsid 11 to 16) sync frame.
int32_t ParseAc3Frame(const uint8_t* frame, int32_t size, int64_t blockByte, EsFormat& format,
                      EsFieldSink* sink, EsBits& bits);

// The sampling frequency of an AAC sampling_frequency_index (0 when reserved).
uint32_t AacSampleRate(uint32_t index);
