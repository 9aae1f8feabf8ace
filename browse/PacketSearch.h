#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/TransportPacket.h"
#include "platform/File.h"

// Decides whether a decoded packet (at file offset `offset`) is the one searched for.
using PacketMatch = std::function<bool(const TTransportStreamProgram& packet, int64_t offset)>;

inline constexpr int kSearchBlockPackets = 1024;

// Reads the file forward from `start` in blocks of 1024 packet lengths (consecutive blocks overlap
// by one packet length), synchronises on the sync bytes and returns the offset of the first packet
// for which `match` holds. A last packet counts when its 188 transport bytes are present.
// `buffer` is scratch storage, grown once to a block.
std::optional<int64_t> FindPacketForward(const File& file, int32_t packetLength, int64_t start,
                                         const PacketMatch& match, std::vector<uint8_t>& buffer);
