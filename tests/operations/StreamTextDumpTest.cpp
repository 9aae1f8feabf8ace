/*
 * Checks the text dump operation against hand-built streams and fixture files. Each transport
 * packet becomes one CR LF line that starts with its file offset and PID and adds ES ID, PCR, PTS
 * and DTS where known. Expected offsets are true file positions, so junk between packets and a
 * trailing partial packet must neither shift lines nor add them. A packet browser over the same
 * file gives per-row cell texts that each dump line is compared with. A cancel flag checks whether
 * the partial output is kept or removed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "browse/PacketBrowser.h"
#include "core/StreamDetection.h"
#include "operations/StreamTextDump.h"
#include "tests/operations/ReferenceFilter.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the dump into a temporary file and splits it at CR LF; a line without CR LF is reported and
// ends the split.
std::vector<std::string> DumpLines(const std::string& input, const RunOptions& options = {}) {
    TempDir dir;
    const RunResult r = RunStreamTextDump(input, dir.File("dump.txt"), options);
    EXPECT_EQ(r.status, RunStatus::Ok) << r.message;
    const Bytes text = ReadWholeFile(dir.File("dump.txt"));
    std::vector<std::string> lines;
    std::string all(text.begin(), text.end());
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos) break;
        lines.push_back(all.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A PES start of stream 0xE0 with a PTS of `seconds`.
Bytes PESStart(uint16_t pid, int seconds) {
    // PTS ticks run at 90 kHz, so 10 seconds is 900000 ticks.
    const uint64_t pts = uint64_t(seconds) * 90000;
    PacketFields fields;
    fields.pid = pid;
    fields.payloadUnitStart = true;
    fields.payload = PesHeaderWithPts(0xE0, pts);
    return MakePacket(fields);
}

// A packet with only a PID set, so its line carries the offset and PID alone.
Bytes Plain(uint16_t pid) {
    PacketFields fields;
    fields.pid = pid;
    return MakePacket(fields);
}

}  // namespace

TEST(StreamTextDump, LineFormat) {
    TempDir dir;
    Bytes stream = Plain(0x1FFF);
    for (const Bytes& p : {Plain(0x1FFF), PESStart(0x0100, 10)})
        stream.insert(stream.end(), p.begin(), p.end());
    for (int i = 0; i < 10; ++i) {
        const Bytes p = Plain(0x0100);
        stream.insert(stream.end(), p.begin(), p.end());
    }
    WriteWholeFile(dir.File("in.ts"), stream);
    const auto lines = DumpLines(dir.File("in.ts"));
    // Two null packets, one PES start and ten plain packets make 13 lines.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Offset: 0x0000000000000000; PID: 0x1FFF");
    // The PES start is the third packet: 2 x 188 = 376 = 0x178; its header supplies stream 0xE0
    // and the 10-second PTS.
    EXPECT_EQ(lines[2], "Offset: 0x0000000000000178; PID: 0x0100; ES ID: 0xE0; PTS: 00:00:10.00");
}

TEST(StreamTextDump, JunkBetweenPacketsKeepsTrueOffsets) {
    // Three stray bytes, and a hole of zeros longer than two read blocks.
    for (const size_t junk : {size_t{3}, size_t{2621440}}) {
        SCOPED_TRACE(junk);
        TempDir dir;
        Bytes stream;
        std::vector<int64_t> offsets;
        for (int i = 0; i < 20; ++i) {
            // Junk goes in before packet 12 and offsets are recorded after it, so lines from
            // packet 12 on must report offsets moved by the junk size.
            if (i == 12) stream.insert(stream.end(), junk, 0x00);
            offsets.push_back(int64_t(stream.size()));
            const Bytes p = Plain(0x0100);
            stream.insert(stream.end(), p.begin(), p.end());
        }
        stream.insert(stream.end(), 100, 0x47);  // a partial packet at the end: no line
        WriteWholeFile(dir.File("in.ts"), stream);
        const auto lines = DumpLines(dir.File("in.ts"));
        // There are twenty lines only, because the trailing 100 bytes are too few for a packet.
        ASSERT_EQ(lines.size(), offsets.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            char expected[64];
            // Offsets are 16 uppercase hex digits after 0x.
            std::snprintf(expected, sizeof expected, "Offset: 0x%016llX; PID: 0x0100",
                          (long long)offsets[i]);
            EXPECT_EQ(lines[i], expected);
        }
    }
}

// The lines carry the packet list's cells: for every row of the list, Offset, PID and PCR are
// the row's cells, and ES, PTS and DTS too where the row is not a PSI packet (the dump reads a
// PES header wherever a unit starts).
TEST(StreamTextDump, LinesMatchThePacketListCells) {
    for (const char* fixture :
         {"generated/g01_h264_aac_spts.ts", "generated/g03_h264_ac3_m2ts.m2ts",
          "generated/d2_misaligned_truncated.ts"}) {
        const std::string input = FixturePath(fixture);
        // A fixture that is not present is skipped.
        if (input.empty()) continue;
        const auto lines = DumpLines(input);

        int32_t length = 0, junk = 0;
        // IsTS yields the unit length and the count of leading junk bytes, which together fix how
        // many whole packets the dump must list.
        ASSERT_TRUE(IsTS(input, length, junk));
        File file;
        ASSERT_TRUE(file.Open(input, File::Mode::Read));
        EXPECT_EQ(int64_t(lines.size()), CountTransportPackets(file.Size(), length, junk))
            << fixture;

        auto browser = std::make_unique<TPacketBrowser>();
        browser->Open(MakeTSFileStream(file, length, junk));
        std::vector<TTSPacketInfo> rows(kRowCacheSize);
        size_t index = 0;
        int compared = 0;
        // The browser is paged from the first packet: each refresh fills up to kRefreshPackets
        // rows, and the next page starts one unit after the last row's offset.
        for (int64_t position = junk; index < lines.size();) {
            int32_t gray = 0;
            const int32_t count =
                browser->RefreshPosition(position, kRefreshPackets, rows.data(), gray);
            if (count <= 0) break;
            for (int32_t i = 0; i < count && index < lines.size(); ++i, ++index) {
                RowCells cells;
                RowCellTexts(rows[size_t(i)], cells);
                const std::string& line = lines[index];
                std::string expected = "Offset: " + cells[kColOffset] + "; PID: " + cells[kColPID];
                // The offset and PID prefix, and any PCR, are checked for every row.
                EXPECT_EQ(line.substr(0, expected.size()), expected) << fixture;
                if (!cells[kColPCR].empty()) {
                    EXPECT_NE(line.find("; PCR: " + cells[kColPCR]), std::string::npos) << line;
                }
                // Rows with a PSI cell stop at the prefix check; the others must match exactly,
                // with the fields in this order.
                if (cells[kColPSI].empty()) {
                    if (!cells[kColES].empty()) expected += "; ES ID: " + cells[kColES];
                    if (!cells[kColPCR].empty()) expected += "; PCR: " + cells[kColPCR];
                    if (!cells[kColPTS].empty()) expected += "; PTS: " + cells[kColPTS];
                    if (!cells[kColDTS].empty()) expected += "; DTS: " + cells[kColDTS];
                    EXPECT_EQ(line, expected) << fixture;
                    ++compared;
                }
            }
            position = rows[size_t(count - 1)].Offset + length;
        }
        EXPECT_EQ(index, lines.size()) << fixture;
        // More than 100 full comparisons per fixture prove the loop did not pass by skipping rows.
        EXPECT_GT(compared, 100) << fixture;
    }
}

TEST(StreamTextDump, CancelRemovesOrKeepsThePartialText) {
    TESSALY_FIXTURE(input, "generated/g01_h264_aac_spts.ts");
    TempDir dir;
    // The flag is set before the run starts, so the dump is cancelled at once; without
    // keepPartialOnCancel the partial file is removed, and with it the file stays.
    std::atomic<bool> cancel{true};
    RunOptions options;
    options.cancel = &cancel;
    EXPECT_EQ(RunStreamTextDump(input, dir.File("a.txt"), options).status, RunStatus::Cancelled);
    EXPECT_FALSE(FileExists(dir.File("a.txt")));
    options.keepPartialOnCancel = true;
    EXPECT_EQ(RunStreamTextDump(input, dir.File("b.txt"), options).status, RunStatus::Cancelled);
    EXPECT_TRUE(FileExists(dir.File("b.txt")));
}
