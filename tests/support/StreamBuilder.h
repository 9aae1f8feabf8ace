#pragma once
#include <cstdint>
#include <vector>

// Small synthetic streams for tests.
struct PacketFields {
    uint16_t pid = 0x100;
    bool payloadUnitStart = false;
    uint8_t continuityCounter = 0;
    std::vector<uint8_t> payload;  // padded with 0xFF to fill the packet
};

// The 14 bytes of a PES header of `streamId` with a PTS (90 kHz) and nothing else.
std::vector<uint8_t> PesHeaderWithPts(uint8_t streamId, uint64_t pts);

// One 188-byte transport packet with payload only.
std::vector<uint8_t> MakePacket(const PacketFields& fields);

// `count` packets of PID 0x100 laid out with the given packet length after `junk` bytes that hold
// no sync byte; the bytes after each 188 (prefix or trailer) are 0x00.
std::vector<uint8_t> MakeStream(int count, int packetLength = 188, int junk = 0);
