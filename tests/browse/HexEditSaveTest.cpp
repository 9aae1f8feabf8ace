/*
 * Checks that SaveByteChanges writes every change or, when a write fails, leaves the file as it
 * was. SetUp makes an empty temporary file with mkstemp. Each run writes kBefore with WriteBefore,
 * sets a write failure with File::InjectWriteFailure, saves, and then reads the file back with
 * Content. TearDown sets the injection back to -1 and deletes the file, so a failure set up here
 * cannot reach a later test.
 */
#include "browse/HexEditSave.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class HexEditSave : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/tessaly-hexsave-XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path_ = name;
    }
    void WriteBefore() {
        File out;
        ASSERT_TRUE(out.Open(path_, File::Mode::Truncate));
        ASSERT_TRUE(out.WriteAt(0, kBefore.data(), kBefore.size()));
    }
    void TearDown() override {
        File::InjectWriteFailure(-1);
        ::unlink(path_.c_str());
    }
    std::vector<uint8_t> Content() const {
        File in;
        EXPECT_TRUE(in.Open(path_, File::Mode::Read));
        std::vector<uint8_t> bytes(16);
        // ReadAt may return a negative count, and clamping it to 0 turns that into an empty vector
        // rather than a huge resize. A file longer than 16 bytes is cut to its first 16.
        bytes.resize(size_t(std::max<int64_t>(0, in.ReadAt(0, bytes.data(), bytes.size()))));
        return bytes;
    }

    const std::vector<uint8_t> kBefore = {0x47, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    std::string path_;
};

}  // namespace

// A save either changes every byte or, when a write fails part way, leaves the file as it was.
TEST_F(HexEditSave, WholeOrNothing) {
    const std::vector<ByteChange> changes = {{1, 0xAA, 0x00}, {4, 0xBB, 0x33}, {7, 0xCC, 0x66}};
    std::vector<uint8_t> after = kBefore;
    after[1] = 0xAA, after[4] = 0xBB, after[7] = 0xCC;
    // -1 runs with no injected failure and expects all three changes. 0, 1 and 2 go to
    // InjectWriteFailure, and each must leave kBefore in place with a non-empty error.
    for (int failAfter : {-1, 0, 1, 2}) {
        SCOPED_TRACE(failAfter);
        WriteBefore();
        File file;
        ASSERT_TRUE(file.Open(path_, File::Mode::ReadWrite));
        File::InjectWriteFailure(failAfter);
        const ByteSaveResult saved = SaveByteChanges(file, changes);
        // The injection is cleared before Close and Content, so the read-back cannot fail because
        // of it.
        File::InjectWriteFailure(-1);
        file.Close();
        if (failAfter < 0) {
            EXPECT_EQ(saved.outcome, ByteSaveOutcome::Saved);
            EXPECT_TRUE(saved.error.empty());
            EXPECT_EQ(Content(), after);
        } else {
            EXPECT_EQ(saved.outcome, ByteSaveOutcome::LeftUnchanged);
            EXPECT_FALSE(saved.error.empty());
            EXPECT_EQ(Content(), kBefore);
        }
    }
}
