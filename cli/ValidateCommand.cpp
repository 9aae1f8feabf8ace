// Runs the validator module over a file exactly as the program's validation window does.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "cli/Command.h"
#include "cli/JsonOutput.h"
#include "cli/Options.h"
#include "core/StreamDetection.h"
#include "operations/OperationRun.h"
#include "platform/File.h"
#include "platform/ModuleFolders.h"
#include "platform/Utf16.h"
#include "validation/QVReportExport.h"
#include "validation/ReportCollector.h"
#include "validation/VantorModule.h"

#ifdef TESSALY_REPORTS_PDF
#include <QGuiApplication>
#endif

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli validate FILE [--report OUT] [--module PATH] [--fail-on warning|error]\n"
    "                               [--force] [--json] [--profile dvb|atsc]\n"
    "                               [--set NAME=VALUE ...] [--settings SETTINGS.json]\n"
    "                               [--bitrate BITS_PER_SECOND]\n"
    "       tessaly-cli validate --list-checks [--module PATH] [settings options]\n"
    "Loads the validator module (Tavrin.qvl beside this program, else the installed one in\n"
    "../lib/tessaly/modules from this program's folder, unless --module names another), runs\n"
    "it over FILE and prints each message it delivers as a row of the text report.\n"
    "--report writes the messages to OUT in the format its extension selects: .html/.htm,\n"
    ".pdf, .xml, .csv, anything else text. An existing OUT is replaced only with --force.\n"
    "The module measures ETSI TR 101 290: its first and second priority indicators (continuity,\n"
    "PAT, PMT, PCR, CRC...) are Errors by default, the third priority ones Warnings.\n"
    "Exit status: 0 no Warning or Error delivered (--fail-on error: no Error, so none of the\n"
    "first priority indicators fired), 1 some were, 2 the file or the module could not be\n"
    "used, 3 the report could not be written.\n"
    "--json prints one JSON object instead of the rows: \"messages\", an array with one object\n"
    "per message (\"number\", \"module\", \"severity\", \"check\" when the message starts with\n"
    "a check number in brackets, \"message\", and \"offset\" and \"pid\" of the packet when the\n"
    "message names one; numbers as numbers), and, when the run reported it, \"tr_101_290\":\n"
    "the summary as an array of {\"indicator\", \"name\", \"value\"} (texts), and\n"
    "\"tr_101_290_pids\": an object per PID with its count of each indicator that counted on it\n"
    "(the summary's \"PID 0x....:\" rows).\n"
    "Settings for this run only (the stored ones, the settings dialog's, stay as they are):\n"
    "--settings reads a settings file (JSON, as the settings dialog exports it), then\n"
    "--profile sets the profile with its default limits (dvb: PCRs up to 40 ms apart; atsc:\n"
    "ATSC/ISO, up to 100 ms), then each --set in turn: NAME=on|off switches a check (NAME is its\n"
    "number or its name), NAME.severity=info|warning|error sets its severity, NAME=VALUE a limit.\n"
    "--bitrate times a capture without PCRs at that constant rate (the Bitrate_bps limit).\n"
    "--list-checks prints every check (number, name, default severity, severity and state with\n"
    "the settings given) and every limit (name, value, unit, profile defaults, range).\n";

// The name is appended directly to the folder string, with no separator added here.
std::string DefaultModule() {
    const std::string name = "Tavrin.qvl";
    return ValidationModulesFolder(name) + name;
}

// Makes the exporter's file free to be created: never the input, never a folder or a device, an
// existing file only when forced.
bool PrepareReportPath(const std::string& input, const std::string& path, bool force,
                       std::string& error) {
    // CheckOutputPath decides, given the input and --force, whether the path may be used at all;
    // its message becomes the caller's error.
    const RunResult check = CheckOutputPath(input, path, force);
    if (check.status != RunStatus::Ok) {
        error = check.message;
        return false;
    }
    struct stat st {};
    // lstat failing is taken to mean nothing is at the path, so the exporter can create it.
    if (::lstat(path.c_str(), &st) != 0) return true;
    // A regular file or a symbolic link is removed first. lstat does not follow the link, so
    // unlink drops the link itself and leaves its target untouched. Folders, devices and anything
    // that cannot be unlinked fall through to the error below.
    if ((S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && ::unlink(path.c_str()) == 0) return true;
    error = "cannot replace '" + path + "'";
    return false;
}

bool ReadTextFile(const std::string& path, std::string& text) {
    // Binary mode keeps the bytes as they are, with no newline translation. An empty file yields
    // empty text and true; only a stream error after opening returns false.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Hands the settings options to the module, in their order of precedence.
bool ApplyRunSettings(const Options& options, IVantorControl* control, std::string& error) {
    // With none of the four options, the interface is never asked for, so a module without
    // IVantorRunSettings still runs with its stored settings.
    const bool given = options.Has("--settings") || options.Has("--profile") ||
                       options.Has("--set") || options.Has("--bitrate");
    if (!given) return true;
    IVantorRunSettings* settings = nullptr;
    if (Failed(
            control->QueryInterface(IID_IVantorRunSettings, reinterpret_cast<void**>(&settings))) ||
        settings == nullptr) {
        error = "the module takes no settings from the command line";
        return false;
    }
    // Turns a failed HRESULT into an error that names what was being applied, using the module's
    // own reason when it gives one.
    const auto check = [&](HRESULT result, const std::string& what) {
        if (!Failed(result)) return true;
        const char16_t* reason = nullptr;
        settings->GetRunSettingsError(&reason);
        error = what + ": " + (reason ? Utf16ToUtf8(reason) : std::string("not taken"));
        return false;
    };
    // ok short-circuits the chain: after the first failure no later setting is applied, and error
    // keeps that first failure's message.
    bool ok = true;
    // The order sets precedence: the file first, then --profile with its default limits, then each
    // --set as given, then --bitrate. A later setting overrides what an earlier one set.
    if (const auto path = options.Value("--settings")) {
        std::string text;
        if (!ReadTextFile(*path, text)) {
            error = "cannot read the settings file '" + *path + "'";
            ok = false;
        } else {
            ok = check(settings->SetRunSettingsFile(Utf8ToUtf16(text).c_str()), *path);
        }
    }
    if (const auto profile = options.Value("--profile"); ok && profile)
        ok = check(settings->SetRunSetting(u"profile", Utf8ToUtf16(*profile).c_str()),
                   "--profile " + *profile);
    for (const std::string& set : options.Values("--set")) {
        if (!ok) break;
        // Splitting at the first '=' lets a value contain '=' itself, so "a=b=c" sets "a" to
        // "b=c". An empty name is refused here; an empty value goes to the module.
        const size_t equals = set.find('=');
        if (equals == std::string::npos || equals == 0) {
            error = "--set takes NAME=VALUE, not '" + set + "'";
            ok = false;
            break;
        }
        ok = check(settings->SetRunSetting(Utf8ToUtf16(set.substr(0, equals)).c_str(),
                                           Utf8ToUtf16(set.substr(equals + 1)).c_str()),
                   "--set " + set);
    }
    if (const auto bitrate = options.Value("--bitrate"); ok && bitrate)
        ok = check(settings->SetRunSetting(u"Bitrate_bps", Utf8ToUtf16(*bitrate).c_str()),
                   "--bitrate " + *bitrate);
    // Every path after a successful QueryInterface reaches this Release, because failures only
    // clear ok and never return early.
    settings->Release();
    return ok;
}

// Prints the module's catalogue of checks and limits with the settings given.
int ListChecks(const Options& options, const std::string& modulePath) {
    TReportCollector sink;
    TVantorModule module;
    std::string error;
    // Settings are applied before the catalogue is asked for, so the listed severities, states and
    // limits are the ones a run with these options would use.
    if (!module.Load(modulePath, &sink, error)) return Fail("validate", error, kExitBadInput);
    if (!ApplyRunSettings(options, module.Control(), error))
        return Fail("validate", error, kExitBadInput);
    IVantorRunSettings* settings = nullptr;
    const char16_t* text = nullptr;
    if (Failed(module.Control()->QueryInterface(IID_IVantorRunSettings,
                                                reinterpret_cast<void**>(&settings))) ||
        settings == nullptr)
        return Fail("validate", "the module lists no checks", kExitBadInput);
    const bool listed = !Failed(settings->GetSettingsCatalogue(&text)) && text != nullptr;
    // The catalogue text belongs to the control object, so it is copied into a std::string before
    // the interface is released.
    const std::string catalogue = listed ? Utf16ToUtf8(text) : std::string();
    settings->Release();
    if (!listed) return Fail("validate", "the module lists no checks", kExitBadInput);
    if (std::fputs(catalogue.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        return Fail("validate", "the list could not be written", kExitOutputFailed);
    return kExitOk;
}

}  // namespace

int RunValidate(const CommandArgs& args) {
    const Options options(
        args,
        {"--report", "--module", "--fail-on", "--profile", "--set", "--settings", "--bitrate"},
        {"--force", "--json", "--help", "--list-checks"});
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("validate", options.Error(), kExitBadInput);
    std::error_code ec;
    // A relative --module or default path is made absolute against the working directory before
    // the module is loaded.
    const std::string modulePath =
        std::filesystem::absolute(options.Value("--module").value_or(DefaultModule()), ec).string();
    // --list-checks is handled before the FILE check, and it refuses a FILE rather than ignoring
    // it.
    if (options.Has("--list-checks")) {
        if (!options.Positional().empty())
            return Fail("validate", "--list-checks takes no FILE", kExitBadInput);
        return ListChecks(options, modulePath);
    }
    if (options.Positional().size() != 1)
        return Fail("validate", "expects one FILE", kExitBadInput);
    const std::string failOn = options.Value("--fail-on").value_or("warning");
    if (failOn != "warning" && failOn != "error")
        return Fail("validate", "--fail-on takes 'warning' or 'error'", kExitBadInput);
    // worstAllowed is the highest severity that still passes. With warning it is Info, so a
    // Warning or an Error is a defect; with error it is Warning, so only an Error is.
    const int32_t worstAllowed = failOn == "error" ? kReportWarning : kReportInfo;

    const std::string file = options.Positional()[0];
    // The file is opened once so that an unreadable file is reported with the system's reason
    // before IsTS examines it.
    File probe;
    if (!probe.Open(file, File::Mode::Read))
        return Fail("validate", "cannot open '" + file + "': " + probe.LastError(), kExitBadInput);
    probe.Close();
    int32_t packetLength = 0, junk = 0;
    // IsTS also yields the packet length and junk length, which this command does not use.
    if (!IsTS(file, packetLength, junk)) {
        std::fputs("Not valid transport stream\n", stderr);
        return kExitBadInput;
    }

    TReportCollector sink;
    TVantorModule module;
    std::string error;
    // The module is loaded and its settings applied before any report file is touched, so a bad
    // module or setting leaves an existing report in place.
    if (!module.Load(modulePath, &sink, error)) return Fail("validate", error, kExitBadInput);
    if (!ApplyRunSettings(options, module.Control(), error))
        return Fail("validate", error, kExitBadInput);

    std::unique_ptr<TQVReportExport> report;
    const std::optional<std::string> reportPath = options.Value("--report");
#ifdef TESSALY_REPORTS_PDF
    // Text on PDF pages needs a GUI application; without a display the offscreen one serves.
    std::unique_ptr<QGuiApplication> gui;
#endif
    if (reportPath) {
        const ReportFormat format = ReportFormatForPath(*reportPath);
#ifdef TESSALY_REPORTS_PDF
        if (format == ReportFormat::PDF) {
            // These are static because QGuiApplication keeps referring to argc and argv for its
            // whole life; "-platform offscreen" lets it run without a display.
            static int argc = 3;
            static char arg0[] = "tessaly-cli", arg1[] = "-platform", arg2[] = "offscreen";
            static char* argv[] = {arg0, arg1, arg2, nullptr};
            gui = std::make_unique<QGuiApplication>(argc, argv);
        }
#endif
        report = MakeReportExport(format);
        // A null exporter is taken to mean a PDF format in a build compiled without PDF support.
        if (!report) return Fail("validate", "PDF reports need the GUI build", kExitOutputFailed);
        // The path is prepared only after the exporter exists, so an unsupported format removes no
        // existing file.
        if (!PrepareReportPath(file, *reportPath, options.Has("--force"), error))
            return Fail("validate", error, kExitOutputFailed);
        if (!report->OpenReportExport(file, *reportPath))
            return Fail("validate", report->Error(), kExitOutputFailed);
    }

    int32_t number = 0;
    bool defects = false, reportFailed = false;
    // This default stays the message when AddReport fails or stdout cannot be written; only a
    // failed close replaces it with the exporter's own error.
    std::string reportError = "the report could not be written";
    const bool json = options.Has("--json");
    ValidationJsonPrinter jsonOut;
    // Passed to Run as its callback and called once more afterwards. number keeps counting across
    // calls, so rows are numbered 1, 2, 3 and so on in one sequence.
    const auto drain = [&] {
        for (TReportMessage& m : sink.TakeNew()) {
            if (json) {
                jsonOut.Add(++number, m);
            } else {
                std::printf("%s\n", TXTReportRow(++number, m).c_str());
            }
            // Codes above kReportError never count as defects. With --fail-on warning, a Warning
            // (2) exceeds Info (1) and counts, while an Info does not.
            if (m.ReportType > worstAllowed && m.ReportType <= kReportError) defects = true;
            // A failed report write does not stop the printing; it only decides the exit status at
            // the end.
            if (report && !report->AddReport(m.Module, m.ReportType, m.ReportMessage, m.StreamID))
                reportFailed = true;
        }
        return true;
    };
    const TVantorModule::RunResult result = module.Run(file, drain);
    // The module is released first, and the last drain then takes whatever the sink still holds.
    module.Release();
    drain();
    if (report && !report->CloseReportExport()) {
        reportFailed = true;
        reportError = report->Error();
    }
    if (json && !jsonOut.Finish()) reportFailed = true;
    if (std::fflush(stdout) != 0) reportFailed = true;

    // A run that could not load or play the file outranks a report failure, which outranks
    // defects; the rows were printed and the report closed before this check.
    if (result == TVantorModule::RunResult::LoadFailed ||
        result == TVantorModule::RunResult::PlayFailed)
        return Fail("validate", "the module could not validate '" + file + "'", kExitBadInput);
    if (reportFailed) return Fail("validate", reportError, kExitOutputFailed);
    // kExitDefects is returned only when some message exceeded the --fail-on threshold.
    return defects ? kExitDefects : kExitOk;
}
