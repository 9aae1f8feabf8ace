/*
 * Tests TMPEGTSBasePacketParser, the decoder for transport packet headers and adaptation fields,
 * and the TSPacketPID helper. Packets come from PacketWithAF, which has a fixed header and a
 * caller-supplied adaptation field. Several tests reuse one parser across packets to check two
 * things: a failed parse keeps the previous result, and a successful one keeps nothing of an
 * earlier adaptation field. Payload pointer and size are compared with what the header and the
 * adaptation field length leave.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/TransportPacket.h"
#include "tests/support/DebugCapture.h"

namespace {

// Builds a 188-byte packet: sync byte, payload_unit_start_indicator set, PID 0x100, scrambling 0,
// continuity counter 5 and the given adaptation_field_control. The af bytes are copied from offset
// 4 over 0xFF filler, so af must fit in the 184 bytes after the header.
std::vector<uint8_t> PacketWithAF(uint8_t afc, std::vector<uint8_t> af) {
    std::vector<uint8_t> p(188, 0xFF);
    p[0] = 0x47;
    p[1] = 0x41;
    p[2] = 0x00;
    p[3] = static_cast<uint8_t>(afc << 4 | 5);
    std::copy(af.begin(), af.end(), p.begin() + 4);
    return p;
}

}  // namespace

TEST(TransportPacket, DecodesHeaderFields) {
    // Unlisted bytes are zero. 0xE1 sets the three flag bits and PID high bits 00001, so together
    // with 0x23 the PID is 0x123. 0xDA splits into scrambling 3, adaptation_field_control 1 and
    // counter 10.
    const uint8_t bytes[188] = {0x47, 0xE1, 0x23, 0xDA};
    TMPEGTSBasePacketParser parser;
    ASSERT_EQ(parser.ParseData(bytes, 188), S_OK);
    const auto& p = parser.TransportStreamProgram();
    EXPECT_EQ(p.sync_byte, 0x47u);
    EXPECT_EQ(p.transport_error_indicator, 1u);
    EXPECT_EQ(p.payload_unit_start_indicator, 1u);
    EXPECT_EQ(p.transport_priority, 1u);
    EXPECT_EQ(p.PID, 0x0123u);
    EXPECT_EQ(p.transport_scrambling_control, 3u);
    EXPECT_EQ(p.adaptation_field_control, 1u);
    EXPECT_EQ(p.continuity_counter, 10u);
    EXPECT_EQ(parser.Payload(), bytes + 4);
    EXPECT_EQ(parser.PayloadSize(), 184);
}

TEST(TransportPacket, WrongSyncByteKeepsPreviousResult) {
    // This adaptation field has length 7, the PCR flag 0x10 and PCR bytes 80 00 00 00 7F 01, so
    // the payload starts at 4 + 1 + 7 = 12.
    auto good = PacketWithAF(3, {7, 0x10, 0x80, 0, 0, 0, 0x7F, 0x01});
    TMPEGTSBasePacketParser parser;
    ASSERT_EQ(parser.ParseData(good.data(), 188), S_OK);
    std::vector<uint8_t> bad(188, 0);
    EXPECT_EQ(parser.ParseData(bad.data(), 188), E_FAIL);
    // The 33-bit base is the first 32 bits followed by one more bit. 0x80000000 shifted left once
    // is 4294967296, and the top bit of 0x7F adds 0.
    EXPECT_EQ(parser.TransportStreamProgram().AF.program_clock_reference_base, 4294967296);
    EXPECT_EQ(parser.Payload(), good.data() + 12);
    EXPECT_EQ(parser.PayloadSize(), 176);
}

TEST(TransportPacket, AdaptationFieldControlCases) {
    struct Case {
        uint8_t afc;
        uint8_t afLength;
        bool hasPayload;
        int payloadSize;
    };
    // Controls 0 and 2 give no payload: a null pointer and size 0. With control 3, a zero-length
    // field leaves 188 - 5 = 183 bytes. Lengths 183 (filling the packet) and 200 (overrunning it)
    // both give a non-null payload of size 0.
    for (const Case c : {Case{0, 9, false, 0}, Case{2, 9, false, 0}, Case{3, 0, true, 183},
                         Case{3, 183, true, 0}, Case{3, 200, true, 0}}) {
        SCOPED_TRACE(testing::Message() << "afc " << int(c.afc) << " length " << int(c.afLength));
        // The previous packet carried a PCR: nothing of it may survive.
        auto previous = PacketWithAF(3, {7, 0x10, 0x80, 0, 0, 0, 0x7F, 0x01});
        auto packet = PacketWithAF(c.afc, {c.afLength, 0x00});
        TMPEGTSBasePacketParser parser;
        // This parse's result is not checked; it only loads a PCR that the next parse must clear.
        parser.ParseData(previous.data(), 188);
        ASSERT_EQ(parser.ParseData(packet.data(), 188), S_OK);
        EXPECT_EQ(parser.Payload() != nullptr, c.hasPayload);
        EXPECT_EQ(parser.PayloadSize(), c.payloadSize);
        EXPECT_EQ(parser.TransportStreamProgram().AF.PCR_flag, 0u);
        EXPECT_EQ(parser.TransportStreamProgram().AF.program_clock_reference_base, 0);
        // adaptation_field_length is compared only when the control's 2 bit says a field is
        // present.
        if (c.afc & 2) {
            EXPECT_EQ(parser.TransportStreamProgram().AF.adaptation_field_length, c.afLength);
        }
    }
}

TEST(TransportPacket, ClockSpliceAndExtensionFields) {
    // PCR, OPCR, splice countdown, private data and an extension with all three parts.
    auto packet = PacketWithAF(3, {40,   0x1F,  // all flags but the top 3
                                   0x80, 0,    0,           0,    0x7F, 0x01,  // PCR
                                   0x00, 0,    0,           0,    0x81, 0x02,  // OPCR
                                   0xFF,                                       // splice_countdown
                                   2,    0xAB, 0xCD,                           // private data
                                   11,   0xFF, 0x80 | 0x12, 0x34,              // ext: ltw
                                   0x7F, 0xFF, 0xFF,                           // piecewise_rate
                                   0x1F, 0xFF, 0xFF,        0xFF, 0xFF});      // seamless splice
    TMPEGTSBasePacketParser parser;
    ASSERT_EQ(parser.ParseData(packet.data(), 188), S_OK);
    const auto& af = parser.TransportStreamProgram().AF;
    EXPECT_EQ(af.program_clock_reference_base, 4294967296);
    EXPECT_EQ(af.reserved1, 63u);
    // After the base bit, 0x7F 0x01 splits into 6 reserved bits (63) and a 9-bit extension, 1 *
    // 256 + 1 = 257.
    EXPECT_EQ(af.program_clock_reference_extension, 257u);
    EXPECT_EQ(af.original_program_clock_reference_base, 1);
    // In OPCR 00 00 00 00 81 02, the base gets only the top bit of 0x81, giving 1. The extension
    // is 0x100 + 0x02.
    EXPECT_EQ(af.original_program_clock_reference_extension, 0x102u);
    EXPECT_EQ(af.splice_countdown, -1);
    EXPECT_EQ(af.transport_private_data_length, 2u);
    EXPECT_EQ(af.private_data_byte[0], 0xAB);
    EXPECT_EQ(af.private_data_byte[1], 0xCD);
    EXPECT_EQ(af.adaption_field_extension_length, 11u);
    // The extension flags byte 0xFF sets all three option flags and leaves 5 reserved bits of
    // 0x1F. Then 0x92 0x34 gives the valid flag and a 15-bit offset, 0x1234.
    EXPECT_EQ(af.ltw_flag, 1u);
    EXPECT_EQ(af.reserved3, 0x1Fu);
    EXPECT_EQ(af.ltw_valid_flag, 1u);
    EXPECT_EQ(af.ltw_offset, 0x1234u);
    EXPECT_EQ(af.reserved4, 1u);
    EXPECT_EQ(af.piecewise_rate, 0x3FFFFFu);
    EXPECT_EQ(af.splice_type, 1u);
    // From 1F FF FF FF FF, splice_type is the high nibble 1. The 33 DTS bits between the marker
    // bits are all ones, 2^33 - 1.
    EXPECT_EQ(af.DTS_next_AU, 8589934591);
    EXPECT_EQ(parser.PayloadSize(), 188 - 45);
}

TEST(TransportPacket, LyingLengthsStayInsideThePacket) {
    // Private data length 255 with an adaptation field of 183 bytes: the copy stops at the
    // packet's end and at the record's 180 bytes.
    auto packet = PacketWithAF(2, {183, 0x02, 255});
    TMPEGTSBasePacketParser parser;
    ASSERT_EQ(parser.ParseData(packet.data(), 188), S_OK);
    // Only 181 bytes follow the length byte, yet the parse succeeds and keeps the declared 255.
    EXPECT_EQ(parser.TransportStreamProgram().AF.transport_private_data_length, 255u);
    // A PCR flag in a one-byte adaptation field has no room: nothing is read past it.
    auto shortAF = PacketWithAF(3, {1, 0x10, 0x80, 0, 0, 0, 0x7F, 0x01});
    ASSERT_EQ(parser.ParseData(shortAF.data(), 188), S_OK);
    EXPECT_EQ(parser.TransportStreamProgram().AF.program_clock_reference_base, 0);
    // The field holds only its flag byte, so the payload starts at 4 + 1 + 1 = 6 and leaves 182
    // bytes.
    EXPECT_EQ(parser.PayloadSize(), 182);
}

TEST(TransportPacket, LongerPacketsDecodeThroughTheirFirst188Bytes) {
    std::vector<uint8_t> packet(192, 0x47);
    packet[1] = 0x00;
    packet[2] = 0x11;
    packet[3] = 0x10;
    TMPEGTSBasePacketParser parser;
    // Header 47 00 11 10 means payload only. The size stays 184 for a 192-byte packet, so the 4
    // bytes past 188 are not counted.
    ASSERT_EQ(parser.ParseData(packet.data(), 192), S_OK);
    EXPECT_EQ(parser.PayloadSize(), 184);
}

TEST(TransportPacket, PacketPID) {
    const uint8_t bytes[] = {0x47, 0x5F, 0xFF, 0x10};
    // 0x5F keeps its low 5 bits, 0x1F, which with 0xFF give 0x1FFF. Fewer than 4 bytes or a null
    // pointer give -1.
    EXPECT_EQ(TSPacketPID(bytes, 4), 0x1FFF);
    EXPECT_EQ(TSPacketPID(bytes, 3), -1);
    EXPECT_EQ(TSPacketPID(nullptr, 4), -1);
}
