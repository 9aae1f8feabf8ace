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

// How far a search may go and who may stop it.
struct SearchControl {
    int64_t limit = std::numeric_limits<int64_t>::max();  // bytes after the start at most
    // Set by another thread to stop the search, which then finds nothing.
    const std::atomic<bool>* cancel = nullptr;
    // Offset the search has reached, written once per block for a progress display.
    std::atomic<int64_t>* reached = nullptr;
};

// What a search looks for. The header fields are tested on the packet's first four bytes, so
// that most packets are passed over without being decoded; only a packet that passes them is
// decoded and handed to `match` (when given).
struct PacketQuery {
    int32_t pid = -1;              // the packet's PID; -1: any
    bool payloadStart = false;     // payload_unit_start_indicator must be 1
    bool adaptationField = false;  // an adaptation field must be present
    PacketMatch match = nullptr;   // the rest of the test on the decoded packet; empty: none
    // A test on the packet's bytes, after the header fields: the packet and the packets that
    // follow it in memory, up to `end`; empty: none.
    std::function<bool(const uint8_t* packet, const uint8_t* end, int64_t offset)> bytes = nullptr;
};

// Reads the file forward from `start` in large blocks (the next one on another thread), finds
// the packets by their sync bytes (a first one confirmed by another one packet length further,
// found with memchr; then stepping a packet length at a time while the sync bytes stay in
// place) and returns the offset of the first packet the query accepts. A last packet counts
// when its 188 transport bytes are present. A read error ends the search without a hit.
std::optional<int64_t> FindPacketForward(const File& file, int32_t packetLength, int64_t start,
                                         const PacketQuery& query,
                                         const SearchControl& control = {});

// The same with a test on every decoded packet.
std::optional<int64_t> FindPacketForward(const File& file, int32_t packetLength, int64_t start,
                                         const PacketMatch& match,
                                         const SearchControl& control = {});

// The first packet start at or after `start` within `limit` bytes (where the list finds no packet,
// the next one to tell the user of); nothing when there is none that near.
std::optional<int64_t> FindNextPacketStart(const File& file, int32_t packetLength, int64_t start,
                                           int64_t limit);
