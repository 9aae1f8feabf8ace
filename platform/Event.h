#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

// Auto-reset event: a successful wait consumes the signal.
class Event {
  public:
    void Set();
    void Reset();
    // True when the event was signalled within `timeout`.
    bool Wait(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable signalled_cv_;
    bool signalled_ = false;
};
