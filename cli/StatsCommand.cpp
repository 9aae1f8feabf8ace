/*
 * Implements the stats command. It scans the whole file into a StreamOverview, optionally driving
 * a progress bar, then optionally writes charts, then prints either a fixed-width table or one
 * JSON object. ToJson and PrintTable render the same overview. CodecJson adds the per-PID format
 * using only the fields the scan filled in. The bar is finished before any error or output is
 * printed, and the exit status tells bad input apart from failed output.
 */
#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "analysis/StreamScan.h"
#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/ProgressBar.h"
#include "cli/StatsPlots.h"
#include "core/NameTables.h"
#include "core/TextFormat.h"

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli stats FILE [--json] [--plot DIR] [--progress]\n"
    "Scans the whole file and prints its programs (service name, provider, PMT and PCR PID,\n"
    "streams) and per PID the packets, share, average and peak bitrate (1 s windows),\n"
    "scrambled packets, continuity errors and the format its headers give (codec,\n"
    "profile, picture size, frame rate, sample rate, channels), as a table or as one\n"
    "JSON object.\n"
    "--plot DIR also writes the charts (bitrate per PID, PCR interval, PCR accuracy,\n"
    "PTS-PCR and DTS-PCR) as PNG files into DIR, without a display.\n"
    "--json: {\"file\", \"packet_length\", \"junk_length\", \"packets\", \"sync_losses\",\n"
    "\"time_base\", \"duration_s\", \"bitrate_bps\", \"constant_bitrate\", \"programs\": [{\n"
    "\"program_number\", \"service_name\", \"provider_name\", \"pmt_pid\", \"pcr_pid\",\n"
    "\"streams\": [{\"pid\", \"stream_type\"}]}], \"pids\": [{\"pid\", \"packets\",\n"
    "\"share_percent\", \"average_bitrate_bps\", \"peak_bitrate_bps\", \"scrambled\",\n"
    "\"continuity_errors\", \"first_offset\", \"pes\", \"pcr\", \"role\", \"programs\",\n"
    "\"stream_type\"}]}; numbers as numbers, null where there is no value.\n";

// Gives the PID's percentage of all packets, for example 250 of 1000 packets gives 25.0. An empty
// stream gives 0 instead of dividing by zero.
double Share(const StreamOverview& o, const PidOverview& p) {
    return o.packets > 0 ? 100.0 * double(p.packets) / double(o.packets) : 0;
}

// The codec object of a PID: only what its headers said.
nlohmann::json CodecJson(const EsFormat& f) {
    // An unrecognised codec becomes JSON null. Every later field is written only when its value is
    // present: a level or chroma of -1 or less, a width of 0, or a zero rate or count means
    // absent.
    if (f.codec == EsCodec::Unknown) return nullptr;
    nlohmann::json j;
    j["name"] = EsCodecName(f.codec, f.layer);
    j["summary"] = EsSummary(f);
    const std::string profile = EsProfileName(f), level = EsLevelText(f);
    if (!profile.empty()) j["profile"] = profile;
    if (f.level >= 0) j["level"] = f.level;
    if (!level.empty()) j["level_text"] = level;
    // Tier is written only for H.265, and only when a level was parsed.
    if (f.codec == EsCodec::H265 && f.level >= 0) j["tier"] = f.highTier ? "High" : "Main";
    if (f.width > 0) {
        j["width"] = f.width;
        j["height"] = f.height;
        j["interlaced"] = f.interlaced;
    }
    if (f.frameRateNum && f.frameRateDen)
        j["frame_rate"] = {{"num", f.frameRateNum}, {"den", f.frameRateDen}};
    if (f.chroma >= 0) {
        j["chroma"] = EsChromaText(f.chroma);
        j["pix_fmt"] = EsPixelFormat(f);
    }
    if (f.bitDepth > 0) j["bit_depth"] = f.bitDepth;
    if (f.sampleRate) j["sample_rate"] = f.sampleRate;
    if (f.channels > 0) j["channels"] = f.channels;
    // lfe is written only for audio codecs with a known channel count, so it never sits beside a
    // missing "channels".
    if (EsIsAudio(f.codec) && f.channels > 0) j["lfe"] = f.lfe;
    if (f.bitRate) j["bit_rate"] = f.bitRate;
    return j;
}

// Writes the keys in the order the help text lists them. Programs and PIDs keep the order of the
// overview's vectors.
nlohmann::json ToJson(const StreamOverview& o, const std::string& path) {
    nlohmann::json j;
    j["file"] = path;
    j["packet_length"] = o.packetLength;
    j["junk_length"] = o.junkLength;
    j["packets"] = o.packets;
    j["sync_losses"] = o.syncLosses;
    j["time_base"] = o.timeSource;
    j["duration_s"] = o.durationSeconds;
    j["bitrate_bps"] = o.totalBitrate;
    j["constant_bitrate"] = o.constantBitrate;
    j["programs"] = nlohmann::json::array();
    for (const ProgramOverview& p : o.programs) {
        nlohmann::json jp;
        jp["program_number"] = p.programNumber;
        jp["service_name"] = p.serviceName;
        jp["provider_name"] = p.providerName;
        jp["pmt_pid"] = p.pmtPid;
        // A negative pcrPid means the program has no PCR PID and is written as null. The same rule
        // holds for streamType below.
        jp["pcr_pid"] = p.pcrPid >= 0 ? nlohmann::json(p.pcrPid) : nlohmann::json();
        jp["streams"] = nlohmann::json::array();
        for (const auto& s : p.streams)
            jp["streams"].push_back({{"pid", s.pid}, {"stream_type", s.streamType}});
        j["programs"].push_back(std::move(jp));
    }
    j["pids"] = nlohmann::json::array();
    for (const PidOverview& p : o.pids) {
        nlohmann::json jp = {{"pid", p.pid},
                             {"packets", p.packets},
                             {"share_percent", Share(o, p)},
                             {"average_bitrate_bps", p.averageBitrate},
                             {"peak_bitrate_bps", p.peakBitrate},
                             {"scrambled", p.scrambled},
                             {"continuity_errors", p.continuityErrors},
                             {"first_offset", p.firstOffset},
                             {"pes", p.pes},
                             {"pcr", p.pcr},
                             {"role", p.role},
                             {"programs", p.programs}};
        jp["stream_type"] = p.streamType >= 0 ? nlohmann::json(p.streamType) : nlohmann::json();
        jp["codec"] = CodecJson(p.format);
        j["pids"].push_back(std::move(jp));
    }
    return j;
}

void PrintTable(const StreamOverview& o, const std::string& path) {
    std::printf("file: %s\n", path.c_str());
    std::printf("packet length: %d, packets: %lld, time base: %s\n", o.packetLength,
                static_cast<long long>(o.packets), o.timeSource.c_str());
    // Duration and bitrates are printed only when the scan derived a positive duration. Otherwise
    // one line says that no clock was found.
    if (o.durationSeconds > 0)
        std::printf("duration: %s, bitrate: %.0f b/s%s\n",
                    SecondsToTimeStr(o.durationSeconds).c_str(), o.totalBitrate,
                    o.constantBitrate ? " (constant)" : "");
    else
        std::printf("no clock (fewer than two PCRs or arrival time stamps): no bitrates\n");
    std::printf("\nprograms: %zu\n", o.programs.size());
    for (const ProgramOverview& p : o.programs) {
        // The PCR column is built through HexStr only after the sign check, so the cast to
        // uint32_t never sees a negative PID.
        std::printf("  program %u \"%s\" provider \"%s\" PMT %s PCR %s\n", p.programNumber,
                    p.serviceName.c_str(), p.providerName.c_str(), HexStr(p.pmtPid, 4).c_str(),
                    p.pcrPid >= 0 ? HexStr(uint32_t(p.pcrPid), 4).c_str() : "-");
        for (const auto& s : p.streams)
            std::printf("    %s  %s\n", HexStr(s.pid, 4).c_str(),
                        StreamTypeName(s.streamType).c_str());
    }
    // The header widths match the row format below, so the columns line up.
    std::printf("\n%-8s %10s %7s %12s %12s %9s %9s  %s\n", "PID", "packets", "share", "avg b/s",
                "peak b/s", "scrambled", "CC errors", "role");
    for (const PidOverview& p : o.pids) {
        std::printf("%-8s %10lld %6.2f%% %12.0f %12.0f %9lld %9lld  %s\n", HexStr(p.pid, 4).c_str(),
                    static_cast<long long>(p.packets), Share(o, p), p.averageBitrate, p.peakBitrate,
                    static_cast<long long>(p.scrambled), static_cast<long long>(p.continuityErrors),
                    p.role.c_str());
        // The format line is indented under its PID row and is left out when the headers gave
        // nothing to summarise.
        const std::string format = EsSummary(p.format);
        if (!format.empty()) std::printf("%-8s format: %s\n", "", format.c_str());
    }
}

}  // namespace

int RunStats(const CommandArgs& args) {
    // --plot is the only option that takes a value. --progress only chooses whether the scan
    // reports progress to the bar.
    const Options options(args, {"--plot"}, {"--json", "--progress", "--help"});
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("stats", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1) return Fail("stats", "expects one FILE", kExitBadInput);
    const std::string path = options.Positional()[0];

    ScanOptions scan;
    ProgressBar bar;
    // The lambda captures the bar by reference, which is sound because the bar outlives
    // ScanStreamFile. Without --progress, no callback is set and the bar never draws.
    if (options.Has("--progress")) scan.run.progress = [&](double f) { bar.Update(f); };
    StreamOverview overview;
    const RunResult result = ScanStreamFile(path, scan, overview);
    // The bar's line is erased before any message or result reaches the terminal, so neither is
    // printed after a partial bar.
    bar.Finish();
    if (result.status != RunStatus::Ok) {
        // This one scan message is printed bare, without the "tessaly-cli stats:" prefix that Fail
        // adds to every other failure. Both cases exit with kExitBadInput.
        if (result.message == "Not valid transport stream") {
            std::fputs("Not valid transport stream\n", stderr);
            return kExitBadInput;
        }
        return Fail("stats", result.message, kExitBadInput);
    }
    // Charts are written before anything goes to standard output, so a chart failure exits with
    // only the error message printed.
    if (const auto dir = options.Value("--plot")) {
        std::string error;
        if (!WriteStatsPlots(overview, *dir, error)) return Fail("stats", error, kExitOutputFailed);
    }
    if (options.Has("--json"))
        // File names need not be UTF-8: such bytes become U+FFFD rather than an exception.
        std::printf("%s\n", ToJson(overview, path)
                                .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                                .c_str());
    else
        PrintTable(overview, path);
    // A failed flush means some output may be lost, so the status becomes kExitOutputFailed.
    return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
}
