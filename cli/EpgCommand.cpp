// tessaly-cli epg: the programme guide of a file, as text, JSON or XMLTV.
#include <unistd.h>
#include <cstdio>
#include <string>

#include "analysis/Epg.h"
#include "cli/Command.h"
#include "cli/EpgXmltv.h"
#include "cli/JsonOutput.h"
#include "cli/Options.h"
#include "core/TextFormat.h"

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli epg FILE [--json | --xmltv OUT [--force]]\n"
    "Scans the whole file once and prints its programme guide: per service (named by the SDT\n"
    "where it names it) every event of the EIT present/following and schedule tables, once\n"
    "each (an event met again is merged), by start time: start (UTC), duration, running status,\n"
    "name and short text, extended text, genres and components.\n"
    "--json prints one JSON object instead: {\"file\", \"events\", \"services\": [{\n"
    "\"original_network_id\", \"transport_stream_id\", \"service_id\", \"name\", \"provider\",\n"
    "\"events\": [{\"event_id\", \"start_utc\" (ISO 8601 text), \"start_unix_s\", \"duration_s\",\n"
    "\"running_status\", \"running_status_name\", \"free_ca_mode\", \"present_following\",\n"
    "\"schedule\", \"language\", \"name\", \"text\", \"extended_text\", \"genres\": [{\"code\",\n"
    "\"name\"}], \"components\": [{\"stream_content\", \"component_type\", \"component_tag\",\n"
    "\"language\", \"text\"}]}]}]}; null where the start is not defined.\n"
    "--xmltv writes the guide as an XMLTV file to OUT (an existing OUT is replaced only with\n"
    "--force): a channel \"service_id.transport_stream_id.original_network_id.dvb\" per\n"
    "service, a programme per event with its start.\n";

using Json = nlohmann::ordered_json;

// Reshapes XmltvTime's compact text by slicing: YYYYMMDDhhmmss becomes YYYY-MM-DDThh:mm:ssZ, and
// the " +0000" suffix is dropped. Text shorter than 14 characters is passed through unchanged, so
// the substr calls never start past the end.
std::string Iso(int64_t utc) {
    const std::string t = XmltvTime(utc);  // YYYYMMDDhhmmss +0000
    return t.size() < 14 ? t
                         : t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + "T" +
                               t.substr(8, 2) + ":" + t.substr(10, 2) + ":" + t.substr(12, 2) + "Z";
}

// Builds the --json object with ordered_json, so keys keep the insertion order listed in the help.
// An event without a start gets JSON null in both start fields rather than zero.
Json EpgJson(const Epg& epg, const std::string& path) {
    Json j;
    j["file"] = path;
    j["events"] = epg.EventCount();
    j["services"] = Json::array();
    for (const EpgService& s : epg.services) {
        Json js = {{"original_network_id", s.original_network_id},
                   {"transport_stream_id", s.transport_stream_id},
                   {"service_id", s.service_id},
                   {"name", s.name},
                   {"provider", s.provider},
                   {"events", Json::array()}};
        for (const EpgEvent& e : s.events) {
            Json je = {{"event_id", e.event_id},
                       {"start_utc", e.has_start ? Json(Iso(e.start_utc)) : Json()},
                       {"start_unix_s", e.has_start ? Json(e.start_utc) : Json()},
                       {"duration_s", e.duration_s},
                       {"running_status", e.running_status},
                       {"running_status_name", RunningStatusName(e.running_status)},
                       {"free_ca_mode", e.free_ca_mode},
                       {"present_following", e.present_following},
                       {"schedule", e.schedule},
                       {"language", e.language},
                       {"name", e.name},
                       {"text", e.text},
                       {"extended_text", e.extended_text},
                       {"genres", Json::array()},
                       {"components", Json::array()}};
            // Each genre byte carries both its raw code and the name GenreName gives it.
            for (uint8_t g : e.genres)
                je["genres"].push_back({{"code", g}, {"name", GenreName(g)}});
            for (const EpgComponent& c : e.components)
                je["components"].push_back({{"stream_content", c.stream_content},
                                            {"component_type", c.component_type},
                                            {"component_tag", c.component_tag},
                                            {"language", c.language},
                                            {"text", c.text}});
            js["events"].push_back(std::move(je));
        }
        j["services"].push_back(std::move(js));
    }
    return j;
}

// Plain text output: a header line per service, then one indented line per event. Each event line
// has the ISO start or "(no start)", the duration, the running status left-aligned in 11 columns
// and the name. When a short text is present, " - " and that text follow.
void PrintGuide(const Epg& epg) {
    for (const EpgService& s : epg.services) {
        std::printf("service %u (transport_stream_id %u, original_network_id %u) \"%s\"\n",
                    s.service_id, s.transport_stream_id, s.original_network_id, s.name.c_str());
        for (const EpgEvent& e : s.events) {
            std::printf("  %s  %s  %-11s %s", e.has_start ? Iso(e.start_utc).c_str() : "(no start)",
                        SecondsToTimeStr(e.duration_s).c_str(),
                        RunningStatusName(e.running_status).c_str(), e.name.c_str());
            if (!e.text.empty()) std::printf(" - %s", e.text.c_str());
            std::printf("\n");
        }
    }
}

// The output path is checked against the input and --force before anything is written. The whole
// XMLTV text is written in binary mode; a short write or a failing close removes the partial file
// and gives kExitOutputFailed.
int WriteXmltv(const Epg& epg, const std::string& input, const std::string& out, bool force) {
    const RunResult check = CheckOutputPath(input, out, force);
    if (check.status != RunStatus::Ok) return Fail("epg", check.message, kExitBadInput);
    const std::string text = EpgXmltv(epg);
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr) return Fail("epg", "cannot write '" + out + "'", kExitOutputFailed);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose runs even after a short write, so the handle is released before the file is removed.
    if (std::fclose(file) != 0 || !written) {
        ::unlink(out.c_str());
        return Fail("epg", "cannot write '" + out + "'", kExitOutputFailed);
    }
    return kExitOk;
}

}  // namespace

// Scans the file once, then produces exactly one output: an XMLTV file, JSON or the plain guide.
int RunEpg(const CommandArgs& args) {
    const Options options(args, {"--xmltv"}, {"--json", "--force", "--help"});
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("epg", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1) return Fail("epg", "expects one FILE", kExitBadInput);
    // Only this pair is refused; --force without --xmltv is accepted and has no effect.
    if (options.Has("--json") && options.Has("--xmltv"))
        return Fail("epg", "--json and --xmltv exclude each other", kExitBadInput);
    const std::string path = options.Positional()[0];
    Epg epg;
    // Empty options are passed to the scan; any failure it reports counts as bad input.
    const RunResult result = ScanEpg(path, {}, epg);
    if (result.status != RunStatus::Ok) {
        // This one message is matched by its text and printed as a plain line rather than through
        // Fail.
        if (result.message == "Not valid transport stream") {
            std::fputs("Not valid transport stream\n", stderr);
            return kExitBadInput;
        }
        return Fail("epg", result.message, kExitBadInput);
    }
    // With --xmltv nothing is printed to standard output, and the writer's status is returned
    // directly.
    if (const auto out = options.Value("--xmltv"))
        return WriteXmltv(epg, path, *out, options.Has("--force"));
    if (options.Has("--json")) {
        if (!PrintJson(EpgJson(epg, path))) return kExitOutputFailed;
    } else {
        PrintGuide(epg);
    }
    // The flush result is checked so that a failed write to standard output gives
    // kExitOutputFailed instead of success.
    return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
}
