#pragma once
// The JSON forms of the command outputs.
#include <nlohmann/json.hpp>

#include "browse/PacketRows.h"
#include "core/FieldTree.h"
#include "validation/ReportMessage.h"

#include <cstdio>
#include <string>
#include <vector>

// One packet row with numbers as numbers: "offset", "pid", "stream_id", "pcr_ticks" (27 MHz)
// and "pcr_s", "pts_ticks" and "pts_s", "dts_ticks" and "dts_s" (90 kHz), "payload_unit_start",
// "adaptation_field_control", "continuity_counter", "psi" and "info" (texts); null where the
// row shows nothing.
nlohmann::ordered_json PacketJson(const TTSPacketInfo& row, const RowCells& cells);

// The nodes under `parent`: an array of objects with "text" (the line), "name", "value" (a
// number where the field is one, else its text; null for a node without value), "bits" (null
// when the line names no width), "meaning" (only when the value has a named meaning, a time or
// a decoded text), "offset" and "length" of the bytes the node describes (only when it names
// some) and "children".
nlohmann::ordered_json TreeJson(const FieldTree& tree, FieldTree::Node parent = FieldTree::kTop);

// One validation message: "number", "module", "severity", "check" (the number in brackets
// that starts the message, when there is one), "message", and "offset" and "PID" when the
// message names a packet ("Packet Offset: 0x... PID: 0x...").
nlohmann::ordered_json ValidationRowJson(int32_t number, const TReportMessage& message);

// The TR 101 290 summary among the messages ("TR 101 290 1.1 TS_sync_loss: 0"): an array of
// {"indicator", "name", "value"}; empty when the run gave none.
nlohmann::ordered_json TR101290SummaryJson(const std::vector<TReportMessage>& messages);

// The per-PID rows of the summary ("PID 0x0100: 1.4 Continuity_count_error: 5"): an array with
// an object per PID, {"PID", and each indicator's name with its count}; empty when none.
nlohmann::ordered_json TR101290PIDsJson(const std::vector<TReportMessage>& messages);

// Writes `value` to standard output, indented, with a line end; false when writing failed.
bool PrintJson(const nlohmann::ordered_json& value);

// Prints the object {"messages": [...], "tr_101_290": [...], "tr_101_290_pids": {...}} as PrintJson prints it whole, one
// message at a time as the run delivers them, so that a long run's messages are never all held.
class ValidationJsonPrinter {
  public:
    explicit ValidationJsonPrinter(std::FILE* out = stdout) : out_(out) {}
    // One message; remembers it only when the summary will need it.
    void Add(int32_t number, const TReportMessage& message);
    // The end of the array and the summary (left out when the run gave none); false when any
    // writing failed.
    bool Finish();

  private:
    void Put(const std::string& text);

    std::FILE* out_;
    bool opened_ = false, ok_ = true;
    std::vector<TReportMessage> summary_;
};
