// The guide against the EIT sections counted straight from the packets: every event of the
// present/following and schedule tables placed once; the XMLTV accepted by tv_validate_file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "tests/support/CliRunner.h"
#include "tests/support/RawSections.h"

namespace {

using EventKey = std::tuple<int, int, int, int>;  // onid, tsid, sid, event_id

// The events of the EIT sections of the file, by their own bytes.
std::set<EventKey> RawEvents(const std::string& path, int length) {
    // Event keys come straight from the section bytes, to be held against the epg command's
    // output.
    std::set<EventKey> events;
    for (const raw_sections::RawSection& s :
         raw_sections::CountSections(ReadWholeFile(path), length, 0)) {
        // Table ids 0x4E to 0x6F are the EIT range. 18 bytes is the 14-byte header plus the 4-byte
        // CRC, the smallest section that can be walked.
        if (s.tableId < 0x4E || s.tableId > 0x6F || s.bytes.size() < 18) continue;
        const auto& b = s.bytes;
        // Each event has 12 fixed bytes followed by descriptors whose 12-bit length sits at at+10
        // and at+11. A length of 0x025 advances at by 49. The loop stops before the CRC.
        for (size_t at = 14; at + 12 <= b.size() - 4;
             at += 12 + ((b[at + 10] & 0x0F) << 8 | b[at + 11]))
            events.insert(
                {b[10] << 8 | b[11], b[8] << 8 | b[9], b[3] << 8 | b[4], b[at] << 8 | b[at + 1]});
    }
    return events;
}

}  // namespace

TEST(EpgCommand, EveryEventPlacedOnce) {
    struct Fixture {
        const char* path;
        int length;
    };
    const Fixture fixtures[] = {{"external/androidx-media/sample_ait.ts", 188},
                                {"external/phpbg-dvbpsi/16_mpegts_eit_packets.ts", 188},
                                {"external/tsduck-test/si-packs/test-005/test-005.pack.ts", 188},
                                {"external/tsduck-test/input/test-018.ts", 188}};
    int checked = 0;
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.path);
        const std::string path = FixturePath(f.path);
        // Fixtures absent from disk are skipped. checked counts only those with events, and with
        // none the test is skipped.
        if (path.empty()) continue;
        const std::set<EventKey> raw = RawEvents(path, f.length);
        const CliResult r = RunCli("epg " + Quote(path) + " --json");
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        // A multiset, so that an event listed twice survives and the size comparison below catches
        // it.
        std::multiset<EventKey> listed;
        for (const auto& s : j.at("services"))
            for (const auto& e : s.at("events"))
                listed.insert({s.at("original_network_id").get<int>(),
                               s.at("transport_stream_id").get<int>(),
                               s.at("service_id").get<int>(), e.at("event_id").get<int>()});
        EXPECT_EQ(std::set<EventKey>(listed.begin(), listed.end()), raw);
        EXPECT_EQ(listed.size(), raw.size());  // none twice
        // The top-level event total must match the distinct raw events as well.
        EXPECT_EQ(j.at("events").get<size_t>(), raw.size());
        checked += !raw.empty();
    }
    if (checked == 0) GTEST_SKIP() << "no EIT fixture found";
}

// The guide of the HbbTV sample: its names and texts decoded, the p/f event marked so.
TEST(EpgCommand, EventFields) {
    TESSALY_FIXTURE(path, "external/phpbg-dvbpsi/16_mpegts_eit_packets.ts");
    const CliResult r = RunCli("epg " + Quote(path) + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    int named = 0, timed = 0;
    for (const auto& s : j.at("services")) {
        for (const auto& e : s.at("events")) {
            named += !e.at("name").get<std::string>().empty();
            // Events without a start time carry null and are not checked for timing.
            if (!e.at("start_unix_s").is_null()) {
                ++timed;
                // The UTC start text has a fixed width of 20 characters.
                EXPECT_EQ(e.at("start_utc").get<std::string>().size(), 20u);
                EXPECT_GE(e.at("duration_s").get<int>(), 0);
            }
        }
    }
    EXPECT_GT(named, 0);
    EXPECT_GT(timed, 0);
    const CliResult text = RunCli("epg " + Quote(path));
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("C'est quoi une esp\xC3\xA8"), std::string::npos) << text.out;
}

TEST(EpgCommand, XmltvIsValid) {
    const char* validator = "/usr/bin/tv_validate_file";
    const char* dtd = "/usr/share/xmltv/xmltv.dtd";
    // An empty read is taken to mean the validator or its DTD is not installed.
    if (ReadWholeFile(validator).empty() || ReadWholeFile(dtd).empty())
        GTEST_SKIP() << "tv_validate_file (xmltv-util) not installed";
    int validated = 0;
    for (const char* fixture : {"external/androidx-media/sample_ait.ts",
                                "external/phpbg-dvbpsi/16_mpegts_eit_packets.ts"}) {
        SCOPED_TRACE(fixture);
        const std::string path = FixturePath(fixture);
        if (path.empty()) continue;
        // A fresh directory for each fixture, so the first write never meets an existing file.
        TempDir dir;
        const std::string out = dir.File("guide.xml");
        const CliResult r = RunCli("epg " + Quote(path) + " --xmltv " + Quote(out));
        ASSERT_EQ(r.status, 0) << r.err;
        // Validated against the DTD, so the output is checked by the external tool rather than by
        // string matching.
        const CliResult check =
            RunProgram(validator, std::string("--dtd-file ") + dtd + " " + Quote(out));
        EXPECT_EQ(check.status, 0) << check.out << check.err << ReadText(out);
        EXPECT_NE(check.out.find("Validated ok"), std::string::npos) << check.out << check.err;
        // Never written over without --force.
        EXPECT_EQ(RunCli("epg " + Quote(path) + " --xmltv " + Quote(out)).status, 2);
        EXPECT_EQ(RunCli("epg " + Quote(path) + " --xmltv " + Quote(out) + " --force").status, 0);
        ++validated;
    }
    if (validated == 0) GTEST_SKIP() << "no EIT fixture found";
}
