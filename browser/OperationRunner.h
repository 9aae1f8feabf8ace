#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <thread>

#include "browser/ProcessingForm.h"
#include "operations/OperationRun.h"

class QTimer;
class QWidget;

// Runs the window's operations one at a time on a worker thread, so that the window stays usable
// while a whole file is read. Each run shows the processing window (progress, speed, Cancel);
// an operation started while another runs waits for it to end.
class OperationRunner : public QObject {
    Q_OBJECT
  public:
    struct Operation {
        QString caption;  // the command, e.g. "Extract PIDs"
        QString input;
        QString output;
        // Runs on the worker thread; reads nothing of the window.
        std::function<RunResult(const RunOptions&)> work;
        // Runs on the window's thread after the run, once the processing window is gone.
        std::function<void(const RunResult&)> done;
    };

    explicit OperationRunner(QWidget* window);
    ~OperationRunner() override;

    void Start(Operation operation);
    bool Busy() const { return FRunning; }
    int Waiting() const { return static_cast<int>(FWaiting.size()); }
    // The processing window of the running operation, or none.
    TProcessingForm* ProcessingForm() const { return FProcessingForm; }
    // Cancels the running operation, drops the waiting ones and waits for the worker; no `done`
    // runs afterwards.
    void Shutdown();

    // Called on the worker thread after each block read, with the fraction of the input read.
    void SetBlockHook(std::function<void(double Fraction)> Hook) { FBlockHook = std::move(Hook); }

  signals:
    // The last operation ended and none waits.
    void Idle();

  private:
    void RunNext();
    void Finished(const RunResult& Result);
    void ShowProgress();

    QWidget* FWindow;
    std::deque<Operation> FWaiting;
    Operation FCurrent;
    bool FRunning = false;
    bool FShutDown = false;
    std::thread FWorker;
    std::atomic<bool> FCancel{false};
    std::atomic<double> FFraction{0.0};
    int64_t FInputSize = 0;
    QElapsedTimer FElapsed;
    QTimer* FTimer = nullptr;
    QPointer<TProcessingForm> FProcessingForm;
    std::function<void(double)> FBlockHook;
};

// The progress line of the processing window: "12.34 %" and the speed of reading.
QString ProgressText(double Fraction, int64_t InputSize, int64_t ElapsedMs);
