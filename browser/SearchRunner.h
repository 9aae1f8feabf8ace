#pragma once
// Runs one search of the open file on a thread of its own, so that the window stays responsive:
// the window polls its progress and hears of its end on its own thread.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "browse/PacketSearch.h"

class SearchRunner : public QObject {
    Q_OBJECT
  public:
    // The search itself; it must stop soon after control.cancel is set.
    using Job = std::function<std::optional<int64_t>(const SearchControl& control)>;

    explicit SearchRunner(QObject* parent = nullptr);
    ~SearchRunner() override;

    bool Running() const { return thread_.joinable(); }
    // Starts `job`; progress counts from `start` towards `end` (the file size).
    void Start(Job job, int64_t start, int64_t end);
    // Stops a running search and waits for its thread; its end is not reported.
    void Cancel();
    // Asks a running search to stop; Finished then reports it as cancelled.
    void RequestCancel() { cancel_ = true; }

  signals:
    void Progress(int percent);
    // hit is -1 when nothing was found.
    void Finished(qint64 hit, bool cancelled);

  private:
    void Poll();
    int Percent() const;

    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::atomic<int64_t> reached_{0};
    std::optional<int64_t> result_;
    int64_t start_ = 0;
    int64_t end_ = 0;
    QTimer timer_;
};
