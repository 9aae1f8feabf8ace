#pragma once
#include <memory>
#include <optional>
#include <string>

#include "browse/PacketBrowser.h"
#include "core/StreamInfo.h"
#include "platform/File.h"

// A stream opened for the browsing subcommands (packets, tree).
struct BrowsedStream {
    StreamInfo info;
    File file;
    std::unique_ptr<TPacketBrowser> browser;

    int64_t PacketOffset(int64_t index) const {
        return info.junkLength + index * info.packetLength;
    }
    // When a read failed while browsing (a bad sector): prints one line saying where and why,
    // and gives the exit status.
    std::optional<int> ReadFailure(const char* command) const;
};

// Opens and detects `path`; on failure prints the message and gives the exit status.
std::optional<int> OpenBrowsedStream(const char* command, const std::string& path,
                                     BrowsedStream& stream);
