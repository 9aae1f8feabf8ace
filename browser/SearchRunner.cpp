/*
 * Runs one search job on a worker thread and reports it on the owner's thread. The atomics
 * cancel_, done_ and reached_ are shared with the job. A 50 ms timer on the owner's thread reads
 * them, emitting Progress until done_ is set, then joining the thread and emitting Finished.
 */
#include "browser/SearchRunner.h"

#include <algorithm>

#include "platform/DebugOut.h"

namespace {
constexpr int kPollMilliseconds = 50;
}

SearchRunner::SearchRunner(QObject* parent) : QObject(parent) {
    timer_.setInterval(kPollMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &SearchRunner::Poll);
}

SearchRunner::~SearchRunner() {
    Cancel();
}

void SearchRunner::Start(Job job, int64_t start, int64_t end) {
    // Any earlier search is stopped and joined first, so only one thread exists and the shared
    // fields can be reset safely.
    Cancel();
    cancel_ = false;
    done_ = false;
    reached_ = start;
    start_ = start;
    end_ = end;
    result_.reset();
    thread_ = std::thread([this, job = std::move(job)] {
        try {
            SearchControl control;
            control.cancel = &cancel_;
            control.reached = &reached_;
            // An exception from the job leaves result_ empty, which Finished reports as -1.
            result_ = job(control);
        } catch (...) {
            DebugOut("Error in TForm1.SearchPIDFromPos call...");
            result_.reset();
        }
        // done_ is set only after result_ is written, and Poll reads result_ only after it sees
        // done_ and joins the thread.
        done_ = true;
    });
    timer_.start();
}

void SearchRunner::Cancel() {
    if (!thread_.joinable()) return;
    cancel_ = true;
    thread_.join();
    timer_.stop();
}

int SearchRunner::Percent() const {
    if (end_ <= 0) return 0;
    // For example, reaching 30 MB of a 120 MB file gives 25; an end of zero or less gives 0.
    return static_cast<int>(std::clamp<int64_t>(reached_ * 100 / end_, 0, 100));
}

void SearchRunner::Poll() {
    if (!thread_.joinable()) return timer_.stop();
    if (!done_) {
        emit Progress(Percent());
        return;
    }
    thread_.join();
    timer_.stop();
    const bool cancelled = cancel_;
    // A cancelled search reports -1 even when the job returned a hit.
    emit Finished(result_ && !cancelled ? *result_ : -1, cancelled);
}
