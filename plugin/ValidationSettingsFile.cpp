/*
 * Reads and writes the checks' settings as text for the settings file, the command line and the
 * catalogue listing. SettingsFromJson parses a document and hands it to Apply, which checks each
 * member and writes into a copied list, so a fault in any member leaves the caller's list as it
 * was. ApplySetting handles one NAME=VALUE pair. Both paths share the same helpers: FindCheck and
 * FindLimit resolve names without regard to case, while SetEnabled, SetSeverity and SetLimit keep
 * the per-check locks and each limit's range. SettingsToJson writes a document of the shape Apply
 * reads back.
 */
#include "plugin/ValidationSettingsFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFormat = "Tavrin validation settings";

// Lowers ASCII letters for comparisons that ignore case. The cast to unsigned char keeps bytes
// above 127 from reaching std::tolower as negative values, which the standard leaves undefined.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Accepts a severity by the name ReportTypeToStr gives it, in any case, trying each type from
// kReportInfo to kReportError. Any other text returns false and leaves `type` untouched.
bool ParseSeverity(const std::string& text, int32_t& type) {
    const std::string name = Lower(text);
    for (int32_t t = kReportInfo; t <= kReportError; ++t)
        if (name == Lower(ReportTypeToStr(t))) {
            type = t;
            return true;
        }
    return false;
}

bool ParseProfile(const std::string& text, int32_t& profile) {
    const std::string name = Lower(text);
    if (name == "dvb")
        profile = kProfileDVB;
    else if (name == "atsc" || name == "atsc/iso" || name == "iso")
        profile = kProfileATSC;
    else
        return false;
    return true;
}

// A check by its number or its name as the catalogue lists it.
TValidationSetting* FindCheck(TValidationSettingList& List, const std::string& name) {
    int32_t id = 0;
    // The text counts as a number only if from_chars consumes all of it. "401" looks up ID 401,
    // while "401x", or a number beyond int32_t, is compared against the names instead.
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
    const bool number = ec == std::errc() && end == name.data() + name.size();
    for (int32_t i = 0; i < List.ValidationSettingsCount(); ++i) {
        TValidationSetting* s = List.GetValidationSetting(i);
        if (number ? s->ID == id : Lower(s->Name) == Lower(name)) return s;
    }
    return nullptr;
}

int32_t FindLimit(const std::string& name) {
    for (int32_t i = 0; i < kLimitCount; ++i)
        if (Lower(LimitInfo(i).key) == Lower(name)) return i;
    return -1;
}

bool SetLimit(TValidationSettingList& List, int32_t limit, int64_t value, std::string& Error) {
    const TR101290LimitInfo& info = LimitInfo(limit);
    // The range is checked on the 64-bit value before the cast. An input such as 5000000000 is
    // therefore refused with the range message rather than wrapped into an int32_t.
    if (value < info.minimum || value > info.maximum) {
        Error = std::string(info.key) + " takes " + std::to_string(info.minimum) + " to " +
                std::to_string(info.maximum);
        return false;
    }
    List.Measurement().limits[limit] = int32_t(value);
    return true;
}

bool SetEnabled(TValidationSetting& s, bool enabled, std::string& Error) {
    // A locked check may still be set to the value it already has. A document exported by
    // SettingsToJson, which lists every check, therefore imports back into the list it came from
    // without error.
    if (!s.CanChangeEnable && s.Enabled != enabled) {
        Error = "check " + std::to_string(s.ID) + " cannot be switched off";
        return false;
    }
    s.Enabled = enabled;
    return true;
}

bool SetSeverity(TValidationSetting& s, int32_t type, std::string& Error) {
    if (!s.CanChangeType && s._Type != type) {
        Error = "check " + std::to_string(s.ID) + " keeps its severity " + ReportTypeToStr(s._Type);
        return false;
    }
    s._Type = type;
    return true;
}

// Finds the shipped catalogue entry for an ID, which gives the default severity the listing shows.
// Returns nullptr if the ID is not among the defaults.
const TValidationSetting* DefaultOf(int32_t id) {
    for (const TValidationSetting& s : DefaultValidationSettings())
        if (s.ID == id) return &s;
    return nullptr;
}

// The unit a limit's key ends in.
std::string Unit(const char* key) {
    // Keys are matched by suffix, so a key ending in "_bps" shows as bit/s. The size tests keep
    // the suffix from being the whole key, and a key with none of these endings is a count of
    // messages.
    const std::string k = key;
    if (k.size() > 3 && k.compare(k.size() - 3, 3, "_ms") == 0) return "ms";
    if (k.size() > 3 && k.compare(k.size() - 3, 3, "_ns") == 0) return "ns";
    if (k.size() > 4 && k.compare(k.size() - 4, 4, "_bps") == 0) return "bit/s";
    if (k == "Reference_PCR_PID") return "PID";
    return "messages";
}

bool Apply(TValidationSettingList& List, const Json& doc, std::string& Error) {
    if (!doc.is_object()) {
        Error = "the settings are no JSON object";
        return false;
    }
    // Every top-level member is vetted before anything is applied, so a misspelt member fails the
    // whole document. "format" is allowed, but its value is never read.
    for (const auto& [key, value] : doc.items())
        if (key != "format" && key != "profile" && key != "checks" && key != "limits") {
            Error = "unknown member \"" + key + "\"";
            return false;
        }
    // The profile goes first because it brings a value for every limit. The "limits" member,
    // applied afterwards, then overrides single values.
    if (doc.contains("profile")) {
        int32_t profile = 0;
        if (!doc["profile"].is_string() || !ParseProfile(doc["profile"], profile)) {
            Error = "\"profile\" takes \"DVB\" or \"ATSC\"";
            return false;
        }
        List.Measurement().ApplyProfile(profile);
    }
    if (doc.contains("checks")) {
        if (!doc["checks"].is_array()) {
            Error = "\"checks\" is no array";
            return false;
        }
        // Inside each entry only "check", "enabled" and "severity" are read. Other members, such
        // as the exported "name", are ignored.
        for (const Json& c : doc["checks"]) {
            if (!c.is_object() || !c.contains("check") || !c["check"].is_number_integer()) {
                Error = "each of \"checks\" needs its \"check\" number";
                return false;
            }
            TValidationSetting* s = FindCheck(List, std::to_string(c["check"].get<int64_t>()));
            if (s == nullptr) {
                Error = "no check " + c["check"].dump();
                return false;
            }
            if (c.contains("enabled")) {
                if (!c["enabled"].is_boolean()) {
                    Error =
                        "\"enabled\" of check " + std::to_string(s->ID) + " is no true or false";
                    return false;
                }
                if (!SetEnabled(*s, c["enabled"], Error)) return false;
            }
            if (c.contains("severity")) {
                int32_t type = 0;
                if (!c["severity"].is_string() || !ParseSeverity(c["severity"], type)) {
                    Error = "\"severity\" of check " + std::to_string(s->ID) +
                            " takes Info, Warning or Error";
                    return false;
                }
                if (!SetSeverity(*s, type, Error)) return false;
            }
        }
    }
    if (doc.contains("limits")) {
        if (!doc["limits"].is_object()) {
            Error = "\"limits\" is no object";
            return false;
        }
        for (const auto& [key, value] : doc["limits"].items()) {
            const int32_t limit = FindLimit(key);
            if (limit < 0) {
                Error = "no limit \"" + key + "\"";
                return false;
            }
            if (!value.is_number_integer()) {
                Error = "limit \"" + key + "\" is no whole number";
                return false;
            }
            if (!SetLimit(List, limit, value.get<int64_t>(), Error)) return false;
        }
    }
    return true;
}

}  // namespace

std::string SettingsToJson(TValidationSettingList& List) {
    // ordered_json keeps insertion order, so the file reads format, profile, checks, limits. Any
    // profile other than ATSC is written as DVB.
    Json doc = {{"format", kFormat},
                {"profile", List.Measurement().profile == kProfileATSC ? "ATSC" : "DVB"}};
    Json checks = Json::array();
    for (int32_t i = 0; i < List.ValidationSettingsCount(); ++i) {
        const TValidationSetting& s = *List.GetValidationSetting(i);
        checks.push_back({{"check", s.ID},
                          {"name", s.Name},
                          {"enabled", s.Enabled},
                          {"severity", ReportTypeToStr(s._Type)}});
    }
    doc["checks"] = checks;
    Json limits = Json::object();
    for (int32_t i = 0; i < kLimitCount; ++i)
        limits[LimitInfo(i).key] = List.Measurement().limits[i];
    doc["limits"] = limits;
    return doc.dump(2) + "\n";
}

bool SettingsFromJson(TValidationSettingList& List, const std::string& Text, std::string& Error) {
    // With exceptions switched off, a parse error yields a discarded value instead of throwing.
    const Json doc = Json::parse(Text, nullptr, false);
    if (doc.is_discarded()) {
        Error = "the settings are no JSON document";
        return false;
    }
    // Applied to a copy first: a fault halfway leaves the list as it was.
    TValidationSettingList copy;
    copy.AssignValidationSettingList(List);
    if (!Apply(copy, doc, Error)) return false;
    // The list is replaced only after Apply has succeeded on the copy, and the result of that
    // assignment is returned.
    return List.AssignValidationSettingList(copy);
}

bool ApplySetting(TValidationSettingList& List, const std::string& Name, const std::string& Value,
                  std::string& Error) {
    // Names are tried in a fixed order: "profile", then the limit keys, then the checks. A limit
    // key therefore wins over a check of the same name.
    if (Lower(Name) == "profile") {
        int32_t profile = 0;
        if (!ParseProfile(Value, profile)) {
            Error = "profile takes dvb or atsc";
            return false;
        }
        List.Measurement().ApplyProfile(profile);
        return true;
    }
    if (const int32_t limit = FindLimit(Name); limit >= 0) {
        int64_t value = 0;
        const auto [end, ec] = std::from_chars(Value.data(), Value.data() + Value.size(), value);
        if (ec != std::errc() || end != Value.data() + Value.size() || Value.empty()) {
            Error = Name + " takes a whole number";
            return false;
        }
        return SetLimit(List, limit, value, Error);
    }
    const std::string suffix = ".severity";
    // The ".severity" suffix is compared in lower case, so "401.Severity" addresses the severity
    // of check 401. A name that is only ".severity" is looked up as a check.
    const bool severity =
        Name.size() > suffix.size() && Lower(Name.substr(Name.size() - suffix.size())) == suffix;
    TValidationSetting* s =
        FindCheck(List, severity ? Name.substr(0, Name.size() - suffix.size()) : Name);
    if (s == nullptr) {
        Error = "no check or limit named '" + Name + "' (tessaly-cli validate --list-checks)";
        return false;
    }
    if (severity) {
        int32_t type = 0;
        if (!ParseSeverity(Value, type)) {
            Error = Name + " takes info, warning or error";
            return false;
        }
        return SetSeverity(*s, type, Error);
    }
    const std::string v = Lower(Value);
    if (v != "on" && v != "off") {
        Error = Name + " takes on or off";
        return false;
    }
    return SetEnabled(*s, v == "on", Error);
}

std::string SettingsCatalogueText(TValidationSettingList& List) {
    std::string out =
        "Checks (--set NAME=on|off, --set NAME.severity=info|warning|error; NAME is the number "
        "or the name):\n";
    // Each row is formatted into a fixed 512-byte buffer, and snprintf cuts a longer row short
    // instead of overrunning the buffer.
    char line[512];
    std::snprintf(line, sizeof line, "  %-6s %-36s %-9s %-9s %s\n", "Number", "Name", "Default",
                  "Severity", "State");
    out += line;
    for (int32_t i = 0; i < List.ValidationSettingsCount(); ++i) {
        const TValidationSetting& s = *List.GetValidationSetting(i);
        // The Default column comes from the shipped catalogue. It falls back to the current
        // severity when the ID has no default entry, and "(always)" marks checks that cannot be
        // switched off.
        const TValidationSetting* d = DefaultOf(s.ID);
        std::snprintf(line, sizeof line, "  %-6d %-36s %-9s %-9s %s%s\n", s.ID, s.Name.c_str(),
                      ReportTypeToStr(d ? d->_Type : s._Type).c_str(),
                      ReportTypeToStr(s._Type).c_str(), s.Enabled ? "on" : "off",
                      s.CanChangeEnable ? "" : " (always)");
        out += line;
    }
    out += "Limits (--set NAME=VALUE):\n";
    std::snprintf(line, sizeof line, "  %-24s %-12s %-9s %-9s %-9s %s\n", "Name", "Value", "Unit",
                  "DVB", "ATSC/ISO", "Range");
    out += line;
    for (int32_t i = 0; i < kLimitCount; ++i) {
        const TR101290LimitInfo& info = LimitInfo(i);
        std::snprintf(line, sizeof line, "  %-24s %-12d %-9s %-9d %-9d %d to %d\n", info.key,
                      List.Measurement().limits[i], Unit(info.key).c_str(), info.dvb, info.atsc,
                      info.minimum, info.maximum);
        out += line;
    }
    out += std::string("Profile (--profile dvb|atsc, or --set profile=...): ") +
           ProfileName(List.Measurement().profile) + "\n";
    return out;
}
