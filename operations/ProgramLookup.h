#pragma once
#include <atomic>
#include <bitset>
#include <cstdint>
#include <vector>

#include "operations/OperationRun.h"

// The PMT PIDs of the first PAT of the file (entries with a non-zero program_number).
std::vector<uint16_t> FirstPATPMTPIDs(RunInput& Input);

struct ProgramStreams {
    uint16_t pmtPID = 0;
    std::vector<uint16_t> elementaryPIDs;  // in PMT order
    uint16_t pcrPID = 0x1FFF;              // 0x1FFF: the program has no PCR
};

// The PIDs a single-program stream keeps besides the PAT and the PMT: the elementary PIDs, then
// the PCR PID when no elementary stream carries it (without it the program loses its clock).
std::vector<uint16_t> ProgramPIDsToKeep(const ProgramStreams& Streams);

// Finds the PMT of `ProgramNumber`: the first payload-start packet on a PMT PID of the PAT in
// force (the PAT read last, or the file's first PAT before it) whose section carries that
// program_number. BadInput "PMT not found." when none does;
// Cancelled when `Cancel` is set during the search (which may read the whole file).
RunResult FindProgramStreams(RunInput& Input, uint16_t ProgramNumber, ProgramStreams& Streams,
                             const std::atomic<bool>* Cancel = nullptr);
