// Browsing a file that fails to read, or that another program cuts or extends while it is open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "browse/PacketBrowser.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// `count` packets numbered by their PID (0x100 + index), so that a row names its packet.
Bytes NumberedPackets(int first, int count) {
    Bytes out;
    for (int i = first; i < first + count; ++i) {
        const Bytes p = MakePacket(PacketFields{
            static_cast<uint16_t>(0x100 + i), false, static_cast<uint8_t>(i & 15), {}});
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Every read covering `offset` fails as on a bad sector while this lives.
struct BadSector {
    explicit BadSector(int64_t offset) { File::InjectReadFailure(offset); }
    ~BadSector() { File::InjectReadFailure(-1); }
};

class FileChanges : public ::testing::Test {
  protected:
    void Open(const Bytes& bytes) {
        WriteWholeFile(path_, bytes);
        ASSERT_TRUE(file_.Open(path_, File::Mode::Read));
        browser_.SetSeenSink({[this](uint16_t pid) { seen_.insert(pid); }, {}});
        browser_.Open(MakeTSFileStream(file_, 188, 0));
    }
    // The PIDs of the rows from packet `first` on.
    std::vector<int> Rows(int64_t first, int count = 100) {
        std::vector<TTSPacketInfo> rows(kRefreshPackets);
        int32_t gray = 0;
        const int32_t made = browser_.RefreshPosition(first * 188, count, rows.data(), gray);
        std::vector<int> pids;
        for (int32_t i = 0; i < made; ++i) {
            const TTSPacketInfo& row = rows[static_cast<size_t>(i)];
            EXPECT_EQ(row.Offset, (row.TransportStreamProgram.PID - 0x100) * 188);
            pids.push_back(static_cast<int>(row.TransportStreamProgram.PID) - 0x100);
        }
        return pids;
    }
    void Truncate(int64_t size) {
        // Another program cuts the file through a descriptor of its own.
        const int fd = ::open(path_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    void Append(const Bytes& bytes) {
        File writer;
        ASSERT_TRUE(writer.Open(path_, File::Mode::ReadWrite));
        ASSERT_TRUE(writer.WriteAt(writer.Size(), bytes.data(), bytes.size()));
    }
    static std::vector<int> Range(int first, int end) {
        std::vector<int> v;
        for (int i = first; i < end; ++i) v.push_back(i);
        return v;
    }

    TempDir dir_;
    std::string path_ = dir_.File("capture.ts");
    File file_;
    TPacketBrowser browser_;
    std::set<uint16_t> seen_;
};

TEST_F(FileChanges, ABadSectorCostsItsPacketOnlyAndIsReportedOnce) {
    Open(NumberedPackets(0, 50));
    std::vector<int> expected = Range(0, 50);
    expected.erase(expected.begin() + 10);
    {
        BadSector bad(10 * 188 + 100);
        EXPECT_EQ(Rows(0), expected);
        const auto failure = browser_.TakeReadFailure();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->Offset, 10 * 188);
        EXPECT_EQ(failure->Error, "Input/output error");
        EXPECT_FALSE(browser_.TakeReadFailure().has_value()) << "told once";

        // Its tree cannot be built; the packets around it still can.
        FieldTree tree;
        EXPECT_FALSE(browser_.RefreshTSPacket(10 * 188, -1, tree));
        EXPECT_TRUE(browser_.TakeReadFailure().has_value());
        EXPECT_TRUE(browser_.RefreshTSPacket(11 * 188, -1, tree));
        EXPECT_FALSE(browser_.TakeReadFailure().has_value());
    }
    // A refresh starting at the bad packet, then the sector healed.
    {
        BadSector bad(12 * 188);
        const std::vector<int> rows = Rows(12, 5);
        EXPECT_EQ(rows, (std::vector<int>{13, 14, 15, 16, 17}));
        EXPECT_TRUE(browser_.TakeReadFailure().has_value());
    }
    EXPECT_EQ(Rows(12, 3), (std::vector<int>{12, 13, 14}));
    EXPECT_FALSE(browser_.TakeReadFailure().has_value());
}

TEST_F(FileChanges, ACutFileIsNeverReadPastItsNewEnd) {
    Open(NumberedPackets(0, 50));
    EXPECT_EQ(browser_.PacketCount(), 50);
    Truncate(20 * 188 + 100);  // a packet cut in the middle

    // Before anything notices, the rows stop at the real end all the same.
    EXPECT_EQ(Rows(15), Range(15, 20));
    EXPECT_TRUE(Rows(30).empty());

    const TFileSizeChange change = browser_.FollowShrink();
    EXPECT_TRUE(change.Shrank());
    EXPECT_EQ(change.Before, 50 * 188);
    EXPECT_EQ(change.Now, 20 * 188 + 100);
    EXPECT_EQ(browser_.PacketCount(), 20);
    EXPECT_EQ(browser_.FileStream().Size, 20 * 188 + 100);
    EXPECT_EQ(Rows(0), Range(0, 20));

    FieldTree tree;
    EXPECT_FALSE(browser_.RefreshTSPacket(20 * 188, -1, tree));
    EXPECT_FALSE(browser_.RefreshTSPacket(45 * 188, -1, tree));
    EXPECT_FALSE(browser_.TakeReadFailure().has_value()) << "a cut is no read error";
    EXPECT_TRUE(browser_.RefreshTSPacket(19 * 188, -1, tree));

    // Cut to nothing: no rows, no crash.
    Truncate(0);
    EXPECT_TRUE(browser_.FollowShrink().Shrank());
    EXPECT_EQ(browser_.PacketCount(), 0);
    EXPECT_TRUE(Rows(0).empty());
}

TEST_F(FileChanges, AGrowingCaptureShowsItsNewPacketsAfterReload) {
    Open(NumberedPackets(0, 20));
    Append(NumberedPackets(20, 30));

    // Growth is noticed but the list keeps its size until the reload.
    const TFileSizeChange noticed = browser_.FollowShrink();
    EXPECT_TRUE(noticed.Grew());
    EXPECT_EQ(browser_.PacketCount(), 20);
    EXPECT_EQ(seen_.count(0x100 + 30), 0u);

    const TFileSizeChange reloaded = browser_.Reload();
    EXPECT_EQ(reloaded.Before, 20 * 188);
    EXPECT_EQ(reloaded.Now, 50 * 188);
    EXPECT_EQ(browser_.PacketCount(), 50);
    EXPECT_EQ(Rows(40), Range(40, 50));
    EXPECT_EQ(seen_.count(0x100 + 30), 1u) << "the new packets' PIDs are seen";
    FieldTree tree;
    EXPECT_TRUE(browser_.RefreshTSPacket(49 * 188, -1, tree));

    // A reload of an unchanged file changes nothing.
    const TFileSizeChange again = browser_.Reload();
    EXPECT_FALSE(again.Grew() || again.Shrank());
    EXPECT_EQ(browser_.PacketCount(), 50);
}

}  // namespace
