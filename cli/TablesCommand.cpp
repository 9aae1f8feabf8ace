// tessaly-cli tables: the table inventory of a file, or the decoded content of one table.
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/TableInventoryScan.h"
#include "cli/BrowseCli.h"
#include "cli/Command.h"
#include "cli/JsonOutput.h"
#include "cli/Options.h"
#include "cli/ProgressBar.h"
#include "core/TextFormat.h"
#include "psi/SpliceNames.h"

namespace {

// The help text also serves as the reference for the JSON keys written below. Both modes share the
// same --json flag.
constexpr const char* kHelp =
    "usage: tessaly-cli tables FILE [--json] [--progress]\n"
    "       tessaly-cli tables FILE --pid P --table-id T [--extension E] [--json]\n"
    "Scans the whole file once and lists every table it carries: per PID, each sub-table\n"
    "(table_id and extension: program_number, service_id, transport_stream_id, ...) with its\n"
    "sections, CRC errors and repetition interval, and each of its versions (told apart by\n"
    "version_number and CRC_32) with the sections seen, whether the set is complete, its first\n"
    "and last packet, repetitions and the minimum, average and maximum interval between them on\n"
    "the time base of the first PCR PID; then the version changes in order. Splice information\n"
    "(SCTE35) versions are cues: command, event, splice time (pts_time + pts_adjustment),\n"
    "duration and pre-roll (the splice time minus the program clock when the cue arrived).\n"
    "Sections on PIDs that no PAT or PMT names count only with a correct CRC_32. At most\n"
    "64 versions per sub-table and 4096 sub-tables are kept; the rest are counted as dropped.\n"
    "--pid, --table-id and --extension (decimal or 0x-hexadecimal) choose one sub-table and print\n"
    "the decoded content of each of its versions, every section as the detail tree shows it.\n"
    "--json prints one JSON object instead: {\"file\", \"packets\", \"time_pid\",\n"
    "\"dropped_sub_tables\", \"tables\": [{\"pid\", \"table\", \"table_id\", \"extension\",\n"
    "\"extension_name\", \"sections\", \"crc_errors\", \"repetitions\", \"interval_min_s\",\n"
    "\"interval_avg_s\", \"interval_max_s\", \"dropped_versions\", \"versions\": [{\"index\",\n"
    "\"version_number\", \"last_section_number\", \"section_numbers\", \"complete\",\n"
    "\"first_packet\", \"last_packet\", \"sections_seen\", \"repetitions\", \"interval_min_s\",\n"
    "\"interval_avg_s\", \"interval_max_s\", \"cue\"}], \"changes\": [{\"packet\", \"from\",\n"
    "\"to\"}], \"dropped_changes\"}]}; a cue is {\"command\", \"command_type\",\n"
    "\"splice_event_id\", \"out_of_network\", \"splice_time_pts\", \"splice_time_s\",\n"
    "\"duration_s\", \"arrival_pts\", \"preroll_s\", \"arrival_utc\", \"splice_time_utc\"} (UTC\n"
    "times in seconds since 1970, where a TDT or TOT gives the time of day); numbers are numbers,\n"
    "null where there is no value; intervals are null when fewer than two arrivals were timed.\n"
    "With --pid the JSON is {\"pid\", \"table_id\", \"extension\", \"versions\": [{\"index\",\n"
    "\"version_number\", \"nodes\"}]} with the nodes as 'tree --json' gives them.\n";

using Json = nlohmann::ordered_json;

// Writes null instead of a meaningless number when the source has no value, as the help text
// promises.
Json OrNull(bool has, double value) {
    return has ? Json(value) : Json();
}

// The count is always written. The three interval fields become null when no interval was timed,
// that is, when fewer than two arrivals had a time.
void AddRepetition(Json& j, const Repetition& r) {
    j["repetitions"] = r.count;
    j["interval_min_s"] = OrNull(r.intervals > 0, r.minSeconds);
    j["interval_avg_s"] = OrNull(r.intervals > 0, r.AverageSeconds());
    j["interval_max_s"] = OrNull(r.intervals > 0, r.maxSeconds);
}

// Each cue field is null unless its has_ flag is set. A negative splice_command_type nulls both
// command fields, and CueText then reads "encrypted" or "cut short". encrypted is always written.
Json CueJson(const TableVersion& v) {
    const TSpliceCue& c = v.cue;
    Json j;
    j["command"] = c.splice_command_type >= 0
                       ? Json(SpliceCommandName(static_cast<uint32_t>(c.splice_command_type)))
                       : Json();
    j["command_type"] = c.splice_command_type >= 0 ? Json(c.splice_command_type) : Json();
    j["encrypted"] = c.encrypted;
    j["splice_event_id"] = c.has_event ? Json(c.splice_event_id) : Json();
    j["out_of_network"] = c.has_event ? Json(c.out_of_network) : Json();
    j["splice_time_pts"] = c.has_pts_time ? Json(c.SpliceTime()) : Json();
    // Splice time and duration are converted from PTS ticks to seconds. At 90 kHz, 900000 ticks
    // give 10.0 s.
    j["splice_time_s"] = OrNull(c.has_pts_time, double(c.SpliceTime()) / kPTSTicksPerSecond);
    j["duration_s"] = OrNull(c.has_duration, double(c.duration) / kPTSTicksPerSecond);
    j["arrival_pts"] = v.has_arrival ? Json(v.arrival_pts) : Json();
    // A pre-roll needs both the arrival PTS and a splice time, because it is their difference.
    j["preroll_s"] = OrNull(v.has_arrival && c.has_pts_time, v.PrerollSeconds());
    j["arrival_utc"] = OrNull(v.has_arrival_utc, v.arrival_utc);
    // The splice as time of day: the TDT's time at the arrival plus the pre-roll.
    j["splice_time_utc"] = OrNull(v.has_arrival_utc && v.has_arrival && c.has_pts_time,
                                  v.arrival_utc + v.PrerollSeconds());
    return j;
}

Json InventoryJson(const TableInventory& inv, const std::string& path) {
    Json j;
    j["file"] = path;
    j["packets"] = inv.packets;
    // A negative time_pid means no PCR was found and is written as null.
    j["time_pid"] = inv.time_pid >= 0 ? Json(inv.time_pid) : Json();
    j["dropped_sub_tables"] = inv.dropped_sub_tables;
    j["tables"] = Json::array();
    for (const SubTable& t : inv.tables) {
        Json jt;
        jt["pid"] = t.pid;
        jt["table"] = InventoryTableName(t.table_id);
        jt["table_id"] = t.table_id;
        jt["extension"] = t.has_extension ? Json(t.extension) : Json();
        // The extension name depends only on the table_id, but it is written only when the
        // sub-table has an extension, so the two fields are null together.
        jt["extension_name"] = t.has_extension ? Json(InventoryExtensionName(t.table_id)) : Json();
        jt["sections"] = t.sections;
        jt["crc_errors"] = t.crc_errors;
        AddRepetition(jt, t.repetition);
        jt["dropped_versions"] = t.dropped_versions;
        jt["versions"] = Json::array();
        for (size_t i = 0; i < t.versions.size(); ++i) {
            const TableVersion& v = t.versions[i];
            Json jv;
            jv["index"] = i;
            // A negative version_number means the section carried none and is written as null.
            jv["version_number"] = v.version_number >= 0 ? Json(v.version_number) : Json();
            jv["last_section_number"] = v.last_section_number;
            jv["section_numbers"] = Json::array();
            // Lists the section numbers that were seen, by index. For example, sections 0 and 2
            // seen out of last_section_number 2 gives [0, 2].
            for (size_t k = 0; k < v.sections.size(); ++k)
                if (v.sections[k]) jv["section_numbers"].push_back(k);
            jv["complete"] = v.Complete();
            jv["first_packet"] = v.first_packet;
            jv["last_packet"] = v.last_packet;
            jv["sections_seen"] = v.sections_seen;
            AddRepetition(jv, v.repetition);
            jv["cue"] = v.has_cue ? CueJson(v) : Json();
            jt["versions"].push_back(std::move(jv));
        }
        jt["changes"] = Json::array();
        for (const VersionChange& c : t.changes)
            jt["changes"].push_back({{"packet", c.packet},
                                     {"from", c.from >= 0 ? Json(c.from) : Json()},
                                     {"to", c.to >= 0 ? Json(c.to) : Json()}});
        jt["dropped_changes"] = t.dropped_changes;
        j["tables"].push_back(std::move(jt));
    }
    return j;
}

// Formats the three interval figures to millisecond precision, or a fixed phrase when no interval
// was timed.
std::string IntervalText(const Repetition& r) {
    if (r.intervals == 0) return "no interval timed";
    char text[96];
    std::snprintf(text, sizeof text, "interval min %.3f avg %.3f max %.3f s", r.minSeconds,
                  r.AverageSeconds(), r.maxSeconds);
    return text;
}

// A non-negative index must lie inside t.versions. For example, index 2 with version_number 5
// gives "#2 (v5)", and with version_number -1 it gives just "#2".
std::string VersionName(const SubTable& t, int32_t index) {
    if (index < 0) return "(dropped)";
    const int32_t number = t.versions[static_cast<size_t>(index)].version_number;
    return "#" + std::to_string(index) + (number >= 0 ? " (v" + std::to_string(number) + ")" : "");
}

// Builds the same cue facts that CueJson writes as text, leaving out each part whose flag is not
// set.
std::string CueText(const TableVersion& v) {
    const TSpliceCue& c = v.cue;
    std::string text = c.splice_command_type >= 0
                           ? SpliceCommandName(static_cast<uint32_t>(c.splice_command_type))
                           : std::string(c.encrypted ? "encrypted" : "cut short");
    if (c.has_event) text += " event " + std::to_string(c.splice_event_id);
    if (c.has_pts_time)
        text += ", splice time " + SecondsToTimeStr(double(c.SpliceTime()) / kPTSTicksPerSecond);
    if (c.has_duration)
        text += ", duration " + SecondsToTimeStr(double(c.duration) / kPTSTicksPerSecond);
    if (v.has_arrival && c.has_pts_time) {
        char preroll[48];
        std::snprintf(preroll, sizeof preroll, ", pre-roll %.3f s", v.PrerollSeconds());
        text += preroll;
    }
    return text;
}

// A "PID" heading is printed each time the PID differs from the previous sub-table's. Sub-tables
// of one PID therefore share a heading only when they are adjacent in inv.tables.
void PrintInventory(const TableInventory& inv, const std::string& path) {
    std::printf("file: %s\npackets: %lld, time base: %s\n", path.c_str(),
                static_cast<long long>(inv.packets),
                inv.time_pid >= 0 ? ("PCR PID " + HexStr(uint32_t(inv.time_pid), 4)).c_str()
                                  : "none (no PCR)");
    int32_t pid = -1;
    for (const SubTable& t : inv.tables) {
        if (t.pid != pid) {
            pid = t.pid;
            std::printf("\nPID %s\n", HexStr(t.pid, 4).c_str());
        }
        std::string ext = t.has_extension ? ", " + InventoryExtensionName(t.table_id) + " " +
                                                std::to_string(t.extension)
                                          : std::string();
        std::printf("  %s (table_id %s%s): %lld sections, %lld CRC errors, %lld repetitions, %s\n",
                    InventoryTableName(t.table_id).c_str(), HexStr(t.table_id, 2).c_str(),
                    ext.c_str(), static_cast<long long>(t.sections),
                    static_cast<long long>(t.crc_errors),
                    static_cast<long long>(t.repetition.count), IntervalText(t.repetition).c_str());
        for (size_t i = 0; i < t.versions.size(); ++i) {
            const TableVersion& v = t.versions[i];
            std::printf(
                "    version %s: sections %zu of %d%s, packets %lld-%lld, %lld "
                "repetitions, %s%s%s\n",
                VersionName(t, static_cast<int32_t>(i)).c_str(), v.sections.count(),
                v.last_section_number + 1, v.Complete() ? " complete" : " incomplete",
                static_cast<long long>(v.first_packet), static_cast<long long>(v.last_packet),
                static_cast<long long>(v.repetition.count), IntervalText(v.repetition).c_str(),
                v.has_cue ? "; cue: " : "", v.has_cue ? CueText(v).c_str() : "");
        }
        // The dropped counts are printed only when non-zero, each after the entries that were
        // kept.
        if (t.dropped_versions > 0)
            std::printf("    (%lld further versions not kept)\n",
                        static_cast<long long>(t.dropped_versions));
        for (const VersionChange& c : t.changes)
            std::printf("    change at packet %lld: %s -> %s\n", static_cast<long long>(c.packet),
                        VersionName(t, c.from).c_str(), VersionName(t, c.to).c_str());
        if (t.dropped_changes > 0)
            std::printf("    (%lld further changes not kept)\n",
                        static_cast<long long>(t.dropped_changes));
    }
    if (inv.dropped_sub_tables > 0)
        std::printf("\n(%lld further sub-tables not kept)\n",
                    static_cast<long long>(inv.dropped_sub_tables));
}

// Decodes one sub-table chosen from the inventory. The file is reopened through the browse layer,
// and each kept version is drawn into a FieldTree, then printed as text or gathered into one JSON
// object. extension is -1 when --extension was not given.
int PrintContent(const TableInventory& inv, const std::string& path, int64_t pid, int64_t tableId,
                 int64_t extension, bool json) {
    const SubTable* t = inv.Find(static_cast<uint16_t>(pid), static_cast<uint8_t>(tableId),
                                 static_cast<int32_t>(extension));
    // The lookup runs before the file is reopened, so a missing sub-table fails without a second
    // open.
    if (t == nullptr) return Fail("tables", "no such table in the file", kExitBadInput);
    BrowsedStream stream;
    if (const auto failed = OpenBrowsedStream("tables", path, stream)) return *failed;
    const TSFileStream& file = stream.browser->FileStream();
    Json versions = Json::array();
    for (size_t i = 0; i < t->versions.size(); ++i) {
        const TableVersion& v = t->versions[i];
        FieldTree tree;
        tree.SetNotes(true);
        DrawTableVersion(file, *t, v, tree, FieldTree::kTop);
        // The first argument is the junk length, less 4 when packets are 192 bytes long. For
        // example, a junk length of 4 with 192-byte packets gives 0.
        tree.FillGroupRanges(file.JunkLength - (file.PacketLength == 192 ? 4 : 0),
                             file.PacketLength);
        // Text mode prints a heading and the tree for each version at once. JSON mode collects the
        // versions and prints them together after the loop.
        if (json) {
            versions.push_back(
                {{"index", i},
                 {"version_number", v.version_number >= 0 ? Json(v.version_number) : Json()},
                 {"nodes", TreeJson(tree)}});
        } else {
            std::printf("%s %s version %s\n", HexStr(t->pid, 4).c_str(),
                        InventoryTableName(t->table_id).c_str(),
                        VersionName(*t, static_cast<int32_t>(i)).c_str());
            std::fputs(tree.ToText("  ").c_str(), stdout);
        }
    }
    if (json) {
        Json j = {{"pid", t->pid},
                  {"table_id", t->table_id},
                  {"extension", t->has_extension ? Json(t->extension) : Json()},
                  {"versions", std::move(versions)}};
        if (!PrintJson(j)) return kExitOutputFailed;
    }
    return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
}

}  // namespace

int RunTables(const CommandArgs& args) {
    const Options options(args, {"--pid", "--table-id", "--extension"},
                          {"--json", "--progress", "--help"});
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("tables", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1) return Fail("tables", "expects one FILE", kExitBadInput);
    // An option that is absent yields `otherwise`. One that is present must parse and lie between
    // 0 and `most`, or the result is empty. For example, --pid 0x2000 (8192) is over 0x1FFF and is
    // rejected.
    auto number = [&](const char* name, int64_t otherwise, int64_t most) -> std::optional<int64_t> {
        const auto text = options.Value(name);
        if (!text) return otherwise;
        const auto value = ParseNumber(*text);
        if (!value || *value < 0 || *value > most) return std::nullopt;
        return value;
    };
    const auto pid = number("--pid", -1, 0x1FFF);
    const auto tableId = number("--table-id", -1, 0xFF);
    const auto extension = number("--extension", -1, 0xFFFF);
    if (!pid || !tableId || !extension)
        return Fail("tables", "--pid, --table-id or --extension is not a valid number",
                    kExitBadInput);
    // --pid and --table-id must be given together or not at all, and --extension only with them.
    // For example, --pid 0x11 alone is rejected.
    if ((*pid >= 0) != (*tableId >= 0) || (*extension >= 0 && *pid < 0))
        return Fail("tables", "--pid and --table-id go together (--extension with them)",
                    kExitBadInput);
    const std::string path = options.Positional()[0];
    // The full inventory scan runs in both modes, because PrintContent looks up the chosen
    // sub-table in its result.
    InventoryScanOptions scan;
    ProgressBar bar;
    if (options.Has("--progress")) scan.run.progress = [&](double f) { bar.Update(f); };
    TableInventory inventory;
    const RunResult result = ScanTableInventory(path, scan, inventory);
    // The progress line is erased before any error or result is printed.
    bar.Finish();
    if (result.status != RunStatus::Ok) {
        // This scan message is printed bare, as in the stats command. Every other failure gets the
        // "tessaly-cli tables:" prefix from Fail.
        if (result.message == "Not valid transport stream") {
            std::fputs("Not valid transport stream\n", stderr);
            return kExitBadInput;
        }
        return Fail("tables", result.message, kExitBadInput);
    }
    // With --pid, the decoded content replaces the inventory listing, and PrintContent supplies
    // the exit status.
    if (*pid >= 0)
        return PrintContent(inventory, path, *pid, *tableId, *extension, options.Has("--json"));
    if (options.Has("--json")) {
        if (!PrintJson(InventoryJson(inventory, path))) return kExitOutputFailed;
    } else {
        PrintInventory(inventory, path);
    }
    // A failed flush may lose output, so it is reported as kExitOutputFailed.
    return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
}
