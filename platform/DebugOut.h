#pragma once
#include <functional>
#include <string_view>

// Diagnostic lines for developers; never shown to the user. Without a sink they go to standard
// error only when asked for: TESSALY_DEBUG=1 in the environment (tessaly-cli's --debug sets it),
// so that a user sees the one clear message of a failure and not the trail that led to it.
using DebugSink = std::function<void(std::string_view line)>;

void DebugOut(std::string_view text);

// Whether lines without a sink reach standard error (TESSALY_DEBUG is "1").
bool DebugOutputEnabled();

// Installs a new sink (an empty one restores the default) and returns the previous one.
DebugSink SetDebugSink(DebugSink sink);
