// Throughput of a whole validation: a real stream repeated to a file of about 1 GB (made once
// in the build folder, never committed), read in 1 MiB blocks by the worker and analysed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "plugin/MP2TSA.h"
#include "plugin/MPEG2TSValidationThread.h"
#include "plugin/ValidationSettings.h"
#include "tests/support/WideStreams.h"

namespace {

constexpr const char* kFixture = "generated/g01_h264_aac_spts.ts";
constexpr int64_t kTargetSize = int64_t{1} << 30;

std::vector<uint8_t> ReadFixture() {
    std::ifstream in(std::string(TESSALY_FIXTURES_DIR) + "/" + kFixture, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture repeated to at least 1 GiB; the copies meet on packet boundaries.
std::string LargeFile() {
    const std::string path = std::string(TAVRIN_BENCH_DATA_DIR) + "/g01_x_1GiB.ts";
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) >= kTargetSize)
        return path;
    const std::vector<uint8_t> one = ReadFixture();
    if (one.empty()) return {};
    std::filesystem::create_directories(TAVRIN_BENCH_DATA_DIR, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int64_t written = 0; written < kTargetSize; written += static_cast<int64_t>(one.size()))
        out.write(reinterpret_cast<const char*>(one.data()),
                  static_cast<std::streamsize>(one.size()));
    return out ? path : std::string();
}

// Counts what reaches the host and keeps nothing.
class CountingSink final : public IVantorReport {
  public:
    HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Report(int32_t, int32_t, const char16_t*, int32_t) override {
        ++messages;
        return S_OK;
    }
    std::atomic<int64_t> messages{0};
};

// Load, play to the end and unload through the worker, as the control object drives it.
void BM_ValidateCachedFile(benchmark::State& state) {
    const std::string path = LargeFile();
    if (path.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    CountingSink sink;
    TValidationSettingList list;
    for (const TValidationSetting& s : DefaultValidationSettings()) list.AddItem(s);
    list.SetVantorReport(&sink);
    const auto far = std::chrono::steady_clock::now() + std::chrono::hours(1);
    const auto waitFor = [](TMPEG2TSValidationThread& w, int32_t status) {
        while (w.GetVGThreadStatus() != status)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    // Process CPU time (all threads): on a busy shared machine wall time says little.
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        TMPEG2TSValidationThread worker;
        worker.SetVantorReport(&sink);
        worker.SetValidationSettingList(&list);
        worker.LoadFile(path, far);
        waitFor(worker, kStatusLoaded);
        worker.Play(far);
        double progress = 0;
        while (worker.GetProgress(progress) == S_OK && progress < 100.0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        worker.UnloadFile(far);
        waitFor(worker, kStatusUnloaded);
    }
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["cpu_MB_per_s"] = double(state.iterations()) * double(size) / cpuSeconds / 1e6;
    state.counters["messages"] = static_cast<double>(sink.messages.load());
}
BENCHMARK(BM_ValidateCachedFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The analyser alone over the fixture held in memory, fed in 1 MiB blocks.
void BM_AnalyseInMemory(benchmark::State& state) {
    const std::vector<uint8_t> one = ReadFixture();
    if (one.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    std::vector<uint8_t> data;
    while (data.size() < (64u << 20)) data.insert(data.end(), one.begin(), one.end());
    for (auto _ : state) {
        TMP2TSA analyser;
        for (size_t at = 0; at < data.size(); at += kValidationBlockSize)
            analyser.AddData(
                data.data() + at,
                std::min<int64_t>(kValidationBlockSize, static_cast<int64_t>(data.size() - at)));
        analyser.Finish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_AnalyseInMemory)->Unit(benchmark::kMillisecond);

// The analyser with every check on over wide streams: 1x to 8x the programs (each a PMT PID and 7
// elementary PIDs) at about the same size; flat MB/s means nothing grows with the square of the
// number of PIDs or programs.
HRESULT CountReport(void* object, int32_t, int32_t, const char16_t*, int32_t, int32_t) {
    ++*static_cast<int64_t*>(object);
    return S_OK;
}

void BM_AnalyseWide(benchmark::State& state) {
    WideStreamShape shape;
    shape.programs = static_cast<int32_t>(state.range(0));
    shape.rounds = 16384 / shape.programs;
    shape.fillLowPids = false;
    const std::vector<uint8_t> data = MakeWideStream(shape);
    TValidationSettingList list;
    for (const TValidationSetting& s : DefaultValidationSettings()) list.AddItem(s);
    int64_t messages = 0;
    for (auto _ : state) {
        TMP2TSA analyser;
        analyser.SetMeasurement(list.MeasurementSettings());
        analyser.SetReportFunction(CountReport, &messages);
        for (size_t at = 0; at < data.size(); at += kValidationBlockSize)
            analyser.AddData(
                data.data() + at,
                std::min<int64_t>(kValidationBlockSize, static_cast<int64_t>(data.size() - at)));
        analyser.Finish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
    state.counters["PIDs"] = shape.programs * 8;
    state.counters["messages"] = double(messages) / double(state.iterations());
}
BENCHMARK(BM_AnalyseWide)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1019)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
