/*
 * Detects whether a file is an MPEG transport stream and how it is laid out, by finding the first
 * byte from which sync bytes (0x47) recur at one of the candidate packet lengths; that gives the
 * packet length, and the bytes before it are the junk. IsTS reads the first block of the file and
 * tries the ten-sync-byte test, falling back to the short-file test only when that block holds the
 * whole file. The sync-point searches realign forward or backward in a buffer whose packet length
 * is known, and CountTransportPackets turns a detected layout into a packet count.
 */
#include "core/StreamDetection.h"

#include <cstring>
#include <vector>

#include "core/TransportPacket.h"
#include "platform/DebugOut.h"
#include "platform/File.h"

bool IsTSSyncSequence(const uint8_t* Data, int64_t Size, int64_t Stride, int64_t Count) {
    // All Count * Stride bytes must fit, though only the first byte of each stride is read: ten
    // 188-byte packets need 1880 bytes.
    if (Stride * Count > Size) return false;
    for (int64_t i = 0; i < Count; ++i)
        if (Data[i * Stride] != 0x47) return false;
    return true;
}

bool GetTSStreamTypeEx(const uint8_t* Data, uint32_t Size, uint32_t Count, int32_t& PacketLength,
                       uint32_t& Offset) {
    Offset = 0;
    if (Data == nullptr) return false;
    const uint8_t* p = Data;
    uint64_t remaining = Size;
    const uint64_t count = Count;
    // A start needs more than 188 * count bytes after it; with count 10 the scan ends once 1880 or
    // fewer bytes remain.
    while (remaining > 188 * count) {
        if (*p == 0x47) {
            // Lengths are tried shortest first, so a match at 188 wins over the longer lengths.
            for (int length : kPacketLengths) {
                // When this length cannot fit from here, the whole search ends as not found.
                if (remaining <= uint64_t(length) * count) return false;
                if (IsTSSyncSequence(p, static_cast<int64_t>(remaining), length,
                                     static_cast<int64_t>(count))) {
                    PacketLength = length;
                    Offset = static_cast<uint32_t>(p - Data);
                    return true;
                }
            }
        }
        ++p;
        --remaining;
    }
    return false;
}

bool GetShortTSStreamType(const uint8_t* Data, uint32_t Size, int32_t& PacketLength,
                          uint32_t& Offset) {
    Offset = 0;
    if (Data == nullptr) return false;
    const auto* first = static_cast<const uint8_t*>(std::memchr(Data, 0x47, Size));
    if (first == nullptr) return false;
    const uint64_t start = static_cast<uint64_t>(first - Data);
    const uint64_t rest = Size - start;
    if (rest < kTransportPacketSize) return false;
    for (const int length : {188, 192, 204}) {
        // Longer runs are for the ten-sync-byte test alone.
        if (rest > uint64_t(length) * kDetectionSyncCount) continue;
        bool steps = true;
        // Every step from the first sync byte that lands in the data must hit 0x47, even one whose
        // packet is cut short: 400 bytes at 188 check 0, 188 and 376.
        for (uint64_t p = start; p < Size && steps; p += uint64_t(length)) steps = Data[p] == 0x47;
        if (steps) {
            PacketLength = length;
            Offset = static_cast<uint32_t>(start);
            return true;
        }
    }
    return false;
}

bool IsTSStreamSyncPoint_Forward(const uint8_t* Data, uint32_t Size, uint32_t PacketLength) {
    const uint64_t L = PacketLength;
    // As many sync bytes are checked as the buffer reaches, up to four: 500 bytes at 188 check
    // offsets 0, 188 and 376.
    int checks = Size > 3 * L ? 4 : Size > 2 * L ? 3 : Size > L ? 2 : 1;
    if (Size == 0) return false;
    for (int k = 0; k < checks; ++k)
        if (Data[k * L] != 0x47) return false;
    return true;
}

bool IsTSStreamSyncPoint_Backward(const uint8_t* Data, uint32_t Available, uint32_t PacketLength) {
    const uint64_t L = PacketLength;
    int checks = Available > 3 * L ? 4 : Available > 2 * L ? 3 : Available > L ? 2 : 1;
    if (Available == 0) return false;
    for (int k = 0; k < checks; ++k)
        if (*(Data - static_cast<int64_t>(k * L)) != 0x47) return false;
    return true;
}

bool GetTSStreamSyncPoint_Forward(const uint8_t* Data, uint32_t Size, uint32_t PacketLength,
                                  uint32_t& Offset) {
    Offset = 0;
    if (Data == nullptr || Size <= PacketLength) return false;
    // Candidates lie where more than a packet length is left.
    const uint32_t candidates = Size - PacketLength;
    for (uint32_t i = 0; i < candidates; ++i) {
        // FindSyncByte skips bytes that cannot be sync bytes; the loop's own increment then moves
        // past a rejected candidate.
        i += static_cast<uint32_t>(FindSyncByte(Data + i, candidates - i));
        if (i == candidates) return false;
        if (IsTSStreamSyncPoint_Forward(Data + i, Size - i, PacketLength)) {
            Offset = i;
            return true;
        }
    }
    return false;
}

bool GetTSStreamSyncPoint_Backward(const uint8_t* Data, uint32_t Size, uint32_t PacketLength,
                                   uint32_t& Offset) {
    Offset = 0;
    if (Data == nullptr) return false;
    // Candidates run from the last byte down to index PacketLength, so each one has at least a
    // packet length of bytes before it.
    for (int64_t idx = int64_t(Size) - 1; idx + 1 > int64_t(PacketLength); --idx) {
        if (IsTSStreamSyncPoint_Backward(Data + idx, static_cast<uint32_t>(idx + 1),
                                         PacketLength)) {
            // For example, index 999 in 1000 bytes gives an Offset of 0.
            Offset = static_cast<uint32_t>(Size - 1 - idx);
            return true;
        }
    }
    return false;
}

bool IsTS(const std::string& FileName, int32_t& PacketLength, int32_t& JunkLength) {
    try {
        File file;
        if (!file.Open(FileName, File::Mode::Read)) {
            DebugOut("kvz: Error in IsTS call - cannot open file.");
            return false;
        }
        std::vector<uint8_t> block(kDetectionBlockSize);
        const int64_t read = file.ReadAt(0, block.data(), block.size());
        if (read <= 0) {
            DebugOut("kvz: Error in IsTS call - cannot read file.");
            return false;
        }
        int32_t length = 0;
        uint32_t offset = 0;
        const auto size = static_cast<uint32_t>(read);
        // A capture of a few packets (one table grabbed off air) has no ten sync bytes to show.
        const bool wholeFile = file.Size() == read;
        // A five-packet file of 940 bytes fails the ten-sync test, since 940 does not exceed 1880,
        // and is then accepted by the short test.
        if (!GetTSStreamTypeEx(block.data(), size, kDetectionSyncCount, length, offset) &&
            !(wholeFile && GetShortTSStreamType(block.data(), size, length, offset)))
            return false;
        PacketLength = length;
        JunkLength = static_cast<int32_t>(offset);
        return true;
    } catch (...) {
        DebugOut("kvz: Error in IsTS call...");
        return false;
    }
}

int64_t CountTransportPackets(int64_t FileSize, int32_t PacketLength, int32_t JunkLength) {
    if (PacketLength <= 0) return 0;
    // Adding PacketLength - 188 counts a last packet whose 188 transport bytes fit: 1000 bytes of
    // 188-byte packets give 5, and 1916 bytes of 192-byte packets give 10.
    const int64_t usable = FileSize - JunkLength + PacketLength - kTransportPacketSize;
    return usable > 0 ? usable / PacketLength : 0;
}
