// The elementary-stream formats in `stats` and the random access points of `find --rap`.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/support/CliRunner.h"

namespace {

TEST(EsCommands, StatsGivesEachPidItsCodec) {
    const std::string path = FixturePath("generated/g01_h264_aac_spts.ts");
    if (path.empty()) GTEST_SKIP();
    const CliResult json = RunCli("stats --json " + Quote(path));
    ASSERT_EQ(json.status, 0) << json.err;
    const auto j = nlohmann::json::parse(json.out);
    std::map<int, nlohmann::json> codecs;
    // Keyed by PID. A PID with no codec maps to null, as the PAT check below expects.
    for (const auto& p : j["pids"]) codecs[p["pid"].get<int>()] = p["codec"];
    const nlohmann::json video = codecs[0x100];
    EXPECT_EQ(video["name"], "h264");
    EXPECT_EQ(video["profile"], "High");
    // The level is a plain number: 30 here prints as 3.0 in the text table.
    EXPECT_EQ(video["level"], 30);
    EXPECT_EQ(video["width"], 640);
    EXPECT_EQ(video["height"], 360);
    EXPECT_EQ(video["frame_rate"]["num"], 25);
    EXPECT_EQ(video["frame_rate"]["den"], 1);
    EXPECT_EQ(video["chroma"], "4:2:0");
    EXPECT_EQ(video["bit_depth"], 8);
    const nlohmann::json audio = codecs[0x101];
    EXPECT_EQ(audio["name"], "aac");
    EXPECT_EQ(audio["sample_rate"], 48000);
    EXPECT_EQ(audio["channels"], 2);
    EXPECT_TRUE(codecs[0].is_null());  // the PAT has none

    const CliResult table = RunCli("stats " + Quote(path));
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("format: H.264 High@3.0, 640\u00d7360, 25 fps, 4:2:0 8-bit"),
              std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("format: AAC-LC 48 kHz stereo"), std::string::npos) << table.out;
}

TEST(EsCommands, FindRandomAccessPoints) {
    const std::string path = FixturePath("generated/g01_h264_aac_spts.ts");
    if (path.empty()) GTEST_SKIP();
    // Each random access point is one line that names the packet, the PID and the picture kind;
    // --count 2 limits the output to two lines.
    const CliResult first = RunCli("find " + Quote(path) + " --rap --pid 0x0100 --count 2");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out.rfind("packet ", 0), 0u) << first.out;
    EXPECT_NE(first.out.find("PID 0x0100: "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("h264 IDR picture"), std::string::npos) << first.out;
    EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 2) << first.out;
    // Past the last one: nothing found, exit status 1.
    EXPECT_EQ(RunCli("find " + Quote(path) + " --rap --pid 0x0100 --from 2160").status, 1);
    // find without --rap is refused with status 2, and so is PID 9000, which is above the 13-bit
    // maximum of 8191.
    EXPECT_EQ(RunCli("find " + Quote(path)).status, 2);
    EXPECT_EQ(RunCli("find " + Quote(path) + " --rap --pid 9000").status, 2);
}

}  // namespace
