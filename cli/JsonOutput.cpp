#include "cli/JsonOutput.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "validation/QVReportExport.h"

nlohmann::ordered_json RowJson(const RowCells& cells) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    for (int32_t c = 0; c < kRowColumnCount; ++c) row[kRowColumnCaptions[c]] = cells[c];
    return row;
}

nlohmann::ordered_json TreeJson(const FieldTree& tree, FieldTree::Node parent) {
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (const FieldTree::Node child : tree.Children(parent)) {
        nlohmann::ordered_json node = {{"text", tree.Text(child)}};
        const FieldByteRange range = tree.Range(child);
        if (range.length > 0) {
            node["offset"] = range.offset;
            node["length"] = range.length;
        }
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
    const long long value = std::strtoll(start, &end, 16);
    return end == start ? -1 : value;
}

}  // namespace

nlohmann::ordered_json ValidationRowJson(int32_t number, const TReportMessage& message) {
    const auto cells = ReportRowCells(number, message);
    const std::string& text = message.ReportMessage;
    nlohmann::ordered_json row = {{"number", number}, {"module", cells[1]}, {"severity", cells[3]}};
    if (text.size() > 2 && text[0] == '[') {
        char* end = nullptr;
        const long check = std::strtol(text.c_str() + 1, &end, 10);
        if (end != text.c_str() + 1 && *end == ']') row["check"] = check;
    }
    row["message"] = text;
    const int64_t offset = HexAfter(text, "Packet Offset: ");
    const int64_t pid = HexAfter(text, "PID: ");
    if (offset >= 0) row["offset"] = offset;
    if (offset >= 0 && pid >= 0) row["PID"] = pid;
    return row;
}

namespace {

constexpr std::string_view kSummaryLead = "TR 101 290 ";
// A row of the per-PID table: "[700] PID 0x0100: 1.4 Continuity_count_error: 5".
constexpr std::string_view kPIDRowLead = "[700] PID 0x";

// `value` as PrintJson indents it, for a place `depth` blanks in: every line after the first
// moved right by that much (texts never hold a raw line end).
std::string Indented(const nlohmann::ordered_json& value, size_t depth) {
    std::string text = value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const std::string shift = "\n" + std::string(depth, ' ');
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        text.replace(at, 1, shift);
        at += depth;
    }
    return text;
}

}  // namespace

void ValidationJsonPrinter::Put(const std::string& text) {
    if (ok_ && std::fputs(text.c_str(), out_) < 0) ok_ = false;
}

void ValidationJsonPrinter::Add(int32_t number, const TReportMessage& message) {
    Put(std::string(opened_ ? ",\n    " : "{\n  \"messages\": [\n    ") +
        Indented(ValidationRowJson(number, message), 4));
    opened_ = true;
    if (message.ReportMessage.find(kSummaryLead) != std::string::npos ||
        message.ReportMessage.rfind(kPIDRowLead, 0) == 0)
        summary_.push_back(message);
}

bool ValidationJsonPrinter::Finish() {
    Put(opened_ ? "\n  ]" : "{\n  \"messages\": []");
    opened_ = true;
    if (const auto summary = TR101290SummaryJson(summary_); !summary.empty())
        Put(",\n  \"TR_101_290\": " + Indented(summary, 2));
    if (const auto pids = TR101290PIDsJson(summary_); !pids.empty())
        Put(",\n  \"TR_101_290_PIDs\": " + Indented(pids, 2));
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
    return std::fputs(text.c_str(), stdout) >= 0 && std::fputc('\n', stdout) != EOF;
}

nlohmann::ordered_json TR101290PIDsJson(const std::vector<TReportMessage>& messages) {
    nlohmann::ordered_json pids = nlohmann::ordered_json::array();
    for (const TReportMessage& m : messages) {
        const std::string& text = m.ReportMessage;
        if (text.rfind(kPIDRowLead, 0) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(text.c_str() + kPIDRowLead.size(), &end, 16);
        // "PID 0x0100: 1.4 Continuity_count_error: 5": the name after the clause.
        const size_t clause = text.find(": ", kPIDRowLead.size());
        const size_t name = clause == std::string::npos ? clause : text.find(' ', clause + 2);
        const size_t colon = name == std::string::npos ? name : text.find(": ", name);
        if (end == text.c_str() + kPIDRowLead.size() || colon == std::string::npos) continue;
        // Rows come PID by PID: a new object for each new PID.
        if (pids.empty() || pids.back()["PID"] != pid) pids.push_back({{"PID", pid}});
        pids.back()[text.substr(name + 1, colon - name - 1)] =
            std::strtoll(text.c_str() + colon + 2, nullptr, 10);
    }
    return pids;
}
