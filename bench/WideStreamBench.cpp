// Throughput over wide streams: 1x, 2x, 4x and 8x the programs (each a PMT PID and 7 elementary
// PIDs) at about the same file size, and long sections back to back. Flat MB/s across the widths
// shows that no pass grows with the square of the number of PIDs, programs or sections.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "analysis/StreamScan.h"
#include "browse/PacketBrowser.h"
#include "core/StreamInfo.h"
#include "operations/ExtractPIDs.h"
#include "operations/ExtractProgram.h"
#include "operations/PESExtraction.h"
#include "operations/StreamTextDump.h"
#include "platform/File.h"
#include "tests/support/WideStreams.h"

namespace {

constexpr int32_t kRoundsTimesPrograms = 16384;  // about 23 MB whatever the width

std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/tessaly_wide_" + std::to_string(::getpid()) +
           "_" + name;
}

// A generated stream written to a temporary file for the run of one benchmark.
class TempStream {
  public:
    explicit TempStream(const std::vector<uint8_t>& bytes) : path_(TempPath("in.ts")) {
        File out;
        ok_ = out.Open(path_, File::Mode::CreateNew) && out.WriteAt(0, bytes.data(), bytes.size());
        size_ = static_cast<int64_t>(bytes.size());
    }
    ~TempStream() { ::unlink(path_.c_str()); }
    bool Ok() const { return ok_; }
    const std::string& Path() const { return path_; }
    int64_t Size() const { return size_; }

  private:
    std::string path_;
    int64_t size_ = 0;
    bool ok_ = false;
};

WideStreamShape Shape(int64_t programs) {
    WideStreamShape shape;
    shape.programs = static_cast<int32_t>(programs);
    shape.rounds = kRoundsTimesPrograms / shape.programs;
    shape.fillLowPids = false;
    return shape;
}

// One whole-file pass per iteration; bytes are the input's.
template <class Pass>
void Passes(benchmark::State& state, const std::vector<uint8_t>& bytes, Pass pass) {
    TempStream stream(bytes);
    if (!stream.Ok()) return state.SkipWithError("cannot write the temporary stream");
    for (auto _ : state) {
        if (!pass(stream.Path())) return state.SkipWithError("the pass failed");
    }
    state.SetBytesProcessed(state.iterations() * stream.Size());
    state.counters["PIDs"] = double(Shape(state.range(0)).programs * 8);
}

RunOptions Overwrite() {
    RunOptions options;
    options.overwrite = true;
    return options;
}

void BM_WideScan(benchmark::State& state) {
    Passes(state, MakeWideStream(Shape(state.range(0))), [](const std::string& path) {
        StreamOverview overview;
        return ScanStreamFile(path, {}, overview).status == RunStatus::Ok;
    });
}

void BM_WideExtractProgram(benchmark::State& state) {
    const std::string out = TempPath("program.ts");
    Passes(state, MakeWideStream(Shape(state.range(0))), [&](const std::string& path) {
        return RunExtractProgram(path, 2, out, Overwrite()).status == RunStatus::Ok;
    });
    ::unlink(out.c_str());
}

void BM_WideExtractPIDs(benchmark::State& state) {
    const WideStreamShape shape = Shape(state.range(0));
    const std::string out = TempPath("pids.ts");
    std::vector<uint16_t> pids;
    // The filter's table holds 256 PIDs: 64 PMT PIDs spread over the programs.
    for (int32_t number = 1; number <= shape.programs; number += shape.programs / 64)
        pids.push_back(WidePmtPid(number, shape));
    Passes(state, MakeWideStream(shape), [&](const std::string& path) {
        return RunExtractPIDs(path, pids, out, Overwrite()).status == RunStatus::Ok;
    });
    ::unlink(out.c_str());
}

void BM_WideDemuxOnePID(benchmark::State& state) {
    const WideStreamShape shape = Shape(state.range(0));
    const std::string out = TempPath("es.bin");
    Passes(state, MakeWideStream(shape), [&](const std::string& path) {
        return RunExtractPIDPayload(path, WidePmtPid(2, shape) + 1, PayloadKind::ES, out,
                                    Overwrite())
                   .status == RunStatus::Ok;
    });
    ::unlink(out.c_str());
}

void BM_WideDump(benchmark::State& state) {
    Passes(state, MakeWideStream(Shape(state.range(0))), [](const std::string& path) {
        return RunStreamTextDump(path, "/dev/null", Overwrite()).status == RunStatus::Ok;
    });
}

// Every row of the file decoded as the list does, and the tree of every 97th packet.
bool BrowseAll(const std::string& path) {
    StreamInfo info;
    File file;
    if (ReadStreamInfo(path, info) != StreamInfoError::None || !file.Open(path, File::Mode::Read))
        return false;
    auto browser = std::make_unique<TPacketBrowser>();
    browser->Open(MakeTSFileStream(file, info.packetLength, info.junkLength));
    std::vector<TTSPacketInfo> rows(kRefreshPackets);
    FieldTree tree;
    for (int64_t first = 0; first < info.packets; first += kRefreshPackets) {
        int32_t gray = 0;
        const int64_t offset = info.junkLength + first * info.packetLength;
        const int32_t n = browser->RefreshPosition(offset, kRefreshPackets, rows.data(), gray);
        for (int32_t i = 0; i < n; i += 97) {
            tree.Clear();
            browser->RefreshTSPacket(offset + i * info.packetLength, rows[size_t(i)].TableID, tree);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    return true;
}

void BM_WideBrowse(benchmark::State& state) {
    Passes(state, MakeWideStream(Shape(state.range(0))), BrowseAll);
}

// Long sections: `range(0)` chains of 16 sections of 4096 bytes on each of two PIDs.
void BM_LongSectionsScan(benchmark::State& state) {
    Passes(state, MakeLongSectionStream(int32_t(state.range(0)), 16), [](const std::string& path) {
        StreamOverview overview;
        return ScanStreamFile(path, {}, overview).status == RunStatus::Ok;
    });
}

void BM_LongSectionsBrowse(benchmark::State& state) {
    Passes(state, MakeLongSectionStream(int32_t(state.range(0)), 16), BrowseAll);
}

void BM_LongSectionsDump(benchmark::State& state) {
    Passes(state, MakeLongSectionStream(int32_t(state.range(0)), 16), [](const std::string& path) {
        return RunStreamTextDump(path, "/dev/null", Overwrite()).status == RunStatus::Ok;
    });
}

#define WIDTHS Arg(128)->Arg(256)->Arg(512)->Arg(1019)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_WideScan)->WIDTHS;
BENCHMARK(BM_WideExtractProgram)->WIDTHS;
BENCHMARK(BM_WideExtractPIDs)->WIDTHS;
BENCHMARK(BM_WideDemuxOnePID)->WIDTHS;
BENCHMARK(BM_WideDump)->WIDTHS;
BENCHMARK(BM_WideBrowse)->WIDTHS;
#define CHAINS Arg(16)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_LongSectionsScan)->CHAINS;
BENCHMARK(BM_LongSectionsBrowse)->CHAINS;
BENCHMARK(BM_LongSectionsDump)->CHAINS;

}  // namespace
