/*
 * Measures descriptor handling three ways: parsing a byte loop into a Tdescriptors list, turning
 * an already parsed list into a FieldTree, and the full PMT packet path through SectionPacket. The
 * tree benchmark parses once before its timed loop, so only tree building is measured there, while
 * the decode benchmark reparses the same loop on every iteration.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/SectionPacketBench.h"
#include "descriptors/DVBDescriptors.h"
#include "descriptors/MPEGDescriptors.h"
#include "psi/PMT.h"

namespace {

// A loop of common PMT and SI descriptors, 10 of each kind.
std::vector<uint8_t> DescriptorLoop() {
    const std::vector<uint8_t> one = {
        0x0A, 0x04, 'e',  'n',  'g', 0x00,                                    // language
        0x52, 0x01, 0x05,                                                     // stream identifier
        0x6A, 0x02, 0x80, 0x42,                                               // AC-3
        0x59, 0x08, 'f',  'r',  'a', 0x10, 0x00, 0x01, 0x00, 0x02,            // subtitling
        0x48, 0x0A, 0x01, 0x03, 'B', 'B',  'C',  0x04, 'N',  'a',  'm', 'e',  // service
        0x05, 0x04, 'C',  'U',  'E', 'I',                                     // registration
    };
    // Each copy of the 41-byte block holds six descriptors, so ten copies give a 410-byte loop of
    // 60 descriptors.
    std::vector<uint8_t> loop;
    for (int i = 0; i < 10; ++i) loop.insert(loop.end(), one.begin(), one.end());
    return loop;
}

void BM_DescriptorLoopDecode(benchmark::State& state) {
    const auto loop = DescriptorLoop();
    Tdescriptors list;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size())));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(loop.size()));
    // DescriptorsCount is read once after the loop, so the item rate assumes every iteration
    // parsed as many descriptors as the last one.
    state.SetItemsProcessed(state.iterations() * list.DescriptorsCount());
}
BENCHMARK(BM_DescriptorLoopDecode);

void BM_DescriptorLoopTree(benchmark::State& state) {
    const auto loop = DescriptorLoop();
    Tdescriptors list;
    list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size()));
    FieldTree tree;
    for (auto _ : state) {
        // Cleared on each round so the tree starts empty and does not grow across iterations.
        tree.Clear();
        benchmark::DoNotOptimize(list.TreeViewUpdateDescriptors(tree, FieldTree::kTop));
    }
    state.SetItemsProcessed(state.iterations() * list.DescriptorsCount());
}
BENCHMARK(BM_DescriptorLoopTree);

// A real PMT of the test-020 stream (packet 1, program 8806): decode and tree, as the detail
// tree does.
void BM_PMTPacketTree(benchmark::State& state) {
    SectionPacket<TMPEGTSPMTPacketParserEx>(
        state, "external/tsduck-test/derived/test-020/test-020.ts", 1, true);
}
BENCHMARK(BM_PMTPacketTree);

}  // namespace
