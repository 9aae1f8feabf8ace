// Service information sections that lie or break off: what lies inside is decoded, nothing
// outside the section is read (the sanitizer build watches the reads).
#include <gtest/gtest.h>

#include "psi/EIT.h"
#include "psi/NIT.h"
#include "psi/RST.h"
#include "psi/SDT.h"
#include "psi/SIT.h"
#include "psi/TOT.h"
#include "tests/psi/SITestSupport.h"

namespace {

TEST(SIBadInput, DescriptorLoopLongerThanTheSectionKeepsWhatLiesInside) {
    // One service whose loop claims 4095 bytes and holds one descriptor before the CRC.
    const auto section = SectionWriter::Header(0x42)
                             .U16(1)
                             .U8(0xC1)
                             .U8(0)
                             .U8(0)
                             .U16(2)
                             .U8(0xFF)
                             .U16(0x0100)
                             .U8(0xFC)
                             .U16(0x8FFF)
                             .Bytes(NetworkName("AB"))
                             .U32(0x11223344)
                             .Done();
    TMPEGTSSDTPacketParserEx parser;
    ParseSection(parser, section, 0x0011);
    const auto& t = parser.Fservice_description_section_class;
    ASSERT_EQ(t.FSDT_serviceCount, 1);
    EXPECT_EQ(t.FSDT_service[0].descriptors_loop_length, 0xFFFu);
    // The loop is handed the 8 bytes left in the section (the descriptor and the CRC bytes).
    EXPECT_GE(t.FSDT_service[0].DVBdescriptors.DescriptorsCount(), 1);
    EXPECT_EQ(t.FSDT_service[0].DVBdescriptors.GetDescriptorsType(0), 0x40);
    EXPECT_EQ(t.CRC_32, 0u);  // past the end: zeros
    const std::string tree = TreeText(parser);
    EXPECT_NE(tree.find("    (a descriptor loop runs 4087 bytes past the end of the section)\n"),
              std::string::npos)
        << tree;
}

TEST(SIBadInput, LyingLengthsInEveryLoopStayInsideTheSection) {
    // Each table's loop lengths set to 0xFFF over a short section: the parsers must neither
    // read outside (sanitizer) nor loop without end, and every entry they count is stored.
    struct Case {
        const char* name;
        std::vector<uint8_t> section;
    };
    const std::vector<Case> cases{
        {"NIT top loop", SectionWriter::Header(0x40)
                             .U16(1)
                             .U8(0xC1)
                             .U16(0)
                             .U16(0xFFFF)
                             .Bytes(NetworkName("N"))
                             .Done()},
        {"NIT entry loop", SectionWriter::Header(0x40)
                               .U16(1)
                               .U8(0xC1)
                               .U16(0)
                               .U16(0xF000)
                               .U16(0xFFFF)
                               .U16(1)
                               .U16(2)
                               .U16(0xFFFF)
                               .Done()},
        {"EIT", SectionWriter::Header(0x4E)
                    .U16(1)
                    .U8(0xC1)
                    .U16(0)
                    .U16(1)
                    .U16(2)
                    .U16(0x4E4E)
                    .U16(7)
                    .U40(0)
                    .U24(0)
                    .U16(0xFFFF)
                    .Done()},
        {"SIT", SectionWriter::Header(0x7F).U16(0xFFFF).U8(0xC1).U16(0).U16(0xFFFF).Done()},
        {"TOT", SectionWriter::Header(0x73, 7).U40(0).U16(0xFFFF).Bytes(NetworkName("T")).Done()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t tid = c.section[0];
        std::string tree;
        if (tid == 0x40) {
            TMPEGTSNITPacketParserEx p;
            ParseSection(p, c.section, 0x0010);
            EXPECT_LE(p.Fnetwork_information_section_class.FTransport_streamCount,
                      kMaxTransportStreams);
            tree = TreeText(p);
        } else if (tid == 0x4E) {
            TMPEGTSEITPacketParserEx p;
            ParseSection(p, c.section, 0x0012);
            EXPECT_EQ(p.Fevent_information_section_class.FEIT_eventCount, 1);
            tree = TreeText(p);
        } else if (tid == 0x7F) {
            TMPEGTSSITPacketParserEx p;
            ParseSection(p, c.section, 0x001F);
            EXPECT_EQ(p.Fselection_information_section_class.FSIT_serviceCount, 0);
            tree = TreeText(p);
        } else {
            TMPEGTSTOTPacketParserEx p;
            ParseSection(p, c.section, 0x0014);
            EXPECT_EQ(p.Ftime_offset_section_class.DVBdescriptors.GetDescriptorsType(0), 0x40);
            tree = TreeText(p);
        }
        EXPECT_NE(tree.find("bytes past the end of the section)"), std::string::npos) << tree;
    }
}

TEST(SIBadInput, SectionsCutOrWithALostContinuationDecodeNothing) {
    // An EIT of 300 bytes: two packets. Alone, the first is cut by the end of the file; with a
    // counter jump before the second, the continuation is lost.
    std::vector<std::vector<uint8_t>> events(20, std::vector<uint8_t>(12, 0));
    SectionWriter w = SectionWriter::Header(0x4E);
    w.U16(1).U8(0xC1).U16(0).U16(1).U16(2).U16(0x4E4E);
    for (const auto& e : events) w.Bytes(e);
    const auto packets = SectionPackets(w.U32(0).Done(), 0x0012, 5);
    ASSERT_EQ(packets.size(), 2u);
    auto jumped = packets;
    jumped[1][3] = static_cast<uint8_t>((jumped[1][3] & 0xF0) | 9);
    for (const auto& stream : {std::vector<std::vector<uint8_t>>{packets[0]}, jumped}) {
        TMPEGTSEITPacketParserEx parser;
        EXPECT_EQ(ParsePackets(parser, stream), S_OK);
        EXPECT_EQ(parser.State(), TSectionParser::SectionState::Truncated);
        EXPECT_EQ(parser.Fevent_information_section_class.FEIT_eventCount, 0);
        EXPECT_NE(TreeText(parser).find("(section truncated: "), std::string::npos);
    }
    TMPEGTSEITPacketParserEx whole;
    EXPECT_EQ(ParsePackets(whole, packets), S_OK);
    EXPECT_EQ(whole.Fevent_information_section_class.FEIT_eventCount, 20);
}

TEST(SIBadInput, EveryEntryOfTheLongestSectionsIsKept) {
    // 339 events without descriptors fill an EIT section of 4083 bytes; 455 running status
    // entries fill a section_length of 4095. More than 256 of each.
    SectionWriter eit = SectionWriter::Header(0x4E);
    eit.U16(1).U8(0xC1).U16(0).U16(1).U16(2).U16(0x4E4E);
    for (int i = 0; i < 339; ++i) eit.U16(i).U40(0xC079124500).U24(0x013000).U16(0x8000);
    TMPEGTSEITPacketParserEx eitParser;
    ParseSection(eitParser, eit.U32(0xFEEDBEEF).Done(), 0x0012);
    const auto& e = eitParser.Fevent_information_section_class;
    ASSERT_EQ(e.FEIT_eventCount, 339);
    EXPECT_EQ(e.FEIT_event[338].event_id, 338u);
    EXPECT_EQ(e.CRC_32, 0xFEEDBEEFu);
    EXPECT_NE(TreeText(eitParser).find("      event #338\n"), std::string::npos);

    SectionWriter rst = SectionWriter::Header(0x71, 0x7);
    for (int i = 0; i < 455; ++i) rst.U16(i).U16(0).U16(0).U16(0).U8(0xFC);
    TMPEGTSRSTPacketParserEx rstParser;
    ParseSection(rstParser, rst.Done(4095), 0x0013);
    ASSERT_EQ(rstParser.Frunning_status_section_class.FRST_eventCount, 455);
    EXPECT_EQ(rstParser.Frunning_status_section_class.FRST_event[454].transport_stream_id, 454u);
}

TEST(SIBadInput, ANewSectionClearsTheListsOfTheLastOne) {
    // The parser is reused: a section with descriptors, then one without, shows none.
    auto sdt = [](const std::vector<uint8_t>& descriptors) {
        SectionWriter w = SectionWriter::Header(0x42);
        w.U16(1).U8(0xC1).U16(0).U16(2).U8(0xFF);
        w.U16(5).U8(0xFC).U16(0x8000 | descriptors.size()).Bytes(descriptors);
        return w.U32(0).Done();
    };
    TMPEGTSSDTPacketParserEx parser;
    const auto& service = parser.Fservice_description_section_class.FSDT_service[0];
    ParseSection(parser, sdt(NetworkName("AB")), 0x0011);
    EXPECT_EQ(service.DVBdescriptors.DescriptorsCount(), 1);
    ParseSection(parser, sdt({}), 0x0011);
    EXPECT_EQ(service.DVBdescriptors.DescriptorsCount(), 0);
    EXPECT_EQ(TreeText(parser).find("descriptors\n"), std::string::npos);
}

}  // namespace
