#pragma once
#include <cstdint>

#include "core/TransportPacket.h"
#include "platform/File.h"

// The open file as the decoders see it: where its packets lie. A packet starts at
// JunkLength + k * PacketLength and is decoded through its first 188 bytes; it exists when
// those 188 bytes lie in the file.
struct TSFileStream {
    const File* file = nullptr;
    int64_t Size = 0;
    int32_t PacketLength = kTransportPacketSize;
    int32_t JunkLength = 0;

    bool IsPacketStart(int64_t offset) const {
        return offset >= JunkLength && PacketLength > 0 &&
               (offset - JunkLength) % PacketLength == 0;
    }
    bool PacketPresent(int64_t offset) const {
        return offset >= 0 && offset + kTransportPacketSize <= Size;
    }
    // Reads the 188 transport bytes of the packet at `offset`; false when they are not all there.
    bool ReadPacket(int64_t offset, uint8_t* packet) const;
};

// Describes `file` with the given layout (its size taken now).
TSFileStream MakeTSFileStream(const File& file, int32_t PacketLength, int32_t JunkLength);
