#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/StreamDetection.h"
#include "core/TSFileStream.h"
#include "operations/ExtractProgram.h"
#include "operations/MPEG_CRC.h"
#include "psi/PAT.h"
#include "tests/operations/ReferenceFilter.h"
#include "tests/support/Fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Capture(const std::string& command, const TempDir& dir) {
    const std::string out = dir.File("capture.txt");
    if (std::system((command + " >'" + out + "' 2>/dev/null").c_str()) != 0) return {};
    const Bytes bytes = ReadWholeFile(out);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

TEST(ExtractProgram, KeepsOneProgramWithANewPAT) {
    TESSALY_FIXTURE(input, "generated/g06_radio_latm_mp2.ts");
    TempDir dir;
    const std::string out = dir.File("radio.ts");
    // Program 202's PMT (PID 0x1001) follows program 201's in the file.
    const RunResult r = RunExtractProgram(input, 202, out);
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;

    const Bytes in = ReadWholeFile(input);
    const Bytes result = ReadWholeFile(out);
    int inPATs = 0;
    reference::ForEachPacket(in,
                             [&](const uint8_t* p, size_t) { inPATs += reference::Pid(p) == 0; });

    // Every packet of 0x1001 and 0x0101 unchanged, every PAT rebuilt, in file order.
    Bytes kept;
    std::vector<Bytes> pats;
    std::set<int> seen;
    reference::ForEachPacket(result, [&](const uint8_t* p, size_t n) {
        seen.insert(reference::Pid(p));
        if (reference::Pid(p) == 0)
            pats.emplace_back(p, p + n);
        else
            kept.insert(kept.end(), p, p + n);
    });
    EXPECT_EQ(seen, (std::set<int>{0x0000, 0x0101, 0x1001}));
    EXPECT_TRUE(kept == reference::ExtractPids(in, {0x0101, 0x1001}));
    ASSERT_EQ(int(pats.size()), inPATs);
    for (size_t i = 0; i < pats.size(); ++i) {
        const Bytes& p = pats[i];
        EXPECT_EQ(p[3] & 0x0F, int((i + 2) % 16));
        EXPECT_EQ(p[13] << 8 | p[14], 202);
        EXPECT_EQ((p[15] & 0x1F) << 8 | p[16], 0x1001);
        EXPECT_EQ(MPEGCRC32(p.data() + 5, 16), 0u);
    }

    // ffprobe sees exactly one program, with its stream.
    if (std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
        const std::string programs = Capture(
            "ffprobe -v error -show_entries program=program_num,pmt_pid -of default=nw=1 '" + out +
                "'",
            dir);
        EXPECT_EQ(programs, "program_num=202\npmt_pid=4097\n");
    }
}

TEST(ExtractProgram, WorksOnM2TSAndTheProjectReadsTheNewPAT) {
    TESSALY_FIXTURE(input, "generated/g03_h264_ac3_m2ts.m2ts");
    TempDir dir;
    const std::string out = dir.File("one.m2ts");
    ASSERT_EQ(RunExtractProgram(input, 1, out).status, RunStatus::Ok);
    const Bytes in = ReadWholeFile(input);
    const Bytes result = ReadWholeFile(out);

    Bytes kept;
    reference::ForEachPacket(result, [&](const uint8_t* p, size_t n) {
        if (reference::Pid(p) != 0) kept.insert(kept.end(), p, p + n);
    });
    EXPECT_TRUE(kept == reference::ExtractPids(in, {0x0100, 0x1011, 0x1100}));

    int32_t length = 0, junk = 0;
    ASSERT_TRUE(IsTS(out, length, junk));
    EXPECT_EQ(length, 192);
    File file;
    ASSERT_TRUE(file.Open(out, File::Mode::Read));
    const TSFileStream stream = MakeTSFileStream(file, length, junk);
    TMPEGTSPATPacketParserEx pat;
    ASSERT_EQ(pat.ParseData(result.data() + junk, length, stream, junk), S_OK);
    ASSERT_EQ(pat.State(), TSectionParser::SectionState::Decoded);
    EXPECT_EQ(pat.FProgramAssociationTable.program_count, 1);
    EXPECT_EQ(pat.FProgramAssociationTable.program_number[0], 1u);
    EXPECT_EQ(pat.FProgramAssociationTable.PID[0], 0x0100u);

    if (std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
        const std::string programs = Capture(
            "ffprobe -v error -show_entries program=program_num -of default=nw=1 '" + out + "'",
            dir);
        EXPECT_EQ(programs, "program_num=1\n");
    }
}

TEST(ExtractProgram, UnknownProgramLeavesNoFile) {
    TESSALY_FIXTURE(input, "generated/g06_radio_latm_mp2.ts");
    TempDir dir;
    const std::string out = dir.File("none.ts");
    RunResult r = RunExtractProgram(input, 7, out);
    EXPECT_EQ(r.status, RunStatus::BadInput);
    EXPECT_EQ(r.message, "PMT not found.");
    EXPECT_FALSE(FileExists(out));
    r = RunExtractProgram(input, 0, out);
    EXPECT_EQ(r.message, "0 is out of range.");
    r = RunExtractProgram(input, 65536, out);
    EXPECT_EQ(r.status, RunStatus::BadInput);
    // A refused run never touches an existing file, even with --force.
    WriteWholeFile(out, {9, 9});
    RunOptions force;
    force.overwrite = true;
    EXPECT_EQ(RunExtractProgram(input, 7, out, force).status, RunStatus::BadInput);
    EXPECT_EQ(ReadWholeFile(out), (Bytes{9, 9}));
}
