/*
 * Turns packet rows, field trees and validation messages into nlohmann ordered_json, keeping keys
 * in insertion order. ValidationJsonPrinter writes the validation document piece by piece. Add
 * prints each message as it arrives and keeps only the rows the summary needs. Finish closes the
 * array and appends the tables that TR101290SummaryJson and TR101290PIDsJson build from those kept
 * rows. Indented makes these separately printed pieces match what PrintJson would print for the
 * whole object. Calls on a printer go Add any number of times, then Finish once.
 */
#include "cli/JsonOutput.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/FieldLineParts.h"
#include "validation/QVReportExport.h"

nlohmann::ordered_json PacketJson(const TTSPacketInfo& row, const RowCells& cells) {
    using Json = nlohmann::ordered_json;
    const TTransportStreamProgram& h = row.TransportStreamProgram;
    Json j;
    j["offset"] = row.Offset;
    j["pid"] = h.PID;
    const bool pes = RowHasPES(row);
    j["stream_id"] = pes ? Json(row.PES_packet.stream_id) : Json();
    // A PCR exists only when adaptation_field_control has bit 2 set (values 2 or 3) and the
    // adaptation field sets PCR_flag.
    const bool pcr = (h.adaptation_field_control & 2) && h.AF.PCR_flag;
    // The 27 MHz count is base times 300 plus extension; for example, base 1 with extension 5
    // gives 305 ticks.
    const int64_t pcrTicks =
        h.AF.program_clock_reference_base * 300 + h.AF.program_clock_reference_extension;
    j["pcr_ticks"] = pcr ? Json(pcrTicks) : Json();
    j["pcr_s"] = pcr ? Json(double(pcrTicks) / 27e6) : Json();
    int64_t ticks = 0;
    double seconds = 0;
    // Both getters must succeed, so a PTS is shown only when both its ticks and its seconds are
    // available.
    const bool pts =
        pes && GetPTSTicks(row.PES_packet, ticks) && GetPTSSeconds(row.PES_packet, seconds);
    j["pts_ticks"] = pts ? Json(ticks) : Json();
    j["pts_s"] = pts ? Json(seconds) : Json();
    // seconds is reused here after pts_s has already been stored.
    const bool dts = pes && GetDTSSeconds(row.PES_packet, seconds);
    // Only seconds are available for the DTS, so ticks are rebuilt at 90 kHz: 1.5 s gives 135000.
    j["dts_ticks"] = dts ? Json(std::llround(seconds * 90000.0)) : Json();
    j["dts_s"] = dts ? Json(seconds) : Json();
    j["payload_unit_start"] = h.payload_unit_start_indicator;
    j["adaptation_field_control"] = h.adaptation_field_control;
    j["continuity_counter"] = h.continuity_counter;
    // An empty PSI cell becomes null, while info is always written as text.
    j["psi"] = cells[kColPSI].empty() ? Json() : Json(cells[kColPSI]);
    j["info"] = cells[kColINFO];
    return j;
}

nlohmann::ordered_json TreeJson(const FieldTree& tree, FieldTree::Node parent) {
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (const FieldTree::Node child : tree.Children(parent)) {
        nlohmann::ordered_json node = {{"text", tree.Text(child)}};
        const FieldLineParts parts = SplitFieldLine(tree.Text(child));
        node["name"] = parts.name;
        // A field that is both an integer and a real is given as the integer; text is used only
        // when neither applies.
        if (parts.number) {
            node["value"] = *parts.number;
        } else if (parts.real) {
            node["value"] = *parts.real;
        } else if (parts.hasValue) {
            node["value"] = parts.text;
        } else {
            node["value"] = nullptr;
        }
        node["bits"] = parts.bits ? nlohmann::ordered_json(*parts.bits) : nlohmann::ordered_json();
        if (!parts.meaning.empty()) node["meaning"] = parts.meaning;
        const FieldByteRange range = tree.Range(child);
        // offset and length are written only when the node covers at least one byte.
        if (range.length > 0) {
            node["offset"] = range.offset;
            node["length"] = range.length;
        }
        // Recursion follows the tree, so the nesting of the JSON matches the depth of the tree.
        node["children"] = TreeJson(tree, child);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

namespace {

// The hexadecimal number after `label` in `text`, or -1.
int64_t HexAfter(const std::string& text, const char* label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    const char* start = text.c_str() + at + std::char_traits<char>::length(label);
    char* end = nullptr;
    // strtoll in base 16 skips leading blanks and accepts an optional 0x, so "Packet Offset:
    // 0x1F4" gives 500.
    const long long value = std::strtoll(start, &end, 16);
    // No digits after the label gives -1, which callers read as "absent".
    return end == start ? -1 : value;
}

}  // namespace

nlohmann::ordered_json ValidationRowJson(int32_t number, const TReportMessage& message) {
    // Of the row's cells, index 1 is used as the module and index 3 as the severity.
    const auto cells = ReportRowCells(number, message);
    const std::string& text = message.ReportMessage;
    nlohmann::ordered_json row = {{"number", number}, {"module", cells[1]}, {"severity", cells[3]}};
    // "[700] ..." gives check 700; the closing bracket has to follow the digits directly.
    if (text.size() > 2 && text[0] == '[') {
        char* end = nullptr;
        const long check = std::strtol(text.c_str() + 1, &end, 10);
        if (end != text.c_str() + 1 && *end == ']') row["check"] = check;
    }
    row["message"] = text;
    const int64_t offset = HexAfter(text, "Packet Offset: ");
    const int64_t pid = HexAfter(text, "PID: ");
    if (offset >= 0) row["offset"] = offset;
    // The pid is added only when an offset was also found.
    if (offset >= 0 && pid >= 0) row["pid"] = pid;
    return row;
}

namespace {

constexpr std::string_view kSummaryLead = "TR 101 290 ";
// A row of the per-PID table: "[700] PID 0x0100: 1.4 Continuity_count_error: 5".
constexpr std::string_view kPIDRowLead = "[700] PID 0x";

// `value` as PrintJson indents it, for a place `depth` blanks in: every line after the first
// moved right by that much (texts never hold a raw line end).
std::string Indented(const nlohmann::ordered_json& value, size_t depth) {
    // This uses the same dump settings as PrintJson, so undecodable bytes are replaced here too.
    std::string text = value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const std::string shift = "\n" + std::string(depth, ' ');
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        text.replace(at, 1, shift);
        // Skipping the inserted blanks makes the next search start after them. At depth 4, every
        // line after the first starts four columns further right.
        at += depth;
    }
    return text;
}

}  // namespace

void ValidationJsonPrinter::Put(const std::string& text) {
    // After the first failed write, ok_ stays false and nothing more is written; Finish reports
    // the failure.
    if (ok_ && std::fputs(text.c_str(), out_) < 0) ok_ = false;
}

void ValidationJsonPrinter::Add(int32_t number, const TReportMessage& message) {
    // The first call opens both the object and the array, and later calls add a comma. Depth 4
    // matches the indentation of elements inside "messages".
    Put(std::string(opened_ ? ",\n    " : "{\n  \"messages\": [\n    ") +
        Indented(ValidationRowJson(number, message), 4));
    opened_ = true;
    // A summary line may contain the lead anywhere, but a per-PID row has to start with its lead.
    if (message.ReportMessage.find(kSummaryLead) != std::string::npos ||
        message.ReportMessage.rfind(kPIDRowLead, 0) == 0)
        summary_.push_back(message);
}

bool ValidationJsonPrinter::Finish() {
    // When nothing was added, this writes the whole empty array at once. Setting opened_ keeps the
    // state consistent with text already written.
    Put(opened_ ? "\n  ]" : "{\n  \"messages\": []");
    opened_ = true;
    // An empty summary leaves its key out of the document.
    if (const auto summary = TR101290SummaryJson(summary_); !summary.empty())
        Put(",\n  \"tr_101_290\": " + Indented(summary, 2));
    if (const auto pids = TR101290PIDsJson(summary_); !pids.empty())
        Put(",\n  \"tr_101_290_pids\": " + Indented(pids, 2));
    Put("\n}\n");
    return ok_;
}

nlohmann::ordered_json TR101290SummaryJson(const std::vector<TReportMessage>& messages) {
    constexpr std::string_view kLead = kSummaryLead;
    nlohmann::ordered_json summary = nlohmann::ordered_json::array();
    for (const TReportMessage& m : messages) {
        const std::string& text = m.ReportMessage;
        const size_t lead = text.find(kLead);
        if (lead == std::string::npos) continue;
        const size_t indicator = lead + kLead.size();
        const size_t space = text.find(' ', indicator);
        const size_t colon = text.find(": ", space == std::string::npos ? indicator : space);
        if (space == std::string::npos || colon == std::string::npos) continue;
        // "TR 101 290 1.1 TS_sync_loss: 0" gives indicator "1.1", name "TS_sync_loss" and value
        // "0", kept as text with trailing blanks trimmed.
        std::string value = text.substr(colon + 2);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        summary.push_back({{"indicator", text.substr(indicator, space - indicator)},
                           {"name", text.substr(space + 1, colon - space - 1)},
                           {"value", value}});
    }
    return summary;
}

bool PrintJson(const nlohmann::ordered_json& value) {
    // Texts of broken streams may hold bytes that are not UTF-8: replaced, never an exception.
    const std::string text =
        value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Success requires both the text and the line end to be written.
    return std::fputs(text.c_str(), stdout) >= 0 && std::fputc('\n', stdout) != EOF;
}

nlohmann::ordered_json TR101290PIDsJson(const std::vector<TReportMessage>& messages) {
    nlohmann::ordered_json pids = nlohmann::ordered_json::array();
    for (const TReportMessage& m : messages) {
        const std::string& text = m.ReportMessage;
        if (text.rfind(kPIDRowLead, 0) != 0) continue;
        char* end = nullptr;
        // The PID is read in hexadecimal right after "0x", so "0100" gives 256.
        const long pid = std::strtol(text.c_str() + kPIDRowLead.size(), &end, 16);
        // "PID 0x0100: 1.4 Continuity_count_error: 5": the name after the clause.
        const size_t clause = text.find(": ", kPIDRowLead.size());
        // The name starts after the first blank that follows the clause, which for "1.4
        // Continuity_count_error: 5" skips "1.4".
        const size_t name = clause == std::string::npos ? clause : text.find(' ', clause + 2);
        const size_t colon = name == std::string::npos ? name : text.find(": ", name);
        if (end == text.c_str() + kPIDRowLead.size() || colon == std::string::npos) continue;
        // Rows come PID by PID: a new object for each new PID.
        if (pids.empty() || pids.back()["pid"] != pid) pids.push_back({{"pid", pid}});
        // The indicator's name as a key in the keys' one convention: lower-case snake_case.
        std::string key = text.substr(name + 1, colon - name - 1);
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The count is read as decimal; text that is not a number there gives 0.
        pids.back()[key] = std::strtoll(text.c_str() + colon + 2, nullptr, 10);
    }
    return pids;
}
