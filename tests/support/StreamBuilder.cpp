/*
 * Assembles packets and PES headers byte by byte; MakeStream repeats MakePacket with default
 * fields, counting the continuity counter up from 0.
 */
#include "tests/support/StreamBuilder.h"

#include <algorithm>

std::vector<uint8_t> PesHeaderWithPts(uint8_t streamId, uint64_t pts) {
    // Packet length 0 leaves the PES unbounded; the flags 0x80 set PTS only with 5 header bytes,
    // and the 33-bit PTS is split 3/15/15 bits, each part closed by a marker bit.
    return {0x00,
            0x00,
            0x01,
            streamId,
            0x00,
            0x00,
            0x80,
            0x80,
            0x05,
            uint8_t(0x21 | (pts >> 29 & 0x0E)),
            uint8_t(pts >> 22),
            uint8_t(pts >> 14 | 1),
            uint8_t(pts >> 7),
            uint8_t(pts << 1 | 1)};
}

std::vector<uint8_t> MakePacket(const PacketFields& fields) {
    // The 0xFF fill turns unused payload into stuffing; payloads past 184 bytes are cut.
    std::vector<uint8_t> p(188, 0xFF);
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>((fields.payloadUnitStart ? 0x40 : 0) | (fields.pid >> 8 & 0x1F));
    p[2] = static_cast<uint8_t>(fields.pid & 0xFF);
    // 0x10 is adaptation_field_control 01: payload only.
    p[3] = static_cast<uint8_t>(0x10 | (fields.continuityCounter & 0x0F));
    std::copy_n(fields.payload.begin(), std::min<size_t>(fields.payload.size(), 184),
                p.begin() + 4);
    return p;
}

std::vector<uint8_t> MakeStream(int count, int packetLength, int junk) {
    std::vector<uint8_t> out(static_cast<size_t>(junk), 0x00);
    for (int i = 0; i < count; ++i) {
        PacketFields fields;
        // MakePacket keeps the low 4 bits, so counters wrap every 16 packets.
        fields.continuityCounter = static_cast<uint8_t>(i);
        const auto packet = MakePacket(fields);
        out.insert(out.end(), packet.begin(), packet.end());
        out.insert(out.end(), static_cast<size_t>(packetLength - 188), 0x00);
    }
    return out;
}
