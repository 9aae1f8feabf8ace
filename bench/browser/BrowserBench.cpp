// Opening a file and jumping to its end must not depend on the file's size: measured on a sparse
// 100 GB capture with real packets only at its start and its end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "browser/TessalyForm.h"

namespace {

// 100 GB in decimal units rounded down to whole 188-byte packets: 99,999,999,884 bytes, so the
// file ends on a packet boundary.
constexpr int64_t kHugeSize = 100LL * 1000 * 1000 * 1000 / 188 * 188;

std::vector<char> Packets(int count) {
    std::vector<char> out(static_cast<size_t>(count) * 188, static_cast<char>(0xFF));
    for (int i = 0; i < count; ++i) {
        char* p = out.data() + static_cast<size_t>(i) * 188;
        p[0] = 0x47;
        p[1] = 0x41;
        p[2] = 0x00;
        // Payload only, no adaptation field, with the continuity counter cycling from 0 to 15.
        p[3] = static_cast<char>(0x10 | (i & 15));
    }
    return out;
}

std::string MakeSparseCapture() {
    const std::string path =
        (std::filesystem::temp_directory_path() / "tessaly-sparse-100g.ts").string();
    const auto packets = Packets(2000);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(packets.data(), static_cast<std::streamsize>(packets.size()));
    }
    // Growing the file leaves everything between the two 2000-packet blocks unwritten.
    std::filesystem::resize_file(path, kHugeSize);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    // The second block ends exactly at kHugeSize, so both the start and the end of the file hold
    // real packets.
    out.seekp(kHugeSize - static_cast<int64_t>(packets.size()));
    out.write(packets.data(), static_cast<std::streamsize>(packets.size()));
    return path;
}

void BM_LoadFileSparse100GB(benchmark::State& state, const std::string& path) {
    TTessalyForm form;
    form.resize(1100, 700);
    form.show();
    // Each iteration loads the same path again into the same, already shown form.
    for (auto _ : state) benchmark::DoNotOptimize(form.LoadFile(QString::fromStdString(path)));
}

void BM_JumpToEndSparse100GB(benchmark::State& state, const std::string& path) {
    TTessalyForm form;
    form.resize(1100, 700);
    form.show();
    form.LoadFile(QString::fromStdString(path));
    for (auto _ : state) {
        // End then Home on each iteration, so every iteration starts from the top; the check after
        // the loop confirms Home came back to offset 0.
        QTest::keyClick(form.ListView1, Qt::Key_End);
        QTest::keyClick(form.ListView1, Qt::Key_Home);
    }
    if (form.RowOffset(0) != 0) state.SkipWithError("Home did not come back");
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, so the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string path = MakeSparseCapture();
    benchmark::RegisterBenchmark("LoadFile/sparse_100GB", BM_LoadFileSparse100GB, path)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("EndThenHome/sparse_100GB", BM_JumpToEndSparse100GB, path)
        ->Unit(benchmark::kMicrosecond);
    // Initialize runs after registration and applies command-line options such as filters to those
    // benchmarks.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the 100 GB capture only after all benchmarks have run.
    std::filesystem::remove(path);
    return 0;
}
