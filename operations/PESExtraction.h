#pragma once
#include <cstdint>
#include <string>

#include "operations/OperationRun.h"

enum class PayloadKind { PES, ES };

// Writes the payloads (PES) or the payloads stripped of their PES headers (ES) of one PID to
// `Output`. A PID that yields no byte leaves no file.
RunResult RunExtractPIDPayload(const std::string& Input, uint16_t PID, PayloadKind Kind,
                               const std::string& Output, const RunOptions& Options = {});

// Writes one file per PID of the stream, named after `BaseName` (see DemuxOutputFileName).
RunResult RunDemultiplex(const std::string& Input, PayloadKind Kind, const std::string& BaseName,
                         const RunOptions& Options = {});
