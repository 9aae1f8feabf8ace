// Whole-file throughput of the stream operations and of the overview scan on a file of more than 1
// GB, made here by repeating a fixture with rewritten continuity counters, and removed at exit.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/Epg.h"
#include "analysis/StreamScan.h"
#include "browse/PacketSearch.h"
#include "operations/ExtractPIDs.h"
#include "operations/ExtractProgram.h"
#include "operations/PESExtraction.h"
#include "operations/StreamTextDump.h"
#include "platform/File.h"

namespace {

// 1100 shifted left by 20 is 1100 MiB, 1,153,433,600 bytes, just over 1 GB.
constexpr int64_t kTargetSize = int64_t{1100} << 20;

std::string TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    return dir && *dir ? dir : "/tmp";
}

// The big input: built once, in the page cache afterwards (a cached-file figure).
class BigStream {
  public:
    // Function-local static: the file is built on the first call, shared by every later benchmark,
    // and its destructor runs at program exit.
    static BigStream& Get() {
        static BigStream stream;
        return stream;
    }
    const std::string& Path() const { return path_; }
    int64_t Size() const { return size_; }
    const std::string& Error() const { return error_; }
    // A failed create clears path_, so the destructor then unlinks nothing; after a failed write
    // the partial file is still removed.
    ~BigStream() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }

  private:
    BigStream() {
        // The environment variable, when set, overrides the compile-time fixtures folder.
        const std::string fixtures = std::getenv("TESSALY_FIXTURES")
                                         ? std::getenv("TESSALY_FIXTURES")
                                         : TESSALY_FIXTURES_DIR;
        File source;
        if (!source.Open(fixtures + "/generated/g01_h264_aac_spts.ts", File::Mode::Read)) {
            error_ = "fixture g01_h264_aac_spts.ts not found";
            return;
        }
        std::vector<uint8_t> base(static_cast<size_t>(source.Size()));
        source.ReadAt(0, base.data(), base.size());
        // Drops a trailing partial packet so every copy starts on a 188-byte boundary; 1000 bytes
        // become 940, five packets.
        base.resize(base.size() / 188 * 188);

        // The process ID in the name keeps concurrent runs from writing the same file.
        path_ = TempFolder() + "/tessaly_bench_" + std::to_string(::getpid()) + ".ts";
        File out;
        if (!out.Open(path_, File::Mode::CreateNew)) {
            error_ = "cannot create " + path_;
            path_.clear();
            return;
        }
        // Continuity counters run on across the copies, as in one long recording.
        std::vector<uint8_t> counters(8192, 0);
        // The copy is rewritten in place on each pass; only the counter nibble of byte 3 changes,
        // the other bytes stay as in the fixture.
        std::vector<uint8_t> copy = base;
        // Whole copies are appended until the size reaches the target, so the file can exceed
        // kTargetSize by up to one copy.
        while (size_ < kTargetSize) {
            for (size_t i = 0; i < copy.size(); i += 188) {
                uint8_t* p = copy.data() + i;
                // 13-bit PID from bytes 1 and 2, at most 8191, hence the 8192-entry counter table.
                const int pid = (p[1] & 0x1F) << 8 | p[2];
                if (p[3] & 0x10) {  // the counter steps only with a payload
                    // Keeps the high four bits of byte 3 and puts this PID's next counter in the
                    // low four; the counter wraps from 15 to 0.
                    p[3] = static_cast<uint8_t>((p[3] & 0xF0) | counters[pid]);
                    counters[pid] = static_cast<uint8_t>((counters[pid] + 1) & 15);
                }
            }
            // Each copy is written at the running size, so copies lie end to end.
            if (!out.WriteAt(size_, copy.data(), copy.size())) {
                error_ = "cannot write " + path_;
                return;
            }
            size_ += static_cast<int64_t>(copy.size());
        }
    }

    std::string path_;
    int64_t size_ = 0;
    std::string error_;
};

double PeakRSSMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // The division assumes ru_maxrss is in kilobytes, as on Linux; the value is the whole
    // process's peak so far, not this benchmark's alone.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs one operation per iteration over the big file and reports MB/s and peak memory.
template <class Operation>
void RunOverBigFile(benchmark::State& state, Operation operation) {
    // The first call builds the big file here, before the timed loop, so its cost is not measured.
    BigStream& stream = BigStream::Get();
    if (!stream.Error().empty()) {
        state.SkipWithError(stream.Error().c_str());
        return;
    }
    RunOptions options;
    // Lets every iteration replace the previous iteration's output file.
    options.overwrite = true;
    for (auto _ : state) {
        const RunResult result = operation(stream.Path(), options);
        // A failing run skips the benchmark with the operation's own message and stops iterating.
        if (result.status != RunStatus::Ok) {
            state.SkipWithError(result.message.c_str());
            return;
        }
    }
    // Bytes counted are the input's, so the rate is input MB/s however much an operation writes.
    state.SetBytesProcessed(state.iterations() * stream.Size());
    state.counters["input_MB"] = static_cast<double>(stream.Size()) / 1e6;
    state.counters["peak_RSS_MiB"] = PeakRSSMiB();
}

std::string Output(const char* name) {
    return TempFolder() + "/tessaly_bench_out_" + name;
}

void BM_ExtractPIDs_VideoAndPAT(benchmark::State& state) {
    const std::string out = Output("pids.ts");
    RunOverBigFile(state, [&](const std::string& in, const RunOptions& o) {
        return RunExtractPIDs(in, {0x0000, 0x0100}, out, o);
    });
    ::unlink(out.c_str());
}

void BM_ExtractPIDs_ToDevNull(benchmark::State& state) {
    RunOverBigFile(state, [&](const std::string& in, const RunOptions& o) {
        // Writing to /dev/null leaves the read and filter cost without the cost of storing output.
        return RunExtractPIDs(in, {0x0000, 0x0100}, "/dev/null", o);
    });
}

void BM_ExtractPIDs_AudioOnly(benchmark::State& state) {
    const std::string out = Output("audio.ts");
    RunOverBigFile(state, [&](const std::string& in, const RunOptions& o) {
        return RunExtractPIDs(in, {0x0101}, out, o);
    });
    ::unlink(out.c_str());
}

void BM_Demux(benchmark::State& state, PayloadKind kind) {
    const std::string base = Output("demux.ts");
    RunOverBigFile(state, [&](const std::string& in, const RunOptions& o) {
        return RunDemultiplex(in, kind, base, o);
    });
    // Removes the per-PID files named from the demux.ts base; a name with no file just fails to
    // unlink.
    for (const char* suffix : {".$0000", ".$0011", ".$0100", ".$0101", ".$1000"})
        ::unlink((TempFolder() + "/tessaly_bench_out_demux" + suffix).c_str());
}

void BM_ExtractProgram(benchmark::State& state) {
    const std::string out = Output("program.ts");
    RunOverBigFile(state, [&](const std::string& in, const RunOptions& o) {
        return RunExtractProgram(in, 1, out, o);
    });
    ::unlink(out.c_str());
}

void BM_StreamTextDump(benchmark::State& state) {
    const std::string out = Output("dump.txt");
    RunOverBigFile(state, [&](const std::string& in, const RunOptions& o) {
        return RunStreamTextDump(in, out, o);
    });
    ::unlink(out.c_str());
}

// A search that finds nothing reads the whole file: the searches' throughput on cached data.
void BM_SearchAbsentPID(benchmark::State& state) {
    RunOverBigFile(state, [&](const std::string& in, const RunOptions&) {
        File file;
        if (!file.Open(in, File::Mode::Read)) return RunFailure(RunStatus::BadInput, "open");
        // Searches from offset 0 in 188-byte packets for PID 0x1FFE; with no match every packet of
        // the file is tested.
        const auto hit = FindPacketForward(file, 188, 0, PacketQuery{.pid = 0x1FFE});
        // A hit becomes a failure, so the benchmark is skipped rather than report a partial read
        // as throughput.
        return hit ? RunFailure(RunStatus::BadInput, "found") : RunResult{};
    });
}

void BM_StreamOverviewScan(benchmark::State& state) {
    RunOverBigFile(state, [&](const std::string& in, const RunOptions& o) {
        ScanOptions options;
        options.run = o;
        StreamOverview overview;
        // A fresh overview on each iteration, so no results carry over between passes.
        return ScanStreamFile(in, options, overview);
    });
}

// The table inventory's pass, with the guide gathered from its sections as 'epg' does.
void BM_TableInventoryScan(benchmark::State& state) {
    RunOverBigFile(state, [&](const std::string& in, const RunOptions& o) {
        Epg guide;
        return ScanEpg(in, o, guide);
    });
}

}  // namespace

// Few iterations because each one reads the whole file; UseRealTime reports wall time, which
// includes I/O waits that CPU time leaves out.
BENCHMARK(BM_SearchAbsentPID)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamOverviewScan)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TableInventoryScan)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractProgram)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamTextDump)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractPIDs_VideoAndPAT)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractPIDs_ToDevNull)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractPIDs_AudioOnly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Demux, PES, PayloadKind::PES)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Demux, ES, PayloadKind::ES)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
