/*
 * Queues operations and runs them one after another, each on its own std::thread. RunNext takes
 * the front of FWaiting, opens a processing window and starts the worker. The worker's progress
 * goes into the atomic FFraction, which a 200 ms timer copies to the window. The worker's result
 * is posted back to the window's thread, where Finished joins the thread, runs `done` and starts
 * the next operation. Cancel requests reach the work only through the atomic FCancel, and after
 * Shutdown no new run starts and no `done` runs.
 */
#include "browser/OperationRunner.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include "browser/ProcessingForm.h"
#include "platform/DebugOut.h"

namespace {

constexpr int kProgressIntervalMs = 200;

// Uses decimal units: 2,500,000 gives "2.5 MB/s" and 2,500 gives "2.5 kB/s".
QString SpeedText(double BytesPerSecond) {
    if (BytesPerSecond >= 1e6) return QString::asprintf("%.1f MB/s", BytesPerSecond / 1e6);
    if (BytesPerSecond >= 1e3) return QString::asprintf("%.1f kB/s", BytesPerSecond / 1e3);
    return QString::asprintf("%.0f B/s", BytesPerSecond);
}

}  // namespace

// The speed is the share of the input read so far over the elapsed time. Fraction 0.5 of
// 200,000,000 bytes after 10,000 ms gives 100,000,000 * 1000 / 10,000 = 10,000,000 B/s, shown as
// "50.00 % - 10.0 MB/s". Without an elapsed time or an input size, only the percentage appears.
QString ProgressText(double Fraction, int64_t InputSize, int64_t ElapsedMs) {
    QString text = QString::asprintf("%.2f %%", Fraction * 100.0);
    if (ElapsedMs > 0 && InputSize > 0)
        text += QStringLiteral(" - ") + SpeedText(Fraction * static_cast<double>(InputSize) *
                                                  1000.0 / static_cast<double>(ElapsedMs));
    return text;
}

// The runner is a child of the window, so it is destroyed with it. The timer is in turn the
// runner's child.
OperationRunner::OperationRunner(QWidget* window) : QObject(window), FWindow(window) {
    FTimer = new QTimer(this);
    FTimer->setInterval(kProgressIntervalMs);
    connect(FTimer, &QTimer::timeout, this, &OperationRunner::ShowProgress);
}

// Shutdown joins the worker here, because destroying a std::thread that is still joinable ends the
// program.
OperationRunner::~OperationRunner() {
    Shutdown();
}

// Ignored after Shutdown. A queued run waits in FWaiting until Finished calls RunNext.
void OperationRunner::Start(Operation operation) {
    if (FShutDown) return;
    FWaiting.push_back(std::move(operation));
    if (FRunning) {
        if (FProcessingForm) {
            // The note goes above the progress line, which stays the last one.
            FProcessingForm->UpdateLastMessage(FWaiting.back().caption +
                                               QStringLiteral(" waits until this operation ends."));
            // The empty message becomes the new last line, which the immediate ShowProgress fills
            // with the progress text again.
            FProcessingForm->AddMessage(QString());
            ShowProgress();
        }
        return;
    }
    RunNext();
}

void OperationRunner::RunNext() {
    if (FShutDown || FWaiting.empty()) return;
    FCurrent = std::move(FWaiting.front());
    FWaiting.pop_front();
    FRunning = true;
    FCancel = false;
    FFraction = 0.0;
    // An input that cannot be read gives size 0 and a progress line without a speed.
    FInputSize = QFileInfo(FCurrent.input).size();

    FProcessingForm = new TProcessingForm(FCurrent.caption, FWindow);
    // The window is not deleted when it is closed; Finished and Shutdown delete it. The QPointer
    // goes null if the window is destroyed some other way.
    FProcessingForm->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(FProcessingForm, &TProcessingForm::CancelRequested, this, [this] { FCancel = true; });
    FProcessingForm->AddMessage(QStringLiteral("Input: ") + FCurrent.input);
    FProcessingForm->AddMessage(QStringLiteral("Output: ") + FCurrent.output);
    // This last line is the one ShowProgress keeps replacing.
    FProcessingForm->AddMessage(QStringLiteral("0.00%"));
    FProcessingForm->show();
    FElapsed.start();
    FTimer->start();

    RunOptions options;
    options.overwrite = false;  // set by the operation's own work, which knows the user's answer
    options.cancel = &FCancel;
    options.progress = [this](double fraction) {
        FFraction.store(fraction, std::memory_order_relaxed);
        if (FBlockHook) FBlockHook(fraction);
    };
    // Start calls RunNext only when nothing runs, and Finished joins the worker first, so the old
    // thread has ended before this assignment. The lambda holds its own copies of the work and the
    // options. An exception becomes an OutputFailed result, and the result is queued to this
    // object's thread so that Finished runs there.
    FWorker = std::thread([this, work = FCurrent.work, options] {
        RunResult result;
        try {
            result = work(options);
        } catch (...) {
            DebugOut("Error in TForm1 operation thread call...");
            result = RunFailure(RunStatus::OutputFailed, "The operation failed.");
        }
        QMetaObject::invokeMethod(
            this, [this, result] { Finished(result); }, Qt::QueuedConnection);
    });
}

void OperationRunner::ShowProgress() {
    if (!FProcessingForm) return;
    const double fraction = FFraction.load(std::memory_order_relaxed);
    FProcessingForm->SetProgress(fraction);
    FProcessingForm->UpdateLastMessage(ProgressText(fraction, FInputSize, FElapsed.elapsed()));
}

// The worker posted this call as its last step, so the join waits only for that thread to return.
// A retry after a modal dialog finds nothing left to join.
void OperationRunner::Finished(const RunResult& Result) {
    if (FWorker.joinable()) FWorker.join();
    FTimer->stop();
    if (FShutDown) return;
    // While the user answers a dialog (the next command's, say), the end waits: opening the new
    // file then would change the document under that dialog.
    if (QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(kProgressIntervalMs, this, [this, Result] { Finished(Result); });
        return;
    }
    // A run with status Ok shows 100.00 % in its last progress line. Any other status keeps the
    // fraction the run reached.
    if (Result.status == RunStatus::Ok) FFraction = 1.0;
    ShowProgress();
    delete FProcessingForm;
    // FCurrent is moved out before `done` runs, and FRunning stays true meanwhile. An operation
    // that `done` starts is therefore queued, and RunNext takes it just below.
    const Operation finished = std::move(FCurrent);
    FCurrent = {};
    // The end of a run may ask the user (open the new file?); the next run starts after that.
    if (finished.done) finished.done(Result);
    FRunning = false;
    RunNext();
    // Idle is emitted only when RunNext found nothing to start.
    if (!FRunning) emit Idle();
}

// FShutDown is set first so that Start, RunNext and a late Finished all return early. The join
// waits for the work to return, and FCancel asks it to stop early. Calling Shutdown twice, as the
// destructor does after an explicit call, repeats nothing harmful.
void OperationRunner::Shutdown() {
    FShutDown = true;
    FWaiting.clear();
    FCancel = true;
    if (FWorker.joinable()) FWorker.join();
    FTimer->stop();
    delete FProcessingForm;
    FRunning = false;
}
