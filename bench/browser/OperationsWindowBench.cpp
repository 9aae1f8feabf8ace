// An operation run from the window must read as fast as the same engine run by the command line:
// Extract PIDs of one PID over the file given with --file (a 1 GB capture makes the point),
// once as the command line runs it (on the calling thread) and once through the window's menu
// (dialogs answered, the run on the window's worker thread with its processing window).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "browser/OperationRunner.h"
#include "browser/TessalyForm.h"
#include "operations/ExtractPIDs.h"

namespace {

constexpr uint16_t kPID = 0x0100;

double ProcessCPUSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Throughput and throughput per CPU second of the whole process (the window's run is on another
// thread; on a busy machine wall time says more about the neighbours than about us).
void SetThroughput(benchmark::State& state, const std::string& path, double cpuStart) {
    const double bytes = static_cast<double>(state.iterations()) *
                         static_cast<double>(QFileInfo(QString::fromStdString(path)).size());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB_per_cpu_s"] = bytes / 1e6 / (ProcessCPUSeconds() - cpuStart);
}

std::string OutputPath() {
    return (std::filesystem::temp_directory_path() / "tessaly-operations-bench.ts").string();
}

// The window with its dialogs answered: PID 0x0100, the bench output, replace it, do not open it.
class AnsweringForm : public TTessalyForm {
  public:
    using TTessalyForm::TTessalyForm;

  protected:
    QString ChooseFileToSave() override { return QString::fromStdString(OutputPath()); }
    bool ConfirmReplace(const QString&) override { return true; }
    bool Confirm(const QString&) override { return false; }
    bool ChoosePIDsToExtract(std::vector<uint16_t>& PIDs) override {
        PIDs = {kPID};
        return true;
    }
    void ShowMessage(const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    void ShowError(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

void BM_ExtractPIDsCommandLine(benchmark::State& state, const std::string& path) {
    RunOptions options;
    options.overwrite = true;
    const double cpu = ProcessCPUSeconds();
    for (auto _ : state) {
        const RunResult r = RunExtractPIDs(path, {kPID}, OutputPath(), options);
        if (r.status != RunStatus::Ok) state.SkipWithError(r.message.c_str());
    }
    SetThroughput(state, path, cpu);
}

void BM_ExtractPIDsWindow(benchmark::State& state, const std::string& path) {
    AnsweringForm form;
    form.resize(1100, 700);
    form.show();
    if (!form.LoadFile(QString::fromStdString(path))) state.SkipWithError("cannot open the file");
    const double cpu = ProcessCPUSeconds();
    for (auto _ : state) {
        // The window's own event loop, idle until the run ends.
        QEventLoop loop;
        QObject::connect(form.Operations(), &OperationRunner::Idle, &loop, &QEventLoop::quit);
        form.ExtractPIDs1Click();
        if (form.Operations()->Busy()) loop.exec();
    }
    SetThroughput(state, path, cpu);
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--file") == 0) file = argv[i + 1];
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (file.empty()) {
        std::fprintf(stderr, "usage: %s --file CAPTURE.ts [benchmark options]\n", argv[0]);
        return 2;
    }
    benchmark::RegisterBenchmark("ExtractPIDs/CommandLine", BM_ExtractPIDsCommandLine, file)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ExtractPIDs/Window", BM_ExtractPIDsWindow, file)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove(OutputPath());
    return 0;
}
