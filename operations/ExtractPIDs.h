#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "operations/OperationRun.h"

// Writes every packet whose PID is one of `PIDs`, unchanged and in file order, to `Output`.
RunResult RunExtractPIDs(const std::string& Input, const std::vector<uint16_t>& PIDs,
                         const std::string& Output, const RunOptions& Options = {});
