#include <benchmark/benchmark.h>

#include <string>

#include "bench/SectionPacketBench.h"
#include "psi/EIT.h"
#include "psi/SDT.h"

namespace {

// An EIT schedule section of 2700 bytes gathered from 15 packets, 9 events with descriptors.
void BM_EITGatheredSection(benchmark::State& state) {
    SectionPacket<TMPEGTSEITPacketParserEx>(state, "external/phpbg-dvbpsi/16_mpegts_eit_packets.ts",
                                            0, state.range(0) != 0, state.range(0) == 2);
}
// tree 2: with the notes (decoded texts, names, CRC checks).
BENCHMARK(BM_EITGatheredSection)->Arg(0)->Arg(1)->Arg(2)->ArgName("tree");

// An SDT of 20 services over three packets (test-018).
void BM_SDTSection(benchmark::State& state) {
    SectionPacket<TMPEGTSSDTPacketParserEx>(state, "external/tsduck-test/input/test-018.ts", 18,
                                            state.range(0) != 0, state.range(0) == 2);
}
BENCHMARK(BM_SDTSection)->Arg(0)->Arg(1)->Arg(2)->ArgName("tree");

}  // namespace
