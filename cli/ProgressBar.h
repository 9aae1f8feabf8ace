#pragma once
#include <chrono>
#include <cstdio>

// A one-line progress bar on standard error, drawn only when that is a terminal. Redraws in
// place (carriage return, one write per frame) and at most ten times a second.
class ProgressBar {
  public:
    explicit ProgressBar(FILE* out = stderr);
    ~ProgressBar();
    void Update(double fraction);
    // Clears the line; call before printing anything else.
    void Finish();

  private:
    FILE* out_;
    bool enabled_;
    bool drawn_ = false;
    int lastPermille_ = -1;
    std::chrono::steady_clock::time_point lastDraw_{};
};
