#pragma once
#include <bitset>
#include <cstdint>
#include <functional>
#include <vector>

#include "operations/OperationRun.h"

class TMPEGTSPATPacketParserEx;

// Walks the packets of the input from `Start` in blocks, finding the packet boundaries again
// after junk, and calls `Visit` (packet at its sync byte, its file offset) until it returns false.
// Returns false when the input could not be read.
bool ForEachPacketFrom(RunInput& Input, int64_t Start,
                       const std::function<bool(const uint8_t* Packet, int64_t Offset)>& Visit);

// The PMT PIDs (entries with a non-zero program_number) of a decoded PAT.
void CollectPMTPIDs(const TMPEGTSPATPacketParserEx& Parser, std::bitset<8192>& PIDs);

// The PMT PIDs of the first PAT of the file.
std::vector<uint16_t> FirstPATPMTPIDs(RunInput& Input);
