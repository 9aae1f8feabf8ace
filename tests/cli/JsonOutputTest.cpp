// The --json forms of the browsing commands, parsed back and held against their text forms.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/TextFormat.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace {

// The tree's lines as `tree` prints them, rebuilt from its JSON nodes.
void TreeLines(const nlohmann::json& nodes, const std::string& indent, std::string& out) {
    // Each node's text goes on its own line; its children follow, indented two more spaces, at any
    // depth.
    for (const auto& node : nodes) {
        out += indent + node.at("text").get<std::string>() + "\n";
        TreeLines(node.at("children"), indent + "  ", out);
    }
}

}  // namespace

TEST(JsonOutput, PacketsRowsAreTheTextRows) {
    TESSALY_FIXTURE(ts, "generated/g03_h264_ac3_m2ts.m2ts");
    // The same 20 rows in text and JSON, so that the text can be rebuilt cell by cell and compared
    // whole.
    const CliResult text = RunCli("packets " + Quote(ts) + " --from 1 --count 20");
    const CliResult json = RunCli("packets " + Quote(ts) + " --from 1 --count 20 --json");
    ASSERT_EQ(json.status, 0);
    const nlohmann::json rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 20u);
    // The text cells rebuilt from the numbers.
    auto time = [](const nlohmann::json& seconds) {
        return seconds.is_null() ? std::string() : SecondsToTimeStr(seconds.get<double>());
    };
    std::string rebuilt;
    int timed = 0;
    for (const auto& row : rows) {
        const nlohmann::json& pcr = row.at("pcr_ticks");
        const nlohmann::json& pts = row.at("pts_ticks");
        if (!pts.is_null()) {
            ++timed;
            // PTS ticks run at 90 kHz: 63900 ticks give 0.71 s.
            EXPECT_DOUBLE_EQ(row.at("pts_s").get<double>(), pts.get<int64_t>() / 90000.0);
        }
        // The PCR is divided by 300 with integer division, which drops the 27 MHz extension and
        // leaves 90 kHz ticks. For example, 2700000 ticks give 9000, which is 0.1 s.
        const std::string cells[] = {
            HexStr(row.at("offset").get<uint64_t>(), 16),
            HexStr(row.at("pid").get<uint32_t>(), 4),
            row.at("stream_id").is_null() ? "" : HexStr(row.at("stream_id").get<uint32_t>(), 2),
            pcr.is_null() ? "" : SecondsToTimeStr(double(pcr.get<int64_t>() / 300) / 90000.0),
            time(row.at("pts_s")),
            time(row.at("dts_s")),
            std::to_string(row.at("payload_unit_start").get<int>()),
            std::to_string(row.at("adaptation_field_control").get<int>()),
            std::to_string(row.at("continuity_counter").get<int>()),
            row.at("psi").is_null() ? "" : row.at("psi").get<std::string>(),
            row.at("info").get<std::string>()};
        // Every cell, the last one too, is followed by ", ", matching the trailing separator of
        // the text rows.
        for (const std::string& cell : cells) rebuilt += cell + ", ";
        rebuilt += "\n";
    }
    EXPECT_EQ(rebuilt, text.out);
    EXPECT_GT(timed, 0);
}

TEST(JsonOutput, TreeNodesAreTheTextTree) {
    TESSALY_FIXTURE(ts, "external/tsduck-test/si-packs/test-037/test-037.pack.ts");
    // One EIT packet decoded with --table, and one plain packet.
    for (const char* args : {" --packet 0 --table EIT", " --packet 1"}) {
        SCOPED_TRACE(args);
        const CliResult text = RunCli("tree " + Quote(ts) + args);
        const CliResult json = RunCli("tree " + Quote(ts) + args + " --json");
        ASSERT_EQ(json.status, 0);
        std::string rebuilt;
        // The JSON nodes, laid out again as indented text, must equal the text tree exactly.
        TreeLines(nlohmann::json::parse(json.out), "", rebuilt);
        EXPECT_EQ(rebuilt, text.out);
    }
    // The command line shows the decoded names and the CRC check.
    const CliResult eit = RunCli("tree " + Quote(ts) + " --packet 0 --table EIT");
    // The event name is printed in quotes after its field's colon.
    EXPECT_NE(eit.out.find(": \"GANT D'OR 2017\"\n"), std::string::npos);
    // The 32-bit CRC field is followed by a deeper line stating that the check passed.
    EXPECT_NE(eit.out.find("(32 bits)\n        (correct)\n"), std::string::npos);
}

// A French EPG: accented letters of the default character table come out as UTF-8.
TEST(JsonOutput, TreeShowsAccentedEventTexts) {
    TESSALY_FIXTURE(ts, "external/phpbg-dvbpsi/16_mpegts_eit_packets.ts");
    const CliResult tree = RunCli("tree " + Quote(ts) + " --packet 0");
    ASSERT_EQ(tree.status, 0);
    // The letters are given as their UTF-8 byte pairs, so the test does not depend on how this
    // source file is encoded.
    EXPECT_NE(tree.out.find(": \"C'est quoi une esp\xC3\xA8"
                            "ce menac\xC3\xA9"
                            "e ? Emission jeunesse.\"\n"),
              std::string::npos);
}
