#pragma once
// Synthetic streams that are wide rather than long: thousands of PIDs and programs, or long
// sections back to back over many packets. Tests check that every pass handles them; benchmarks
// time them at growing widths to show that nothing grows faster than the stream.
#include <cstdint>
#include <vector>

struct WideStreamShape {
    int32_t programs = 1019;        // 1019 programs of 8 PIDs from 0x0020 fill every PID to 0x1FFE
    int32_t streamsPerProgram = 7;  // elementary PIDs after each PMT PID
    int32_t rounds = 2;             // each round: the PAT, every PMT, a packet of every stream
    bool fillLowPids = true;        // PIDs 0x0001-0x001F and those after the programs carry packets
};

// The PMT PID of program `number` (1-based) and its elementary PIDs follow it.
inline uint16_t WidePmtPid(int32_t number, const WideStreamShape& shape) {
    return static_cast<uint16_t>(0x20 + (number - 1) * (shape.streamsPerProgram + 1));
}

// Each round: the PAT in sections of up to 200 programs, then for each program its PMT (video
// first, PCR on it) and one packet of each of its streams starting a PES packet with a PTS, then
// one packet of each remaining PID. Counters run on per PID; PCRs advance 40 ms a round.
std::vector<uint8_t> MakeWideStream(const WideStreamShape& shape);

// The number of packets of PID `pid` in a wide stream.
int64_t WideStreamPackets(const WideStreamShape& shape, uint16_t pid);

// A PAT and a PMT announcing program 1 with private sections on PID 0x0100 (stream_type 0x05),
// then `chains` chains, each `sectionsPerChain` private sections of 4096 bytes (short form,
// table_id 0x80) back to back, packed without stuffing so that each section starts in the middle
// of a packet; and on PID 0x0012 as many EIT schedule sections (long form, good CRC) of 4096
// bytes with events of 200 bytes.
std::vector<uint8_t> MakeLongSectionStream(int32_t chains, int32_t sectionsPerChain);
