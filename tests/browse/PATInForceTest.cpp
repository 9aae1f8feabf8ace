// The class of a packet is a function of the file and its position: the PAT in force is the
// nearest one before the packet, else the first one after it, whatever was refreshed before.
#include <gtest/gtest.h>

#include <algorithm>

#include "browse/PacketBrowser.h"
#include "core/NameTables.h"
#include "tests/support/StreamFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pkt(uint16_t pid, bool start, Bytes payload = {}) {
    return MakePacket(PacketFields{pid, start, 0, std::move(payload)});
}

// A PAT with program 1 on the given program map PID.
Bytes PAT(uint16_t pmt) {
    return Pkt(
        0, true,
        {0x00, 0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01,
         static_cast<uint8_t>(0xE0 | pmt >> 8), static_cast<uint8_t>(pmt), 0x12, 0x34, 0x56, 0x78});
}

Bytes PMTStart(uint16_t pid) {
    return Pkt(pid, true, {0x00, 0x02, 0xB0, 0x0D});
}

// Packet 1 is a PMT of 0x100 before the first PAT (packet 2, 0x100); the PAT at 1500 moves the
// program to 0x200; one at 13000, beyond the load-time scan, moves it to 0x300. Packets of
// 0x100, 0x200 and 0x300 start units everywhere else.
constexpr int kPackets = 17000;
Bytes Stream() {
    std::vector<Bytes> packets;
    packets.reserve(kPackets);
    for (int i = 0; i < kPackets; ++i) {
        if (i == 2)
            packets.push_back(PAT(0x100));
        else if (i == 1500)
            packets.push_back(PAT(0x200));
        else if (i == 13000)
            packets.push_back(PAT(0x300));
        else
            packets.push_back(PMTStart(static_cast<uint16_t>(0x100 * (1 + i % 3))));
    }
    return LayPackets(packets);
}

class PATInForce : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { file_ = new StreamFile(Stream()); }
    static void TearDownTestSuite() { delete file_; }

    // The rows of a refresh at packet `first`, as text.
    static std::vector<std::string> Rows(TPacketBrowser& browser, int64_t first, int count) {
        std::vector<TTSPacketInfo> rows(kRefreshPackets);
        int32_t gray = 0;
        const int32_t made =
            browser.RefreshPosition(file_->Offset(first), count, rows.data(), gray);
        std::vector<std::string> lines;
        RowCells cells;
        for (int32_t i = 0; i < made; ++i) {
            RowCellTexts(rows[static_cast<size_t>(i)], cells);
            lines.push_back(RowCopyLine(cells, ""));
        }
        return lines;
    }
    static StreamFile* file_;
};
StreamFile* PATInForce::file_ = nullptr;

TEST_F(PATInForce, NearestBeforeElseFirstAfter) {
    TPacketBrowser browser;
    browser.Open(file_->Stream());
    struct Case {
        int64_t packet;
        uint16_t pmt;  // the program map PID in force there
    };
    for (const Case c :
         {Case{0, 0x100}, Case{1, 0x100}, Case{3, 0x100}, Case{1500, 0x100}, Case{1501, 0x200},
          Case{12999, 0x200}, Case{13001, 0x300}, Case{15000, 0x300},
          // Beyond the stretches around a position, only the load-time scan's
          // PATs are known.
          Case{16500, 0x200}}) {
        SCOPED_TRACE(c.packet);
        const TPATInForce* pat = browser.PATInForceAt(file_->Offset(c.packet));
        ASSERT_NE(pat, nullptr);
        EXPECT_TRUE(pat->IsPMT(c.pmt));
        EXPECT_EQ(pat->program_count, 1);
    }
}

// The same rows whatever was refreshed before, in any order, by a browser that has seen much
// or nothing.
TEST_F(PATInForce, SameRowsWhateverTheOrderOfRefreshes) {
    const std::vector<int64_t> positions{0,    1,     2,     1450,  1480,  1500, 1501,
                                         3000, 12950, 13001, 14100, 16500, 16900};
    std::vector<std::vector<std::string>> alone;
    for (const int64_t p : positions) {
        TPacketBrowser fresh;
        fresh.Open(file_->Stream());
        alone.push_back(Rows(fresh, p, 60));
    }
    // A PMT before the first PAT is a PMT; after the PAT at 1500 only 0x200 is.
    EXPECT_NE(alone[0][0].find(", 0x0100, , , , , 1, 1, 0, PMT, "), std::string::npos);
    EXPECT_NE(alone[6][0].find(", 0x0200, , , , , 1, 1, 0, PMT, "), std::string::npos);
    EXPECT_NE(alone[6][1].find(", 0x0300, , , , , 1, 1, 0, , "), std::string::npos);

    std::vector<size_t> forward(positions.size());
    for (size_t i = 0; i < forward.size(); ++i) forward[i] = i;
    std::vector<size_t> backward(forward.rbegin(), forward.rend());
    std::vector<size_t> farAndNear;
    for (size_t i = 0, j = forward.size() - 1; i <= j && j < forward.size(); ++i, --j) {
        farAndNear.push_back(i);
        if (i != j) farAndNear.push_back(j);
    }
    for (const auto& order : {forward, backward, farAndNear}) {
        TPacketBrowser browser;
        browser.Open(file_->Stream());
        for (const size_t i : order) {
            SCOPED_TRACE(positions[i]);
            EXPECT_EQ(Rows(browser, positions[i], 60), alone[i]);
            // The tree of a packet decides as its row does.
            FieldTree tree;
            const int64_t offset = file_->Offset(positions[i]);
            std::vector<TTSPacketInfo> row(1);
            int32_t gray = 0;
            ASSERT_EQ(browser.RefreshPosition(offset, 1, row.data(), gray), 1);
            ASSERT_TRUE(browser.RefreshTSPacket(offset, row[0].TableID, tree));
            EXPECT_EQ(tree.ToText("").find("PMT\n") != std::string::npos,
                      row[0].TableID == kTablePMT);
        }
    }
}

}  // namespace
