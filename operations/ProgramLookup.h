#pragma once
#include <bitset>
#include <cstdint>
#include <vector>

#include "operations/OperationRun.h"

// The PMT PIDs of the first PAT of the file (entries with a non-zero program_number).
std::vector<uint16_t> FirstPATPMTPIDs(RunInput& Input);
