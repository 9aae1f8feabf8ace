/*
 * Tests the CAT and PMT section parsers. Sections come either from reference packs on PID 0x00C8
 * or are built by hand with Section. SectionStream lays them into packets, and ParseAndDraw hands
 * the first packet to a parser and flattens the drawn field tree to lines. The tests check the
 * decoded table fields and, with InOrder, that given lines appear in the tree in that order.
 * Further tests compare whole packs and a real capture against reference tables, and check that
 * the packet browser picks the right parser for each PID.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>

#include "browse/PacketBrowser.h"
#include "core/NameTables.h"
#include "psi/CAT.h"
#include "psi/PMT.h"
#include "tests/descriptors/DescriptorTestUtil.h"
#include "tests/psi/ReferenceTables.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/StreamFile.h"

namespace {

// A section with pointer_field 0 spread over packets of `pid`, laid out in a file.
std::vector<uint8_t> SectionStream(std::vector<uint8_t> section, uint16_t pid) {
    // The pointer_field of 0 makes the section start right after it, in the first packet only,
    // which is also the only one whose start flag (at == 0) is set.
    section.insert(section.begin(), 0x00);
    std::vector<std::vector<uint8_t>> packets;
    uint8_t cc = 0;
    // Each packet carries 184 payload bytes, so a 216-byte section plus its pointer_field (217
    // bytes) takes two packets of 184 and 33 bytes; the continuity counter wraps through 0 to 15.
    for (size_t at = 0; at < section.size(); at += 184) {
        const auto end = section.begin() + static_cast<long>(std::min(section.size(), at + 184));
        packets.push_back(MakePacket(
            PacketFields{pid, at == 0, static_cast<uint8_t>(cc++ & 15),
                         std::vector<uint8_t>(section.begin() + static_cast<long>(at), end)}));
    }
    return LayPackets(packets);
}

// A section: table_id, section_length from the body and CRC given, body after byte 2.
std::vector<uint8_t> Section(uint8_t tableId, const std::vector<uint8_t>& body,
                             uint32_t crc = 0xDEADBEEF) {
    // section_length counts the body and the four CRC bytes but not the three header bytes. A
    // 5-byte body gives 9, written as 0xB0 | 0 and then 0x09; 0xB0 sets section_syntax_indicator
    // and both reserved bits.
    const size_t length = body.size() + 4;
    std::vector<uint8_t> s{tableId, static_cast<uint8_t>(0xB0 | length >> 8),
                           static_cast<uint8_t>(length)};
    s.insert(s.end(), body.begin(), body.end());
    // The CRC is written most significant byte first and is never computed. The tests below still
    // expect Decoded with the default 0xDEADBEEF, and expect that value shown back.
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
    return s;
}

// Parses the section as the parser would find it in the first packet of its PID.
template <typename Parser>
std::vector<std::string> ParseAndDraw(Parser& parser, const std::vector<uint8_t>& section,
                                      uint16_t pid) {
    // Only the first packet is handed over. The stream and the packet's offset go with it, and
    // SectionSpreadOverPackets shows that a section longer than one packet still decodes this way.
    StreamFile f(SectionStream(section, pid));
    const auto first = f.Packet(0);
    EXPECT_EQ(parser.ParseData(first.data(), 188, f.Stream(), f.Offset(0)), S_OK);
    EXPECT_EQ(parser.State(), TSectionParser::SectionState::Decoded);
    FieldTree tree;
    EXPECT_EQ(parser.UpdateTreeViewNode(tree, FieldTree::kTop), S_OK);
    // The expectations are plain text without indentation, so tree depth is not checked here, only
    // order.
    return UnpaddedLines(tree);
}

// The section of `tableId` among those a reference pack carries on PID 0x00C8.
std::vector<uint8_t> PackSection(const std::string& path, uint8_t tableId) {
    // The first section with that table_id wins. An empty vector means none was found, which each
    // caller asserts against.
    for (auto& s : SectionsOnPid(path, 0xC8))
        if (s[0] == tableId) return s;
    // Returning empty rather than failing lets the caller name the missing table in its own
    // assertion.
    return {};
}

}  // namespace

TEST(CAT, ReferencePackAgreesWithTheReferenceTable) {
    TESSALY_FIXTURE(path, "external/tsduck-test/si-packs/test-005/test-005.pack.ts");
    const std::vector<uint8_t> section = PackSection(path, 0x01);
    ASSERT_FALSE(section.empty());
    TMPEGTSCATPacketParserEx parser;
    const auto lines = ParseAndDraw(parser, section, 1);
    const auto& t = parser.FConditionalAccessTable;
    EXPECT_EQ(t.version_number, 29u);
    EXPECT_EQ(t.current_next_indicator, 1u);
    // Four descriptors are counted, and the fourth has tag 0x90. The count covers every descriptor
    // of the loop, not only those of the CA tag.
    ASSERT_EQ(t.CA_descriptors_count, 4);
    EXPECT_TRUE(InOrder(
        lines, {"PSI", "pointer_field : 0 (8 bits)", "CAT", "table_id : 1 (8 bits)",
                "section_syntax_indicator : 1 (1 bit)", "zero_bit : 0 (1 bit)",
                "reserved1 : 11(b) (2 bits)",
                "section_length : " + std::to_string(section.size() - 3) + " (12 bits)",
                "reserved2 : 111111111111111111(b) (18 bits)", "version_number : 29 (5 bits)",
                "current_next_indicator : 1 (1 bit)", "section_number : 0 (8 bits)",
                "last_section_number : 0 (8 bits)", "CA_descriptors", "CA_descriptor #0",
                "descriptor_tag : 9 (8 bits)", "descriptor_length : 8 (8 bits)",
                "CA_system_ID : 26505 (16 bits)", "reserved : 111(b) (3 bits)",
                "CA_PID : 291 (13 bits)", "private_data_byte : 01 02 03 04 ", "CA_descriptor #1",
                "CA_system_ID : 4660 (16 bits)", "CA_PID : 292 (13 bits)",
                "private_data_byte : 11 12 ", "CA_descriptor #2", "descriptor_length : 4 (8 bits)",
                "CA_system_ID : 1911 (16 bits)", "CA_PID : 293 (13 bits)",
                // A descriptor of another tag is shown as what it is.
                "user_defined", "descriptor_tag : 0x90 (8 bits)"}));
    // Four bytes give eight hex digits, and the ninth char holds the terminator written by
    // snprintf.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%02X%02X%02X%02X", section[section.size() - 4],
                  section[section.size() - 3], section[section.size() - 2], section.back());
    EXPECT_EQ(lines.back(), std::string("CRC_32 : ") + crc + " (32 bits)");
    // The tag 0x90 descriptor is drawn as user_defined, so no fourth CA_descriptor heading appears
    // even though the count is 4.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CA_descriptor #3"), 0);
    // Only descriptors #0 and #1 have private bytes. #2 has length 4, exactly CA_system_ID plus
    // CA_PID.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.rfind("private_data_byte", 0) == 0; }),
        2);
}

// Each body starts with FF FF C1 00 00: 18 reserved bits set, version 0, current_next_indicator 1,
// and section_number and last_section_number 0. With no loop, the CRC then sits at section bytes 8
// to 11.
TEST(CAT, LoopEdges) {
    struct Case {
        const char* what;
        const char* body;  // after section_length, without CRC
        int count;
        std::vector<std::string> lines;
        uint32_t crc;
    };
    // Tracing "three private bytes": 09 07 gives tag 9 and length 7. 0B 00 gives CA_system_ID
    // 2816. E1 00 gives reserved 111 and CA_PID 0x100 = 256. The remaining 0A 0B 0C are the
    // private bytes.
    const Case cases[] = {
        {"empty loop: CRC from bytes 8 to 11",
         "FF FF C1 00 00",
         0,
         {"CA_descriptors", "CRC_32 : DEADBEEF (32 bits)"},
         0xDEADBEEF},
        {"three private bytes",
         "FF FF C1 00 00 09 07 0B 00 E1 00 0A 0B 0C",
         1,
         {"CA_descriptor #0", "CA_PID : 256 (13 bits)", "private_data_byte : 0A 0B 0C "},
         0xDEADBEEF},
        // The second descriptor announces four bytes; the loop holds two: it is kept with what
        // fits, and the CRC is still read from the end of the section.
        {"descriptor too short for the loop",
         "FF FF C1 00 00 09 04 0B 00 E1 00 09 04 0B 00",
         2,
         {"CA_descriptor #1", "CA_system_ID : 2816 (16 bits)",
          "(the data ends inside this descriptor: later fields are missing)",
          "CRC_32 : DEADBEEF (32 bits)"},
         0xDEADBEEF},
        {"descriptor_length past the loop",
         "FF FF C1 00 00 09 10 0B 00 E1 00",
         1,
         {"CA_descriptor #0", "CA_PID : 256 (13 bits)",
          "(the data ends inside this descriptor: later fields are missing)",
          "CRC_32 : DEADBEEF (32 bits)"},
         0xDEADBEEF},
        // Nothing is read past a descriptor_length: a CA descriptor of two bytes has no CA_PID,
        // and the descriptor after it is decoded from its own tag.
        {"short CA descriptor",
         "FF FF C1 00 00 09 02 0B 00 09 04 0C 00 E2 00",
         2,
         {"CA_descriptor #0", "descriptor_length : 2 (8 bits)", "CA_system_ID : 2816 (16 bits)",
          "(the descriptor ends inside these fields: later fields are missing)", "CA_descriptor #1",
          "CA_system_ID : 3072 (16 bits)", "CA_PID : 512 (13 bits)", "CRC_32 : DEADBEEF (32 bits)"},
         0xDEADBEEF},
        // Descriptors of other tags are decoded as what they are, not as CA descriptors.
        {"other descriptors in the loop",
         "FF FF C1 00 00 70 01 01 09 04 0B 00 E1 00 6B 01 05 01 02 AA BB 09 04 0C 00 E2 00",
         5,
         {"CA_descriptors", "adaptation_field_data_descriptor",
          "adaptation_field_data_identifier : 1 (8 bits)", "CA_descriptor #0",
          "CA_PID : 256 (13 bits)", "ancillary_data_descriptor",
          "ancillary_data_identifier : 5 (8 bits)", "unknown_descriptor",
          "descriptor_tag : 0x01 (8 bits)", "CA_descriptor #1", "CA_PID : 512 (13 bits)",
          "CRC_32 : DEADBEEF (32 bits)"},
         0xDEADBEEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMPEGTSCATPacketParserEx parser;
        // The CAT is parsed as if it came on PID 1, its PID in the packet tree test below.
        const auto lines = ParseAndDraw(parser, Section(0x01, Bytes(c.body)), 1);
        EXPECT_EQ(parser.FConditionalAccessTable.CA_descriptors_count, c.count);
        // The CRC is checked in every case, so a descriptor that overruns must not shift where the
        // CRC is read.
        EXPECT_EQ(parser.FConditionalAccessTable.CRC_32, c.crc);
        EXPECT_TRUE(InOrder(lines, c.lines));
    }
}

// 300 descriptors of tag 9 and length 0, two bytes each, fill the loop. Only 256 are stored, and
// the tree ends the loop with a note.
TEST(CAT, AtMost256Descriptors) {
    std::vector<uint8_t> body = Bytes("FF FF C1 00 00");
    for (int i = 0; i < 300; ++i) body.insert(body.end(), {0x09, 0x00});
    // These four zero bytes are still loop bytes, as two more empty descriptors past the cap;
    // Section adds the real CRC after them.
    body.insert(body.end(), {0x00, 0x00, 0x00, 0x00});
    TMPEGTSCATPacketParserEx parser;
    const auto lines = ParseAndDraw(parser, Section(0x01, body), 1);
    EXPECT_EQ(parser.FConditionalAccessTable.CA_descriptors_count, 256);
    EXPECT_EQ(parser.FConditionalAccessTable.CRC_32, 0xDEADBEEFu);
    EXPECT_TRUE(InOrder(
        lines, {"CA_descriptor #255", "(more than 256 descriptors: the rest are not decoded)"}));
}

// The pack's PMT is parsed as coming on PID 0x00C8, where the pack carries it.
TEST(PMT, ReferencePackAgreesWithTheReferenceTable) {
    TESSALY_FIXTURE(path, "external/tsduck-test/si-packs/test-005/test-005.pack.ts");
    const std::vector<uint8_t> section = PackSection(path, 0x02);
    ASSERT_FALSE(section.empty());
    TMPEGTSPMTPacketParserEx parser;
    // program_number is drawn in decimal (0x456 is 1110), while PIDs are drawn in hex with four
    // digits.
    const auto lines = ParseAndDraw(parser, section, 0xC8);
    const TProgramMapTable& t = parser.FProgramMapTable;
    EXPECT_EQ(t.program_number, 0x456u);
    EXPECT_EQ(t.PCR_PID, 0x1234u);
    EXPECT_EQ(t.version_number, 4u);
    ASSERT_EQ(t.Fdescriptors.DescriptorsCount(), 1);
    // DescriptorField reads a named field of a stored descriptor, so the CA descriptor of the
    // program loop is checked by value and not just by tag.
    EXPECT_EQ(DescriptorField(*t.Fdescriptors.GetDescriptor(0), "CA_system_ID"), 0x0777u);
    EXPECT_EQ(DescriptorField(*t.Fdescriptors.GetDescriptor(0), "CA_PID"), 0x0251u);
    ASSERT_EQ(t.ProgramsCount(), 1);
    const TProgram& stream = *t.GetProgram(0);
    EXPECT_EQ(stream.stream_type, 0x12u);
    EXPECT_EQ(stream.elementary_PID, 0x0567u);
    ASSERT_EQ(stream.Fdescriptors.DescriptorsCount(), 2);
    EXPECT_EQ(stream.Fdescriptors.GetDescriptorsType(1), 0x7F);
    // An index equal to the count gives null rather than reading past the stored streams.
    EXPECT_EQ(t.GetProgram(1), nullptr);
    EXPECT_TRUE(InOrder(lines, {"PMT",
                                "table_id : 2 (8 bits)",
                                "program_number : 1110 (16 bits)",
                                "version_number : 4 (5 bits)",
                                "last_section_number : 0 (8 bits)",
                                "reserved : 111(b) (3 bits)",
                                "PCR_PID : 0x1234 (13 bits)",
                                "reserved : 1111(b) (4 bits)",
                                "descriptors",
                                "CA_descriptor",
                                "descriptor_tag : 0x09 (8 bits)",
                                "CA_system_ID : 1911 (16 bits)",
                                "CA_PID : 0x0251 (13 bits)",
                                "streams count : 1",
                                "Stream # 0",
                                "stream_type : 18 " + StreamTypeName(0x12) + " (8 bits)",
                                "elementary_PID : 0x0567 (13 bits)",
                                "descriptors",
                                "ISO_639_language_descriptor",
                                "0",
                                "ISO_639_language_code : 6713957 [fre] (24 bits)",
                                "audio_type : 69 (8 bits)",
                                "1",
                                "ISO_639_language_code : 6579573 [deu] (24 bits)",
                                "audio_type : 120 (8 bits)",
                                "T2MI_descriptor (extension_descriptor)",
                                "descriptor_tag_extension : 17 (8 bits)",
                                "t2mi_stream_id : 2 (3 bits)",
                                "num_t2mi_streams_minus_one : 4 (3 bits)",
                                "pcr_iscr_common_clock_flag : 1 (1 bit)",
                                "reserved_zero_future_use"}));
}

// Every PMT of the stream against the reference tables: program, PCR PID, streams, and the
// tags, lengths and main fields of every descriptor.
TEST(PMT, RealStreamAgreesWithReferenceTables) {
    TESSALY_FIXTURE(ts, "external/tsduck-test/derived/test-020/test-020.ts");
    TESSALY_FIXTURE(ref, "external/tsduck-test/derived/test-020/test-020.tables.txt");
    // Later PMTs of the same PID are ignored, because the capture is only compared on the first
    // one met for each PID.
    std::map<uint32_t, RefTable> expected;  // the first PMT of each PID
    for (RefTable& t : ReadReferenceTables(ref))
        if (t.kind == "PMT" && !expected.count(t.pid)) expected[t.pid] = t;
    ASSERT_EQ(expected.size(), 11u);

    StreamFile f(ts, 188);
    std::map<uint32_t, bool> done;
    for (int64_t i = 0; i < f.Count(); ++i) {
        const auto packet = f.Packet(i);
        // The PID is the low five bits of byte 1 and all of byte 2. For example, 0x41 0x00 gives
        // 0x100 with the start flag 0x40 set.
        const uint32_t pid = (packet[1] & 0x1F) << 8 | packet[2];
        // Only packets that start a section are parsed. done[pid] is reached only for expected
        // PIDs, so done's keys are exactly the expected PIDs whose PMT was met.
        if (!(packet[1] & 0x40) || !expected.count(pid) || done[pid]) continue;
        SCOPED_TRACE(testing::Message() << "PMT on PID " << pid);
        TMPEGTSPMTPacketParserEx parser;
        // ASSERT returns from the test on the first failing PID, so done[pid] is set only after a
        // full comparison.
        ASSERT_EQ(parser.ParseData(packet.data(), 188, f.Stream(), f.Offset(i)), S_OK);
        ASSERT_EQ(parser.State(), TSectionParser::SectionState::Decoded);
        ComparePMT(parser.FProgramMapTable, expected[pid]);
        done[pid] = true;
    }
    EXPECT_EQ(done.size(), expected.size());
}

// Every PMT and CAT of the reference packs. The CAT reads every descriptor of its loop as a CA
// descriptor for as long as six bytes and the descriptor's own length are left.
TEST(CATPMT, ReferencePacksAgreeWithTheReferenceTables) {
    // Messages the parser writes are caught here rather than printed, so they neither clutter nor
    // fail the test.
    DebugCapture quiet;  // tags of other standards end program map loops, with a message
    int compared = 0;
    for (const char* pack :
         {"005", "014", "015", "022", "063", "115", "116", "164", "166", "177", "192", "201"}) {
        const std::string dir =
            std::string("external/tsduck-test/si-packs/test-") + pack + "/test-" + pack;
        const std::string ts = FixturePath(dir + ".pack.ts"),
                          ref = FixturePath(dir + ".tstables.txt");
        // A pack whose files are absent is skipped. The count at the end still requires at least
        // twelve comparisons.
        if (ts.empty() || ref.empty()) continue;
        SCOPED_TRACE(pack);
        auto sections = SectionsOnPid(ts, 0xC8);
        for (const RefTable& want : ReadReferenceTables(ref)) {
            // Any kind other than PMT is taken to be the CAT.
            const uint8_t tableId = want.kind == "PMT" ? 0x02 : 0x01;
            auto it = std::find_if(sections.begin(), sections.end(), [&](const auto& s) {
                // version_number is bits 1 to 5 of byte 5. For example, 0xC9 shifted right by one
                // is 0x64, and its low five bits give 4.
                return s[0] == tableId && (s[5] >> 1 & 0x1F) == want.version;
            });
            ASSERT_NE(it, sections.end()) << want.kind << " version " << want.version;
            const std::vector<uint8_t> section = *it;
            // Removing the matched section means two reference tables of the same kind and version
            // each need a section of their own.
            sections.erase(it);
            SCOPED_TRACE(testing::Message() << want.kind << " version " << want.version);
            if (want.kind == "PMT") {
                TMPEGTSPMTPacketParserEx parser;
                ParseAndDraw(parser, section, 0xC8);
                ComparePMT(parser.FProgramMapTable, want);
            } else {
                TMPEGTSCATPacketParserEx parser;
                ParseAndDraw(parser, section, 1);
                const auto& t = parser.FConditionalAccessTable;
                EXPECT_EQ(t.version_number, want.version);
                // Every descriptor of the loop, whatever its tag.
                ASSERT_EQ(t.CA_descriptors_count, static_cast<int32_t>(want.info.size()));
                for (size_t i = 0; i < want.info.size(); ++i) {
                    EXPECT_EQ(t.CA_descriptor[i].descriptor_tag,
                              static_cast<uint32_t>(want.info[i].tag));
                    EXPECT_EQ(t.CA_descriptor[i].descriptor_length, want.info[i].length);
                }
            }
            ++compared;
        }
    }
    EXPECT_GE(compared, 12);
}

// Tracing the body: program 1, PCR_PID 0x1FFF, program_info_length 0. Then stream type 2 on PID
// 0x100 with no ES info, and stream type 3 on PID 0x101 with three bytes of ES info holding
// stream_identifier tag 0x52 and component_tag 5.
TEST(PMT, StreamsAndLoops) {
    // program 1, PCR_PID 0x1FFF, no program info; two streams, the second with a descriptor.
    const auto section =
        Section(0x02, Bytes("00 01 C1 00 00 FF FF F0 00 02 E1 00 F0 00 03 E1 01 F0 03 52 01 05"));
    TMPEGTSPMTPacketParserEx parser;
    const auto lines = ParseAndDraw(parser, section, 0x100);
    // Empty loops get no "descriptors" node, so only the second stream's loop produces one.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "descriptors"), 1);
    EXPECT_TRUE(InOrder(
        lines,
        {"PCR_PID : 0x1FFF (13 bits)", "program_info_length : 0 (12 bits)", "streams count : 2",
         "Stream # 0", "stream_type : 2 " + StreamTypeName(2) + " (8 bits)",
         "reserved : 7 (3 bits)", "elementary_PID : 0x0100 (13 bits)", "reserved : 15 (4 bits)",
         "ES_info_length : 0 (12 bits)", "Stream # 1", "ES_info_length : 3 (12 bits)",
         "descriptors", "stream_identifier_descriptor", "CRC_32 : 0xDEADBEEF (32 bits)"}));
    const TProgramMapTable& t = parser.FProgramMapTable;
    // An index at the count and a negative index both give null.
    EXPECT_EQ(t.GetProgram(t.ProgramsCount()), nullptr);
    EXPECT_EQ(t.GetProgram(-1), nullptr);

    // The same parser on the next section keeps nothing of this one.
    const auto next = Section(0x02, Bytes("00 02 C1 00 00 E1 00 F0 00"));
    const auto nextLines = ParseAndDraw(parser, next, 0x100);
    EXPECT_EQ(t.ProgramsCount(), 0);
    EXPECT_TRUE(InOrder(nextLines, {"streams count : 0", "CRC_32 : 0xDEADBEEF (32 bits)"}));
}

TEST(PMT, SectionSpreadOverPackets) {
    // Each stream entry is five bytes, so 40 of them make the section 216 bytes and spread it over
    // two packets.
    std::vector<uint8_t> body = Bytes("00 07 C1 00 00 E1 00 F0 00");
    for (int s = 0; s < 40; ++s)
        body.insert(body.end(),
                    {0x1B, static_cast<uint8_t>(0xE1), static_cast<uint8_t>(s), 0xF0, 0x00});
    TMPEGTSPMTPacketParserEx parser;
    const auto lines = ParseAndDraw(parser, Section(0x02, body), 0x1FFE);
    EXPECT_EQ(parser.FProgramMapTable.ProgramsCount(), 40);
    // Stream 39 is on PID 0x100 | 39 = 0x127, so the last entry, which lies in the second packet,
    // is decoded too.
    EXPECT_TRUE(
        InOrder(lines, {"streams count : 40", "Stream # 39", "elementary_PID : 0x0127 (13 bits)",
                        "CRC_32 : 0xDEADBEEF (32 bits)"}));
}

// Loop lengths that run past the section: only the section's bytes are decoded, and the tree
// says where a loop was cut. The section is the last thing in the file, so a stray read would
// show under the sanitizers.
TEST(PMT, LengthsThatLie) {
    struct Case {
        const char* what;
        const char* body;
        int streams;
        std::vector<std::string> lines;
    };
    // Each case names the lines that must appear, and the cut note comes after what was decoded of
    // the loop.
    const std::string cut = "(the loop length runs past the section: only its bytes are decoded)";
    // FF FF gives program_info_length 4095, but only three loop bytes remain. FF 00 gives
    // ES_info_length 3840. In "descriptor_length past its loop", tag 0x52 announces nine bytes in
    // a three-byte loop, yet the stream after it is still found. In the last case, 02 E1 is only
    // two of a stream entry's five bytes, but it still counts as one stream.
    const Case cases[] = {
        {"program_info_length past the section",
         "00 01 C1 00 00 E1 00 FF FF 52 01 05",
         0,
         {"program_info_length : 4095 (12 bits)", "descriptors", "stream_identifier_descriptor",
          cut, "streams count : 0"}},
        {"ES_info_length past the section",
         "00 01 C1 00 00 E1 00 F0 00 02 E1 00 FF 00 52 01 07",
         1,
         {"ES_info_length : 3840 (12 bits)", "descriptors", "component_tag : 0x07 (8 bits)", cut}},
        {"descriptor_length past its loop",
         "00 01 C1 00 00 E1 00 F0 03 52 09 05 02 E1 00 F0 00",
         1,
         {"descriptors", "stream_identifier_descriptor", "streams count : 1", "Stream # 0"}},
        {"stream entry cut by the CRC",
         "00 01 C1 00 00 E1 00 F0 00 02 E1",
         1,
         {"streams count : 1", "Stream # 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMPEGTSPMTPacketParserEx parser;
        // The section is the last thing in the file, so any read past its bytes falls outside the
        // laid-out buffer.
        const auto lines = ParseAndDraw(parser, Section(0x02, Bytes(c.body)), 0x100);
        EXPECT_EQ(parser.FProgramMapTable.ProgramsCount(), c.streams);
        EXPECT_TRUE(InOrder(lines, c.lines));
    }
}

// The packet tree picks the CAT parser for PID 1 and the PMT parser for the PAT's PMT PIDs.
TEST(CATPMT, PacketTreeShowsBoth) {
    // Each section fits one packet with pointer_field 0, the start flag set and continuity counter
    // 0.
    auto packetOf = [](const std::vector<uint8_t>& section, uint16_t pid) {
        std::vector<uint8_t> payload{0x00};
        payload.insert(payload.end(), section.begin(), section.end());
        return MakePacket(PacketFields{pid, true, 0, payload});
    };
    // The PAT (tsid 1, program 1, E1 00) maps program 1 to PID 0x100. This is how the browser
    // learns that the second packet carries a PMT.
    const std::vector<std::vector<uint8_t>> packets = {
        packetOf(Section(0x00, Bytes("00 01 C1 00 00 00 01 E1 00")), 0),
        packetOf(Section(0x02, Bytes("00 01 C1 00 00 E1 00 F0 00 1B E1 00 F0 03 52 01 05")), 0x100),
        packetOf(Section(0x01, Bytes("FF FF C1 00 00 09 04 0B 00 E1 00")), 1),
    };
    StreamFile f(LayPackets(packets));
    TPacketBrowser browser;
    browser.Open(f.Stream());
    std::vector<TTSPacketInfo> rows(3);
    int32_t gray = 0;
    // Three rows must come back. Each row's TableID is then passed to RefreshTSPacket, which draws
    // that packet's tree.
    ASSERT_EQ(browser.RefreshPosition(0, 3, rows.data(), gray), 3);
    struct Case {
        int index;
        std::vector<std::string> lines;
    };
    for (const Case& c : {Case{1,
                               {"PSI", "PMT", "Stream # 0", "elementary_PID : 0x0100 (13 bits)",
                                "stream_identifier_descriptor", "component_tag : 0x05 (8 bits)"}},
                          Case{2,
                               {"PSI", "CAT", "CA_descriptors", "CA_descriptor #0",
                                "CA_system_ID : 2816 (16 bits)", "CA_PID : 256 (13 bits)"}}}) {
        FieldTree tree;
        ASSERT_TRUE(browser.RefreshTSPacket(f.Offset(c.index),
                                            rows[static_cast<size_t>(c.index)].TableID, tree));
        EXPECT_TRUE(InOrder(UnpaddedLines(tree), c.lines)) << c.index;
    }
}
