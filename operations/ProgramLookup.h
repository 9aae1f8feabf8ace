#pragma once
#include <bitset>
#include <cstdint>
#include <vector>

#include "operations/OperationRun.h"

// The PMT PIDs of the first PAT of the file (entries with a non-zero program_number).
std::vector<uint16_t> FirstPATPMTPIDs(RunInput& Input);

struct ProgramStreams {
    uint16_t pmtPID = 0;
    std::vector<uint16_t> elementaryPIDs;  // in PMT order
};

// Finds the PMT of `ProgramNumber`: the first payload-start packet on a PMT PID of the PAT read
// last whose section carries that program_number. BadInput "PMT not found." when none does.
RunResult FindProgramStreams(RunInput& Input, uint16_t ProgramNumber, ProgramStreams& Streams);
