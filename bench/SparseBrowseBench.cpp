// Refreshes of the packet list at random positions of a 100 GB sparse file that holds real
// packets only at every gigabyte: the cost of a scroll-bar drag on a huge, mostly empty capture.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "browse/PacketBrowser.h"
#include "browse/PacketSearch.h"
#include "core/StreamInfo.h"
#include "platform/File.h"

namespace {

constexpr int64_t kGigabyte = int64_t{1} << 30;
constexpr int64_t kSparseSize = 100 * kGigabyte;

std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

// Writes the first 500 packets of a real capture at offset 0 and at every gigabyte (rounded down
// to a packet boundary); the rest of the file is a hole.
bool MakeSparseCapture(const std::string& path) {
    const char* env = std::getenv("TESSALY_FIXTURES");
    const std::string source =
        std::string(env && *env ? env : TESSALY_FIXTURES_DIR) + "/generated/g01_h264_aac_spts.ts";
    File in;
    if (!in.Open(source, File::Mode::Read)) return false;
    std::vector<uint8_t> chunk(500 * 188);
    if (in.ReadAt(0, chunk.data(), chunk.size()) != static_cast<int64_t>(chunk.size()))
        return false;
    File out;
    if (!out.Open(path, File::Mode::Truncate)) return false;
    for (int64_t at = 0; at < kSparseSize; at += kGigabyte) {
        if (!out.WriteAt(at / 188 * 188, chunk.data(), chunk.size())) return false;
    }
    return ::truncate(path.c_str(), kSparseSize) == 0;
}

// The sparse capture, made once for all benchmarks and repetitions, removed when the program ends;
// empty when it could not be written.
const std::string& SparseCapture() {
    static const std::string path = TempPath("tessaly-bench-sparse-100g.ts");
    static const bool made =
        MakeSparseCapture(path) && std::atexit([] { ::unlink(path.c_str()); }) == 0;
    static const std::string none;
    return made ? path : none;
}

void RefreshSparse100GB(benchmark::State& state) {
    const std::string& path = SparseCapture();
    if (path.empty()) return state.SkipWithError("cannot write the sparse file");
    StreamInfo info;
    File file;
    if (ReadStreamInfo(path, info) != StreamInfoError::None || !file.Open(path, File::Mode::Read))
        return state.SkipWithError("cannot read the sparse file");
    auto browser = std::make_unique<TPacketBrowser>();
    browser->Open(MakeTSFileStream(file, info.packetLength, info.junkLength));
    std::vector<TTSPacketInfo> rows(kRefreshPackets);
    uint64_t seed = 42;
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const int64_t packet = static_cast<int64_t>((seed >> 17) % uint64_t(info.packets));
        int32_t gray = 0;
        benchmark::DoNotOptimize(browser->RefreshPosition(packet * 188, 40, rows.data(), gray));
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin)
                .count());
    }
    // The median of single refreshes: the machine's other work shows in the mean.
    std::nth_element(micros.begin(), micros.begin() + static_cast<long>(micros.size() / 2),
                     micros.end());
    if (!micros.empty()) state.counters["median_us"] = micros[micros.size() / 2];
}
// A search for a PID the file does not hold, from its start to its end (Find PID that ends with
// "Not found"): the real packets are tested, the holes passed over.
void SearchSparse100GB(benchmark::State& state) {
    const std::string& path = SparseCapture();
    File file;
    if (path.empty() || !file.Open(path, File::Mode::Read))
        return state.SkipWithError("cannot write the sparse file");
    for (auto _ : state) {
        const auto hit = FindPacketForward(file, 188, 0, PacketQuery{.pid = 0x1FFE});
        if (hit) return state.SkipWithError("found a PID the file does not hold");
    }
    state.SetBytesProcessed(state.iterations() * kSparseSize);
}
BENCHMARK(SearchSparse100GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK(RefreshSparse100GB)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
