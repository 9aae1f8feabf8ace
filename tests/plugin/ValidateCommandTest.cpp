// tessaly-cli validate: the module loaded beside the program, rows on standard output,
// reports by extension, exit statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/plugin/TavrinTestSupport.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

// The validate command with its arguments (already quoted for the shell).
CliResult Cli(const std::string& arguments) {
    // Every call runs the validate subcommand. Callers pass paths that are already quoted.
    return RunCli("validate " + arguments);
}

size_t CountLines(const std::string& text, const std::string& needle) {
    size_t count = 0;
    // Each new search starts one character after the previous hit, so overlapping hits count too.
    // With "\n" as the needle, this counts the output rows.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

class ValidateCommand : public ::testing::Test {
  protected:
    // Settings are cleared before every test so that values stored by an earlier test cannot
    // change the exit statuses here.
    void SetUp() override { ClearVantorSettings(); }
    TempDir dir_;
};

}  // namespace

TEST_F(ValidateCommand, ExitStatusFollowsTheDeliveredSeverities) {
    TESSALY_FIXTURE(clean, "generated/g01_h264_aac_spts.ts");
    TESSALY_FIXTURE(junk, "generated/d2_misaligned_truncated.ts");
    TESSALY_FIXTURE(dropped, "generated/d3_dropped_packets.ts");
    // ffmpeg's PCRs come every 80 ms: an error against DVB's 40 ms, none against ATSC's 100 ms,
    // and the stream carries no NIT, EIT or TDT (third priority warnings).
    const CliResult dvb = Cli(Quote(clean));
    EXPECT_EQ(dvb.status, 1);
    // rfind with position 0 only matches at the start. Here it proves that the first row is row 1,
    // the start message 101.
    EXPECT_EQ(
        dvb.out.rfind(
            "1    |Tavrin                        |      |Info      |[101] Start validation at ", 0),
        0u);
    EXPECT_NE(dvb.out.find("|Info      |[201] MPEG-2 Transport Stream packet size = 188 bytes."),
              std::string::npos);
    EXPECT_NE(dvb.out.find("|Error     |[504] Packet Offset: "), std::string::npos);
    EXPECT_NE(dvb.out.find("|Info      |[108] Finish validation at "), std::string::npos);
    // With the default DVB settings the stream's PCR spacing gives 504 errors, so the run fails
    // even when only errors count.
    EXPECT_EQ(Cli(Quote(clean) + " --fail-on error").status, 1);
    // Profile 1 together with a 100 ms PCR limit removes the 504 errors.
    StoreSetting("Modules/Tavrin/ValidationSettings", "TR101290_Profile", 1);
    StoreSetting("Modules/Tavrin/ValidationSettings", "PCR_Interval_ms", 100);
    EXPECT_EQ(Cli(Quote(clean) + " --fail-on error").status, 0);
    // Without --fail-on the status is still 1, because warnings also count by default.
    EXPECT_EQ(Cli(Quote(clean)).status, 1);
    // Five lost packets: first priority errors whatever the profile.
    const CliResult lost = Cli(Quote(dropped) + " --fail-on error");
    // Five 405 rows show one row per lost packet.
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(CountLines(lost.out, "|Error     |[405] "), 5u);

    const CliResult warned = Cli(Quote(junk));
    EXPECT_EQ(warned.status, 1);
    EXPECT_NE(warned.out.find("|Warning   |[301] The stream starts with junk. Size = 138."),
              std::string::npos);
    // The junk stream delivers warnings but no errors, so "--fail-on error" passes it.
    EXPECT_EQ(Cli(Quote(junk) + " --fail-on error").status, 0);
    // Disabled checks count no more (616: its audio overfills the decoder's buffer B by a packet).
    StoreSetting("Modules/Tavrin/ValidationSettings", "301_Enabled", 0);
    for (const char* id :
         {"601", "602", "604", "605", "606", "607", "608", "610", "611", "615", "616"})
        StoreSetting("Modules/Tavrin/ValidationSettings", (std::string(id) + "_Enabled").c_str(),
                     0);
    // With 301 and the listed checks disabled, nothing at warning level or above is delivered, and
    // the status becomes 0.
    EXPECT_EQ(Cli(Quote(junk)).status, 0);
}

TEST_F(ValidateCommand, ReportByExtensionNeverOverwritten) {
    TESSALY_FIXTURE(clean, "generated/g01_h264_aac_spts.ts");
    // The upper-case extension still selects an XML report.
    const std::string xml = dir_.File("r.XML");
    // Status 1: the clean stream's PCRs are further apart than DVB allows.
    const CliResult run = Cli(Quote(clean) + " --report " + Quote(xml));
    ASSERT_EQ(run.status, 1);
    const auto bytes = ReadWholeFile(xml);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n", 0), 0u);
    // The report has one REPORT element for each message row printed on standard output.
    EXPECT_EQ(CountLines(text, "  <REPORT INDEX="), CountLines(run.out, "|Tavrin "));

    // An existing report is refused with status 3 and its bytes stay as they were. With --force
    // the report is written and the status follows the validation again.
    EXPECT_EQ(Cli(Quote(clean) + " --report " + Quote(xml)).status, 3);
    EXPECT_EQ(ReadWholeFile(xml), bytes);
    EXPECT_EQ(Cli(Quote(clean) + " --report " + Quote(xml) + " --force").status, 1);
    // A report in a directory that does not exist gives status 3.
    EXPECT_EQ(Cli(Quote(clean) + " --report " + Quote(dir_.File("none/r.csv"))).status, 3);
    // The input named as its own report is refused, forced or not, and left whole.
    const std::string input = dir_.File("capture.txt");
    std::filesystem::copy_file(clean, input);
    const auto inputBytes = ReadWholeFile(input);
    EXPECT_EQ(Cli(Quote(input) + " --report " + Quote(input) + " --force").status, 3);
    EXPECT_EQ(ReadWholeFile(input), inputBytes);
    const std::string folder = dir_.File("folder.csv");
    std::filesystem::create_directory(folder);
    // Even with --force, a directory named as the report is refused and is not replaced.
    EXPECT_EQ(Cli(Quote(clean) + " --report " + Quote(folder) + " --force").status, 3);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    const std::string pdf = dir_.File("r.pdf");
    EXPECT_EQ(Cli(Quote(clean) + " --report " + Quote(pdf)).status, 1);
    const auto pdfBytes = ReadWholeFile(pdf);
    // The check takes at most 5 bytes, so a short or empty file fails the comparison rather than
    // reading past its end.
    EXPECT_EQ(
        std::string(pdfBytes.begin(), pdfBytes.begin() + std::min<size_t>(5, pdfBytes.size())),
        "%PDF-");
}

TEST_F(ValidateCommand, UnusableFileOrModule) {
    TESSALY_FIXTURE(clean, "generated/g01_h264_aac_spts.ts");
    WriteWholeFile(dir_.File("text.ts"), std::vector<uint8_t>(4000, 'x'));
    WriteWholeFile(dir_.File("fake.qvl"), std::vector<uint8_t>(100, 0));
    // Status 2 covers input that cannot be used, a missing input, a module file that is bad or
    // missing, an unknown --fail-on value, and a call with no arguments. The module named at its
    // real path behaves like the default run.
    EXPECT_EQ(Cli(Quote(dir_.File("text.ts"))).status, 2);
    EXPECT_EQ(Cli(Quote(dir_.File("missing.ts"))).status, 2);
    EXPECT_EQ(Cli(Quote(clean) + " --module " + Quote(dir_.File("fake.qvl"))).status, 2);
    EXPECT_EQ(Cli(Quote(clean) + " --module " + Quote(dir_.File("none.qvl"))).status, 2);
    EXPECT_EQ(Cli(Quote(clean) + " --module " + Quote(ModulePath())).status, 1);
    EXPECT_EQ(Cli(Quote(clean) + " --fail-on sometimes").status, 2);
    EXPECT_EQ(Cli("").status, 2);
}

// --json: the same messages as the rows, with the packet named in a message as numbers, and
// the TR 101 290 summary.
TEST_F(ValidateCommand, JsonHoldsTheRowsAndTheSummary) {
    TESSALY_FIXTURE(dropped, "generated/d3_dropped_packets.ts");
    const CliResult text = Cli(Quote(dropped));
    const CliResult json = Cli(Quote(dropped) + " --json");
    EXPECT_EQ(json.status, text.status);
    const nlohmann::json out = nlohmann::json::parse(json.out);
    // Printed a message at a time, laid out as the whole object dumped at once.
    EXPECT_EQ(json.out, nlohmann::ordered_json::parse(json.out).dump(2) + "\n");
    const auto& messages = out.at("messages");
    // There is one JSON message for each text row, since every row ends in a newline.
    EXPECT_EQ(messages.size(), CountLines(text.out, "\n"));
    bool namedPacket = false;
    for (const auto& m : messages) {
        const std::string message = m.at("message").get<std::string>();
        // Start, finish and loading lines carry the time of the run: compare the rest.
        if (!m.contains("check") || m.at("check") == 101 || m.at("check") == 108) continue;
        EXPECT_NE(text.out.find("|" + m.at("severity").get<std::string>()), std::string::npos);
        EXPECT_NE(text.out.find(message.substr(0, 40)), std::string::npos) << message;
        EXPECT_EQ(message.rfind("[" + std::to_string(m.at("check").get<int>()) + "]", 0), 0u);
        if (m.contains("offset")) {
            namedPacket = true;
            // The packet's numbers are rebuilt into the text form, with a 16-digit offset and a
            // 4-digit PID, and that text must appear inside the message.
            char named[64];
            std::snprintf(named, sizeof named, "Packet Offset: 0x%016llX PID: 0x%04X",
                          m.at("offset").get<unsigned long long>(), m.at("pid").get<unsigned>());
            EXPECT_NE(message.find(named), std::string::npos) << message;
        }
    }
    EXPECT_TRUE(namedPacket);
    const auto& summary = out.at("tr_101_290");
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary[0].at("indicator"), "1.1");
    EXPECT_EQ(summary[0].at("name"), "TS_sync_loss");
}

// The per-PID table: a 700 row per PID and indicator that counted, and an object per PID in JSON.
TEST_F(ValidateCommand, PerPidTableInTheSummary) {
    TESSALY_FIXTURE(dropped, "generated/d3_dropped_packets.ts");
    const CliResult text = Cli(Quote(dropped) + " --fail-on error");
    // The 700 rows give per-PID counts: 4 continuity errors on 0x0100 and 1 on 0x0101.
    EXPECT_NE(text.out.find("|[700] PID 0x0100: 1.4 Continuity_count_error: 4"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("|[700] PID 0x0101: 1.4 Continuity_count_error: 1"), std::string::npos);
    const nlohmann::json out = nlohmann::json::parse(Cli(Quote(dropped) + " --json").out);
    int continuity = 0;
    for (const auto& pid : out.at("tr_101_290_pids")) {
        ASSERT_TRUE(pid.contains("pid"));
        if (pid.at("pid") == 0x100) {
            EXPECT_EQ(pid.at("continuity_count_error"), 4);
        }
        if (pid.at("pid") == 0x101) {
            EXPECT_EQ(pid.at("continuity_count_error"), 1);
        }
        // value() reads 0 for a PID whose object has no continuity count. The total of 5 matches
        // the five lost packets.
        continuity += pid.value("continuity_count_error", 0);
    }
    EXPECT_EQ(continuity, 5);
}

// --profile, --set, --settings and --list-checks act for the run only: the stored settings stay.
TEST_F(ValidateCommand, SettingsOptionsOverrideForTheRunOnly) {
    TESSALY_FIXTURE(clean, "generated/g01_h264_aac_spts.ts");
    const char* group = "Modules/Tavrin/ValidationSettings";
    StoreSetting(group, "TR101290_Profile", 0);
    StoreSetting(group, "PCR_Interval_ms", 40);
    StoreSetting(group, "504_Enabled", 1);
    const auto stored = [&](const char* key) {
        // Syncing first rereads the store, so changes made by the command's process would show up
        // here.
        VantorSettings().sync();
        return VantorSettings().value(QString(group) + "/" + key).toInt();
    };
    // ffmpeg's PCRs come every 80 ms: errors under DVB (40 ms), none under ATSC/ISO (100 ms).
    EXPECT_EQ(Cli(Quote(clean) + " --fail-on error").status, 1);
    struct Case {
        const char* name;
        std::string options;
        int status;
    };
    const std::string settingsFile = dir_.File("atsc.json");
    WriteWholeFile(settingsFile, [] {
        const std::string t = R"({"profile": "ATSC", "limits": {"PCR_Interval_ms": 100}})";
        return std::vector<uint8_t>(t.begin(), t.end());
    }());
    // A limit of 79 ms is still below the 80 ms spacing, so that case fails. A --set given after
    // --profile overrides the profile's limit. Lowering the PCR check to a warning, with 503 off,
    // leaves no errors.
    const Case cases[] = {
        {"--profile atsc", "--profile atsc", 0},
        {"--set of a limit", "--set PCR_Interval_ms=100", 0},
        {"--set of a limit just short", "--set PCR_Interval_ms=79", 1},
        {"--set of checks by name and number", "--set PCR_repetition_error=off --set 503=off", 0},
        {"--set of a severity", "--set PCR_repetition_error.severity=warning --set 503=off", 0},
        {"--settings file", "--settings " + Quote(settingsFile), 0},
        {"--set after --profile wins", "--profile atsc --set PCR_Interval_ms=40", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult run = Cli(Quote(clean) + " --fail-on error " + c.options);
        EXPECT_EQ(run.status, c.status) << run.err;
        // After every run the stored profile, limit and enable flag keep their earlier values. A
        // 504 severity may only be present if it is the error level.
        EXPECT_EQ(stored("TR101290_Profile"), 0);
        EXPECT_EQ(stored("PCR_Interval_ms"), 40);
        EXPECT_EQ(stored("504_Enabled"), 1);
        EXPECT_FALSE(VantorSettings().contains(QString(group) + "/504_Type") &&
                     stored("504_Type") != kReportError);
    }
    for (const char* bad :
         {"--profile mpeg", "--set nothing=on", "--set PCR_Interval_ms=0", "--set 405=maybe",
          "--set 405.severity=loud", "--set novalue", "--settings /nonexistent.json"}) {
        SCOPED_TRACE(bad);
        const CliResult run = Cli(Quote(clean) + " " + bad);
        // Each rejected option gives status 2, and standard error starts with the subcommand's
        // prefix.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("tessaly-cli validate: ", 0), 0u) << run.err;
    }
    // A settings file that is not valid JSON is rejected with status 2 as well.
    WriteWholeFile(settingsFile, std::vector<uint8_t>{'{', 'x'});
    EXPECT_EQ(Cli(Quote(clean) + " --settings " + Quote(settingsFile)).status, 2);

    // The list: every check and limit, the values as the options leave them.
    const CliResult list = Cli("--list-checks --profile atsc --set 405=off");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(
        list.out.find("  405    Continuity_count_error               Error     Error     off"),
        std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("  PCR_Interval_ms          100          ms        40        100"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("  Bitrate_bps              0            bit/s"), std::string::npos);
    EXPECT_EQ(stored("TR101290_Profile"), 0);
    // --list-checks does not accept an input file.
    EXPECT_EQ(Cli("--list-checks " + Quote(clean)).status, 2);
}
