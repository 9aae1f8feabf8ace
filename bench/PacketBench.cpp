/*
 * Times three per-packet paths: header decoding of 1024 synthetic packets that carry adaptation
 * fields and PCRs, detection of packet size and start in a block with leading junk, and forward
 * resynchronisation from an unaligned start. Each benchmark builds its input once, outside the
 * timed loop.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "core/StreamDetection.h"
#include "core/TransportPacket.h"

namespace {

// A block of packets with adaptation fields and PCRs, the heaviest common header.
std::vector<uint8_t> PacketsWithPCR(int count) {
    std::vector<uint8_t> out(static_cast<size_t>(count) * 188, 0xFF);
    for (int i = 0; i < count; ++i) {
        uint8_t* p = out.data() + static_cast<size_t>(i) * 188;
        p[0] = 0x47;
        // Byte 1 0x41 sets payload-unit-start with PID 0x100; 0x30 in byte 3 means adaptation
        // field plus payload; length 7 with flag 0x10 is one flags byte plus a six-byte PCR.
        p[1] = 0x41;
        p[2] = 0x00;
        p[3] = static_cast<uint8_t>(0x30 | (i & 15));
        p[4] = 7;
        p[5] = 0x10;
    }
    return out;
}

void BM_PacketHeaderDecode(benchmark::State& state) {
    const auto packets = PacketsWithPCR(1024);
    TMPEGTSBasePacketParser parser;
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i)
            benchmark::DoNotOptimize(parser.ParseData(packets.data() + i * 188, 188));
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_PacketHeaderDecode);

void BM_StreamDetection(benchmark::State& state) {
    // Worst usual case: 1000 bytes of junk before a 204-byte stream.
    std::vector<uint8_t> block(3072, 0x00);
    // Eleven sync bytes, at 1000, 1204, and so on up to 3040.
    for (size_t i = 1000; i < block.size(); i += 204) block[i] = 0x47;
    for (auto _ : state) {
        int32_t length = 0;
        uint32_t offset = 0;
        benchmark::DoNotOptimize(GetTSStreamTypeEx(block.data(), 3072, 10, length, offset));
    }
}
BENCHMARK(BM_StreamDetection);

void BM_ResyncForward(benchmark::State& state) {
    const auto packets = PacketsWithPCR(100);
    for (auto _ : state) {
        uint32_t offset = 0;
        // Starting one byte past the first sync byte, the search must skip ahead to the second
        // packet, 187 bytes into the shifted buffer.
        benchmark::DoNotOptimize(
            GetTSStreamSyncPoint_Forward(packets.data() + 1, 100 * 188 - 1, 188, offset));
    }
}
BENCHMARK(BM_ResyncForward);

}  // namespace
