// The readable extras of the section trees: decoded texts, checked CRCs, undefined times.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "browse/PacketBrowser.h"
#include "core/TextFormat.h"
#include "operations/MPEG_CRC.h"
#include "psi/EIT.h"
#include "psi/SDT.h"
#include "psi/SectionDispatch.h"
#include "psi/TOT.h"
#include "tests/descriptors/DescriptorTestUtil.h"
#include "tests/psi/SITestSupport.h"

namespace {

std::string NotedTree(TSectionParser& parser) {
    FieldTree tree;
    tree.SetNotes(true);
    EXPECT_EQ(parser.UpdateTreeViewNode(tree, FieldTree::kTop), S_OK);
    return tree.ToText("");
}

// The section with a correct CRC_32 in its last four bytes.
std::vector<uint8_t> WithCRC(std::vector<uint8_t> section) {
    const uint32_t crc = MPEGCRC32(section.data(), static_cast<int64_t>(section.size()) - 4);
    for (int i = 0; i < 4; ++i)
        section[section.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return section;
}

// An SDT section with one service whose service descriptor names it `name` (raw bytes).
std::vector<uint8_t> SDTWithName(const std::vector<uint8_t>& name) {
    std::vector<uint8_t> descriptor = {0x48, static_cast<uint8_t>(3 + name.size()), 0x01, 0x00,
                                       static_cast<uint8_t>(name.size())};
    descriptor.insert(descriptor.end(), name.begin(), name.end());
    SectionWriter w = SectionWriter::Header(0x42);
    w.U16(1).U8(0xC1).U8(0).U8(0).U16(2).U8(0xFF);
    w.U16(7).U8(0xFC).U16(0x8000 | descriptor.size()).Bytes(descriptor);
    return WithCRC(w.U32(0).Done());
}

}  // namespace

TEST(ReadableTrees, TextsDecodedAndCRCCheckedOnlyWithNotes) {
    TMPEGTSSDTPacketParserEx parser;
    ParseSection(parser, SDTWithName({'C', 'a', 'f', 0xC2, 'e', 0x8A, 0xA4}), 0x0011);
    const std::string plain = TreeText(parser, "");
    const std::string noted = NotedTree(parser);
    EXPECT_EQ(plain.find("decoded text"), std::string::npos);
    EXPECT_EQ(plain.find("(correct)"), std::string::npos);
    EXPECT_NE(noted.find("\nservice_name\n"), std::string::npos);
    EXPECT_NE(
        noted.find(FieldLine("decoded text", "\"Caf\xC3\xA9\xE2\x86\xB5\xE2\x82\xAC\"") + "\n"),
        std::string::npos);
    EXPECT_NE(noted.find(" (32 bits)\n(correct)\n"), std::string::npos);
    // Every line of the plain tree is still there, in order.
    std::string rest = noted;
    size_t at = 0;
    for (size_t start = 0, end; (end = plain.find('\n', start)) != std::string::npos;
         start = end + 1) {
        at = rest.find(plain.substr(start, end + 1 - start), at);
        ASSERT_NE(at, std::string::npos) << plain.substr(start, end - start);
    }
}

TEST(ReadableTrees, CorruptedCRCSaysWhatItShouldBe) {
    std::vector<uint8_t> section = SDTWithName({'A'});
    const uint32_t good = MPEGCRC32(section.data(), static_cast<int64_t>(section.size()) - 4);
    section.back() ^= 0x01;
    TMPEGTSSDTPacketParserEx parser;
    ParseSection(parser, section, 0x0011);
    EXPECT_NE(NotedTree(parser).find("\n(wrong: computed " + HexStr(good, 8) + ")\n"),
              std::string::npos);
    // The TOT shows its CRC in decimal; it is checked all the same.
    TMPEGTSTOTPacketParserEx tot;
    ParseSection(
        tot, WithCRC(SectionWriter::Header(0x73, 0x7).U40(0xC079124500).U16(0xF000).U32(0).Done()),
        0x0014);
    EXPECT_NE(NotedTree(tot).find(" (32 bits)\n(correct)\n"), std::string::npos);
}

// All ones is "undefined". The 16-bit MJD rolls over on 23 April 2038: a clear top bit counts
// from there to 2128, a set one from 5 August 1948 (these replace the cases that read a clear
// top bit as the 1858-1948 dates). 2100 is not a leap year, where the short formula stops.
TEST(ReadableTrees, UndefinedTimesAndDatesOutsideTheFormulaRange) {
    const struct {
        uint64_t value;
        const char* text;
    } times[] = {
        {0xFFFFFFFFFFull, "undefined"},          {0x0000000000ull, "23.4.2038 00:00:00"},
        {0x0001000000ull, "24.4.2038 00:00:00"}, {0x583F120000ull, "28.2.2100 12:00:00"},
        {0x5840000000ull, "1.3.2100 00:00:00"},  {0x7FFF235959ull, "9.1.2128 23:59:59"},
        {0x8000000000ull, "5.8.1948 00:00:00"},  {0xC079124500ull, "13.10.1993 12:45:00"},
        {0xFFFF235959ull, "22.4.2038 23:59:59"},
    };
    for (const auto& t : times) EXPECT_EQ(MJDUTCToStr(t.value), t.text) << std::hex << t.value;
    EXPECT_EQ(DurationToStr(0xFFFFFF), "undefined");
    EXPECT_EQ(DurationToStr(0x013000), "01:30:00");
}

// The decoded names of the SDT, NIT, BAT and EIT sections of the reference packs are the names
// the other analyser printed beside them.
TEST(ReadableTrees, FixtureNamesMatchTheReferenceTables) {
    const std::regex quoted(R"((?:Event name|Service|Provider): \"([^\"]*)\")");
    // The names of network and bouquet name descriptors, printed on the line after their header.
    const std::regex named(R"(^ *Name: \"([^\"]*)\")");
    int names = 0;
    for (const char* pack : {"test-005", "test-037", "test-042", "test-053", "test-055", "test-063",
                             "test-067", "test-115", "test-134"}) {
        SCOPED_TRACE(pack);
        const std::string base = std::string("external/tsduck-test/si-packs/") + pack + "/" + pack;
        TESSALY_FIXTURE(ts, base + ".pack.ts");
        TESSALY_FIXTURE(ref, base + ".tstables.txt");
        std::set<std::string> decoded;
        for (const auto& section : SectionsOnPid(ts, 0xC8)) {
            const uint8_t id = section[0];
            const char* table = id == 0x40 || id == 0x41   ? "NIT"
                                : id == 0x42 || id == 0x46 ? "SDT"
                                : id == 0x4A               ? "BAT"
                                : id >= 0x4E && id <= 0x6F ? "EIT"
                                                           : nullptr;
            if (!table) continue;
            auto parser = CreateSectionParser(table);
            parser->SetDecodeAnyPID(true);
            ParseSection(*parser, section, 0xC8);
            FieldTree tree;
            tree.SetNotes(true);
            parser->UpdateTreeViewNode(tree, FieldTree::kTop);
            for (FieldTree::Node n = 1; n <= tree.Count(); ++n) {
                const std::string& text = tree.Text(n);
                // The packs hold sound sections: every CRC checks.
                if (text.rfind("CRC_32 ", 0) == 0) {
                    EXPECT_EQ(tree.Text(n + 1), "(correct)");
                }
                if (text.rfind("decoded text ", 0) != 0) continue;
                const size_t open = text.find('"');
                decoded.insert(text.substr(open + 1, text.rfind('"') - open - 1));
            }
        }
        std::ifstream in(ref);
        std::string line, previous;
        bool ourTable = false;
        for (; std::getline(in, line); previous = line) {
            // Only the tables decoded above: "* NIT, TID ...", "* SDT Actual, ..." and so on.
            if (line.rfind("* ", 0) == 0)
                ourTable = line.rfind("* NIT", 0) == 0 || line.rfind("* SDT", 0) == 0 ||
                           line.rfind("* BAT", 0) == 0 || line.rfind("* EIT", 0) == 0;
            if (!ourTable) continue;
            const bool nameDescriptor = previous.find("Network Name (0x40") != std::string::npos ||
                                        previous.find("Bouquet Name (0x47") != std::string::npos;
            std::smatch one;
            if (nameDescriptor && std::regex_search(line, one, named)) {
                ++names;
                EXPECT_EQ(decoded.count(one[1]), 1u) << one[1];
            }
            for (std::sregex_iterator m(line.begin(), line.end(), quoted), end; m != end; ++m) {
                ++names;
                EXPECT_EQ(decoded.count((*m)[1]), 1u) << (*m)[1];
            }
        }
    }
    EXPECT_GT(names, 10);
}

// A packet that starts a TDT and then a TOT shows both, in order; the second under a node
// saying where it starts. Without notes the tree keeps to the first.
TEST(ReadableTrees, EverySectionThePacketStartsIsShown) {
    std::vector<uint8_t> payload = {0x00};  // pointer_field
    const std::vector<uint8_t> tdt = SectionWriter::Header(0x70, 0x7).U40(0xC079124500).Done();
    const std::vector<uint8_t> tot =
        WithCRC(SectionWriter::Header(0x73, 0x7).U40(0xC079124600).U16(0xF000).U32(0).Done());
    payload.insert(payload.end(), tdt.begin(), tdt.end());
    payload.insert(payload.end(), tot.begin(), tot.end());
    StreamFile file(LayPackets({MakePacket(PacketFields{0x0014, true, 0, payload})}));
    TPacketBrowser browser;
    browser.Open(file.Stream());
    FieldTree tree;
    tree.SetNotes(true);
    ASSERT_TRUE(browser.RefreshTSPacket(file.Offset(0), 0x70, tree));
    const std::string text = tree.ToText("");
    const size_t first = text.find("\nTDT\n");
    const size_t later =
        text.find("(a further section starts at byte 13 of the packet, table_id 115)");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(later, std::string::npos);
    EXPECT_LT(first, later);
    EXPECT_NE(text.find("\nTOT\n", later), std::string::npos);
    EXPECT_NE(text.find("[13.10.1993 12:46:00]", later), std::string::npos);
    // Only the first section has the packet's pointer_field.
    EXPECT_NE(text.find("pointer_field"), std::string::npos);
    EXPECT_EQ(text.find("pointer_field", later), std::string::npos);
    FieldTree plain;
    ASSERT_TRUE(browser.RefreshTSPacket(file.Offset(0), 0x70, plain));
    EXPECT_EQ(plain.ToText("").find("further section"), std::string::npos);
}

// A table sent on a PID that the list does not expect it on is decoded when its CRC_32 holds,
// under a line saying it was recognised by its content; with a wrong CRC it is left alone.
TEST(ReadableTrees, SectionOnAnUnexpectedPIDIsRecognisedByItsCRC) {
    const std::vector<uint8_t> good =
        WithCRC(SectionWriter::Header(0x73, 0x7).U40(0xC079124600).U16(0xF000).U32(0).Done());
    std::vector<uint8_t> bad = good;
    bad.back() ^= 0x01;
    for (const bool correct : {true, false}) {
        std::vector<uint8_t> payload = {0x00};  // pointer_field
        const std::vector<uint8_t>& section = correct ? good : bad;
        payload.insert(payload.end(), section.begin(), section.end());
        StreamFile file(LayPackets({MakePacket(PacketFields{0x0200, true, 0, payload})}));
        TPacketBrowser browser;
        browser.Open(file.Stream());
        FieldTree tree;
        tree.SetNotes(true);
        ASSERT_TRUE(browser.RefreshTSPacket(file.Offset(0), -1, tree));
        const std::string text = tree.ToText("");
        EXPECT_NE(text.find("(the payload is not a PES packet"), std::string::npos);
        const size_t found = text.find(
            "(recognised by its content: a TOT section, table_id 115, with a correct CRC_32)");
        EXPECT_EQ(found != std::string::npos, correct) << text;
        if (correct) {
            EXPECT_NE(text.find("[13.10.1993 12:46:00]", found), std::string::npos);
        }
    }
}
