/*
 * Finds where the section a packet belongs to begins, by following one PID's continuity counter
 * through the file forward or backward and reading packet headers in blocks that double in size
 * instead of one packet at a time. The backward walk stops at the packet with
 * payload_unit_start_indicator set, and GetPacketTableID reads the table_id behind that packet's
 * pointer_field. TBigPSIParser joins the two to name the table of any packet, keeping its last
 * walk so the next continuation of the same PID only scans the gap since then.
 */
#include "core/SectionNavigation.h"

#include <algorithm>

#include "platform/DebugOut.h"

namespace {

// Searches read runs of packets in blocks that start small (the next packet of a PID is
// usually close) and grow to this size.
constexpr int64_t kBlockBytes = 64 * 1024;
// Runs double from this size up to MaxRunPackets: with 188-byte packets that is 8, 16, 32, 64,
// 128, 256 and then 348 per read.
constexpr int64_t kFirstRunPackets = 8;

struct PacketHeader {
    uint32_t PID;
    uint32_t continuity_counter;
    bool payload_unit_start_indicator;
};

PacketHeader ReadHeader(const uint8_t* p) {
    return {uint32_t(p[1] & 0x1F) << 8 | p[2], uint32_t(p[3] & 0x0F), (p[1] & 0x40) != 0};
}

// Reads the headers of up to `count` packets from `first` into `block`; returns how many
// headers arrived whole.
int64_t ReadHeaderRun(const TSFileStream& fs, int64_t first, int64_t count, uint8_t* block) {
    // Only the last packet's 4-byte header is needed, so the read stops there: 8 packets of 188
    // bytes take 7 * 188 + 4 = 1320 bytes.
    const int64_t bytes = (count - 1) * fs.PacketLength + 4;
    const int64_t got = fs.file->ReadAt(first, block, static_cast<size_t>(bytes));
    if (got < 4) return 0;
    // A short read counts only the headers that arrived whole: 500 bytes of 188-byte packets give
    // (500 - 4) / 188 + 1 = 3.
    return (got - 4) / fs.PacketLength + 1;
}

int64_t MaxRunPackets(const TSFileStream& fs) {
    return kBlockBytes / fs.PacketLength;
}

bool Usable(const TSFileStream& fs, int64_t Offset) {
    return fs.file != nullptr && fs.PacketLength >= kTransportPacketSize && Offset >= 0;
}

}  // namespace

int64_t FindNextPIDOffset188WithNextContinuityCounter(const TSFileStream& FileStream, uint16_t PID,
                                                      uint32_t continuity_counter, int64_t Offset) {
    if (!Usable(FileStream, Offset)) return -1;
    const int64_t step = FileStream.PacketLength;
    const uint32_t wanted = (continuity_counter + 1) & 0x0F;
    // A candidate counts when its 188 transport bytes lie in the file.
    const int64_t last =
        std::min(FileStream.Size - kTransportPacketSize, Offset + kSectionSearchWindow);
    uint8_t block[kBlockBytes];
    int64_t run = kFirstRunPackets;
    // Candidates step by the packet length from the one after Offset, so Offset must be a packet
    // start for them to land on headers.
    int64_t candidate = Offset + step;
    while (candidate <= last) {
        const int64_t count = std::min(run, (last - candidate) / step + 1);
        const int64_t got = ReadHeaderRun(FileStream, candidate, count, block);
        if (got == 0) return -1;
        for (int64_t i = 0; i < got; ++i) {
            const PacketHeader h = ReadHeader(block + i * step);
            if (h.PID == PID && h.continuity_counter == wanted) return candidate + i * step;
        }
        candidate += got * step;
        run = std::min(run * 2, MaxRunPackets(FileStream));
    }
    return -1;
}

int64_t FindPreviousPIDOffset188WithPayloadStartFlag(const TSFileStream& FileStream, uint16_t PID,
                                                     uint32_t continuity_counter, int64_t Offset) {
    return FindChainStart(FileStream, PID, continuity_counter, Offset, nullptr);
}

int64_t FindChainStart(const TSFileStream& FileStream, uint16_t PID, uint32_t continuity_counter,
                       int64_t Offset, const ChainMemo* Memo) {
    if (!Usable(FileStream, Offset)) return -1;
    const int64_t step = FileStream.PacketLength;
    // The previous link must carry one less than expected, tested as (counter + 1) mod 16: from a
    // packet with counter 0, a packet with counter 15 matches.
    uint32_t expected = continuity_counter & 0x0F;
    const int64_t lowest =
        std::max<int64_t>({0, FileStream.JunkLength, Offset - kSectionSearchWindow});
    uint8_t block[kBlockBytes];
    int64_t run = kFirstRunPackets;
    int64_t candidate = Offset - step;
    while (candidate >= lowest) {
        const int64_t count = std::min(run, (candidate - lowest) / step + 1);
        // Each block ends at candidate and reaches count - 1 packets back: candidate 1880 with 8
        // packets of 188 bytes gives first 564.
        const int64_t first = candidate - (count - 1) * step;
        if (ReadHeaderRun(FileStream, first, count, block) < count) return -1;
        for (int64_t i = count - 1; i >= 0; --i) {
            const PacketHeader h = ReadHeader(block + i * step);
            if (h.PID != PID || ((h.continuity_counter + 1) & 0x0F) != expected) continue;
            // The packet at Offset itself is never tested, because the walk starts one step before
            // it; a start packet there is the caller's case.
            if (h.payload_unit_start_indicator) return first + i * step;
            // The rest of the chain is the one walked from this packet before.
            if (Memo != nullptr && first + i * step == Memo->Offset) return Memo->Start;
            expected = h.continuity_counter;
        }
        candidate = first - step;
        run = std::min(run * 2, MaxRunPackets(FileStream));
    }
    return -1;
}

bool GetPacketTableID(const uint8_t* Packet, int32_t Size, int32_t& table_id) {
    if (Packet == nullptr) return false;
    const int32_t end = std::min(Size, kTransportPacketSize);
    if (end < 4) return false;
    const uint32_t adaptation_field_control = Packet[3] >> 4 & 3;
    if ((adaptation_field_control & 1) == 0) return false;
    int32_t pos = 4;
    if (adaptation_field_control & 2) {
        if (end < 5) return false;
        // The payload follows the adaptation field and its length byte: a length of 7 puts the
        // payload at byte 12.
        pos = 5 + Packet[4];
    }
    if (pos >= end) return false;
    // The pointer_field counts the bytes before the section: a pointer of 0 at byte 4 puts the
    // table_id at byte 5.
    const int32_t at = pos + 1 + Packet[pos];
    if (at >= end) return false;
    table_id = Packet[at];
    return true;
}

TBigPSIParser::TBigPSIParser() : FBuffer(5120, 0) {}

bool TBigPSIParser::GetTableID(const TSFileStream& FileStream, int64_t Offset, int32_t& table_id) {
    try {
        uint8_t* packet = FBuffer.Buf();
        if (!FileStream.ReadPacket(Offset, packet)) return false;
        if (Failed(FMPEGTSBasePacketParser.ParseData(packet, kTransportPacketSize))) return false;
        const TTransportStreamProgram& h = FMPEGTSBasePacketParser.TransportStreamProgram();
        if (h.payload_unit_start_indicator)
            return GetPacketTableID(packet, kTransportPacketSize, table_id);
        // The memo is only used for the same file and PID and when the remembered packet lies
        // before Offset, since the backward walk meets only earlier packets; a walk from the next
        // continuation then stops on reaching the last one.
        const bool remembered = FLastChain.file == FileStream.file && FLastChain.PID == h.PID &&
                                FLastChain.memo.Offset < Offset;
        const int64_t start =
            FindChainStart(FileStream, static_cast<uint16_t>(h.PID), h.continuity_counter, Offset,
                           remembered ? &FLastChain.memo : nullptr);
        // This is stored even when start is -1, so a walk that found no start is remembered as
        // leading nowhere.
        FLastChain = {FileStream.file, h.PID, {Offset, start}};
        if (start < 0 || !FileStream.ReadPacket(start, packet)) return false;
        return GetPacketTableID(packet, kTransportPacketSize, table_id);
    } catch (...) {
        DebugOut("kvz: Error in TBigPSIParser.GetTableID call...");
        return false;
    }
}
