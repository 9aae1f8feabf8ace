// Trees of the service information tables, field line by field line, on small sections.
#include <gtest/gtest.h>

#include "psi/BAT.h"
#include "psi/DIT.h"
#include "psi/EIT.h"
#include "psi/NIT.h"
#include "psi/RST.h"
#include "psi/SDT.h"
#include "psi/SIT.h"
#include "psi/ST.h"
#include "psi/TDT.h"
#include "psi/TOT.h"
#include "tests/psi/SITestSupport.h"

namespace {

// A NIT or BAT section: id 0x3001, version 3, `top` descriptors, then the given entries of
// (transport_stream_id, original_network_id, descriptors).
struct TSEntry {
    uint16_t tsid;
    uint16_t onid;
    // Raw descriptor bytes. Their size goes into the entry's 12-bit length field.
    std::vector<uint8_t> descriptors;
};
// Builds a single NIT or BAT section with id 0x3001 and a fixed CRC. Done() then sets
// section_length to everything after the first three bytes.
std::vector<uint8_t> TransportStreamLoopSection(uint8_t table_id, const std::vector<uint8_t>& top,
                                                const std::vector<TSEntry>& entries) {
    SectionWriter w = SectionWriter::Header(table_id);
    // 0xC7 splits into reserved 11, version 3 and current_next_indicator 1. The following zeros
    // are section_number and last_section_number. 0xF000 sets the four reserved bits that the tree
    // shows as 1111(b), and the low 12 bits carry the length.
    w.U16(0x3001).U8(0xC7).U8(0).U8(0).U16(0xF000 | top.size()).Bytes(top);
    // Each entry takes 6 fixed bytes plus its descriptors. In the first NIT test that is (6 + 4) +
    // (6 + 0) = 16.
    size_t loop = 0;
    for (const auto& e : entries) loop += 6 + e.descriptors.size();
    w.U16(0xF000 | loop);
    for (const auto& e : entries) {
        w.U16(e.tsid).U16(e.onid).U16(0xF000 | e.descriptors.size()).Bytes(e.descriptors);
    }
    // The CRC is a fixed value, and the tests expect it shown back unchanged.
    return w.U32(0x12345678).Done();
}

TEST(NIT, TreeShowsEveryFieldAndBothLoops) {
    // section_length 34 is 7 fixed bytes, 5 for the "Net" descriptor, 2 for the loop length, 16
    // for the loop and 4 for the CRC.
    const auto section = TransportStreamLoopSection(
        0x40, NetworkName("Net"), {{0x0001, 0x0002, NetworkName("AB")}, {0x0003, 0x0004, {}}});
    TMPEGTSNITPacketParserEx parser;
    ParseSection(parser, section, 0x0010);
    const auto& t = parser.Fnetwork_information_section_class;
    // The descriptor counts are checked directly because WithoutDescriptorContents hides the lines
    // under each descriptors node.
    EXPECT_EQ(t.DVBdescriptors.DescriptorsCount(), 1);
    EXPECT_EQ(t.FTransport_stream[0].DVBdescriptors.DescriptorsCount(), 1);
    // The second stream has no descriptors, so the expected text has no descriptors node under it.
    EXPECT_EQ(WithoutDescriptorContents(TreeText(parser)),
              "PSI\n"
              "  pointer_field                        : 0 (8 bits)\n"
              "  NIT\n"
              "    table_id                             : 64 (8 bits)\n"
              "    section_syntax_indicator             : 1 (1 bit)\n"
              "    reserved_future_use                  : 1(b) (1 bit)\n"
              "    reserved                             : 11(b) (2 bits)\n"
              "    section_length                       : 34 (12 bits)\n"
              "    network_id                           : 12289 (16 bits)\n"
              "    reserved                             : 11(b) (2 bits)\n"
              "    version_number                       : 3 (5 bits)\n"
              "    current_next_indicator               : 1 (1 bit)\n"
              "    section_number                       : 0 (8 bits)\n"
              "    last_section_number                  : 0 (8 bits)\n"
              "    reserved_future_use                  : 1111(b) (4 bits)\n"
              "    network_descriptors_length           : 5 (12 bits)\n"
              "    descriptors\n"
              "    reserved_future_use                  : 1111(b) (4 bits)\n"
              "    transport_stream_loop_length         : 16 (12 bits)\n"
              "    transport stream count               : 2\n"
              "    transport_streams\n"
              "      transport_stream #0\n"
              "        transport_stream_id                  : 1 (16 bits)\n"
              "        original_network_id                  : 2 (16 bits)\n"
              "        reserved_future_use                  : 1111(b) (4 bits)\n"
              "        transport_descriptors_length         : 4 (12 bits)\n"
              "        descriptors\n"
              "      transport_stream #1\n"
              "        transport_stream_id                  : 3 (16 bits)\n"
              "        original_network_id                  : 4 (16 bits)\n"
              "        reserved_future_use                  : 1111(b) (4 bits)\n"
              "        transport_descriptors_length         : 0 (12 bits)\n"
              "    CRC_32                               : 0x12345678 (32 bits)\n");
}

TEST(NIT, WithoutLoopsShowsNoDescriptorsAndAnEmptyStreamList) {
    TMPEGTSNITPacketParserEx parser;
    // Uses table_id 0x41 with both loops empty. The expected text puts CRC_32 straight after the
    // empty transport_streams node.
    ParseSection(parser, TransportStreamLoopSection(0x41, {}, {}), 0x0010);
    const std::string tree = TreeText(parser);
    // An empty loop yields no descriptors node at all.
    EXPECT_EQ(tree.find("descriptors\n"), std::string::npos);
    EXPECT_NE(tree.find("    transport stream count               : 0\n"
                        "    transport_streams\n"
                        "    CRC_32                               : 0x12345678 (32 bits)\n"),
              std::string::npos)
        << tree;
}

TEST(BAT, NamesItsIdAndLoopAfterTheBouquet) {
    TMPEGTSBATPacketParserEx parser;
    // The bouquet descriptor NetworkName("B") is 2 + 1 bytes, which the tree shows as
    // bouquet_descriptors_length 3.
    ParseSection(parser, TransportStreamLoopSection(0x4A, NetworkName("B"), {{7, 8, {}}}), 0x0011);
    const std::string tree = TreeText(parser);
    EXPECT_NE(tree.find("\n  BAT\n"), std::string::npos);
    EXPECT_NE(tree.find("    bouquet_id                           : 12289 (16 bits)\n"),
              std::string::npos);
    EXPECT_NE(tree.find("    bouquet_descriptors_length           : 3 (12 bits)\n"),
              std::string::npos);
    EXPECT_EQ(parser.Fbouquet_association_section_class.FTransport_streamCount, 1);
    // The BAT lives on PID 17 only.
    TMPEGTSBATPacketParserEx other;
    // The same BAT bytes on PID 0x10 stop at the PID check and are not decoded.
    ParseSection(other, TransportStreamLoopSection(0x4A, {}, {}), 0x0010);
    EXPECT_EQ(other.State(), TSectionParser::SectionState::PIDNotDecoded);
}

// 0xC1 | 5 << 1 is 0xCB, which reads as reserved 11, version 5 and current 1. 0xFF fills the
// reserved byte after original_network_id. Each service takes 5 bytes with ids 0x100 upward.
std::vector<uint8_t> SDTSection(int services, uint16_t onid = 0x0085) {
    SectionWriter w = SectionWriter::Header(0x42);
    w.U16(0x0438).U8(0xC1 | 5 << 1).U8(0).U8(0).U16(onid).U8(0xFF);
    // 0xFD gives reserved 111111, EIT_schedule 0 and EIT_present_following 1. 0x8000 gives
    // running_status 4, free_CA_mode 0 and an empty descriptor loop.
    for (int i = 0; i < services; ++i) w.U16(0x100 + i).U8(0xFD).U16(0x8000);
    return w.U32(0xCAFEF00D).Done();
}

TEST(SDT, TreeShowsServicesAndTakesTheCRCAfterTheLast) {
    TMPEGTSSDTPacketParserEx parser;
    // section_length 42 is 8 fixed bytes, 6 services of 5 bytes, and 4 for the CRC.
    ParseSection(parser, SDTSection(6), 0x0011);
    const auto& t = parser.Fservice_description_section_class;
    EXPECT_EQ(t.FSDT_serviceCount, 6);
    EXPECT_EQ(t.FSDT_service[5].service_id, 0x105u);
    EXPECT_EQ(t.CRC_32, 0xCAFEF00Du);
    const std::string tree = TreeText(parser);
    // Compares the text up to the second service, since every service repeats the same layout.
    EXPECT_EQ(tree.substr(0, tree.find("      service #1\n")),
              "PSI\n"
              "  pointer_field                        : 0 (8 bits)\n"
              "  SDT\n"
              "    table_id                             : 66 (8 bits)\n"
              "    section_syntax_indicator             : 1 (1 bit)\n"
              "    reserved_future_use                  : 1(b) (1 bit)\n"
              "    reserved                             : 11(b) (2 bits)\n"
              "    section_length                       : 42 (12 bits)\n"
              "    transport_stream_id                  : 1080 (16 bits)\n"
              "    reserved                             : 11(b) (2 bits)\n"
              "    version_number                       : 5 (5 bits)\n"
              "    current_next_indicator               : 1 (1 bit)\n"
              "    section_number                       : 0 (8 bits)\n"
              "    last_section_number                  : 0 (8 bits)\n"
              "    original_network_id                  : 133 (16 bits)\n"
              "    reserved_future_use                  : 11111111(b) (8 bits)\n"
              "    services count                       : 6\n"
              "    services\n"
              "      service #0\n"
              "        service_id                           : 256 (16 bits)\n"
              "        reserved_future_use                  : 111111(b) (6 bits)\n"
              "        EIT_schedule_flag                    : 0 (1 bit)\n"
              "        EIT_present_following_flag           : 1 (1 bit)\n"
              "        running_status                       : 4 (3 bits)\n"
              "        free_CA_mode                         : 0 (1 bit)\n"
              "        descriptors_loop_length              : 0 (12 bits)\n");
    EXPECT_NE(tree.find("    CRC_32                               : 0xCAFEF00D (32 bits)\n"),
              std::string::npos);
    // No service has descriptors, so no descriptors node appears anywhere in the tree.
    EXPECT_EQ(tree.find("descriptors\n"), std::string::npos);
}

TEST(SDT, OnlyPID17IsDecoded) {
    TMPEGTSSDTPacketParserEx parser;
    // PID 0x12 is not the SDT's. Parsing stops at the PID check and the section fields keep their
    // zero values.
    ParseSection(parser, SDTSection(1), 0x0012);
    EXPECT_EQ(parser.State(), TSectionParser::SectionState::PIDNotDecoded);
    EXPECT_EQ(parser.Fservice_description_section_class.FSDT_serviceCount, 0);
    EXPECT_EQ(parser.Fservice_description_section_class.table_id, 0u);
}

std::vector<uint8_t> EITSection(const std::vector<std::vector<uint8_t>>& events) {
    SectionWriter w = SectionWriter::Header(0x4E);
    // service_id 0x226A. 0xC3 gives version 1 and current 1, then section_number 0 and
    // last_section_number 1. Then come tsid 0x0438, onid 1, segment_last_section_number 1 and
    // last_table_id 0x4E. Events follow as raw bytes.
    w.U16(0x226A).U8(0xC3).U8(0).U8(1).U16(0x0438).U16(0x0001).U8(1).U8(0x4E);
    for (const auto& e : events) w.Bytes(e);
    return w.U32(0x0BADF00D).Done();
}

TEST(EIT, StartTimeAndDurationLines) {
    // Event id 0x7531 is 30001, then the 5-byte start time. Duration 0x014530 shows as 83248 in
    // decimal and 01:45:30 as BCD. The last two bytes, 0x9000, give running_status 4, free_CA_mode
    // 1 and loop length 0.
    const std::vector<uint8_t> event{0x75, 0x31, 0xC0, 0x79, 0x12, 0x45,
                                     0x00, 0x01, 0x45, 0x30, 0x90, 0x00};
    TMPEGTSEITPacketParserEx parser;
    ParseSection(parser, EITSection({event}), 0x0012);
    const std::string tree = TreeText(parser);
    EXPECT_NE(tree.find("    section_syntax_indicator             : 1 (1 bit)\n"),
              std::string::npos);
    EXPECT_NE(tree.find("    events count                         : 1\n"
                        "    events\n"
                        "      event #0\n"
                        "        event_id                             : 30001 (16 bits)\n"
                        "        start_time                           : 0xC079124500 "
                        "[13.10.1993 12:45:00] (40 bits)\n"
                        "        duration                             : 83248 [01:45:30] "
                        "(24 bits)\n"
                        "        running_status                       : 4 (3 bits)\n"
                        "        free_CA_mode                         : 1 (1 bit)\n"
                        "        descriptors_loop_length              : 0 (12 bits)\n"
                        "    CRC_32                               : 0x0BADF00D (32 bits)\n"),
              std::string::npos)
        << tree;
}

TEST(EIT, NoEventsTakesTheCRCAfterLastTableId) {
    TMPEGTSEITPacketParserEx parser;
    ParseSection(parser, EITSection({}), 0x0012);
    const auto& t = parser.Fevent_information_section_class;
    // The 11 fixed body bytes plus the 4-byte CRC give 15. With no events, the CRC is read right
    // after last_table_id.
    EXPECT_EQ(t.section_length, 15u);
    EXPECT_EQ(t.FEIT_eventCount, 0);
    EXPECT_EQ(t.CRC_32, 0x0BADF00Du);
    EXPECT_NE(TreeText(parser).find("    events count                         : 0\n"
                                    "    events\n"
                                    "    CRC_32"),
              std::string::npos);
}

TEST(DurationToStr, ShowsBCDDigitsAndHexForNonBCD) {
    // Each byte prints as two hex digits, so BCD values read as a time. Nibbles above 9 show as A
    // to F instead of being rejected.
    EXPECT_EQ(DurationToStr(0x013000), "01:30:00");
    EXPECT_EQ(DurationToStr(0x0A3BFF), "0A:3B:FF");
}

TEST(TDT, TreeShowsTheTimeAndNoCRC) {
    TMPEGTSTDTPacketParserEx parser;
    // Flags 0x7 clear section_syntax_indicator. The body is only the 40-bit UTC_time, so
    // section_length is 5 and no CRC line follows.
    ParseSection(parser, SectionWriter::Header(0x70, 0x7).U40(0xC079124500).Done(), 0x0014);
    EXPECT_EQ(TreeText(parser),
              "PSI\n"
              "  pointer_field                        : 0 (8 bits)\n"
              "  TDT\n"
              "    table_id                             : 112 (8 bits)\n"
              "    section_syntax_indicator             : 0 (1 bit)\n"
              "    reserved_future_use                  : 1(b) (1 bit)\n"
              "    reserved                             : 11(b) (2 bits)\n"
              "    section_length                       : 5 (12 bits)\n"
              "    UTC_time                             : 0xC079124500 [13.10.1993 12:45:00] "
              "(40 bits)\n");
}

TEST(TOT, WithoutDescriptorsShowsTheCRCInDecimal) {
    TMPEGTSTOTPacketParserEx parser;
    ParseSection(
        parser,
        SectionWriter::Header(0x73, 0x7).U40(0xC079124500).U16(0xF000).U32(0xFFFFFFFF).Done(),
        0x0014);
    EXPECT_EQ(TreeText(parser),
              "PSI\n"
              "  pointer_field                        : 0 (8 bits)\n"
              "  TOT\n"
              "    table_id                             : 115 (8 bits)\n"
              "    section_syntax_indicator             : 0 (1 bit)\n"
              "    reserved_future_use                  : 1(b) (1 bit)\n"
              "    reserved                             : 11(b) (2 bits)\n"
              "    section_length                       : 11 (12 bits)\n"
              "    UTC_time                             : 0xC079124500 [13.10.1993 12:45:00] "
              "(40 bits)\n"
              "    reserved_1                           : 1111(b) (4 bits)\n"
              "    descriptors_loop_length              : 0 (12 bits)\n"
              "    CRC_32                               : 4294967295 (32 bits)\n");
}

TEST(RST, CountsNineByteEntries) {
    TMPEGTSRSTPacketParserEx parser;
    // Two 9-byte events give section_length 18. The low three bits of 0xFC give running_status 4,
    // and those of 0xF9 give 1. The upper five bits are reserved.
    ParseSection(parser,
                 SectionWriter::Header(0x71, 0x7)
                     .U16(1)
                     .U16(2)
                     .U16(3)
                     .U16(4)
                     .U8(0xFC)
                     .U16(5)
                     .U16(6)
                     .U16(7)
                     .U16(8)
                     .U8(0xF9)
                     .Done(),
                 0x0013);
    EXPECT_EQ(WithoutDescriptorContents(TreeText(parser)),
              "PSI\n"
              "  pointer_field                        : 0 (8 bits)\n"
              "  RST\n"
              "    table_id                             : 113 (8 bits)\n"
              "    section_syntax_indicator             : 0 (1 bit)\n"
              "    reserved_future_use                  : 1(b) (1 bit)\n"
              "    reserved                             : 11(b) (2 bits)\n"
              "    section_length                       : 18 (12 bits)\n"
              "    event count                          : 2\n"
              "    events\n"
              "      event #0\n"
              "        transport_stream_id                  : 1 (16 bits)\n"
              "        original_network_id                  : 2 (16 bits)\n"
              "        service_id                           : 3 (16 bits)\n"
              "        event_id                             : 4 (16 bits)\n"
              "        reserved_future_use                  : 11111(b) (5 bits)\n"
              "        running_status                       : 4 (3 bits)\n"
              "      event #1\n"
              "        transport_stream_id                  : 5 (16 bits)\n"
              "        original_network_id                  : 6 (16 bits)\n"
              "        service_id                           : 7 (16 bits)\n"
              "        event_id                             : 8 (16 bits)\n"
              "        reserved_future_use                  : 11111(b) (5 bits)\n"
              "        running_status                       : 1 (3 bits)\n");
    TMPEGTSRSTPacketParserEx empty;
    // A header with nothing after it yields zero events, but the events node is still shown.
    ParseSection(empty, SectionWriter::Header(0x71, 0x7).Done(), 0x0013);
    EXPECT_NE(TreeText(empty).find("    event count                          : 0\n"
                                   "    events\n"),
              std::string::npos);
}

// A stuffing section of `length` bytes of 0xFF after its header.
std::vector<uint8_t> STSection(int length) {
    // Flags 0x7 clear section_syntax_indicator, as for the other short-form tables.
    return SectionWriter::Header(0x72, 0x7).Bytes(std::vector<uint8_t>(length, 0xFF)).Done();
}

TEST(ST, ShowsItsHeaderAndTheBareDataByteLabelOnEverySIPID) {
    const std::string expected =
        "PSI\n"
        "  pointer_field                        : 0 (8 bits)\n"
        "  ST\n"
        "    table_id                             : 114 (8 bits)\n"
        "    section_syntax_indicator             : 0 (1 bit)\n"
        "    reserved_future_use                  : 1(b) (1 bit)\n"
        "    reserved                             : 11(b) (2 bits)\n"
        "    section_length                       : %d (12 bits)\n"
        "    data_byte                            : \n";
    // Length 400 plus the 3-byte header and the pointer field makes 404 bytes, which spans three
    // 184-byte payloads. The same tree is expected on each of PIDs 0x10 to 0x14.
    for (const int length : {0, 10, 400}) {
        for (const uint16_t pid : {0x0010, 0x0011, 0x0012, 0x0013, 0x0014}) {
            TMPEGTSSTPacketParserEx parser;
            ParseSection(parser, STSection(length), pid);
            char text[1024];
            // Puts the section length into the %d of the expected text.
            std::snprintf(text, sizeof text, expected.c_str(), length);
            EXPECT_EQ(TreeText(parser), text) << "length " << length << " PID " << pid;
        }
    }
    TMPEGTSSTPacketParserEx parser;
    // PID 0x15 is outside the PIDs the stuffing parser decodes.
    ParseSection(parser, STSection(4), 0x0015);
    EXPECT_EQ(parser.State(), TSectionParser::SectionState::PIDNotDecoded);
}

TEST(ST, DecodesASectionThatStartsAPacketWithoutPayloadStart) {
    // Without payload_unit_start_indicator the section starts at the first payload byte.
    TMPEGTSSTPacketParserEx parser;
    // The packet is built with payload_unit_start_indicator clear, so its payload has no
    // pointer_field.
    const auto packet = MakePacket(PacketFields{0x0014, false, 3, STSection(20)});
    // An empty stream at offset 0 is enough here, because the whole section fits in this one
    // packet.
    ASSERT_EQ(parser.ParseData(packet.data(), 188, TSFileStream{}, 0), S_OK);
    EXPECT_EQ(parser.Fstuffing_section.section_length, 20u);
    EXPECT_EQ(parser.Fstuffing_section.table_id, 0x72u);
}

TEST(DIT, ShowsTheTransitionFlagAndReservedBits) {
    TMPEGTSDITPacketParserEx parser;
    // 0x95 splits into transition_flag 1 and reserved_future_use 0010101.
    ParseSection(parser, SectionWriter::Header(0x7E, 0x7).U8(0x95).Done(), 0x001E);
    EXPECT_EQ(TreeText(parser),
              "PSI\n"
              "  pointer_field                        : 0 (8 bits)\n"
              "  DIT\n"
              "    table_id                             : 126 (8 bits)\n"
              "    section_syntax_indicator             : 0 (1 bit)\n"
              "    reserved_future_use                  : 1(b) (1 bit)\n"
              "    reserved                             : 11(b) (2 bits)\n"
              "    section_length                       : 1 (12 bits)\n"
              "    transition_flag                      : 1 (1 bit)\n"
              "    reserved_future_use                  : 0010101(b) (7 bits)\n");
}

TEST(SIT, ShowsServicesAndTakesTheCRCAfterTheThird) {
    SectionWriter w = SectionWriter::Header(0x7F);
    // 0xFFFF fills the 16 reserved bits. 0xD9 gives ISO_reserved 11, version 12 and current 1. The
    // transmission info loop length of 4 covers the "XY" descriptor of 2 + 2 bytes.
    w.U16(0xFFFF).U8(0xD9).U8(0).U8(0).U16(0xF000 | 4).Bytes(NetworkName("XY"));
    // Service ids start at 0x4567, which is 17767. 0x9000 gives reserved bit 1, running_status 1
    // and service_loop_length 0.
    for (int i = 0; i < 3; ++i) w.U16(0x4567 + i).U16(0x9000 | 0);
    TMPEGTSSITPacketParserEx parser;
    // section_length 27 is 11 fixed bytes including the descriptor, 3 services of 4 bytes, and the
    // 4-byte CRC.
    ParseSection(parser, w.U32(0xA1B2C3D4).Done(), 0x001F);
    const auto& t = parser.Fselection_information_section_class;
    EXPECT_EQ(t.FSIT_serviceCount, 3);
    EXPECT_EQ(t.CRC_32, 0xA1B2C3D4u);
    EXPECT_EQ(t.DVBdescriptors.DescriptorsCount(), 1);
    const std::string tree = WithoutDescriptorContents(TreeText(parser));
    EXPECT_EQ(tree.substr(0, tree.find("      service #1\n")),
              "PSI\n"
              "  pointer_field                        : 0 (8 bits)\n"
              "  SIT\n"
              "    table_id                             : 127 (8 bits)\n"
              "    section_syntax_indicator             : 1 (1 bit)\n"
              "    DVB_reserved_future_use              : 1(b) (1 bit)\n"
              "    ISO_reserved                         : 11(b) (2 bits)\n"
              "    section_length                       : 27 (12 bits)\n"
              "    DVB_reserved_future_use              : 1111111111111111(b) (16 bits)\n"
              "    ISO_reserved                         : 11(b) (2 bits)\n"
              "    version_number                       : 12 (5 bits)\n"
              "    current_next_indicator               : 1 (1 bit)\n"
              "    section_number                       : 0 (8 bits)\n"
              "    last_section_number                  : 0 (8 bits)\n"
              "    DVB_reserved_for_future_use          : 1111(b) (4 bits)\n"
              "    transmission_info_loop_length        : 4 (12 bits)\n"
              "    descriptors\n"
              "    service count                        : 3\n"
              "    services\n"
              "      service #0\n"
              "        service_id                           : 17767 (16 bits)\n"
              "        DVB_reserved_future_use              : 1(b) (1 bit)\n"
              "        running_status                       : 1 (3 bits)\n"
              "        service_loop_length                  : 0 (12 bits)\n");
    // The CRC is read after the third service and shown in hex.
    EXPECT_NE(tree.find("    CRC_32                               : 0xA1B2C3D4 (32 bits)\n"),
              std::string::npos);
}

}  // namespace
