#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "core/TransportPacket.h"
#include "platform/File.h"

// Decides whether a decoded packet (at file offset `offset`) is the one searched for.
using PacketMatch = std::function<bool(const TTransportStreamProgram& packet, int64_t offset)>;

inline constexpr int kSearchBlockPackets = 1024;

// How far a search may go and who may stop it.
struct SearchControl {
    int64_t limit = std::numeric_limits<int64_t>::max();  // bytes after the start at most
    // Set by another thread to stop the search, which then finds nothing.
    const std::atomic<bool>* cancel = nullptr;
    // Offset the search has reached, written once per block for a progress display.
    std::atomic<int64_t>* reached = nullptr;
};

// Reads the file forward from `start` in blocks of 1024 packet lengths (consecutive blocks overlap
// by one packet length), synchronises on the sync bytes and returns the offset of the first packet
// for which `match` holds. A last packet counts when its 188 transport bytes are present.
// `buffer` is scratch storage, grown once to a block.
std::optional<int64_t> FindPacketForward(const File& file, int32_t packetLength, int64_t start,
                                         const PacketMatch& match, std::vector<uint8_t>& buffer,
                                         const SearchControl& control = {});

// The first packet start at or after `start` within `limit` bytes (where the list finds no packet,
// the next one to tell the user of); nothing when there is none that near.
std::optional<int64_t> FindNextPacketStart(const File& file, int32_t packetLength, int64_t start,
                                           int64_t limit, std::vector<uint8_t>& buffer);
