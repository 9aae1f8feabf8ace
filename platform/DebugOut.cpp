#include "platform/DebugOut.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

DebugSink& CurrentSink() {
    static DebugSink sink;
    return sink;
}

}  // namespace

bool DebugOutputEnabled() {
    // Read at each call: the command line sets it for --debug before anything is written, and
    // the validator module, with its own copy of this code, sees the same setting.
    const char* value = std::getenv("TESSALY_DEBUG");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void DebugOut(std::string_view text) {
    std::lock_guard lock(SinkMutex());
    if (CurrentSink()) {
        CurrentSink()(text);
        return;
    }
    if (!DebugOutputEnabled()) return;
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

DebugSink SetDebugSink(DebugSink sink) {
    std::lock_guard lock(SinkMutex());
    DebugSink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}
