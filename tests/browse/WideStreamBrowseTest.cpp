// The list's rows and the detail trees over a stream that uses every PID and over long sections
// back to back: every row decoded, every table whole.
#include <gtest/gtest.h>

#include <memory>

#include "browse/PacketBrowser.h"
#include "tests/support/StreamFile.h"
#include "tests/support/WideStreams.h"

namespace {

// Resumes at at + 1, so overlapping matches each count.
int32_t Occurrences(const std::string& text, const std::string& what) {
    int32_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Keeps its own copy of the bytes so the tests can read header bits directly, beside a browser
// opened over a StreamFile built from the same bytes; browser_ is declared last, so it is
// destroyed before the StreamFile it reads.
class Browse {
  public:
    explicit Browse(const std::vector<uint8_t>& bytes)
        : bytes_(bytes), file_(std::make_unique<StreamFile>(bytes)) {
        browser_.Open(file_->Stream());
    }

    // Every row of the file, as the list makes them a refresh at a time.
    std::vector<TTSPacketInfo> Rows() {
        std::vector<TTSPacketInfo> all, rows(kRefreshPackets);
        // Steps kRefreshPackets * 188 bytes per refresh, which assumes 188-byte packets, and stops
        // at the first refresh that yields no row.
        for (int64_t at = 0; at < int64_t(bytes_.size()); at += kRefreshPackets * 188) {
            int32_t gray = 0;
            const int32_t n = browser_.RefreshPosition(at, kRefreshPackets, rows.data(), gray);
            if (n <= 0) break;
            all.insert(all.end(), rows.begin(), rows.begin() + n);
        }
        return all;
    }

    std::string Tree(int64_t offset, int32_t tableCode) {
        FieldTree tree;
        EXPECT_TRUE(browser_.RefreshTSPacket(offset, tableCode, tree)) << offset;
        return tree.ToText("  ");
    }

    uint16_t Pid(int64_t offset) const {
        // The PID is the low 5 bits of header byte 1 followed by byte 2, counted from the sync
        // byte at offset.
        return uint16_t((bytes_[size_t(offset) + 1] & 0x1F) << 8 | bytes_[size_t(offset) + 2]);
    }
    // Bit 0x40 of byte 1 is the payload_unit_start_indicator.
    bool UnitStart(int64_t offset) const { return bytes_[size_t(offset) + 1] & 0x40; }

  private:
    std::vector<uint8_t> bytes_;
    std::unique_ptr<StreamFile> file_;
    TPacketBrowser browser_;
};

TEST(WideStreamBrowse, EveryRowAndTheTablesOfAThousandPrograms) {
    const WideStreamShape shape;
    const std::vector<uint8_t> bytes = MakeWideStream(shape);
    Browse browse(bytes);
    const std::vector<TTSPacketInfo> rows = browse.Rows();
    // Every 188-byte packet must give exactly one row, with none skipped or doubled across refresh
    // boundaries.
    ASSERT_EQ(rows.size(), bytes.size() / 188);
    int32_t patSections = 0, programs = 0, streams = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TTSPacketInfo& row = rows[i];
        ASSERT_EQ(row.Offset, int64_t(i) * 188);
        ASSERT_EQ(uint16_t(row.TransportStreamProgram.PID), browse.Pid(row.Offset));
        if (i >= rows.size() / uint32_t(shape.rounds)) continue;  // the trees of the first round
        if (row.TransportStreamProgram.PID == 0 && browse.UnitStart(row.Offset)) {
            ASSERT_EQ(row.TableID, 0);
            ++patSections;
            programs += Occurrences(browse.Tree(row.Offset, row.TableID), "program_number  ");
        } else if (row.TransportStreamProgram.PID == WidePmtPid(shape.programs, shape)) {
            // The PMT of the last program, decoded as one.
            streams = Occurrences(browse.Tree(row.Offset, 2), "elementary_PID  ");
        }
    }
    // The PAT is expected to span 6 sections, and the program_number lines of all of them together
    // must total shape.programs.
    EXPECT_EQ(patSections, 6);
    EXPECT_EQ(programs, shape.programs);
    EXPECT_EQ(streams, shape.streamsPerProgram);
}

TEST(WideStreamBrowse, LongSectionsWholeInTheirTrees) {
    const std::vector<uint8_t> bytes = MakeLongSectionStream(4, 16);
    Browse browse(bytes);
    const std::vector<TTSPacketInfo> rows = browse.Rows();
    ASSERT_EQ(rows.size(), bytes.size() / 188);
    int32_t sections = 0;
    for (const TTSPacketInfo& row : rows) {
        if (row.TransportStreamProgram.PID != 0x12 || !browse.UnitStart(row.Offset)) continue;
        ++sections;
        const std::string tree = browse.Tree(row.Offset, row.TableID);
        // Each section must decode whole in its tree, with 20 event_id entries and no "missing"
        // marker, even when it spans several packets.
        ASSERT_EQ(Occurrences(tree, "event_id  "), 20) << row.Offset;
        ASSERT_EQ(Occurrences(tree, "missing"), 0) << row.Offset;
    }
    // One section start per count expected from the arguments 4 and 16 given to
    // MakeLongSectionStream.
    EXPECT_EQ(sections, 4 * 16);
}

}  // namespace
