#pragma once
#include <string>
#include <vector>

#include "platform/DebugOut.h"

// Collects the diagnostic lines written while it lives.
class DebugCapture {
  public:
    DebugCapture();
    ~DebugCapture();
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& line) const;

  private:
    struct State;
    State* state_;
    DebugSink previous_;
};
