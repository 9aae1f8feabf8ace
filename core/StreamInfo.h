#pragma once
#include <cstdint>
#include <string>

// What a file is as a transport stream: the facts `info` reports and the window starts from.
struct StreamInfo {
    std::string path;
    int64_t size = 0;
    int32_t packetLength = 0;
    int32_t junkLength = 0;
    int64_t packets = 0;
};

enum class StreamInfoError { None, CannotOpen, NotTransportStream };

// Opens `path` for reading and detects its layout.
StreamInfoError ReadStreamInfo(const std::string& path, StreamInfo& info,
                               std::string* reason = nullptr);
