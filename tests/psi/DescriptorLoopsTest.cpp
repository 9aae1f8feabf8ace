// Every section of every fixture (the reference packs and the real captures): the descriptors in
// the section's tree, as (descriptor_tag, descriptor_length) in tree order, are exactly those of
// the section's raw descriptor loops. No descriptor is lost and none invented, whatever its tag.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "core/StreamDetection.h"
#include "operations/MPEG_CRC.h"
#include "psi/BAT.h"
#include "psi/CAT.h"
#include "psi/EIT.h"
#include "psi/NIT.h"
#include "psi/PMT.h"
#include "psi/SDT.h"
#include "psi/SIT.h"
#include "psi/TOT.h"
#include "tests/descriptors/DescriptorTestUtil.h"
#include "tests/psi/RawDescriptorLoops.h"
#include "tests/psi/SITestSupport.h"
#include "tests/support/DebugCapture.h"

namespace {

// The complete sections of every PID of a file whose CRC_32 holds (payloads of other PIDs that
// merely look like sections are left out), each once.
std::set<std::vector<uint8_t>> UniqueSections(const std::string& path) {
    int32_t packetLength = 0, junk = 0;
    std::set<std::vector<uint8_t>> sections;
    if (!IsTS(path, packetLength, junk)) return sections;
    const std::vector<uint8_t> file = ReadWholeFile(path);
    std::map<int, std::vector<uint8_t>> pending;  // per PID, from a section's first byte
    auto flush = [&](std::vector<uint8_t>& bytes) {
        size_t at = 0;
        while (at + 3 <= bytes.size() && bytes[at] != 0xFF) {
            const size_t size = 3 + ((bytes[at + 1] & 0x0Fu) << 8 | bytes[at + 2]);
            if (at + size > bytes.size()) break;
            if (size >= 12 && MPEGCRC32(&bytes[at], static_cast<int64_t>(size)) == 0)
                sections.emplace(bytes.begin() + static_cast<long>(at),
                                 bytes.begin() + static_cast<long>(at + size));
            at += size;
        }
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(at));
    };
    for (size_t p = static_cast<size_t>(junk); p + 188 <= file.size();
         p += static_cast<size_t>(packetLength)) {
        const uint8_t* pkt = &file[p];
        if (pkt[0] != 0x47 || (pkt[1] & 0x80) || !(pkt[3] & 0x10)) continue;
        const int pid = (pkt[1] & 0x1F) << 8 | pkt[2];
        size_t at = 4 + ((pkt[3] & 0x20) ? 1u + pkt[4] : 0u);
        if (at >= 188) continue;
        std::vector<uint8_t>& bytes = pending[pid];
        if (pkt[1] & 0x40) {
            const size_t pointer = pkt[at++];
            bytes.insert(bytes.end(), pkt + at, pkt + std::min<size_t>(188, at + pointer));
            flush(bytes);
            bytes.clear();
            at += pointer;
        } else if (bytes.empty()) {
            continue;  // no section start seen yet on this PID
        }
        if (at < 188) bytes.insert(bytes.end(), pkt + at, pkt + 188);
        flush(bytes);
    }
    return sections;
}

// The parser for a section with descriptor loops, and the raw loops it holds; null parser for
// sections of tables that have no parser of their own.
struct Expected {
    std::unique_ptr<TSectionParser> parser;
    uint16_t pid = 0;
    std::vector<TagLength> pairs;
};

Expected Expect(const std::vector<uint8_t>& s) {
    Expected e;
    RawLoops raw(s);
    if (!raw.Read()) return e;
    const uint8_t tid = s[0];
    if (tid == 0x01) e = {std::make_unique<TMPEGTSCATPacketParserEx>(), 0x0001, {}};
    if (tid == 0x02) e = {std::make_unique<TMPEGTSPMTPacketParserEx>(), 0x0100, {}};
    if (tid == 0x40 || tid == 0x41) e = {std::make_unique<TMPEGTSNITPacketParserEx>(), 0x0010, {}};
    if (tid == 0x4A) e = {std::make_unique<TMPEGTSBATPacketParserEx>(), 0x0011, {}};
    if (tid == 0x42 || tid == 0x46) e = {std::make_unique<TMPEGTSSDTPacketParserEx>(), 0x0011, {}};
    if (tid >= 0x4E && tid <= 0x6F) e = {std::make_unique<TMPEGTSEITPacketParserEx>(), 0x0012, {}};
    if (tid == 0x73) e = {std::make_unique<TMPEGTSTOTPacketParserEx>(), 0x0014, {}};
    if (tid == 0x7F) e = {std::make_unique<TMPEGTSSITPacketParserEx>(), 0x001F, {}};
    e.pairs = raw.pairs();
    return e;
}

// The (tag, length) of every descriptor in a tree, in tree order; a missing length is -1.
std::vector<TagLength> TreePairs(const FieldTree& tree) {
    std::vector<TagLength> pairs;
    for (const std::string& line : UnpaddedLines(tree)) {
        if (line.rfind("descriptor_tag : ", 0) == 0) {
            pairs.emplace_back(std::stoi(line.substr(17), nullptr, 0), -1);
        } else if (line.rfind("descriptor_length : ", 0) == 0 && !pairs.empty()) {
            pairs.back().second = std::stoi(line.substr(20));
        }
    }
    return pairs;
}

}  // namespace

TEST(DescriptorLoops, EveryFixtureSectionKeepsEveryDescriptor) {
    const std::string root = FixturesDir();
    if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "no fixtures";
    DebugCapture quiet;
    int files = 0, sections = 0;
    size_t descriptors = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".ts" && ext != ".m2ts")) continue;
        ++files;
        for (const std::vector<uint8_t>& section : UniqueSections(entry.path().string())) {
            Expected want = Expect(section);
            if (!want.parser) continue;
            SCOPED_TRACE(testing::Message() << entry.path().filename().string() << " table_id 0x"
                                            << std::hex << int{section[0]});
            ParseSection(*want.parser, section, want.pid);
            FieldTree tree;
            ASSERT_EQ(want.parser->UpdateTreeViewNode(tree, FieldTree::kTop), S_OK);
            EXPECT_EQ(TreePairs(tree), want.pairs);
            ++sections;
            descriptors += want.pairs.size();
        }
    }
    // The packs alone hold several hundred descriptors in some fifty sections.
    EXPECT_GE(files, 40);
    EXPECT_GE(sections, 50);
    EXPECT_GE(descriptors, 500u);
    RecordProperty("descriptors", static_cast<int>(descriptors));
}

TEST(DescriptorLoops, UnknownTagsInEveryKindOfLoop) {
    // Two tags that no standard defines, then a known descriptor that must still be there.
    const std::vector<uint8_t> loop = Bytes("00 01 11 FF 02 AB CD 52 01 07");
    // The loop behind its 12-bit length, whose top four bits are `top`.
    auto lengthAndLoop = [&](uint8_t top) {
        std::vector<uint8_t> v{static_cast<uint8_t>(top << 4), static_cast<uint8_t>(loop.size())};
        v.insert(v.end(), loop.begin(), loop.end());
        return v;
    };
    auto section = [](uint8_t tableId, uint8_t flags,
                      const std::vector<std::vector<uint8_t>>& parts) {
        SectionWriter w = SectionWriter::Header(tableId, flags);
        for (const auto& part : parts) w.Bytes(part);
        return w.U32(0).Done();
    };
    const std::vector<uint8_t> loopF = lengthAndLoop(0xF), loop8 = lengthAndLoop(0x8);
    // NIT and BAT: the first loop, then one transport stream with the second.
    const std::vector<uint8_t> transportStreams = {0xF0, static_cast<uint8_t>(6 + loop.size())};
    auto networkOrBouquet = [&](uint8_t tableId) {
        return section(
            tableId, 0xF,
            {Bytes("00 01 C1 00 00"), loopF, transportStreams, Bytes("00 02 00 03"), loopF});
    };
    struct Case {
        const char* table;
        std::vector<uint8_t> section;
        int loops;
    };
    const Case cases[] = {
        {"CAT", section(0x01, 0xB, {Bytes("FF FF C1 00 00"), loop}), 1},
        {"PMT",
         section(0x02, 0xB, {Bytes("00 01 C1 00 00 E1 00"), loopF, Bytes("1B E1 01"), loopF}), 2},
        {"NIT", networkOrBouquet(0x40), 2},
        {"BAT", networkOrBouquet(0x4A), 2},
        {"SDT", section(0x42, 0xF, {Bytes("00 01 C1 00 00 00 02 FF 00 03 FC"), loop8}), 1},
        {"EIT",
         section(0x4E, 0xF,
                 {Bytes("00 01 C1 00 00 00 02 00 03 00 4E 00 04 C0 79 12 45 00 01 30 00"), loop8}),
         1},
        {"TOT", section(0x73, 0x7, {Bytes("C0 79 12 45 00"), loopF}), 1},
        {"SIT", section(0x7F, 0xF, {Bytes("FF FF C1 00 00"), loopF, Bytes("00 01"), loop8}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Expected want = Expect(c.section);
        ASSERT_NE(want.parser, nullptr);
        ASSERT_EQ(want.pairs.size(), 3u * static_cast<size_t>(c.loops));
        DebugCapture debug;
        ParseSection(*want.parser, c.section, want.pid);
        FieldTree tree;
        ASSERT_EQ(want.parser->UpdateTreeViewNode(tree, FieldTree::kTop), S_OK);
        EXPECT_EQ(TreePairs(tree), want.pairs);
        const std::vector<std::string> lines = UnpaddedLines(tree);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "unknown_descriptor"), 2 * c.loops);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "stream_identifier_descriptor"), c.loops);
        EXPECT_TRUE(debug.Lines().empty());
    }
}
