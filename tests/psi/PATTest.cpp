/*
 * Tests the PAT packet parser, TMPEGTSPATPacketParserEx, on hand-built and real packets.
 * PATSection builds the section bytes, SplitSection or Pkt wrap them into PID 0 packets, and
 * LayPackets with StreamFile lays them out as a file. The first packet is then handed to ParseData
 * with the stream, from which further packets are read when a section spans packets. Each test
 * checks State, the decoded FProgramAssociationTable fields, and sometimes the tree text from
 * Tree. The gather tests run for 188-, 192- and 204-byte packet lengths. The last test checks a
 * real stream against another analyser's printed tables.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "psi/PAT.h"
#include "tests/support/StreamFile.h"

namespace {

// A PAT section (CRC bytes given, not computed) for the given (program_number, PID) pairs.
std::vector<uint8_t> PATSection(const std::vector<std::pair<uint16_t, uint16_t>>& programs,
                                uint16_t tsid = 0x0438) {
    // section_length counts every byte after the length field: 5 header bytes, 4 per program and 4
    // for the CRC. Two programs give 9 + 8 = 17, as the tree test shows.
    const int length = 9 + 4 * static_cast<int>(programs.size());
    // 0xB0 sets section_syntax_indicator, a zero bit and two reserved bits above the top length
    // bits. 0xD9 is the bits 11 01100 1: reserved, version 12 and current_next_indicator 1.
    std::vector<uint8_t> s{0x00,
                           static_cast<uint8_t>(0xB0 | length >> 8),
                           static_cast<uint8_t>(length),
                           static_cast<uint8_t>(tsid >> 8),
                           static_cast<uint8_t>(tsid),
                           0xD9,
                           0x00,
                           0x00};
    // 0xE0 sets the three reserved bits above the 13-bit PID.
    for (auto [number, pid] : programs) {
        s.insert(s.end(), {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number),
                           static_cast<uint8_t>(0xE0 | pid >> 8), static_cast<uint8_t>(pid)});
    }
    // Fixed CRC bytes. The tests expect them to be decoded as 0xDEADBEEF, so no CRC match is
    // required.
    s.insert(s.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    return s;
}

std::vector<uint8_t> Pkt(uint16_t pid, uint8_t cc, bool start, std::vector<uint8_t> payload) {
    // Every packet built here carries its whole payload. The continuity counter comes from cc, and
    // the payload_unit_start_indicator from start.
    return MakePacket(PacketFields{pid, start, cc, std::move(payload)});
}

// Splits a section over packets of PID 0 (184 payload bytes each, pointer_field 0 first).
std::vector<std::vector<uint8_t>> SplitSection(std::vector<uint8_t> section, uint8_t cc = 0) {
    // The prepended pointer_field 0 takes one payload byte, so the first packet holds 183 section
    // bytes. The 252-byte section of the gather tests therefore needs 253 bytes, giving packets of
    // 184 and 69 payload bytes.
    section.insert(section.begin(), 0x00);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at < section.size(); at += 184) {
        const auto end = section.begin() + static_cast<long>(std::min(section.size(), at + 184));
        // The counter goes up by one per packet, modulo 16. Only the first packet has
        // payload_unit_start set.
        packets.push_back(Pkt(0, static_cast<uint8_t>(cc++ & 15), at == 0,
                              std::vector<uint8_t>(section.begin() + static_cast<long>(at), end)));
    }
    return packets;
}

std::string Tree(TMPEGTSPATPacketParserEx& parser) {
    FieldTree tree;
    // A tree that cannot be built fails the calling test through EXPECT but still returns the
    // text.
    EXPECT_EQ(parser.UpdateTreeViewNode(tree, FieldTree::kTop), S_OK);
    return tree.ToText("  ");
}

TEST(PAT, TreeShowsEveryFieldInOrder) {
    const auto packet = Pkt(0, 0, true, [] {
        auto s = PATSection({{0, 0x10}, {1, 0x100}});
        // The pointer_field 0 goes before the section bytes.
        s.insert(s.begin(), 0x00);
        return s;
    }());
    TMPEGTSPATPacketParserEx parser;
    ASSERT_EQ(parser.ParseData(packet.data(), 188, TSFileStream{}, 0), S_OK);
    EXPECT_EQ(Tree(parser),
              "PSI\n"
              "  pointer_field                        : 0 (8 bits)\n"
              "  PAT\n"
              "    table_id                             : 0 (8 bits)\n"
              "    section_syntax_indicator             : 1 (1 bit)\n"
              "    zero_bit                             : 0 (1 bit)\n"
              "    reserved                             : 11(b) (2 bits)\n"
              "    section_length                       : 17 (12 bits)\n"
              "    transport_stream_id                  : 1080 (16 bits)\n"
              "    reserved                             : 11(b) (2 bits)\n"
              "    version_number                       : 12 (5 bits)\n"
              "    current_next_indicator               : 1 (1 bit)\n"
              "    section_number                       : 0 (8 bits)\n"
              "    last_section_number                  : 0 (8 bits)\n"
              "    program_count                        : 2\n"
              "    Programs\n"
              "      Program #0\n"
              "        program_number                       : 0 (16 bits)\n"
              "        reserved                             : 111(b) (3 bits)\n"
              "        PID                                  : 0x0010[Network PID] (13 bits)\n"
              "      Program #1\n"
              "        program_number                       : 1 (16 bits)\n"
              "        reserved                             : 111(b) (3 bits)\n"
              "        PID                                  : 0x0100[Program Map PID] (13 bits)\n"
              "    CRC32                                : 0xDEADBEEF (32 bits)\n");
}

// Sections laid in one packet: where the section starts and how long it claims to be.
TEST(PAT, SectionLayoutsInOnePacket) {
    struct Case {
        const char* name;
        uint8_t pointer;
        // The patched length does not change the bytes actually present, so the length can claim
        // fewer bytes than were built.
        int sectionLength;  // patched into the section header
        int padTo;          // section bytes made to fill up to this many (0: as built)
        int32_t count;
        uint32_t crc;
    };
    const Case cases[] = {
        {"one program", 0, 13, 0, 1, 0xDEADBEEF},
        {"no program, CRC from bytes 8-11", 0, 9, 0, 0, 0x0001E100},
        {"pointer skips 5 bytes", 5, 13, 0, 1, 0xDEADBEEF},
        {"length below 9 decodes no entry", 0, 4, 0, -1, 0},  // CRC beyond the section reads 0
        {"fills the packet exactly", 3, 177, 180, 42, 0xDEADBEEF},
    };
    for (const Case& c : cases) {
        auto section = PATSection({{1, 0x100}});
        section[1] = static_cast<uint8_t>(0xB0 | c.sectionLength >> 8);
        section[2] = static_cast<uint8_t>(c.sectionLength);
        if (c.padTo > 0) {
            // Pads with zero entries up to padTo − 4 bytes, then puts the CRC bytes at the end.
            section.resize(static_cast<size_t>(c.padTo - 4), 0x00);
            section.insert(section.end(), {0xDE, 0xAD, 0xBE, 0xEF});
        }
        // The payload is the pointer_field, then that many 0x77 filler bytes, then the section.
        std::vector<uint8_t> payload(c.pointer, 0x77);
        payload.insert(payload.begin(), c.pointer);
        payload.insert(payload.end(), section.begin(), section.end());
        const auto packet = Pkt(0, 0, true, payload);
        TMPEGTSPATPacketParserEx parser;  // no file: nothing may be read from one
        ASSERT_EQ(parser.ParseData(packet.data(), 188, TSFileStream{}, 0), S_OK) << c.name;
        EXPECT_EQ(parser.State(), TSectionParser::SectionState::Decoded) << c.name;
        EXPECT_EQ(parser.pointer_field(), c.pointer) << c.name;
        EXPECT_EQ(parser.FProgramAssociationTable.program_count, c.count) << c.name;
        EXPECT_EQ(parser.FProgramAssociationTable.CRC32, c.crc) << c.name;
    }
}

class PATGather : public ::testing::TestWithParam<int> {};

// 60 programs: 252 bytes of section over two packets, with another PID and a packet of PID 0
// with a wrong counter in between.
TEST_P(PATGather, GathersFromPacketsWithTheNextCounter) {
    // The parameter is the packet length on file (188, 192 or 204). It is passed to both
    // LayPackets and StreamFile so that both use the same layout.
    const int length = GetParam();
    std::vector<std::pair<uint16_t, uint16_t>> programs;
    // Programs 1 to 60 on PIDs 0x100 to 0x13B make a section of 3 + 9 + 240 = 252 bytes.
    for (uint16_t i = 0; i < 60; ++i) programs.emplace_back(i + 1, 0x100 + i);
    // Starting at counter 4 gives the two parts counters 4 and 5.
    auto parts = SplitSection(PATSection(programs), 4);
    ASSERT_EQ(parts.size(), 2u);
    // Between the two parts sit a packet of another PID and a PID 0 packet with counter 9, where 5
    // is the next counter. The parser must pass over both and take parts[1].
    StreamFile f(LayPackets({parts[0], Pkt(0x44, 0, true, {}),
                             Pkt(0, 9, false, std::vector<uint8_t>(184, 0x11)), parts[1]},
                            length, 3),
                 length, 3);
    TMPEGTSPATPacketParserEx parser;
    const auto first = f.Packet(0);
    // The offset of packet 0 in the file is handed in, so the parser knows where to read on from.
    ASSERT_EQ(parser.ParseData(first.data(), 188, f.Stream(), f.Offset(0)), S_OK);
    ASSERT_EQ(parser.State(), TSectionParser::SectionState::Decoded);
    const auto& t = parser.FProgramAssociationTable;
    ASSERT_EQ(t.program_count, 60);
    EXPECT_EQ(t.program_number[59], 60u);
    EXPECT_EQ(t.PID[59], 0x100u + 59);
    EXPECT_EQ(t.CRC32, 0xDEADBEEFu);
    EXPECT_EQ(parser.TransportStreamProgram().continuity_counter, 4u);  // the packet handed in
}

// The continuation's counter was lost: nothing is decoded and the tree says what is missing.
TEST_P(PATGather, LostContinuationEndsTheGather) {
    const int length = GetParam();
    std::vector<std::pair<uint16_t, uint16_t>> programs(60, {1, 0x100});
    auto parts = SplitSection(PATSection(programs), 4);
    // The low nibble of byte 3 is the continuity counter, and 0x10 keeps payload only. So the
    // continuation has counter 6 where 5 was expected.
    parts[1][3] = 0x16;  // counter 6 instead of 5
    StreamFile f(LayPackets(parts, length), length);
    TMPEGTSPATPacketParserEx parser;
    const auto first = f.Packet(0);
    ASSERT_EQ(parser.ParseData(first.data(), 188, f.Stream(), 0), S_OK);
    EXPECT_EQ(parser.State(), TSectionParser::SectionState::Truncated);
    // Only the 183 bytes of the first packet arrived, so 252 − 183 = 69 bytes are missing.
    EXPECT_EQ(parser.MissingBytes(), 252 - 183);
    EXPECT_EQ(parser.FProgramAssociationTable.program_count, 0);
    EXPECT_EQ(Tree(parser),
              "PSI\n  pointer_field                        : 0 (8 bits)\n  PAT\n"
              "    (section truncated: 69 bytes missing)\n");
}

INSTANTIATE_TEST_SUITE_P(Lengths, PATGather, ::testing::Values(188, 192, 204));

// Bad continuations: a missing sync byte, no payload, or a new section starting too early.
TEST(PAT, BadContinuationsEndTheGather) {
    std::vector<std::pair<uint16_t, uint16_t>> programs(60, {1, 0x100});
    // The split starts at counter 0, so the unspoiled continuation has counter 1.
    const auto parts = SplitSection(PATSection(programs));
    struct Case {
        const char* name;
        void (*spoil)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"no sync byte", [](std::vector<uint8_t>& p) { p[0] = 0x46; }},
        {"no payload",
         [](std::vector<uint8_t>& p) {
             // Adaptation field control 10 (0x20) marks adaptation field only, keeping the
             // counter. A length of 183 fills the rest of the packet, so no payload byte is left.
             p[3] = static_cast<uint8_t>(0x20 | (p[3] & 15));
             p[4] = 183;
         }},
        {"new section after 10 bytes",
         [](std::vector<uint8_t>& p) {
             // Sets payload_unit_start_indicator. Byte 4 is then read as a pointer_field of 10, so
             // only 10 of the 69 needed bytes come before the next section.
             p[1] |= 0x40;
             p[4] = 10;
         }},
    };
    for (const Case& c : cases) {
        auto second = parts[1];
        c.spoil(second);
        StreamFile f(LayPackets({parts[0], second}));
        TMPEGTSPATPacketParserEx parser;
        ASSERT_EQ(parser.ParseData(parts[0].data(), 188, f.Stream(), 0), S_OK) << c.name;
        EXPECT_EQ(parser.State(), TSectionParser::SectionState::Truncated) << c.name;
    }
}

// A continuation packet that has payload_unit_start set still contributes the bytes that lie
// before the section its pointer points to.
TEST(PAT, ContinuationWithPayloadStartContributesBytesBeforeItsPointer) {
    std::vector<std::pair<uint16_t, uint16_t>> programs(60, {7, 0x123});
    auto parts = SplitSection(PATSection(programs));
    // The second packet carries the 69-byte tail, then a new section.
    std::vector<uint8_t> payload{69};
    payload.insert(payload.end(), parts[1].begin() + 4, parts[1].begin() + 4 + 69);
    payload.insert(payload.end(), {0x00, 0xB0, 0x09});
    StreamFile f(LayPackets({parts[0], Pkt(0, 1, true, payload)}));
    TMPEGTSPATPacketParserEx parser;
    ASSERT_EQ(parser.ParseData(parts[0].data(), 188, f.Stream(), 0), S_OK);
    ASSERT_EQ(parser.State(), TSectionParser::SectionState::Decoded);
    EXPECT_EQ(parser.FProgramAssociationTable.program_count, 60);
    EXPECT_EQ(parser.FProgramAssociationTable.CRC32, 0xDEADBEEFu);
}

TEST(PAT, RefusesWhatIsNotAPacketAndNotesOddPackets) {
    TMPEGTSPATPacketParserEx parser;
    auto packet = Pkt(0, 0, true, {0x00});
    packet[0] = 0x46;
    // A packet without the 0x47 sync byte is refused outright with E_FAIL.
    EXPECT_EQ(parser.ParseData(packet.data(), 188, TSFileStream{}, 0), E_FAIL);

    const auto other = Pkt(0x11, 0, true, {0x00, 0x42});
    // A packet on another PID is accepted with S_OK but is not decoded.
    EXPECT_EQ(parser.ParseData(other.data(), 188, TSFileStream{}, 0), S_OK);
    EXPECT_EQ(parser.State(), TSectionParser::SectionState::PIDNotDecoded);

    // A pointer_field of 184 points beyond the 183 payload bytes that follow it.
    const auto pastEnd = Pkt(0, 0, true, {184});
    EXPECT_EQ(parser.ParseData(pastEnd.data(), 188, TSFileStream{}, 0), S_OK);
    EXPECT_EQ(parser.State(), TSectionParser::SectionState::PointerPastEnd);
    EXPECT_NE(Tree(parser).find("(pointer_field 184 points past the end of the packet)"),
              std::string::npos);

    // A header cut by the packet end, with no file to continue from.
    std::vector<uint8_t> cut(182, 0xFF);
    // The pointer skips almost the whole payload, so the section starts too close to the packet
    // end for its three header bytes. The empty TSFileStream gives nothing to continue from.
    cut[0] = 181;
    cut[182 - 1] = 0x00;
    const auto headerCut = Pkt(0, 0, true, cut);
    EXPECT_EQ(parser.ParseData(headerCut.data(), 188, TSFileStream{}, 0), S_OK);
    EXPECT_EQ(parser.State(), TSectionParser::SectionState::Truncated);
    EXPECT_NE(Tree(parser).find("(section truncated: header incomplete)"), std::string::npos);
}

// The PAT of a real multiplex agrees with the table another analyser printed.
TEST(PAT, RealStreamAgreesWithReferenceTable) {
    TESSALY_FIXTURE(ts, "external/tsduck-test/derived/test-020/test-020.ts");
    TESSALY_FIXTURE(ref, "external/tsduck-test/derived/test-020/test-020.tables.txt");
    std::ifstream in(ref);
    std::string line;
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    // Matches "Program:" or "NIT:" entries. Group 2 is the decimal program number and group 3 the
    // decimal PID.
    const std::regex entry(R"((Program|NIT):\s+(\d+) \(0x[0-9A-F]+\)\s+PID:\s+(\d+))");
    bool inPAT = false;
    while (std::getline(in, line)) {
        // A line starting with "* " opens a new table block, and only a "* PAT" block turns
        // collection on.
        if (line.rfind("* ", 0) == 0) inPAT = line.rfind("* PAT", 0) == 0;
        std::smatch m;
        if (inPAT && std::regex_search(line, m, entry))
            expected.emplace_back(std::stoul(m[2]), std::stoul(m[3]));
    }
    ASSERT_EQ(expected.size(), 12u);

    StreamFile f(ts, 188);
    int decoded = 0;
    for (int64_t i = 0; i < f.Count(); ++i) {
        const auto packet = f.Packet(i);
        // Masking with 0x5F drops the error and priority bits. Equality with 0x40 then means
        // payload_unit_start is set and the high PID bits are zero. Together with a zero byte 2,
        // this picks each packet of PID 0 that starts a section.
        if ((packet[1] & 0x5F) != 0x40 || packet[2] != 0) continue;
        // A fresh parser for each packet, so no state carries over from an earlier PAT.
        TMPEGTSPATPacketParserEx parser;
        ASSERT_EQ(parser.ParseData(packet.data(), 188, f.Stream(), f.Offset(i)), S_OK);
        ASSERT_EQ(parser.State(), TSectionParser::SectionState::Decoded);
        const auto& t = parser.FProgramAssociationTable;
        EXPECT_EQ(t.transport_stream_id, 1080u);
        EXPECT_EQ(t.version_number, 12u);
        ASSERT_EQ(t.program_count, static_cast<int32_t>(expected.size()));
        for (int32_t e = 0; e < t.program_count; ++e) {
            EXPECT_EQ(std::make_pair(t.program_number[e], t.PID[e]),
                      expected[static_cast<size_t>(e)]);
        }
        ++decoded;
    }
    // Fails if the stream held no PAT start that could be decoded.
    EXPECT_GT(decoded, 0);
}

}  // namespace
