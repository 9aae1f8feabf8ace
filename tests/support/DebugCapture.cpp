/*
 * A heap State with a mutex gathers lines from a sink installed at construction; Lines copies them
 * under the lock, and Contains looks for an exact match in that copy.
 */
#include "tests/support/DebugCapture.h"

#include <algorithm>
#include <mutex>

struct DebugCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

DebugCapture::DebugCapture() : state_(new State) {
    State* state = state_;
    previous_ = SetDebugSink([state](std::string_view line) {
        std::lock_guard lock(state->mutex);
        state->lines.emplace_back(line);
    });
}

DebugCapture::~DebugCapture() {
    // The previous sink is reinstated before the State is freed, since the capturing sink points
    // into that State.
    SetDebugSink(std::move(previous_));
    delete state_;
}

std::vector<std::string> DebugCapture::Lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

bool DebugCapture::Contains(const std::string& line) const {
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
