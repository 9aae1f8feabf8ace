#pragma once
#include <cstdint>
#include <cstring>
#include <string>

// Packet lengths a transport stream file may use, in the order they are tried.
inline constexpr int kPacketLengths[] = {188, 192, 196, 204, 212};
inline constexpr uint32_t kDetectionBlockSize = 3072;
inline constexpr uint32_t kDetectionSyncCount = 10;

// Reads the start of the file and finds its packet length and the offset of its first sync byte.
// Index of the first sync byte among the first Size bytes, or Size when there is none: runs of
// zeros or junk between packets are passed at memory speed.
inline int64_t FindSyncByte(const uint8_t* Data, int64_t Size) {
    if (Size <= 0) return 0;
    const void* sync = std::memchr(Data, 0x47, static_cast<size_t>(Size));
    return sync == nullptr ? Size : static_cast<const uint8_t*>(sync) - Data;
}

bool IsTS(const std::string& FileName, int32_t& PacketLength, int32_t& JunkLength);

bool GetTSStreamTypeEx(const uint8_t* Data, uint32_t Size, uint32_t Count, int32_t& PacketLength,
                       uint32_t& Offset);
// A whole file too short for the ten-sync-byte test (at most ten packet lengths after its first
// sync byte): accepted with the first of 188, 192 and 204 for which every packet-length step from
// that sync byte to the end lands on a sync byte and one whole packet (188 bytes) is there.
bool GetShortTSStreamType(const uint8_t* Data, uint32_t Size, int32_t& PacketLength,
                          uint32_t& Offset);
bool GetTSStreamSyncPoint_Forward(const uint8_t* Data, uint32_t Size, uint32_t PacketLength,
                                  uint32_t& Offset);
// Offset counts the bytes after the sync byte found: it lies at Size - 1 - Offset.
bool GetTSStreamSyncPoint_Backward(const uint8_t* Data, uint32_t Size, uint32_t PacketLength,
                                   uint32_t& Offset);
bool IsTSStreamSyncPoint_Forward(const uint8_t* Data, uint32_t Size, uint32_t PacketLength);
// Available counts the bytes from the buffer start up to and including the candidate.
bool IsTSStreamSyncPoint_Backward(const uint8_t* Data, uint32_t Available, uint32_t PacketLength);
bool IsTSSyncSequence(const uint8_t* Data, int64_t Size, int64_t Stride, int64_t Count);

// Number of transport packets in a file: every packet whose 188 transport bytes lie in the file
// after the junk counts, including a last 192-byte packet that lacks the following prefix.
int64_t CountTransportPackets(int64_t FileSize, int32_t PacketLength, int32_t JunkLength);
