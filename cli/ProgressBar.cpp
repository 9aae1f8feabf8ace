/*
 * Draws a 40-column bar with a percentage, rewriting the line in place, and only when the stream
 * is a terminal. Progress is rounded down to tenths of a percent and redrawn at most every 100 ms.
 * Finish erases the line, and the destructor calls it, so an object that goes out of scope clears
 * what it drew.
 */
#include "cli/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <string>

ProgressBar::ProgressBar(FILE* out) : out_(out), enabled_(::isatty(::fileno(out)) == 1) {}

ProgressBar::~ProgressBar() {
    Finish();
}

void ProgressBar::Update(double fraction) {
    if (!enabled_) return;
    const int permille = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000.0);
    const auto now = std::chrono::steady_clock::now();
    // A frame is skipped when the permille is unchanged, or when it comes within 100 ms of the
    // last frame, except the 100% frame. For example, 0.4567 gives 456 permille, 18 filled columns
    // and " 45.6%".
    if (permille == lastPermille_ ||
        (drawn_ && permille < 1000 && now - lastDraw_ < std::chrono::milliseconds(100)))
        return;
    constexpr int kWidth = 40;
    const int filled = permille * kWidth / 1000;
    std::string line = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kWidth - filled), ' ') + "] ";
    char percent[16];
    std::snprintf(percent, sizeof percent, "%5.1f%%", permille / 10.0);
    line += percent;
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
    drawn_ = true;
    lastPermille_ = permille;
    lastDraw_ = now;
}

void ProgressBar::Finish() {
    if (!drawn_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    drawn_ = false;
}
