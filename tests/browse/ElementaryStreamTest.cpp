// What the browser shows of elementary streams: the "Elementary stream" node of the tree with
// its byte ranges, the picture in the list's INFO cell (checked against ffprobe's picture types)
// and the search for random access points.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "browse/PacketBrowser.h"
#include "browse/PacketPicture.h"
#include "browse/PacketSearch.h"
#include "core/StreamDetection.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamFile.h"

namespace {

// Depth-first search in drawing order for the first node below `from`, not `from` itself, whose
// text starts with `prefix`; kTop means none.
FieldTree::Node FindBelow(const FieldTree& tree, FieldTree::Node from, const std::string& prefix) {
    for (FieldTree::Node child : tree.Children(from)) {
        if (tree.Text(child).rfind(prefix, 0) == 0) return child;
        const FieldTree::Node deeper = FindBelow(tree, child, prefix);
        if (deeper != FieldTree::kTop) return deeper;
    }
    return FieldTree::kTop;
}

// The offsets of the packets starting a PES on `pid`.
std::vector<int64_t> PesStarts(const std::vector<uint8_t>& bytes, uint32_t pid) {
    std::vector<int64_t> starts;
    // Steps over whole 188-byte packets from offset 0 and ignores a partial tail. A hit needs the
    // sync byte, payload_unit_start_indicator (0x40 of byte 1) and the 13-bit PID.
    for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
        const uint8_t* p = bytes.data() + at;
        if (p[0] == 0x47 && (p[1] & 0x40) && ((uint32_t(p[1] & 0x1F) << 8) | p[2]) == pid)
            starts.push_back(static_cast<int64_t>(at));
    }
    return starts;
}

TEST(ElementaryStream, TreeOfAnIdrPacketShowsTheSpsWithItsBytes) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    StreamFile file(path, 188);
    TPacketBrowser browser;
    browser.Open(file.Stream());
    const std::vector<int64_t> starts = PesStarts(bytes, 0x100);
    ASSERT_FALSE(starts.empty());
    FieldTree tree;
    // Builds the tree of the first packet that starts a PES on the video PID 0x100.
    ASSERT_TRUE(browser.RefreshTSPacket(starts[0], -1, tree));
    const FieldTree::Node es = FindBelow(tree, FieldTree::kTop, "Elementary stream");
    ASSERT_NE(es, FieldTree::kTop) << tree.ToText("  ");
    // The elementary stream node hangs directly under the PES node, not elsewhere in the tree.
    EXPECT_EQ(tree.Text(tree.Parent(es)), "PES");
    const FieldTree::Node sps = FindBelow(tree, es, "SPS");
    ASSERT_NE(sps, FieldTree::kTop) << tree.ToText("  ");
    // Each field's bytes hold its value: the whole-byte fields of the SPS.
    for (const auto& [name, value] : {std::pair<std::string, int>{"profile_idc", 100},
                                      std::pair<std::string, int>{"level_idc", 30}}) {
        // profile_idc 100 and level_idc 30 are the High profile at level 3.0, as the format line
        // below states.
        const FieldTree::Node field = FindBelow(tree, sps, name);
        ASSERT_NE(field, FieldTree::kTop) << name;
        const FieldByteRange range = tree.Range(field);
        // A whole-byte field spans one byte, and that byte in the file must equal the field's
        // value.
        ASSERT_EQ(range.length, 1) << name;
        EXPECT_EQ(bytes[static_cast<size_t>(range.offset)], value) << name;
    }
    EXPECT_NE(FindBelow(tree, es, "Format: H.264 High@3.0, 640\u00d7360, 25 fps"), FieldTree::kTop)
        << tree.ToText("  ");
    EXPECT_NE(FindBelow(tree, es, "Picture: IDR"), FieldTree::kTop) << tree.ToText("  ");
    // The list names the picture too.
    std::vector<TTSPacketInfo> rows(kRefreshPackets);
    int32_t gray = 0;
    // Asks for one row at the first PES start; the return is the number of rows made.
    ASSERT_GE(browser.RefreshPosition(starts[0], 1, rows.data(), gray), 1);
    RowCells cells;
    RowCellTexts(rows[0], cells);
    // Only the text after the INFO cell's first blank is checked.
    EXPECT_EQ(cells[kColINFO].substr(cells[kColINFO].find(' ') + 1), "IDR");
}

TEST(ElementaryStream, AHeaderCutByTheFileEndGetsANote) {
    // A video PES whose payload is stuffing up to an SPS that begins in the packet's last
    // bytes; no packet follows.
    std::vector<uint8_t> packet(188, 0xFF);
    const uint8_t head[] = {0x47, 0x41, 0x00, 0x10, 0x00, 0x00, 0x01,
                            0xE0, 0x00, 0x00, 0x80, 0x00, 0x00};
    std::copy(std::begin(head), std::end(head), packet.begin());
    const uint8_t sps[] = {0x00, 0x00, 0x01, 0x67, 0x64, 0x00};
    // The SPS start sits in the packet's last six bytes, so its fields run past the end of the
    // one-packet file.
    std::copy(std::begin(sps), std::end(sps), packet.end() - 6);
    StreamFile file(packet, 188);
    TPacketBrowser browser;
    browser.Open(file.Stream());
    FieldTree tree;
    ASSERT_TRUE(browser.RefreshTSPacket(0, -1, tree));
    const FieldTree::Node es = FindBelow(tree, FieldTree::kTop, "Elementary stream");
    ASSERT_NE(es, FieldTree::kTop) << tree.ToText("  ");
    // profile_idc still appears, because its byte lies inside the packet.
    EXPECT_NE(FindBelow(tree, es, "profile_idc"), FieldTree::kTop) << tree.ToText("  ");
    EXPECT_NE(FindBelow(tree, es, "(the header ends before its fields do"), FieldTree::kTop)
        << tree.ToText("  ");
}

bool HaveFfprobe() {
    // The shell's exit status 0 means ffprobe ran. Its output is discarded.
    return std::system("ffprobe -version > /dev/null 2>&1") == 0;
}

TEST(ElementaryStream, PictureTypesAgreeWithFfprobe) {
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe not installed";
    struct Case {
        const char* file;
        uint32_t pid;
    };
    const Case cases[] = {{"generated/g01_h264_aac_spts.ts", 0x100},
                          {"generated/g12_mpeg2_interlaced_ac3.ts", 0x100},
                          {"generated/g11_hevc10_eac3_51.ts", 0x100}};
    // Every ffprobe is started before any is read, and each pipe is kept with its fixture's path.
    std::vector<std::pair<std::string, FILE*>> probes;
    for (const Case& c : cases) {
        const std::string path = FixturePath(c.file);
        if (path.empty()) GTEST_SKIP() << "fixture not found: " << c.file;
        // With csv=p=0, ffprobe writes one "pts,pict_type" line per frame of the first video
        // stream. Its errors are discarded, and the path is single-quoted for the shell.
        const std::string command =
            "ffprobe -v error -select_streams v:0 -show_entries frame=pts,pict_type -of csv=p=0 '" +
            path + "' 2> /dev/null";
        probes.emplace_back(path, popen(command.c_str(), "r"));
    }
    for (size_t i = 0; i < probes.size(); ++i) {
        SCOPED_TRACE(probes[i].first);
        ASSERT_NE(probes[i].second, nullptr);
        // Ours: the PTS of each video PES start and the picture it begins.
        const std::vector<uint8_t> bytes = ReadWholeFile(probes[i].first);
        std::map<int64_t, std::string> ours;
        TPesPictureReader reader;
        for (int64_t at : PesStarts(bytes, cases[i].pid)) {
            const uint8_t* p = bytes.data() + at;
            TPES_packet pes{};
            // With an adaptation field (bit 0x20), the payload starts after the 4 header bytes,
            // the length byte and the field itself; for example, p[4] = 7 gives 12.
            const int32_t payload = (p[3] & 0x20) ? 5 + p[4] : 4;
            // A PES header that does not fit in this one packet is skipped.
            if (!ParsePES(p + payload, 188 - payload, pes)) continue;
            int64_t pts = 0;
            EsPicture picture;
            EsCodec codec = EsCodec::Unknown;
            // Only PES starts with a PTS and a picture the reader recognises are recorded. They
            // are keyed by PTS so that ffprobe's frames can be matched by value.
            if (GetPTSTicks(pes, pts) &&
                reader.Read(p, bytes.data() + bytes.size(), 188, picture, codec)) {
                const std::string text = EsPictureText(picture, codec);
                // ffprobe calls every intra random access picture I.
                const bool intra = text == "IDR" || text == "CRA" || text == "BLA";
                ours[pts] = intra ? "I" : text;
            }
        }
        char line[256];
        int compared = 0;
        while (std::fgets(line, sizeof line, probes[i].second)) {
            long long pts = 0;
            char type[8] = {};
            // %7[A-Z?] takes at most seven capitals or '?', which leaves room for the terminator
            // in type[8]. Lines without both fields are skipped.
            if (std::sscanf(line, "%lld,%7[A-Z?]", &pts, type) != 2) continue;
            const auto it = ours.find(pts);
            // Frames of ffprobe with no PES start of ours at the same PTS are not compared.
            if (it == ours.end()) continue;
            EXPECT_EQ(it->second, type) << "PTS " << pts;
            ++compared;
        }
        // pclose gives ffprobe's exit status, and 0 means it succeeded.
        EXPECT_EQ(pclose(probes[i].second), 0);
        // More than 40 matched frames are required per file, so that a run matching nothing cannot
        // pass.
        EXPECT_GT(compared, 40);
    }
}

TEST(ElementaryStream, RandomAccessPointsAreFound) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    File file;
    ASSERT_TRUE(file.Open(path, File::Mode::Read));
    TPesPictureReader reader;
    PacketQuery query;
    query.pid = 0x100;
    // For packets of PID 0x100, the search asks the reader whether the packet begins a random
    // access point. The third argument is ignored.
    query.bytes = [&reader](const uint8_t* packet, const uint8_t* end, int64_t) {
        return reader.IsRandomAccess(packet, end, 188);
    };
    std::vector<int64_t> found;
    // Each search resumes one packet after the previous hit until none is left, collecting every
    // hit in file order.
    for (int64_t start = 0;;) {
        const auto hit = FindPacketForward(file, 188, start, query);
        if (!hit) break;
        found.push_back(*hit);
        start = *hit + 188;
    }
    // Every one starts a video PES that begins an I picture (the IDR and the later I pictures
    // with their parameter sets), and the first is the first video PES.
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0], PesStarts(bytes, 0x100)[0]);
    for (int64_t at : found) {
        EsPicture picture;
        EsCodec codec = EsCodec::Unknown;
        const bool pictured =
            reader.Read(bytes.data() + at, bytes.data() + bytes.size(), 188, picture, codec);
        const bool indicator = HasRandomAccessIndicator(bytes.data() + at);
        EXPECT_TRUE(indicator || (pictured && picture.type == EsPictureType::I)) << at;
    }
}

}  // namespace
