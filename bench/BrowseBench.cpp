// Cost of the packet list and the detail tree on real streams (in the page cache): one row
// decoded as the list decodes it, one packet's field tree built.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "browse/PacketBrowser.h"
#include "core/StreamInfo.h"
#include "platform/File.h"

namespace {

std::string Fixture(const std::string& relative) {
    const char* env = std::getenv("TESSALY_FIXTURES");
    return std::string(env && *env ? env : TESSALY_FIXTURES_DIR) + "/" + relative;
}

struct OpenStream {
    StreamInfo info;
    File file;
    std::unique_ptr<TPacketBrowser> browser = std::make_unique<TPacketBrowser>();

    bool Open(const std::string& path) {
        if (ReadStreamInfo(path, info) != StreamInfoError::None ||
            !file.Open(path, File::Mode::Read))
            return false;
        browser->Open(MakeTSFileStream(file, info.packetLength, info.junkLength));
        return true;
    }
};

// Refreshes of 100 rows at positions spread over the file; items are rows.
void RowsDecoded(benchmark::State& state, const char* name) {
    OpenStream s;
    if (!s.Open(Fixture(name))) return state.SkipWithError("fixture not found");
    std::vector<TTSPacketInfo> rows(kRefreshPackets);
    int64_t first = 0, made = 0;
    for (auto _ : state) {
        int32_t gray = 0;
        const int32_t n = s.browser->RefreshPosition(
            s.info.junkLength + first * s.info.packetLength, kRefreshPackets, rows.data(), gray);
        benchmark::DoNotOptimize(rows.data());
        made += n;
        first = (first + kRefreshPackets) % std::max<int64_t>(1, s.info.packets - kRefreshPackets);
    }
    state.SetItemsProcessed(made);
}
BENCHMARK_CAPTURE(RowsDecoded, h264_aac, "generated/g01_h264_aac_spts.ts");
BENCHMARK_CAPTURE(RowsDecoded, dvb_si, "external/tsduck-test/input/test-018.ts");
BENCHMARK_CAPTURE(RowsDecoded, eit_sections, "external/phpbg-dvbpsi/16_mpegts_eit_packets.ts");

// 20 MiB of SI continuation packets whose section start is lost: every row looks back through
// the whole search window for it (the first row) or to the row before (the rest).
void RowsDecodedBrokenChain(benchmark::State& state) {
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/tessaly-bench-broken-chain.ts";
    const int64_t count = (int64_t{20} << 20) / 188;
    {
        File out;
        if (!out.Open(path, File::Mode::Truncate))
            return state.SkipWithError("cannot write the stream");
        std::vector<uint8_t> block(static_cast<size_t>(count) * 188, 0xFF);
        for (int64_t i = 0; i < count; ++i) {
            uint8_t* p = &block[static_cast<size_t>(i) * 188];
            p[0] = 0x47, p[1] = 0x00, p[2] = 0x12, p[3] = static_cast<uint8_t>(0x10 | (i & 15));
        }
        out.WriteAt(0, block.data(), block.size());
    }
    OpenStream s;
    if (!s.Open(path)) return state.SkipWithError("cannot read the stream");
    std::vector<TTSPacketInfo> rows(kRefreshPackets);
    int64_t made = 0;
    for (auto _ : state) {
        int32_t gray = 0;
        made += s.browser->RefreshPosition((count - kRefreshPackets) * 188, kRefreshPackets,
                                           rows.data(), gray);
    }
    state.SetItemsProcessed(made);
    ::unlink(path.c_str());
}
BENCHMARK(RowsDecodedBrokenChain)->Unit(benchmark::kMicrosecond);

// The cell texts of one row.
void RowTexts(benchmark::State& state) {
    OpenStream s;
    if (!s.Open(Fixture("generated/g01_h264_aac_spts.ts")))
        return state.SkipWithError("fixture not found");
    std::vector<TTSPacketInfo> rows(kRefreshPackets);
    int32_t gray = 0;
    const int32_t n = s.browser->RefreshPosition(0, kRefreshPackets, rows.data(), gray);
    RowCells cells;
    int64_t i = 0;
    for (auto _ : state) {
        RowCellTexts(rows[static_cast<size_t>(i++ % n)], cells);
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RowTexts);

// The tree of one packet: a PAT, a PES start with PCR and time stamps, a plain payload packet.
void TreeBuilt(benchmark::State& state, const char* name, int64_t packet) {
    OpenStream s;
    if (!s.Open(Fixture(name))) return state.SkipWithError("fixture not found");
    std::vector<TTSPacketInfo> row(1);
    int32_t gray = 0;
    const int64_t offset = s.info.junkLength + packet * s.info.packetLength;
    s.browser->RefreshPosition(offset, 1, row.data(), gray);
    FieldTree tree;
    for (auto _ : state) {
        s.browser->RefreshTSPacket(offset, row[0].TableID, tree);
        benchmark::DoNotOptimize(tree.Count());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(TreeBuilt, pat, "generated/g03_h264_ac3_m2ts.m2ts", 1);
BENCHMARK_CAPTURE(TreeBuilt, pes_pcr, "generated/g03_h264_ac3_m2ts.m2ts", 3);
BENCHMARK_CAPTURE(TreeBuilt, continuation, "generated/g03_h264_ac3_m2ts.m2ts", 4);

}  // namespace
