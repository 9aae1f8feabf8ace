#pragma once
#include <cstdint>
#include <string>

#include "operations/OperationRun.h"

// Writes program `ProgramNumber` as a single-program stream: the PAT PID (every PAT packet
// replaced by a new PAT announcing only this program), its PMT PID and its elementary PIDs.
RunResult RunExtractProgram(const std::string& Input, int64_t ProgramNumber,
                            const std::string& Output, const RunOptions& Options = {});
