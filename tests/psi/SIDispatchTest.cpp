// The detail tree reaches the service information parsers: through the dispatch rows with the
// table code of the packet's row, and by table name on a PID of its own.
#include <gtest/gtest.h>

#include "browse/PacketBrowser.h"
#include "psi/BAT.h"
#include "psi/NIT.h"
#include "psi/SectionDispatch.h"
#include "tests/psi/SITestSupport.h"

namespace {

// Each case pairs a SectionChoice with the table it must reach. ChooseRow gives the row index into
// kSectionParserRows, whose table name must match, and Choose gives that row's parser. The same
// PID can lead to different tables, as 0x0011 does to BAT and SDT, so the table code decides.
TEST(SIDispatch, EveryServiceInformationRowHasItsParser) {
    const TSectionParsers parsers;
    const struct {
        SectionChoice choice;
        const char* table;
    } cases[] = {
        {{0x0010, true, 0x41, false}, "NIT"}, {{0x0011, true, 0x4A, false}, "BAT"},
        {{0x0011, true, 0x46, false}, "SDT"}, {{0x0012, true, 0x6F, false}, "EIT"},
        {{0x0014, true, 0x70, false}, "TDT"}, {{0x0014, true, 0x73, false}, "TOT"},
        {{0x0013, true, 0x71, false}, "RST"}, {{0x0010, false, 0x72, false}, "ST"},
        {{0x001E, true, 0x7E, false}, "DIT"}, {{0x001F, true, 0x7F, false}, "SIT"},
    };
    for (const auto& c : cases) {
        const int32_t row = TSectionParsers::ChooseRow(c.choice);
        ASSERT_GE(row, 0) << c.table;
        EXPECT_STREQ(kSectionParserRows[static_cast<size_t>(row)].table, c.table);
        TSectionParser* parser = parsers.Choose(c.choice);
        ASSERT_NE(parser, nullptr) << c.table;
        FieldTree tree;
        // The parser writes its tree even before any data; the second child of the first top node
        // carries the table name.
        ASSERT_EQ(parser->UpdateTreeViewNode(tree, FieldTree::kTop), S_OK);
        EXPECT_EQ(tree.Text(tree.Children(tree.Children(FieldTree::kTop)[0])[1]), c.table);
        // The name alone also builds a parser, while an unknown name such as XYZ gives null.
        EXPECT_NE(CreateSectionParser(c.table), nullptr) << c.table;
    }
    EXPECT_EQ(CreateSectionParser("XYZ"), nullptr);
}

// Drives the packet browser the way the detail view does. RefreshPosition fills one row for the
// packet, and that row's TableID chooses the parser that RefreshTSPacket uses to build the tree.
TEST(SIDispatch, PacketTreesOfARealStreamShowTheirTables) {
    TESSALY_FIXTURE(path, "external/tsduck-test/input/test-018.ts");
    const StreamFile file(path, 188);
    TPacketBrowser browser;
    browser.Open(file.Stream());
    const struct {
        int64_t packet;
        const char* line;
    } cases[] = {
        {5, "    NIT\n      table_id                             : 64 (8 bits)\n"},
        {18, "    SDT\n      table_id                             : 66 (8 bits)\n"},
        {12, "      UTC_time                             : 0xE332123505 [13.2.2018 12:35:05]"},
        {13, "    TOT\n      table_id                             : 115 (8 bits)\n"},
    };
    for (const auto& c : cases) {
        std::vector<TTSPacketInfo> row(1);
        int32_t gray = 0;
        ASSERT_EQ(browser.RefreshPosition(file.Offset(c.packet), 1, row.data(), gray), 1);
        FieldTree tree;
        ASSERT_TRUE(browser.RefreshTSPacket(file.Offset(c.packet), row[0].TableID, tree));
        // The tree shows table ids in decimal: 64, 66 and 115 are 0x40, 0x42 and 0x73.
        EXPECT_NE(tree.ToText("  ").find(c.line), std::string::npos) << c.packet;
    }
}

TEST(SIDispatch, ByNameOnAPIDOfItsOwn) {
    // The packed tables carry their sections on PID 0x00C8: packet 1 starts a NIT of 455 bytes
    // that ends in the first bytes of packet 3, packet 3 then starts a BAT.
    TESSALY_FIXTURE(path, "external/tsduck-test/si-packs/test-005/test-005.pack.ts");
    const StreamFile file(path, 188);
    const std::vector<uint8_t> first = file.Packet(1);
    TMPEGTSNITPacketParserEx nit;
    ASSERT_EQ(nit.ParseData(first.data(), 188, file.Stream(), file.Offset(1)), S_OK);
    // The NIT parser does not decode PID 0x00C8 by default, so the first call stores nothing and
    // reports PIDNotDecoded until SetDecodeAnyPID is set.
    EXPECT_EQ(nit.State(), TSectionParser::SectionState::PIDNotDecoded);
    nit.SetDecodeAnyPID(true);
    ASSERT_EQ(nit.ParseData(first.data(), 188, file.Stream(), file.Offset(1)), S_OK);
    const auto& n = nit.Fnetwork_information_section_class;
    EXPECT_EQ(n.table_id, 0x41u);
    // A section_length of 452 plus the three header bytes gives the 455 bytes the NIT occupies.
    EXPECT_EQ(n.section_length, 452u);
    EXPECT_EQ(n.network_or_bouquet_id, 0x4589u);
    ASSERT_EQ(n.FTransport_streamCount, 1);
    EXPECT_EQ(n.FTransport_stream[0].transport_stream_id, 0x6543u);
    EXPECT_EQ(n.FTransport_stream[0].original_network_id, 0x9876u);
    EXPECT_EQ(n.FTransport_stream[0].DVBdescriptors.DescriptorsCount(), 2);

    const std::vector<uint8_t> third = file.Packet(3);
    auto bat = CreateSectionParser("BAT");
    ASSERT_NE(bat, nullptr);
    bat->SetDecodeAnyPID(true);
    // Packet 3 holds the NIT's last bytes before the BAT; the values below show that the parser
    // decodes the BAT starting there.
    ASSERT_EQ(bat->ParseData(third.data(), 188, file.Stream(), file.Offset(3)), S_OK);
    // CreateSectionParser returns the base parser type, so the BAT fields are reached through a
    // cast to the concrete class.
    const auto& b = static_cast<TMPEGTSBATPacketParserEx&>(*bat).Fbouquet_association_section_class;
    EXPECT_EQ(b.network_or_bouquet_id, 0x921Au);
    EXPECT_EQ(b.version_number, 19u);
    EXPECT_EQ(b.current_next_indicator, 0u);
    ASSERT_EQ(b.FTransport_streamCount, 2);
    EXPECT_EQ(b.FTransport_stream[0].transport_stream_id, 0x9823u);
    EXPECT_EQ(b.FTransport_stream[1].original_network_id, 0x9818u);
    EXPECT_EQ(b.DVBdescriptors.GetDescriptorsType(0), 0x47);
}

}  // namespace
