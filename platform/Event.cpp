/*
 * Auto-reset event on a mutex and condition variable: Set wakes one waiter, and a Wait that sees
 * the flag clears it again.
 */
#include "platform/Event.h"

void Event::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    signalled_cv_.notify_one();
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

bool Event::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!signalled_cv_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
}
