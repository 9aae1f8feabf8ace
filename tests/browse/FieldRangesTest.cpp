// The byte ranges of the detail tree: each field names the bytes of the file it was read from.
#include <gtest/gtest.h>

#include <string>

#include "browse/PacketBrowser.h"
#include "core/NameTables.h"
#include "core/StreamDetection.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamFile.h"

namespace {

bool Below(const FieldTree& tree, FieldTree::Node node, FieldTree::Node from) {
    for (; node != FieldTree::kTop; node = tree.Parent(node))
        if (tree.Parent(node) == from) return true;
    return from == FieldTree::kTop;
}

// The occurrence-th node below `from`, in the order drawn, whose text is `label` or starts with
// it and a blank (a padded field name).
FieldTree::Node Find(const FieldTree& tree, const std::string& label, int occurrence = 0,
                     FieldTree::Node from = FieldTree::kTop) {
    for (FieldTree::Node n = 1; n <= tree.Count(); ++n) {
        const std::string& text = tree.Text(n);
        const bool match =
            text.rfind(label, 0) == 0 && (text.size() == label.size() || text[label.size()] == ' ');
        if (match && Below(tree, n, from) && occurrence-- == 0) return n;
    }
    return FieldTree::kTop;
}

struct Opened {
    std::unique_ptr<StreamFile> file;
    TPacketBrowser browser;
    std::vector<TTSPacketInfo> rows;
    int64_t size = 0;
};

// Opens a fixture as the window does and lists its first packets.
bool Open(const std::string& path, Opened& o) {
    int32_t length = 0;
    int32_t junk = 0;
    if (!IsTS(path, length, junk)) return false;
    o.file = std::make_unique<StreamFile>(path, length, junk);
    o.browser.Open(o.file->Stream());
    o.size = static_cast<int64_t>(ReadWholeFile(path).size());
    return true;
}

// The table code the list gives the packet at `offset`.
int32_t TableCode(Opened& o, int64_t offset) {
    TTSPacketInfo row{};
    int32_t gray = 0;
    o.rows.assign(kRefreshPackets, TTSPacketInfo{});
    if (o.browser.RefreshPosition(offset, 1, o.rows.data(), gray) < 1) return kTableNone;
    row = o.rows[0];
    return row.Offset == offset ? row.TableID : kTableNone;
}

FieldTree TreeAt(Opened& o, int64_t offset) {
    FieldTree tree;
    o.browser.RefreshTSPacket(offset, TableCode(o, offset), tree);
    return tree;
}

// Every range lies inside its nearest ranged ancestor, inside the file, and inside one
// transport packet of the shown packet's PID (the packets a section or PES is read from).
// A node that runs on into a later packet covers its first part, up to its packet's end; its
// children in later packets lie after it. Returns the number of ranges outside the shown packet.
int CheckRanges(const FieldTree& tree, const Opened& o, int64_t shown, const std::string& where) {
    const TSFileStream& s = o.file->Stream();
    uint8_t shownPacket[188];
    s.ReadPacket(shown, shownPacket);
    const uint32_t pid = (shownPacket[1] & 0x1Fu) << 8 | shownPacket[2];
    // A 192-byte packet is the 4 bytes before its sync byte and its 188 transport bytes.
    const int64_t lead = s.PacketLength == 192 ? 4 : 0;
    const int64_t origin = s.JunkLength - lead;
    auto packetOf = [&](int64_t offset) {
        const int64_t from = offset - origin;
        return origin +
               (from >= 0 ? from : from - s.PacketLength + 1) / s.PacketLength * s.PacketLength;
    };
    int elsewhere = 0;
    for (FieldTree::Node n = 1; n <= tree.Count(); ++n) {
        const FieldByteRange r = tree.Range(n);
        if (r.length == 0) continue;
        const std::string at = where + " node \"" + tree.Text(n) + "\"";
        EXPECT_GT(r.length, 0) << at;
        EXPECT_GE(r.offset, 0) << at;
        EXPECT_LE(r.offset + r.length, o.size) << at;
        for (FieldTree::Node a = tree.Parent(n); a != FieldTree::kTop; a = tree.Parent(a)) {
            const FieldByteRange ar = tree.Range(a);
            if (ar.length == 0) continue;
            if (packetOf(r.offset) > packetOf(ar.offset)) {
                EXPECT_EQ(ar.offset + ar.length, packetOf(ar.offset) + lead + 188)
                    << at << " lies in a later packet than \"" << tree.Text(a)
                    << "\", which stops before its packet's end";
            } else {
                EXPECT_TRUE(r.offset >= ar.offset && r.offset + r.length <= ar.offset + ar.length)
                    << at << " lies outside its ancestor \"" << tree.Text(a) << "\"";
            }
            break;
        }
        const int64_t packet = packetOf(r.offset);
        EXPECT_LE(r.offset + r.length, packet + lead + 188) << at << " runs out of its packet";
        if (packet + lead != shown) {
            ++elsewhere;
            uint8_t other[188];
            if (!s.ReadPacket(packet + lead, other)) {
                ADD_FAILURE() << at << " lies in no packet";
                continue;
            }
            EXPECT_EQ((other[1] & 0x1Fu) << 8 | other[2], pid) << at << " lies in another PID";
            EXPECT_GE(r.offset, packet + lead + 4)
                << at << " lies in a continuation packet's header";
        }
    }
    return elsewhere;
}

// Every packet of every fixture kind: header, adaptation field, PES, each table, descriptors,
// sections gathered from several packets.
TEST(FieldRanges, EveryNodeLiesInsideItsParentTheFileAndItsPackets) {
    const char* fixtures[] = {
        "external/tsduck-test/input/test-018.ts",
        "external/tsduck-test/derived/test-020/test-020.ts",
        "external/phpbg-dvbpsi/16_mpegts_eit_packets.ts",
        "generated/g03_h264_ac3_m2ts.m2ts",
        "generated/g09_h264_ac3_dvb.ts",
        "generated/d2_misaligned_truncated.ts",
    };
    int checked = 0;
    for (const char* name : fixtures) {
        const std::string path = FixturePath(name);
        if (path.empty()) continue;
        Opened o;
        ASSERT_TRUE(Open(path, o)) << name;
        const int64_t count = std::min<int64_t>(o.file->Count(), 600);
        int elsewhere = 0;
        for (int64_t i = 0; i < count; ++i) {
            const int64_t offset = o.file->Offset(i);
            const FieldTree tree = TreeAt(o, offset);
            elsewhere +=
                CheckRanges(tree, o, offset, std::string(name) + " packet " + std::to_string(i));
            ++checked;
        }
        // The EIT sections run over several packets: their later fields lie in those.
        if (std::string(name).find("eit") != std::string::npos) {
            EXPECT_GT(elsewhere, 0);
        }
    }
    if (checked == 0) GTEST_SKIP() << "no fixtures found";
}

// A packet with a PCR and a PES header, and a PAT packet, built here.
class KnownRanges : public ::testing::Test {
  protected:
    void Load(const std::vector<uint8_t>& bytes) {
        file_ = std::make_unique<StreamFile>(bytes);
        browser_.Open(file_->Stream());
    }
    FieldTree Tree(int64_t index, int32_t code) {
        FieldTree tree;
        browser_.RefreshTSPacket(file_->Offset(index), code, tree);
        return tree;
    }
    std::unique_ptr<StreamFile> file_;
    TPacketBrowser browser_;
};

TEST_F(KnownRanges, HeaderAdaptationFieldAndPESFieldsCoverTheirBytes) {
    // Packet 1: PID 0x0101, adaptation field with a PCR, then a PES header with a PTS.
    std::vector<uint8_t> pes{0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x84,
                             0x80, 0x05, 0x21, 0x00, 0x37, 0x77, 0x41};
    std::vector<uint8_t> p = MakePacket(PacketFields{0x101, true, 0, {}});
    p[3] = 0x30;
    p[4] = 7;     // adaptation_field_length
    p[5] = 0x10;  // PCR_flag
    for (int i = 6; i < 12; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    std::copy(pes.begin(), pes.end(), p.begin() + 12);
    std::vector<uint8_t> bytes = MakePacket(PacketFields{0x1FFF, false, 0, {}});
    bytes.insert(bytes.end(), p.begin(), p.end());
    Load(bytes);
    const FieldTree tree = Tree(1, kTableNone);
    const int64_t at = 188;
    struct Case {
        const char* label;
        int64_t offset;
        int64_t length;
    } cases[] = {
        {"Packet", at, 188},
        {"sync_byte", at, 1},
        {"transport_error_indicator", at + 1, 1},
        {"PID", at + 1, 2},
        {"continuity_counter", at + 3, 1},
        {"adaptation_field_length", at + 4, 1},
        {"PCR_flag", at + 5, 1},
        {"program_clock_reference_base", at + 6, 5},
        {"program_clock_reference_extension", at + 10, 2},
        {"program_clock_reference", at + 6, 6},
        {"adaptation_field", at + 4, 8},
        {"packet_start_code_prefix", at + 12, 3},
        {"stream_id", at + 15, 1},
        {"PES_header_data_length", at + 20, 1},
        {"PTS_32_30", at + 21, 1},
        {"PTS_14_0", at + 24, 2},
        {"PTS", at + 21, 5},
    };
    for (const Case& c : cases) {
        const FieldTree::Node n = Find(tree, c.label);
        ASSERT_NE(n, FieldTree::kTop) << c.label;
        EXPECT_EQ(tree.Range(n).offset, c.offset) << c.label;
        EXPECT_EQ(tree.Range(n).length, c.length) << c.label;
    }
    // A byte of the PCR leads back to the PCR's field; the packet's last byte to the packet.
    EXPECT_EQ(tree.NodeAt(at + 7), Find(tree, "program_clock_reference_base"));
    EXPECT_EQ(tree.NodeAt(at + 11), Find(tree, "program_clock_reference_extension"));
    EXPECT_EQ(tree.NodeAt(at + 187), Find(tree, "Packet"));
    EXPECT_EQ(tree.NodeAt(at + 188), FieldTree::kTop);
}

TEST(FieldRangesFixture, PMTAndPATFieldsCoverTheirBytes) {
    TESSALY_FIXTURE(path, "external/tsduck-test/derived/test-020/test-020.ts");
    Opened o;
    ASSERT_TRUE(Open(path, o));
    // Packet 0 is the PAT, packet 1 a PMT (both start their section right after the pointer).
    const FieldTree pat = TreeAt(o, 0);
    const FieldTree::Node entry = Find(pat, "program_number");
    ASSERT_NE(entry, FieldTree::kTop);
    EXPECT_EQ(pat.Range(entry).offset, 5 + 8);
    EXPECT_EQ(pat.Range(entry).length, 2);

    const FieldTree pmt = TreeAt(o, 188);
    const std::vector<uint8_t> bytes = o.file->Packet(1);
    const int64_t section = 188 + 5 + bytes[4];
    const FieldTree::Node program = Find(pmt, "program_number");
    ASSERT_NE(program, FieldTree::kTop);
    EXPECT_EQ(pmt.Range(program).offset, section + 3);
    EXPECT_EQ(pmt.Range(program).length, 2);
    const FieldTree::Node pcrPID = Find(pmt, "PCR_PID");
    EXPECT_EQ(pmt.Range(pcrPID).offset, section + 8);
    EXPECT_EQ(pmt.Range(pcrPID).length, 2);
    // The CRC is the section's last four bytes: every field and loop before it was counted.
    const int64_t sectionLength = (bytes[5 + bytes[4] + 1] & 0x0F) << 8 | bytes[5 + bytes[4] + 2];
    const FieldTree::Node crc = Find(pmt, "CRC_32");
    ASSERT_NE(crc, FieldTree::kTop);
    EXPECT_EQ(pmt.Range(crc).offset, section + sectionLength - 1);
    EXPECT_EQ(pmt.Range(crc).length, 4);
    // The first descriptor of the first stream starts right after its ES_info_length.
    const FieldTree::Node esInfo = Find(pmt, "ES_info_length");
    const FieldTree::Node tag = Find(pmt, "descriptor_tag", 0, pmt.Parent(esInfo));
    ASSERT_NE(tag, FieldTree::kTop);
    EXPECT_EQ(pmt.Range(tag).offset, pmt.Range(esInfo).offset + 2);
}

TEST(FieldRangesFixture, AFieldOfAGatheredSectionLiesInTheNextPacket) {
    TESSALY_FIXTURE(path, "external/phpbg-dvbpsi/16_mpegts_eit_packets.ts");
    Opened o;
    ASSERT_TRUE(Open(path, o));
    const FieldTree tree = TreeAt(o, 0);
    const FieldTree::Node crc = Find(tree, "CRC_32");
    ASSERT_NE(crc, FieldTree::kTop);
    // The section runs on into later packets: its CRC lies past the shown packet, after the
    // header of the packet holding it.
    const FieldByteRange r = tree.Range(crc);
    ASSERT_GT(r.length, 0);
    EXPECT_GE(r.offset, 188);
    EXPECT_GE(r.offset % 188, 4);
}

}  // namespace
