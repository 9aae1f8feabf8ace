/*
 * Checks the MPEG CRC-32 helper and the transport packet builders. A PAT section class is filled
 * field by field, built into one packet unit and compared byte for byte. A plain packet builder
 * with a full adaptation field is built and then parsed back through SetData. The unit length
 * comes from the type code given to each constructor. The tests call BuildPacket before reading
 * bytes through GetData, and Increment_continuity_counter changes the built bytes in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "operations/MPEG_CRC.h"
#include "operations/TSUtils.h"

namespace {

// Copies the builder's current unit into a vector; GetData only hands back a pointer and size, so
// the copy keeps each check apart from later builds or counter steps.
std::vector<uint8_t> Bytes(const Ttransport_packet_class& builder) {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    builder.GetData(data, size);
    return {data, data + size};
}

// Sets only what a one-program PAT needs: payload only with a unit start, continuity counter 1,
// and one program-number/PMT-PID pair; every other field keeps the class's defaults.
void FillPAT(Tprogram_association_section_class& pat, uint16_t program, uint16_t pmtPID) {
    Ttransport_packet& t = *pat.transport_packet();
    t.sync_byte = 0x47;
    t.payload_unit_start_indicator = 1;
    t.adaptation_field_control = 1;
    t.continuity_counter = 1;
    Tprogram_association_section& s = *pat.program_association_section();
    s.section_syntax_indicator = 1;
    s.transport_stream_id = 1;
    s.current_next_indicator = 1;
    s.programs_count = 1;
    s.program_number[0] = program;
    s.PID[0] = pmtPID;
}

}  // namespace

TEST(MPEGCRC32, KnownValues) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x0376E6E7 is the standard check value of the MPEG-2 CRC-32 over the ASCII digits 1 to 9; a
    // zero length, a negative length and a null pointer all return the untouched initial value
    // 0xFFFFFFFF.
    EXPECT_EQ(MPEGCRC32(digits, 9), 0x0376E6E7u);
    EXPECT_EQ(MPEGCRC32(digits, 0), 0xFFFFFFFFu);
    EXPECT_EQ(MPEGCRC32(digits, -3), 0xFFFFFFFFu);
    EXPECT_EQ(MPEGCRC32(nullptr, 9), 0xFFFFFFFFu);
}

TEST(PATBuilder, BuildsTheReplacementPATByteForByte) {
    Tprogram_association_section_class pat(1);
    FillPAT(pat, 1, 0x100);
    ASSERT_TRUE(pat.BuildPacket());
    const std::vector<uint8_t> expected = {0x47, 0x40, 0x00, 0x11, 0x00, 0x00, 0xB0,
                                           0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00,
                                           0x01, 0xE1, 0x00, 0xE8, 0xF9, 0x5E, 0x7D};
    const auto bytes = Bytes(pat);
    // Type code 1 gives a 188-byte unit; the section ends at byte 21 and the rest of the packet is
    // 0xFF stuffing.
    ASSERT_EQ(bytes.size(), 188u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 21), expected);
    for (size_t i = 21; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xFF) << i;
    // The CRC over the whole section, CRC included, is 0.
    EXPECT_EQ(MPEGCRC32(bytes.data() + 5, 16), 0u);

    // Byte 3 is built with counter 1 in its low nibble (0x11); one step gives 0x12, and 14 more
    // bring the count to 16, which wraps to 0 and leaves 0x10.
    ASSERT_TRUE(pat.Increment_continuity_counter());
    EXPECT_EQ(Bytes(pat)[3], 0x12);
    for (int i = 0; i < 14; ++i) pat.Increment_continuity_counter();
    EXPECT_EQ(Bytes(pat)[3], 0x10);  // 15 wraps to 0
}

TEST(PATBuilder, PacketLengthsAndTypeCodes) {
    struct Case {
        int code;
        int length;
    };
    // Codes 1 to 5 map to 188, 204, 196, 212 and 192 bytes; 0 and 9 are outside that table and
    // fall back to 188.
    for (const Case c : {Case{1, 188}, Case{2, 204}, Case{3, 196}, Case{4, 212}, Case{5, 192},
                         Case{0, 188}, Case{9, 188}}) {
        Tprogram_association_section_class pat(c.code);
        // Program 65535 fills the 16-bit field and PID 0x1FFE is the largest below the null PID,
        // so a truncated field would show.
        FillPAT(pat, 65535, 0x1FFE);
        ASSERT_TRUE(pat.BuildPacket());
        const auto bytes = Bytes(pat);
        ASSERT_EQ(int(bytes.size()), c.length) << c.code;
        EXPECT_EQ(bytes[13] << 8 | bytes[14], 65535);
        // The top three bits of byte 15 are reserved, so only its low five are joined with byte 16
        // to form the PID.
        EXPECT_EQ((bytes[15] & 0x1F) << 8 | bytes[16], 0x1FFE);
        // Stuffing also fills the trailer bytes past 188 in the longer units.
        for (size_t i = 21; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], 0xFF) << c.code << " at " << i;
    }
}

TEST(PATBuilder, RefusesASectionThatDoesNotFit) {
    Tprogram_association_section_class pat(1);
    FillPAT(pat, 1, 0x100);
    // The section starts at byte 5: 3 + 4 x 43 + 9 bytes end at 189, one beyond the packet.
    pat.program_association_section()->programs_count = 43;
    EXPECT_FALSE(pat.BuildPacket());
    // With 42 programs the section ends at 5 + 3 + 168 + 9 = 185, inside the packet.
    pat.program_association_section()->programs_count = 42;
    EXPECT_TRUE(pat.BuildPacket());
}

TEST(PacketBuilder, AdaptationFieldRoundTrip) {
    Ttransport_packet_class builder(1);
    Ttransport_packet& t = *builder.transport_packet();
    t.sync_byte = 0x47;
    t.PID = 0x0ABC;
    // Control value 3 means an adaptation field followed by payload.
    t.adaptation_field_control = 3;
    t.continuity_counter = 7;
    Tadaptation_field& af = t.adaptation_field;
    // The flagged fields need fewer than the declared 40 bytes; the payload offset checked below
    // follows the declared length, not the fields.
    af.adaptation_field_length = 40;
    af.random_access_indicator = 1;
    af.PCR_flag = 1;
    // A 33-bit base with its top bit set and the largest 9-bit extension, so a lost high bit in
    // either part fails the round trip.
    af.program_clock_reference_base = 0x1ABCDEF01ull;
    af.program_clock_reference_extension = 0x1FF;
    af.splicing_point_flag = 1;
    af.splice_countdown = 0xFE;
    af.transport_private_data_flag = 1;
    af.transport_private_data_length = 3;
    std::memcpy(af.private_data_byte, "abc", 3);
    af.adaptation_field_extension_flag = 1;
    af.adaptation_field_extension_length = 11;
    af.ltw_flag = 1;
    af.ltw_offset = 0x1234;
    af.seamless_splice_flag = 1;
    af.splice_type = 5;
    // The DTS_next_AU parts are 3, 15 and 15 bits wide; 0x5555 and 0x2AAA are alternating 15-bit
    // patterns that expose a shifted or swapped part.
    af.DTS_next_AU_32_30 = 6;
    af.DTS_next_AU_29_15 = 0x5555;
    af.DTS_next_AU_14_0 = 0x2AAA;
    ASSERT_TRUE(builder.BuildPacket());
    // 4 header bytes, 1 length byte and 40 adaptation bytes: 4 + 1 + 40 = 45.
    EXPECT_EQ(builder.PayloadOffset(), 45);
    const auto bytes = Bytes(builder);

    Ttransport_packet_class parsed(1);
    ASSERT_TRUE(parsed.SetData(bytes.data(), int32_t(bytes.size())));
    const Tadaptation_field& back = parsed.transport_packet()->adaptation_field;
    EXPECT_EQ(parsed.transport_packet()->PID, 0x0ABC);
    EXPECT_EQ(parsed.transport_packet()->continuity_counter, 7);
    EXPECT_EQ(back.program_clock_reference_base, 0x1ABCDEF01ull);
    EXPECT_EQ(back.program_clock_reference_extension, 0x1FF);
    EXPECT_EQ(back.reserved0, 0x3F);  // reserved bits are written as ones
    EXPECT_EQ(back.splice_countdown, 0xFE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.private_data_byte), 3), "abc");
    EXPECT_EQ(back.ltw_offset, 0x1234);
    EXPECT_EQ(back.splice_type, 5);
    EXPECT_EQ(back.DTS_next_AU_32_30, 6);
    EXPECT_EQ(back.DTS_next_AU_29_15, 0x5555);
    EXPECT_EQ(back.DTS_next_AU_14_0, 0x2AAA);
    EXPECT_EQ(parsed.PayloadOffset(), 45);
    // 187 bytes is one short of a packet, so parsing refuses it.
    EXPECT_FALSE(parsed.SetData(bytes.data(), 187));
}

TEST(PacketBuilder, HugeAdaptationFieldStaysInsideThePacket) {
    Ttransport_packet_class builder(1);
    Ttransport_packet& t = *builder.transport_packet();
    t.sync_byte = 0x47;
    t.adaptation_field_control = 2;
    // A length of 255 and 255 private bytes both reach past the 188-byte packet; building still
    // succeeds and the payload offset is clamped to the packet's end.
    t.adaptation_field.adaptation_field_length = 255;
    t.adaptation_field.transport_private_data_flag = 1;
    t.adaptation_field.transport_private_data_length = 255;
    ASSERT_TRUE(builder.BuildPacket());
    EXPECT_EQ(builder.PayloadOffset(), 188);
}

TEST(PATBuilder, SetDataReadsTheSectionBack) {
    Tprogram_association_section_class pat(1);
    FillPAT(pat, 0x1234, 0x0101);
    ASSERT_TRUE(pat.BuildPacket());
    const auto bytes = Bytes(pat);
    Tprogram_association_section_class back(1);
    ASSERT_TRUE(back.SetData(bytes.data(), 188));
    const Tprogram_association_section& s = *back.program_association_section();
    // section_length counts the 5 bytes after it, one 4-byte program entry and the 4-byte CRC: 5 +
    // 4 + 4 = 13.
    EXPECT_EQ(s.section_length, 13);
    EXPECT_EQ(s.programs_count, 1);
    EXPECT_EQ(s.program_number[0], 0x1234);
    EXPECT_EQ(s.PID[0], 0x0101);
    EXPECT_EQ(s.CRC_32, pat.program_association_section()->CRC_32);
}
