#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/TSFileStream.h"
#include "core/TransportPacket.h"

// How far from the packet they start at the searches look before giving up. A section of at
// most 4098 bytes spans a few dozen packets of its PID; 16 MiB covers seconds of a busy
// multiplex while keeping a broken chain from scanning a huge capture end to end.
inline constexpr int64_t kSectionSearchWindow = 16 * 1024 * 1024;

// Offset of the next packet of `PID` after the packet at `Offset` whose continuity_counter is
// (continuity_counter + 1) mod 16, stepping by the file's packet length; -1 when none lies in
// the file within the search window. Packets of the PID with another counter are passed over.
int64_t FindNextPIDOffset188WithNextContinuityCounter(const TSFileStream& FileStream, uint16_t PID,
                                                      uint32_t continuity_counter, int64_t Offset);

// Offset of the packet with payload_unit_start_indicator 1 that begins the chain of `PID`
// (counters descending by one) ending at the packet at `Offset`; -1 when the chain reaches the
// first packet or the edge of the search window without one.
int64_t FindPreviousPIDOffset188WithPayloadStartFlag(const TSFileStream& FileStream, uint16_t PID,
                                                     uint32_t continuity_counter, int64_t Offset);

// A chain walked before: the packet at Offset leads back to Start (-1: to no start).
struct ChainMemo {
    int64_t Offset = -1;
    int64_t Start = -1;
};

// FindPreviousPIDOffset188WithPayloadStartFlag that stops where the walk reaches Memo's packet
// as a link of the chain and takes its answer: consecutive continuation packets then cost only
// the distance between them.
int64_t FindChainStart(const TSFileStream& FileStream, uint16_t PID, uint32_t continuity_counter,
                       int64_t Offset, const ChainMemo* Memo);

// table_id of the section that starts in this packet (the byte after the pointer_field's gap);
// false when the packet has no payload or that byte lies outside the packet's 188 bytes.
bool GetPacketTableID(const uint8_t* Packet, int32_t Size, int32_t& table_id);

// Tells the table_id of the section any packet carries, looking back through the file to the
// packet that started the section when the given one continues it.
class TBigPSIParser {
  public:
    TBigPSIParser();

    // `table_id` is written only when the result is true.
    bool GetTableID(const TSFileStream& FileStream, int64_t Offset, int32_t& table_id);

    // Drops the remembered chain; call when the file's bytes may have changed.
    void ForgetChains() { FLastChain = {}; }

  private:
    // The last backward walk, reused by the next continuation of the same PID further on.
    struct LastChain {
        const File* file = nullptr;
        uint32_t PID = 0;
        ChainMemo memo;
    };
    LastChain FLastChain;
    TMPEGTSBasePacketParser FMPEGTSBasePacketParser;
    TBuffer FBuffer;
};
