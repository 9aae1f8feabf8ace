#include <benchmark/benchmark.h>

#include <string>

#include "core/TSFileStream.h"
#include "platform/File.h"
#include "psi/EIT.h"
#include "psi/SDT.h"

namespace {

// Decode (and with `tree`, the tree) of the section that starts in packet `index` of a fixture,
// as the detail tree does; bytes counted are the section's.
template <class Parser>
void SectionPacket(benchmark::State& state, const char* fixture, int64_t index, bool tree) {
    const std::string path = std::string(TESSALY_FIXTURES_DIR) + "/" + fixture;
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        state.SkipWithError("fixture not found");
        return;
    }
    const TSFileStream stream = MakeTSFileStream(file, 188, 0);
    uint8_t packet[188];
    stream.ReadPacket(index * 188, packet);
    Parser parser;
    FieldTree fields;
    int64_t bytes = 0;
    for (auto _ : state) {
        parser.ParseData(packet, 188, stream, index * 188);
        if (tree) {
            fields.Clear();
            parser.UpdateTreeViewNode(fields, FieldTree::kTop);
        }
        bytes += 3 + ((packet[6] & 0x0F) << 8 | packet[7]);
    }
    state.SetBytesProcessed(bytes);
}

// An EIT schedule section of 2700 bytes gathered from 15 packets, 9 events with descriptors.
void BM_EITGatheredSection(benchmark::State& state) {
    SectionPacket<TMPEGTSEITPacketParserEx>(state, "external/phpbg-dvbpsi/16_mpegts_eit_packets.ts",
                                            0, state.range(0) != 0);
}
BENCHMARK(BM_EITGatheredSection)->Arg(0)->Arg(1)->ArgName("tree");

// An SDT of 20 services over three packets (test-018).
void BM_SDTSection(benchmark::State& state) {
    SectionPacket<TMPEGTSSDTPacketParserEx>(state, "external/tsduck-test/input/test-018.ts", 18,
                                            state.range(0) != 0);
}
BENCHMARK(BM_SDTSection)->Arg(0)->Arg(1)->ArgName("tree");

}  // namespace
