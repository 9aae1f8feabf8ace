/*
 * Compares the ES output of RunExtractPIDPayload with the raw stream ffmpeg writes by stream copy,
 * for a video and an audio PID of a TS and an M2TS fixture. The test is skipped when ffmpeg is not
 * found or no fixture is present.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "operations/PESExtraction.h"
#include "tests/support/Fixtures.h"

namespace {

bool HaveFfmpeg() {
    // command -v exits 0 only if the shell finds ffmpeg.
    return std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
}

}  // namespace

// ES output equals what ffmpeg writes with "-c copy" for video and audio of TS and M2TS files.
TEST(FfmpegOracle, ElementaryStreamsMatchFfmpegStreamCopy) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    struct Case {
        const char* fixture;
        uint16_t pid;
        const char* map;
        const char* format;
    };
    // Each case pairs a PID with the ffmpeg stream selector and raw muxer expected to give the
    // same bytes.
    const Case cases[] = {
        {"generated/g01_h264_aac_spts.ts", 0x0100, "0:v", "h264"},
        {"generated/g01_h264_aac_spts.ts", 0x0101, "0:a", "adts"},
        {"generated/g03_h264_ac3_m2ts.m2ts", 0x1011, "0:v", "h264"},
        {"generated/g03_h264_ac3_m2ts.m2ts", 0x1100, "0:a", "ac3"},
    };
    int compared = 0;
    for (const Case& c : cases) {
        const std::string input = FixturePath(c.fixture);
        if (input.empty()) continue;
        TempDir dir;
        const std::string ours = dir.File("ours.es");
        const std::string theirs = dir.File("theirs.es");
        ASSERT_EQ(RunExtractPIDPayload(input, c.pid, PayloadKind::ES, ours).status, RunStatus::Ok);
        // Paths are single-quoted for the shell, -y replaces theirs.es, and stdin from /dev/null
        // keeps ffmpeg from waiting on the terminal.
        const std::string command = std::string("ffmpeg -v error -y -i '") + input + "' -map " +
                                    c.map + " -c copy -f " + c.format + " '" + theirs +
                                    "' </dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(ReadWholeFile(ours) == ReadWholeFile(theirs)) << c.fixture << " PID " << c.pid;
        ++compared;
    }
    // A case whose fixture is missing is passed over; the test is skipped only when nothing was
    // compared.
    if (compared == 0) GTEST_SKIP() << "fixtures not found";
}
