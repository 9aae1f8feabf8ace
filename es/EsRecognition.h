#pragma once
// Which elementary stream a PID carries, known without decoding its payload: from the PMT's
// stream_type and the descriptors of its entry, or (no PMT known) from the PES stream_id and the
// first bytes of its payload.
#include <cstdint>

#include "es/EsFormat.h"

EsCodec EsCodecFromPmt(uint32_t streamType, const uint8_t* descriptors, int32_t length);
EsCodec EsCodecFromPayload(uint32_t streamId, const uint8_t* payload, int32_t size);
