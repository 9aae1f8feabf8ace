/*
 * Checks the stats command's JSON and table output on a two-program radio fixture, its refusal of
 * input that is not a transport stream, and the charts it writes as PNG files with no display.
 * Each test skips when its fixture path is empty.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/support/CliRunner.h"

namespace {

// The JSON agrees with the table and with the file: every packet counted once, two services.
TEST(StatsCommand, JsonAndTable) {
    const std::string path = FixturePath("generated/g06_radio_latm_mp2.ts");
    if (path.empty()) GTEST_SKIP();
    const CliResult json = RunCli("stats --json " + Quote(path));
    ASSERT_EQ(json.status, 0) << json.err;
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["packets"], 784);
    int64_t packets = 0;
    // The per-PID counts must add up to the file total, so no packet is missed or counted twice.
    for (const auto& p : j["pids"]) packets += p["packets"].get<int64_t>();
    EXPECT_EQ(packets, 784);
    ASSERT_EQ(j["programs"].size(), 2u);
    EXPECT_EQ(j["programs"][0]["service_name"], "Radio LATM");
    EXPECT_EQ(j["programs"][1]["pcr_pid"], 0x101);

    const CliResult table = RunCli("stats " + Quote(path));
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("program 202 \"Radio MP2\" provider \"FFmpeg\" PMT 0x1001 PCR 0x0101"),
              std::string::npos)
        << table.out;

    TempDir dir;
    // A file of 5000 identical bytes is rejected with status 2 and one line of error text.
    WriteWholeFile(dir.File("junk.ts"), std::vector<uint8_t>(5000, 0x11));
    const CliResult bad = RunCli("stats " + Quote(dir.File("junk.ts")));
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "Not valid transport stream\n");
    EXPECT_EQ(RunCli("stats").status, 2);
}

// The charts as PNG files, drawn without a display.
TEST(StatsCommand, PlotWritesPngsOffscreen) {
    const std::string path = FixturePath("generated/g01_h264_aac_spts.ts");
    if (path.empty()) GTEST_SKIP();
    TempDir dir;
    const std::string plots = dir.File("plots");
    // env -u removes DISPLAY and QT_QPA_PLATFORM for the child, so the charts must be drawn
    // offscreen.
    const CliResult r = RunProgram("/usr/bin/env", "-u DISPLAY -u QT_QPA_PLATFORM '" + BinDir() +
                                                       "/tessaly-cli' stats --plot " +
                                                       Quote(plots) + " " + Quote(path));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"bitrate.png", "pcr-interval.png", "timestamps.png"}) {
        const auto bytes = ReadWholeFile(plots + "/" + name);
        ASSERT_GT(bytes.size(), 1000u) << name;
        // Bytes 1 to 3 of a PNG signature spell PNG, and the size bound asks for more than a bare
        // header.
        EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG") << name;
    }
}

}  // namespace
