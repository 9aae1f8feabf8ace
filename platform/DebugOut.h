#pragma once
#include <functional>
#include <string_view>

// Diagnostic lines for developers; never shown to the user.
using DebugSink = std::function<void(std::string_view line)>;

void DebugOut(std::string_view text);

// Installs a new sink (an empty one restores standard error) and returns the previous one.
DebugSink SetDebugSink(DebugSink sink);
