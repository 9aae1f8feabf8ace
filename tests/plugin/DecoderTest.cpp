// The module's own packet and table decoder and its search for packet starts.
#include <gtest/gtest.h>

#include <random>

#include "plugin/MP2TSA.h"
#include "plugin/MPEGTSParser.h"
#include "tests/plugin/TavrinTestSupport.h"

TEST(Decoder, AdaptationFieldAndPayloadOffset) {
    Ttransport_packet_class decoder;
    auto packet = Packet(0x100);
    packet[3] = 0x30;  // adaptation field and payload
    packet[4] = 0;
    ASSERT_TRUE(decoder.SetData(packet.data(), 188));
    EXPECT_EQ(decoder.PayloadOffset(), 5);
    packet[4] = 7;
    packet[5] = 0x10;  // PCR
    const uint8_t pcr[] = {0x12, 0x34, 0x56, 0x78, 0xFF, 0x2A};
    std::copy(std::begin(pcr), std::end(pcr), packet.begin() + 6);
    ASSERT_TRUE(decoder.SetData(packet.data(), 188));
    EXPECT_EQ(decoder.PayloadOffset(), 12);
    const Tadaptation_field& a = decoder.transport_packet().adaptation_field;
    EXPECT_EQ(a.program_clock_reference_base, (int64_t{0x12345678} << 1) | 1);
    EXPECT_EQ(a.reserved0, 0x3Fu);
    EXPECT_EQ(a.program_clock_reference_extension, 0x12Au);
    // A length byte that claims more than the packet holds is walked only within it.
    packet[4] = 250;
    packet[5] = 0x0F;  // OPCR, splice, private data, extension
    EXPECT_TRUE(decoder.SetData(packet.data(), 188));
    EXPECT_EQ(decoder.PayloadOffset(), 255);
    EXPECT_FALSE(decoder.SetData(packet.data(), 187));
    EXPECT_FALSE(decoder.SetData(nullptr, 188));
}

TEST(Decoder, PacketKindsAndProgramCounts) {
    TMPEGTSParser parser;
    const auto pat1 = PatPacket({{1, 0x100}});
    ASSERT_EQ(parser.ParseData(pat1.data(), 188), S_OK);
    EXPECT_EQ(parser.LastPacketType(), kPacketPAT);
    EXPECT_EQ(
        parser.program_association_section_class().program_association_section().section_length,
        13u);
    EXPECT_EQ(
        parser.program_association_section_class().program_association_section().programs_count, 1);
    const auto pat2 = PatPacket({{0, 0x10}, {1, 0x100}});
    ASSERT_EQ(parser.ParseData(pat2.data(), 188), S_OK);
    EXPECT_EQ(
        parser.program_association_section_class().program_association_section().programs_count, 2);

    struct Case {
        uint16_t pid;
        int32_t kind;
    };
    for (const Case c :
         {Case{0x100, kPacketPMT}, Case{0x10, kPacketOther}, Case{0x1FFF, kPacketNull},
          Case{0x0002, kPacketNotDecoded}, Case{0x0001, kPacketCAT}, Case{0x0200, kPacketOther}}) {
        SCOPED_TRACE(c.pid);
        const auto packet = Packet(c.pid, {0x00, 0x02, 0xB0, 0x0D}, true);
        EXPECT_EQ(parser.ParseData(packet.data(), 188), S_OK);
        EXPECT_EQ(parser.LastPacketType(), c.kind);
    }
    EXPECT_EQ(parser.TS_program_map_section_classCount(), 1);
    EXPECT_EQ(parser.GetPMTTableIndex(0x100), 0);
    EXPECT_EQ(parser.GetTS_program_map_section_class(1), nullptr);

    // A section_length below 9 counts no program instead of wrapping round.
    auto shortPat = PatPacket({});
    shortPat[7] = 5;
    ASSERT_EQ(parser.ParseData(shortPat.data(), 188), S_OK);
    EXPECT_EQ(
        parser.program_association_section_class().program_association_section().programs_count, 0);
    // A length announcing more programs than the packet holds counts those it holds.
    auto longPat = PatPacket({{1, 0x100}});
    longPat[6] = 0xB3;
    longPat[7] = 0xFF;
    ASSERT_EQ(parser.ParseData(longPat.data(), 188), S_OK);
    EXPECT_EQ(
        parser.program_association_section_class().program_association_section().programs_count,
        (188 - 5 - 8) / 4);
}

TEST(Decoder, PmtStreamsStayInsideThePacket) {
    TMPEGTSParser parser;
    const auto pat = PatPacket({{1, 0x100}});
    parser.ParseData(pat.data(), 188);
    std::vector<std::pair<uint8_t, uint16_t>> streams;
    for (int i = 0; i < 40; ++i) streams.push_back({0x1B, static_cast<uint16_t>(0x200 + i)});
    auto pmt = PmtPacket(0x100, 1, streams);  // longer than one packet: cut at its end
    ASSERT_EQ(parser.ParseData(pmt.data(), 188), S_OK);
    const auto& s = parser.GetTS_program_map_section_class(0)->TS_program_map_section();
    EXPECT_EQ(s.streams_count, (188 - 5 - 12) / 5);
    EXPECT_EQ(s.elementary_PID[0], 0x200u);
}

TEST(Decoder, StreamTypeNames) {
    EXPECT_STREQ(StreamTypeText(0x24), "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved");
    EXPECT_STREQ(StreamTypeText(0x81), "Traditionally ATSC A52 Dolby (AC-3) Audio");
    EXPECT_STREQ(StreamTypeText(0x1B),
                 "AVC video as defined in ITU-T Rec. H.264 | ISO/IEC 14496-10 Video");
    EXPECT_STREQ(StreamTypeText(0x7F), "IPMP stream");
    EXPECT_STREQ(StreamTypeText(0x80), "User Private");
    EXPECT_STREQ(StreamTypeText(0xFF), "User Private");
    EXPECT_STREQ(StreamTypeText(0x100), "Unknown");
}

TEST(Decoder, FindPacketStart) {
    std::vector<uint8_t> data(1000, 0x00);
    uint32_t length = 0;
    int64_t offset = 0;
    EXPECT_FALSE(FindMPEGTSInPoint(data.data(), 1000, length, offset));
    data[100] = data[100 + 204] = 0x47;
    ASSERT_TRUE(FindMPEGTSInPoint(data.data(), 1000, length, offset));
    EXPECT_EQ(length, 204u);
    EXPECT_EQ(offset, 100);
    // One sync byte 188 later is enough; fewer than 189 bytes from it are not.
    data.assign(400, 0x00);
    data[0] = data[188] = 0x47;
    EXPECT_TRUE(FindMPEGTSInPoint(data.data(), 189, length, offset));
    EXPECT_FALSE(FindMPEGTSInPoint(data.data(), 188, length, offset));
}

// The search against its plain position-by-position reading: a sync byte and another one packet
// length later, lengths tried shortest first, and the hunt given up at the first position where
// a length no longer fits. Buffers dense with stray sync bytes, of every size near the limits.
TEST(Decoder, FindPacketStartMatchesThePlainScan) {
    constexpr uint32_t kLengths[] = {188, 192, 196, 204, 212};
    std::mt19937 random(11);
    for (int round = 0; round < 4000; ++round) {
        const int64_t size = random() % 900;
        std::vector<uint8_t> data(static_cast<size_t>(size));
        for (uint8_t& b : data) b = random() % 5 == 0 ? 0x47 : uint8_t(random() % 3);
        bool expected = false;
        uint32_t expectedLength = 0;
        int64_t expectedOffset = 0;
        for (int64_t p = 0, stop = 0; !expected && !stop; ++p)
            for (const uint32_t l : kLengths) {
                if (size - p <= int64_t{l}) {
                    stop = 1;
                    break;
                }
                if (data[size_t(p)] == 0x47 && data[size_t(p + l)] == 0x47) {
                    expected = true;
                    expectedLength = l;
                    expectedOffset = p;
                    break;
                }
            }
        uint32_t length = 0;
        int64_t offset = 0;
        ASSERT_EQ(FindMPEGTSInPoint(data.data(), size, length, offset), expected)
            << "round " << round;
        EXPECT_EQ(length, expectedLength) << "round " << round;
        EXPECT_EQ(offset, expectedOffset) << "round " << round;
    }
}

// A corrupted packet whose adaptation field claims 255 bytes and announces a seamless splice it
// does not hold must not show the splice fields of the packet decoded before it.
TEST(Decoder, FieldsAPacketCannotHoldAreAbsentNotStale) {
    auto splice = Packet(0x100);
    splice[3] = 0x30;
    // Seamless splice with every marker bit cleared and a private data byte.
    const uint8_t field[] = {15,   0x03, 1,    0xAB, 7,    0x20, 0x20, 0x00,
                             0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(field), std::end(field), splice.begin() + 4);
    auto corrupt = Packet(0x100);
    corrupt[3] = 0x30;
    // Length 255, extension only, whose own length (1) leaves no room for the splice fields.
    const uint8_t claimed[] = {255, 0x01, 1, 0x20};
    std::copy(std::begin(claimed), std::end(claimed), corrupt.begin() + 4);

    Ttransport_packet_class decoder;
    ASSERT_TRUE(decoder.SetData(splice.data(), 188));
    EXPECT_TRUE(decoder.SeamlessSpliceDecoded());
    EXPECT_EQ(decoder.transport_packet().adaptation_field.splice_type, 2u);
    EXPECT_EQ(decoder.transport_packet().adaptation_field.private_data_byte[0], 0xAB);
    ASSERT_TRUE(decoder.SetData(corrupt.data(), 188));
    const Tadaptation_field& a = decoder.transport_packet().adaptation_field;
    EXPECT_FALSE(decoder.SeamlessSpliceDecoded());
    EXPECT_EQ(a.seamless_splice_flag, 1u);
    EXPECT_EQ(a.splice_type, 0u);
    EXPECT_EQ(a.transport_private_data_flag, 0u);
    EXPECT_EQ(a.private_data_byte[0], 0u);

    // In the analyser only the first packet's marker bits are reported.
    std::vector<uint8_t> bytes;
    Append(bytes, Packet(0x100), 2);
    Append(bytes, splice);
    Append(bytes, corrupt);
    Append(bytes, Packet(0x100), 3);
    std::vector<int64_t> offsets;
    TMP2TSA analyser;
    analyser.SetReportFunction(
        [](void* object, int32_t, int32_t, const char16_t* text, int32_t check, int32_t) {
            if (check == 307) {
                const std::u16string t(text);
                static_cast<std::vector<int64_t>*>(object)->push_back(
                    std::stoll(std::string(t.begin() + 17, t.begin() + 33), nullptr, 16));
            }
            return S_OK;
        },
        &offsets);
    analyser.AddData(bytes.data(), static_cast<int64_t>(bytes.size()));
    analyser.Finish();
    EXPECT_EQ(offsets, (std::vector<int64_t>{376, 376, 376}));
}
