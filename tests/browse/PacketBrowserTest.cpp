#include <gtest/gtest.h>

#include <regex>

#include "browse/PacketBrowser.h"
#include "core/NameTables.h"
#include "core/TextFormat.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pkt(uint16_t pid, uint8_t cc, bool start, Bytes payload = {}) {
    return MakePacket(PacketFields{pid, start, cc, std::move(payload)});
}

// A packet with an adaptation field carrying a PCR (base in 90 kHz), with or without payload.
Bytes PCRPacket(uint16_t pid, uint8_t cc, int64_t base, bool payload, bool start = false,
                Bytes data = {}) {
    Bytes p = Pkt(pid, cc, start);
    p[3] = static_cast<uint8_t>((payload ? 0x30 : 0x20) | cc);
    const int length = payload ? 7 : 183;
    p[4] = static_cast<uint8_t>(length);
    p[5] = 0x10;
    p[6] = static_cast<uint8_t>(base >> 25);
    p[7] = static_cast<uint8_t>(base >> 17);
    p[8] = static_cast<uint8_t>(base >> 9);
    p[9] = static_cast<uint8_t>(base >> 1);
    p[10] = static_cast<uint8_t>((base & 1) << 7 | 0x7E);
    p[11] = 0x00;
    for (int i = 12; i < 5 + length; ++i) p[static_cast<size_t>(i)] = 0xFF;
    std::copy(data.begin(), data.end(), p.begin() + 5 + length);
    return p;
}

Bytes PATPayload() {  // program 1 on PID 0x100, network PID 0x10
    return {0x00, 0x00, 0xB0, 0x11, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x00,
            0xE0, 0x10, 0x00, 0x01, 0xE1, 0x00, 0x12, 0x34, 0x56, 0x78};
}

Bytes PESPayload(uint8_t flags) {  // video PES with a 10 s PTS (and DTS)
    Bytes b{0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x84, flags, 0x0A, 0x31,
            0x00, 0x37, 0x77, 0x41, 0x11, 0x00, 0x37, 0x77,  0x41};
    return b;
}

class Rows : public ::testing::Test {
  protected:
    void Load(const Bytes& bytes, int length = 188, int junk = 0) {
        file_ = std::make_unique<StreamFile>(bytes, length, junk);
        browser_ = std::make_unique<TPacketBrowser>();
        browser_->Open(file_->Stream());
    }
    std::vector<std::string> Refresh(int64_t position, int count = 100) {
        rows_.assign(kRefreshPackets, TTSPacketInfo{});
        made_ = browser_->RefreshPosition(position, count, rows_.data(), gray_);
        std::vector<std::string> lines;
        RowCells cells;
        for (int32_t i = 0; i < made_; ++i) {
            RowCellTexts(rows_[static_cast<size_t>(i)], cells);
            lines.push_back(RowCopyLine(cells, ""));
            colours_.push_back(RowBackground(cells, i, gray_));
        }
        return lines;
    }

    std::unique_ptr<StreamFile> file_;
    std::unique_ptr<TPacketBrowser> browser_;
    std::vector<TTSPacketInfo> rows_;
    std::vector<std::optional<RowColour>> colours_;
    int32_t made_ = 0, gray_ = -1;
};

TEST_F(Rows, CellsAndColours) {
    Bytes eit{0x00, 0x4E, 0xF1, 0x2C};  // a 303-byte section, continued in the next packet
    Load(LayPackets({
        Pkt(0, 0, true, PATPayload()),
        PCRPacket(0x100, 0, 9000, true, true, {0x00, 0x02, 0xB0, 0x0D}),  // a PMT with a PCR
        Pkt(0x101, 0, true, PESPayload(0xC0)),
        PCRPacket(0x101, 0, 335295000, false),  // 01:02:05.50
        Pkt(0x1FFF, 0, false),
        Pkt(0x10, 0, true, {0x00, 0x42, 0xF0, 0x10}),  // table_id 0x42 does not count on PID 0x10
        Pkt(0x12, 3, true, eit),
        Pkt(0x12, 4, false),
        [] {
            auto p = Pkt(0x55, 0, false);
            p[3] = 0x00;
            return p;
        }(),                                    // adaptation_field_control 0
        Pkt(0x101, 1, true, PESPayload(0x40)),  // forbidden flags 1: no time stamp shown
        [] {
            auto p = Pkt(0x101, 2, true, PESPayload(0xC0));
            p[3] = 0x90 | 2;  // scrambled (transport_scrambling_control 2): no PES cells
            return p;
        }(),
    }));
    const auto lines = Refresh(0);
    const std::vector<std::string> expected{
        "0x0000000000000000, 0x0000, , , , , 1, 1, 0, PAT, PLD, ",
        "0x00000000000000BC, 0x0100, , 00:00:00.10, , , 1, 3, 0, PMT, AF+PLD, ",
        "0x0000000000000178, 0x0101, 0xE0, , 00:00:10.00, 00:00:10.00, 1, 1, 0, , PLD, ",
        "0x0000000000000234, 0x0101, , 01:02:05.50, , , 0, 2, 0, , AF, ",
        "0x00000000000002F0, 0x1FFF, , , , , 0, 1, 0, , NULL, ",
        // A payload that does not begin with 00 00 01 shows no PES cells.
        "0x00000000000003AC, 0x0010, , , , , 1, 1, 0, , PLD, ",
        "0x0000000000000468, 0x0012, , , , , 1, 1, 3, EIT-ATSPF, PLD, ",
        "0x0000000000000524, 0x0012, , , , , 0, 1, 4, EIT-ATSPF, PLD, ",
        "0x00000000000005E0, 0x0055, , , , , 0, 0, 0, , , ",
        "0x000000000000069C, 0x0101, 0xE0, , , , 1, 1, 1, , PLD, ",
        "0x0000000000000758, 0x0101, , , , , 1, 1, 2, , PLD, ",
    };
    EXPECT_EQ(lines, expected);
    using C = std::optional<RowColour>;
    const RowColour grey{0xF0, 0xF0, 0xF0};
    const std::vector<C> colours{RowColour{0xFF, 0xE0, 0xE0},
                                 RowColour{0xC9, 0xE9, 0xFF},
                                 RowColour{0xFF, 0xFF, 0xE0},
                                 RowColour{0xE0, 0xFF, 0xE0},
                                 grey,
                                 C{},
                                 grey,
                                 C{},
                                 grey,
                                 C{},
                                 grey};
    EXPECT_EQ(gray_, 0);
    EXPECT_EQ(colours_, colours);
}

// The PAT in force before the position decides which PID is a PMT; grey stripes follow the
// packet number.
TEST_F(Rows, PATInForceBeforeThePosition) {
    std::vector<Bytes> packets{Pkt(0, 0, true, PATPayload())};
    for (int i = 0; i < 150; ++i) packets.push_back(Pkt(0x200, static_cast<uint8_t>(i), false));
    packets.push_back(Pkt(0x100, 0, true, {0x00, 0x02}));
    Load(LayPackets(packets));
    const auto lines = Refresh(150 * 188, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(", PMT, "), std::string::npos);
    EXPECT_TRUE(browser_->IsPMT(0x100));
    EXPECT_FALSE(browser_->IsPMT(0x10));  // the network PID is not a PMT
    EXPECT_EQ(gray_, 0);
    Refresh(151 * 188, 1);
    EXPECT_EQ(gray_, 1);
}

// A PAT in the one packet before the position, with no earlier packet to confirm its sync
// byte, is still the PAT in force (at 188 and at 192 bytes with junk).
TEST_F(Rows, PATInTheOnlyPacketBeforeThePosition) {
    for (const auto& [length, junk] : {std::pair{188, 0}, std::pair{192, 4}}) {
        SCOPED_TRACE(length);
        Load(LayPackets({Pkt(0, 0, true, PATPayload()), Pkt(0x100, 0, true, {0x00, 0x02})}, length,
                        junk),
             length, junk);
        const auto lines = Refresh(junk + length, 1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(", PMT, "), std::string::npos);
    }
}

// A 192-byte file with 4 bytes of junk: rows start at the next sync byte, and the last packet
// counts although its trailer is missing.
TEST_F(Rows, ResynchronisesAndKeepsTheLastPacket) {
    Bytes bytes =
        LayPackets({Pkt(0x30, 0, false), Pkt(0x30, 1, false), Pkt(0x30, 2, false)}, 192, 4);
    bytes.resize(bytes.size() - 4);
    Load(bytes, 192, 4);
    auto lines = Refresh(192);  // 4 bytes before the second packet
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(rows_[0].Offset, 196);
    EXPECT_EQ(rows_[1].Offset, 388);
    lines = Refresh(388);  // the last packet alone
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(rows_[0].Offset, 388);
    bytes.pop_back();
    Load(bytes, 192, 4);
    EXPECT_EQ(Refresh(388).size(), 0u);  // 187 bytes: no packet
}

TEST_F(Rows, SeenPIDsAndProgramsAreReported) {
    Load(LayPackets({Pkt(0, 0, true, PATPayload()), Pkt(0x101, 0, false)}));
    std::vector<uint16_t> pids;
    std::vector<uint32_t> programs;
    browser_->SetSeenSink({[&](uint16_t pid) { pids.push_back(pid); },
                           [&](uint32_t program) { programs.push_back(program); }});
    Refresh(0);
    EXPECT_EQ(pids, (std::vector<uint16_t>{0, 0x101}));
    // Met in the PAT row and as the PAT in force; the window's lists keep each once.
    EXPECT_EQ(programs, (std::vector<uint32_t>{0, 1, 0, 1}));
}

class Trees : public Rows {
  protected:
    std::string Tree(int64_t offset, int32_t code) {
        FieldTree tree;
        EXPECT_TRUE(browser_->RefreshTSPacket(offset, code, tree));
        return tree.ToText("  ");
    }
};

TEST_F(Trees, HeaderAdaptationFieldSectionAndPES) {
    Load(LayPackets({Pkt(0, 0, true, PATPayload()), PCRPacket(0x101, 0, 335295000, false),
                     Pkt(0x101, 1, true, PESPayload(0x80)), Pkt(0x02, 0, true, {0x00, 0x03}), [] {
                         auto p = Pkt(0x44, 0, false);
                         p[3] = 0x20;  // adaptation field of length 0
                         p[4] = 0;
                         return p;
                     }()}));
    const std::string pat = Tree(0, kTablePAT);
    EXPECT_EQ(pat.substr(0, pat.find("  PSI\n")),
              "Packet\n"
              "  sync_byte                            : 0x47 (8 bits)\n"
              "  transport_error_indicator            : 0 (1 bit)\n"
              "  payload_unit_start_indicator         : 1 (1 bit)\n"
              "  transport_priority                   : 0 (1 bit)\n"
              "  PID                                  : 0x0000 (13 bits)\n"
              "  transport_scrambling_control         : 0 (2 bits)\n"
              "  adaptation_field_control             : 1 (2 bits)\n"
              "  continuity_counter                   : 0 (4 bits)\n");
    EXPECT_NE(pat.find("  PSI\n    pointer_field"), std::string::npos);
    EXPECT_NE(
        pat.find(
            "        PID                                  : 0x0100[Program Map PID] (13 bits)\n"),
        std::string::npos);
    EXPECT_EQ(pat.find("Payload"), std::string::npos);

    const std::string pcr = Tree(188, -1);
    EXPECT_NE(pcr.find("  adaptation_field\n"
                       "    adaptation_field_length              : 183 (8 bits)\n"
                       "    discontinuity_indicator              : 0 (1 bit)\n"
                       "    random_access_indicator              : 0 (1 bit)\n"
                       "    elementary_stream_priority_indicator : 0 (1 bit)\n"
                       "    PCR_flag                             : 1 (1 bit)\n"
                       "    OPCR_flag                            : 0 (1 bit)\n"
                       "    splicing_point_flag                  : 0 (1 bit)\n"
                       "    transport_private_data_flag          : 0 (1 bit)\n"
                       "    adaption_field_extension_flag        : 0 (1 bit)\n"
                       "    program_clock_reference_base         : 335295000 (33 bits)\n"
                       "    reserved                             : 111111(b) (6 bits)\n"
                       "    program_clock_reference_extension    : 0 (9 bits)\n"
                       "    program_clock_reference              : 01:02:05.50\n"),
              std::string::npos);

    const std::string pes = Tree(2 * 188, -1);
    EXPECT_NE(pes.find("  Payload\n    PES\n      packet_start_code_prefix"), std::string::npos);
    EXPECT_NE(pes.find("      PTS                                : 00:00:10.00\n"),
              std::string::npos);

    const std::string tsdt = Tree(3 * 188, kTableTSDT);  // header only: no parser, no PES
    EXPECT_EQ(tsdt.find("PSI"), std::string::npos);
    EXPECT_EQ(tsdt.find("Payload"), std::string::npos);

    FieldTree tree;
    ASSERT_TRUE(browser_->RefreshTSPacket(4 * 188, -1, tree));
    const FieldTree::Node packet = tree.Children(FieldTree::kTop)[0];
    const FieldTree::Node af = tree.Children(packet).back();
    EXPECT_EQ(tree.Text(af), "adaptation_field");
    EXPECT_EQ(tree.Children(af).size(), 9u);

    EXPECT_FALSE(browser_->RefreshTSPacket(5 * 188, -1, tree));  // past the end
}

TEST(SectionDispatch, FirstMatchingRowDecides) {
    struct Case {
        SectionChoice choice;
        const char* table;  // nullptr: none
    };
    const Case cases[] = {
        {{0x0000, true, kTablePAT, false}, "PAT"}, {{0x0000, false, kTablePAT, false}, nullptr},
        {{0x0100, true, kTablePMT, true}, "PMT"},  {{0x0010, true, 0x40, false}, "NIT"},
        {{0x0011, true, 0x4A, false}, "BAT"},      {{0x0011, true, 0x42, false}, "SDT"},
        {{0x0012, true, 0x50, false}, "EIT"},      {{0x0014, true, 0x73, false}, "TOT"},
        {{0x0014, false, 0x72, false}, "ST"},      {{0x0002, true, kTableTSDT, false}, nullptr},
        {{0x0101, true, -1, false}, nullptr},
    };
    for (const Case& c : cases) {
        const int32_t row = TSectionParsers::ChooseRow(c.choice);
        if (c.table == nullptr) {
            EXPECT_EQ(row, -1);
        } else {
            ASSERT_GE(row, 0) << c.table;
            EXPECT_STREQ(kSectionParserRows[static_cast<size_t>(row)].table, c.table);
        }
    }
}

}  // namespace

namespace {

// Opens `f` in `browser` and calls `each` with every row of the file, a refresh at a time.
template <class Each>
void ForEachRow(TPacketBrowser& browser, const StreamFile& f, Each each) {
    browser.Open(f.Stream());
    std::vector<TTSPacketInfo> rows(kRefreshPackets);
    for (int64_t n = 0; n < f.Count(); n += kRefreshPackets) {
        int32_t gray = 0;
        const int32_t made =
            browser.RefreshPosition(f.Offset(n), kRefreshPackets, rows.data(), gray);
        for (int32_t i = 0; i < made; ++i) each(rows[static_cast<size_t>(i)]);
    }
}

// Corrupted real streams (bytes flipped at random, fixed seed) through every row and tree: run
// under the sanitizers this shows that lying lengths are never followed outside a buffer.
TEST(CorruptStreams, RowsAndTreesStayInBounds) {
    TESSALY_FIXTURE(ts, "external/tsduck-test/input/test-018.ts");
    Bytes bytes = ReadWholeFile(ts);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 400; ++i)
            bytes[next() % bytes.size()] = static_cast<uint8_t>(next() >> 16);
        StreamFile f(bytes);
        TPacketBrowser browser;
        FieldTree tree;
        RowCells cells;
        ForEachRow(browser, f, [&](const TTSPacketInfo& row) {
            RowCellTexts(row, cells);
            browser.RefreshTSPacket(row.Offset, row.TableID, tree);
            // Every section parser on every packet, whatever its PID.
            for (int32_t code : {0, 0x40, 0x42, 0x4E, 0x70, 0x72, 0x7F})
                browser.RefreshTSPacket(row.Offset, code, tree);
        });
    }
}

}  // namespace

namespace {

// Every width suffix of every packet tree reads " (1 bit)" or " (N bits)", over captures that
// carry SI tables with their descriptors, PES headers and adaptation fields.
TEST(TreeTexts, WidthSuffixesReadOneBitOrNBits) {
    const std::regex wrong(R"(\((1 bits|(\d{2,}|[02-9]) bit)\))");
    int checked = 0;
    for (const char* name :
         {"external/tsduck-test/input/test-018.ts", "external/androidx-media/sample_ait.ts",
          "external/androidx-media/sample_h262_mpeg_audio.ts"}) {
        const std::string path = FixturePath(name);
        if (path.empty()) continue;
        StreamFile f(ReadWholeFile(path));
        TPacketBrowser browser;
        FieldTree tree;
        ForEachRow(browser, f, [&](const TTSPacketInfo& row) {
            browser.RefreshTSPacket(row.Offset, row.TableID, tree);
            std::smatch m;
            const std::string text = tree.ToText("  ");
            EXPECT_FALSE(std::regex_search(text, m, wrong))
                << name << " at 0x" << std::hex << row.Offset << ": " << m.str();
            ++checked;
        });
    }
    if (checked == 0) GTEST_SKIP() << "fixtures not found";
}

}  // namespace

namespace {

// A packet without payload (adaptation_field_control 2, or the reserved 0) shows no payload
// node, whatever its payload_unit_start_indicator says; what the adaptation field's length
// leaves after its fields is one stuffing node with its size.
TEST(TreeTexts, NoPayloadNodeWithoutPayloadAndStuffingAsItsOwnNode) {
    const struct {
        const char* name;
        uint8_t control;       // adaptation_field_control
        uint8_t afLength;      // 0xFF: no adaptation field
        const char* stuffing;  // expected stuffing line, or nullptr for none
        bool payloadNode;
    } cases[] = {
        {"null packet of stuffing with PUSI", 2, 183, "176 bytes", false},
        {"reserved control", 0, 0xFF, nullptr, false},
        {"PCR only, no stuffing", 3, 7, nullptr, true},
        {"PCR and 3 stuffing bytes", 3, 10, "3 bytes", true},
        {"flags only and 1 stuffing byte", 3, 2, "1 byte", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> p(188, 0xFF);
        p[0] = 0x47;
        p[1] = 0x40 | 0x01;  // payload_unit_start_indicator, PID 0x100
        p[2] = 0x00;
        p[3] = static_cast<uint8_t>(c.control << 4);
        size_t at = 4;
        if (c.afLength != 0xFF) {
            p[4] = c.afLength;
            p[5] = c.afLength >= 7 ? 0x10 : 0x00;  // PCR_flag
            if (c.afLength >= 7) std::fill(p.begin() + 6, p.begin() + 12, 0x00);
            at = 5 + c.afLength;
        }
        if (c.control & 1) {  // a PES start in the payload
            const uint8_t pes[] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0};
            std::copy(std::begin(pes), std::end(pes), p.begin() + static_cast<long>(at));
        }
        StreamFile f(p);
        TPacketBrowser browser;
        browser.Open(f.Stream());
        FieldTree tree;
        ASSERT_TRUE(browser.RefreshTSPacket(f.Offset(0), -1, tree));
        const std::string text = tree.ToText("  ");
        EXPECT_EQ(text.find("\n  Payload\n") != std::string::npos, c.payloadNode) << text;
        EXPECT_EQ(text.find("PES") != std::string::npos, c.payloadNode) << text;
        if (c.stuffing) {
            EXPECT_NE(text.find(PadRightStr("stuffing_bytes", kFieldNameWidth) + " : " +
                                c.stuffing + "\n"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_EQ(text.find("stuffing_bytes"), std::string::npos) << text;
        }
    }
}

}  // namespace
