// The operations over a stream that uses every PID (a thousand programs in a PAT of several
// sections) and over long sections back to back: every packet asked for comes out, once.
#include <gtest/gtest.h>

#include <map>

#include "operations/ExtractPIDs.h"
#include "operations/ExtractProgram.h"
#include "operations/PESExtraction.h"
#include "operations/StreamTextDump.h"
#include "tests/support/Fixtures.h"
#include "tests/support/WideStreams.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::map<uint16_t, int64_t> PacketsPerPid(const Bytes& bytes) {
    std::map<uint16_t, int64_t> count;
    for (size_t at = 0; at + 188 <= bytes.size(); at += 188)
        ++count[uint16_t((bytes[at + 1] & 0x1F) << 8 | bytes[at + 2])];
    return count;
}

int64_t Lines(const Bytes& text) {
    return std::count(text.begin(), text.end(), uint8_t('\n'));
}

class WideStreamOperations : public ::testing::Test {
  protected:
    void SetUp() override {
        bytes_ = MakeWideStream(shape_);
        WriteWholeFile(Input(), bytes_);
    }
    std::string Input() const { return dir_.File("wide.ts"); }

    WideStreamShape shape_;
    TempDir dir_;
    Bytes bytes_;
};

TEST_F(WideStreamOperations, ProgramsOfEveryPatSectionAreExtracted) {
    // The PAT has six sections: a program of the first must not be forgotten at the later ones.
    for (const int32_t number : {1, 600, shape_.programs}) {
        const std::string out = dir_.File("p" + std::to_string(number) + ".ts");
        const RunResult r = RunExtractProgram(Input(), number, out);
        ASSERT_EQ(r.status, RunStatus::Ok) << number << ": " << r.message;
        const auto count = PacketsPerPid(ReadWholeFile(out));
        const uint16_t pmt = WidePmtPid(number, shape_);
        ASSERT_EQ(count.size(), 1u + 1u + 7u);  // the new PAT, the PMT, the streams
        EXPECT_GT(count.at(0), 0);
        for (uint16_t pid = pmt; pid <= pmt + 7; ++pid)
            EXPECT_EQ(count.at(pid), shape_.rounds) << pid;
    }
    // A PMT PID of the last section is known as one too.
    const RunResult r = RunExtractPIDPayload(Input(), WidePmtPid(shape_.programs, shape_),
                                             PayloadKind::PES, dir_.File("pmt.bin"));
    EXPECT_EQ(r.message, "PMT does not contain ES.");
}

TEST_F(WideStreamOperations, TheMostPidsAtOnceAreExtracted) {
    std::vector<uint16_t> pids;
    for (uint16_t pid = 0x1FFE; pids.size() < 256; pid -= 31) pids.push_back(pid);
    const RunResult r = RunExtractPIDs(Input(), pids, dir_.File("pids.ts"));
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    const auto count = PacketsPerPid(ReadWholeFile(dir_.File("pids.ts")));
    ASSERT_EQ(count.size(), pids.size());
    for (uint16_t pid : pids) EXPECT_EQ(count.at(pid), WideStreamPackets(shape_, pid)) << pid;
}

TEST_F(WideStreamOperations, OnePidDemultiplexedAndEveryPacketDumped) {
    // The last program's audio: a PES start of 2 data bytes after a 14-byte header per round.
    const uint16_t audio = WidePmtPid(shape_.programs, shape_) + 2;
    const RunResult r = RunExtractPIDPayload(Input(), audio, PayloadKind::ES, dir_.File("es.bin"));
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    const Bytes es = ReadWholeFile(dir_.File("es.bin"));
    ASSERT_EQ(es.size(), size_t(shape_.rounds) * (184 - 14));
    EXPECT_EQ(es[0], uint8_t(shape_.programs));
    EXPECT_EQ(es[1], 2);

    ASSERT_EQ(RunStreamTextDump(Input(), dir_.File("dump.txt")).status, RunStatus::Ok);
    EXPECT_EQ(Lines(ReadWholeFile(dir_.File("dump.txt"))), int64_t(bytes_.size() / 188));
}

TEST(LongSectionOperations, SectionPidExtractedAndEveryPacketDumped) {
    TempDir dir;
    const Bytes bytes = MakeLongSectionStream(4, 16);
    WriteWholeFile(dir.File("long.ts"), bytes);
    ASSERT_EQ(RunExtractPIDs(dir.File("long.ts"), {0x100}, dir.File("p.ts")).status, RunStatus::Ok);
    EXPECT_EQ(PacketsPerPid(ReadWholeFile(dir.File("p.ts"))).at(0x100),
              PacketsPerPid(bytes).at(0x100));
    ASSERT_EQ(RunStreamTextDump(dir.File("long.ts"), dir.File("dump.txt")).status, RunStatus::Ok);
    EXPECT_EQ(Lines(ReadWholeFile(dir.File("dump.txt"))), int64_t(bytes.size() / 188));
}

}  // namespace
