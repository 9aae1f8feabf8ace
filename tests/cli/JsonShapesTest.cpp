// Every command's JSON read back on the fixtures: one naming convention (snake_case keys) and
// the types each command's --help promises.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/support/CliRunner.h"

namespace {

using Json = nlohmann::json;

// Every key in `j`, at any depth, is snake_case.
void ExpectSnakeCase(const Json& j, const std::string& where) {
    // A key passes only if the whole of it matches: one or more runs of lowercase letters and
    // digits joined by single underscores. So "pts_s" passes, while "PID", "ptsTime", "_x" and
    // "a__b" fail.
    static const std::regex snake("[a-z0-9]+(_[a-z0-9]+)*");
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            EXPECT_TRUE(std::regex_match(key, snake)) << where << ": " << key;
            // The path grows by one key per level, so a failure deep inside names where it is, for
            // example "stats.pids.pid".
            ExpectSnakeCase(value, where + "." + key);
        }
    } else if (j.is_array()) {
        // Array elements keep their parent's path, with no index added; scalars end the recursion.
        for (const Json& value : j) ExpectSnakeCase(value, where);
    }
}

// Number accepts integers and fractional values alike, since nlohmann's is_number is true for
// both. Integer rejects a value written with a fraction, so it is the stricter promise.
enum class Kind { Number, Integer, String, Bool, Array, Object };

bool Is(const Json& j, Kind kind) {
    switch (kind) {
        case Kind::Number:
            return j.is_number();
        case Kind::Integer:
            return j.is_number_integer();
        case Kind::String:
            return j.is_string();
        case Kind::Bool:
            return j.is_boolean();
        case Kind::Array:
            return j.is_array();
        case Kind::Object:
            return j.is_object();
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return false;
}

// One expected key; with nullable set, JSON null is accepted in place of the kind.
struct Member {
    const char* key;
    Kind kind;
    bool nullable = false;
};

// Only the listed keys are checked, and extra keys are allowed. An ASSERT failure returns from
// this helper alone, so the calling test goes on to its next check.
void ExpectMembers(const Json& j, std::initializer_list<Member> members, const std::string& where) {
    ASSERT_TRUE(j.is_object()) << where;
    for (const Member& m : members) {
        ASSERT_TRUE(j.contains(m.key)) << where << " lacks " << m.key;
        const Json& v = j.at(m.key);
        EXPECT_TRUE(Is(v, m.kind) || (m.nullable && v.is_null()))
            << where << "." << m.key << " = " << v;
    }
}

// A nonzero exit is reported and yields a null Json, which the callers' ExpectMembers then reject
// as not an object. Output that is not JSON makes Json::parse throw, and gtest records that as a
// failure of the test.
Json RunJson(const std::string& args) {
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
    return r.status == 0 ? Json::parse(r.out) : Json();
}

// Every node of a tree: the field parts, and numbers where the value is one.
void ExpectNodes(const Json& nodes, int& fields) {
    // Walks every node and its children recursively. It adds to `fields` each node whose bits is
    // not null, so the count covers the whole tree, not one level.
    ASSERT_TRUE(nodes.is_array());
    for (const Json& node : nodes) {
        ExpectMembers(node,
                      {{"text", Kind::String},
                       {"name", Kind::String},
                       {"bits", Kind::Integer, true},
                       {"children", Kind::Array}},
                      "node");
        ASSERT_TRUE(node.contains("value"));
        const Json& value = node.at("value");
        EXPECT_TRUE(value.is_null() || value.is_number() || value.is_string()) << node;
        if (node.contains("meaning")) {
            EXPECT_TRUE(node.at("meaning").is_string());
        }
        // A node with offset must also carry length; at throws if length is absent.
        if (node.contains("offset")) {
            EXPECT_TRUE(node.at("offset").is_number_integer());
            EXPECT_TRUE(node.at("length").is_number_integer());
        }
        if (!node.at("bits").is_null()) ++fields;
        ExpectNodes(node.at("children"), fields);
    }
}

// The first node named `name`, depth first.
const Json* FindNode(const Json& nodes, const std::string& name) {
    // Returns a pointer into `nodes`, valid only while that Json lives. Every node visited must
    // carry name and children, since at throws otherwise.
    for (const Json& node : nodes) {
        if (node.at("name") == name) return &node;
        if (const Json* found = FindNode(node.at("children"), name)) return found;
    }
    return nullptr;
}

}  // namespace

TEST(JsonShapes, EveryCommandOnTheFixtures) {
    TESSALY_FIXTURE(scte, "external/androidx-media/sample_scte35.ts");
    const std::string ts = Quote(scte);

    const Json info = RunJson("info " + ts + " --json");
    ExpectSnakeCase(info, "info");
    ExpectMembers(info,
                  {{"file", Kind::String},
                   {"size_bytes", Kind::Integer},
                   {"packet_length", Kind::Integer},
                   {"junk_length", Kind::Integer},
                   {"packets", Kind::Integer}},
                  "info");

    // One object per packet for the first 100 packets; the timing fields are null where a packet
    // carries none.
    const Json packets = RunJson("packets " + ts + " --from 0 --count 100 --json");
    ExpectSnakeCase(packets, "packets");
    ASSERT_EQ(packets.size(), 100u);
    int withPts = 0;
    for (const Json& row : packets) {
        ExpectMembers(row,
                      {{"offset", Kind::Integer},
                       {"pid", Kind::Integer},
                       {"stream_id", Kind::Integer, true},
                       {"pcr_ticks", Kind::Integer, true},
                       {"pcr_s", Kind::Number, true},
                       {"pts_ticks", Kind::Integer, true},
                       {"pts_s", Kind::Number, true},
                       {"dts_ticks", Kind::Integer, true},
                       {"dts_s", Kind::Number, true},
                       {"payload_unit_start", Kind::Integer},
                       {"adaptation_field_control", Kind::Integer},
                       {"continuity_counter", Kind::Integer},
                       {"psi", Kind::String, true},
                       {"info", Kind::String}},
                      "packets");
        // A bool adds as 0 or 1, so withPts counts the rows that have a PTS.
        withPts += !row.at("pts_ticks").is_null();
    }
    EXPECT_GT(withPts, 0);
    // Packet 9 of the fixture is the SCTE-35 cue on PID 0x258, and the tree command below decodes
    // that same index.
    EXPECT_EQ(packets[9].at("psi"), "SCTE35");
    EXPECT_EQ(packets[9].at("pid"), 0x258);

    // The cue's tree: numbers, widths and meanings of its fields.
    const Json tree = RunJson("tree " + ts + " --packet 9 --json");
    ExpectSnakeCase(tree, "tree");
    int fields = 0;
    ExpectNodes(tree, fields);
    // More than 30 nodes with a width across the whole cue tree, not just its top level.
    EXPECT_GT(fields, 30);
    // FindNode returns the first match depth first, so a repeated name checks only its earliest
    // node.
    const Json* pts = FindNode(tree, "pts_time");
    ASSERT_NE(pts, nullptr);
    // The 33-bit PTS counts 90 kHz ticks: 200000 / 90000 = 2.222 s, which the meaning shows as
    // 00:00:02.22.
    EXPECT_EQ(pts->at("value"), 200000);
    EXPECT_EQ(pts->at("bits"), 33);
    EXPECT_EQ(pts->at("meaning"), "00:00:02.22");
    const Json* type = FindNode(tree, "splice_command_type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->at("value"), 5);
    EXPECT_EQ(type->at("meaning"), "splice_insert");
    // A field shown in binary still arrives as an integer value.
    const Json* reserved = FindNode(tree, "reserved");
    ASSERT_NE(reserved, nullptr);
    EXPECT_TRUE(reserved->at("value").is_number_integer());
    // Node names are JSON values, not keys, so "PID" in capitals does not break the snake_case
    // check. The header's 13-bit PID matches the 0x258 of the packet listing.
    const Json* pid = FindNode(tree, "PID");
    ASSERT_NE(pid, nullptr);
    EXPECT_EQ(pid->at("value"), 0x258);
    EXPECT_EQ(pid->at("bits"), 13);

    const Json stats = RunJson("stats " + ts + " --json");
    ExpectSnakeCase(stats, "stats");
    ExpectMembers(stats,
                  {{"packets", Kind::Integer},
                   {"duration_s", Kind::Number},
                   {"bitrate_bps", Kind::Number},
                   {"programs", Kind::Array},
                   {"pids", Kind::Array}},
                  "stats");
    for (const Json& p : stats.at("pids"))
        ExpectMembers(p,
                      {{"pid", Kind::Integer},
                       {"average_bitrate_bps", Kind::Number},
                       {"peak_bitrate_bps", Kind::Number},
                       {"share_percent", Kind::Number}},
                      "stats.pids");

    // time_pid may be null, while every table entry must have its counts, intervals, versions and
    // changes.
    const Json tables = RunJson("tables " + ts + " --json");
    ExpectSnakeCase(tables, "tables");
    ExpectMembers(
        tables,
        {{"packets", Kind::Integer}, {"time_pid", Kind::Integer, true}, {"tables", Kind::Array}},
        "tables");
    int cues = 0;
    for (const Json& t : tables.at("tables")) {
        ExpectMembers(t,
                      {{"pid", Kind::Integer},
                       {"table", Kind::String},
                       {"table_id", Kind::Integer},
                       {"extension", Kind::Integer, true},
                       {"sections", Kind::Integer},
                       {"crc_errors", Kind::Integer},
                       {"repetitions", Kind::Integer},
                       {"interval_avg_s", Kind::Number, true},
                       {"versions", Kind::Array},
                       {"changes", Kind::Array}},
                      "tables.tables");
        for (const Json& v : t.at("versions")) {
            ExpectMembers(v,
                          {{"version_number", Kind::Integer, true},
                           {"complete", Kind::Bool},
                           {"first_packet", Kind::Integer},
                           {"section_numbers", Kind::Array},
                           {"cue", Kind::Object, true}},
                          "tables.versions");
            // Only versions with a decoded cue are counted and checked further.
            if (v.at("cue").is_null()) continue;
            ++cues;
            ExpectMembers(v.at("cue"),
                          {{"command", Kind::String, true},
                           {"splice_time_pts", Kind::Integer, true},
                           {"splice_time_s", Kind::Number, true},
                           {"preroll_s", Kind::Number, true}},
                          "cue");
        }
    }
    // The fixture holds exactly two cue versions across all its tables.
    EXPECT_EQ(cues, 2);
    // With --pid and --table-id the output is one table's versions, each with its own field tree
    // under nodes, in place of the summary list.
    const Json content = RunJson("tables " + ts + " --pid 0x258 --table-id 0xFC --json");
    ExpectSnakeCase(content, "tables --pid");
    ASSERT_EQ(content.at("versions").size(), 2u);
    int contentFields = 0;
    ExpectNodes(content.at("versions")[0].at("nodes"), contentFields);
    // The first cue version alone must show more than 20 fields with a width.
    EXPECT_GT(contentFields, 20);

    // validate needs the module built beside the program.
    struct stat st {};
    // Without the module file beside the binary, the test ends here and passes with validate
    // unchecked.
    if (::stat((BinDir() + "/Tavrin.qvl").c_str(), &st) != 0) return;
    const CliResult validated = RunCli("validate " + ts + " --json");
    // Exit 1 is allowed beside 0, so a report that carries messages still counts; only a higher
    // code stops the test.
    ASSERT_LE(validated.status, 1) << validated.err;
    const Json report = Json::parse(validated.out);
    ExpectSnakeCase(report, "validate");
    ASSERT_TRUE(report.at("messages").is_array());
    for (const Json& m : report.at("messages")) {
        ExpectMembers(m,
                      {{"number", Kind::Integer},
                       {"module", Kind::String},
                       {"severity", Kind::String},
                       {"message", Kind::String}},
                      "validate.messages");
        // pid is optional per message but must be an integer when present.
        if (m.contains("pid")) {
            EXPECT_TRUE(m.at("pid").is_number_integer());
        }
    }
}
