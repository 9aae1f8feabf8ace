/*
 * Turns a decoded row into the list's cell texts, picks its background colour from those texts,
 * and joins them into a copied line, so RowBackground needs the cells RowCellTexts filled.
 */
#include "browse/PacketRows.h"

#include <cstdio>

#include "core/NameTables.h"
#include "core/TextFormat.h"

namespace {

// Writes "0x" + hexadecimal digits into the cell's own storage: the offset is longer than a
// short string holds, and a temporary would allocate on every row.
void AssignHex(std::string& cell, uint64_t value, int digits) {
    char text[24];
    // The width argument pads with zeros to `digits`: 0x1FF with 4 digits gives "0x01FF".
    const int n = std::snprintf(text, sizeof text, "0x%0*llX", digits,
                                static_cast<unsigned long long>(value));
    cell.assign(text, static_cast<size_t>(n));
}

}  // namespace

bool PayloadIsPES(const TTransportStreamProgram& header, const TPES_packet& pes) {
    return header.payload_unit_start_indicator == 1 && header.transport_scrambling_control == 0 &&
           pes.packet_start_code_prefix == 0x000001;
}

bool RowHasPES(const TTSPacketInfo& row) {
    // A negative TableID marks a row read as no table, so only those rows show ES, PTS, DTS and
    // the picture.
    return row.TableID < 0 && PayloadIsPES(row.TransportStreamProgram, row.PES_packet);
}

void RowCellTexts(const TTSPacketInfo& row, RowCells& cells) {
    const TTransportStreamProgram& h = row.TransportStreamProgram;
    // Every cell is cleared first, so cells a row lacks stay empty rather than keep the previous
    // row's text.
    for (std::string& cell : cells) cell.clear();
    AssignHex(cells[kColOffset], static_cast<uint64_t>(row.Offset), 16);
    AssignHex(cells[kColPID], h.PID, 4);
    const bool pes = RowHasPES(row);
    if (pes) AssignHex(cells[kColES], row.PES_packet.stream_id, 2);
    if ((h.adaptation_field_control & 2) && h.AF.PCR_flag) {
        cells[kColPCR] =
            SecondsToTimeStr(static_cast<double>(h.AF.program_clock_reference_base) / 90000.0);
    }
    double seconds = 0;
    if (pes && GetPTSSeconds(row.PES_packet, seconds)) cells[kColPTS] = SecondsToTimeStr(seconds);
    if (pes && GetDTSSeconds(row.PES_packet, seconds)) cells[kColDTS] = SecondsToTimeStr(seconds);
    cells[kColPLD] = std::to_string(h.payload_unit_start_indicator);
    cells[kColAF] = std::to_string(h.adaptation_field_control);
    cells[kColCC] = std::to_string(h.continuity_counter);
    cells[kColPSI] = TableKindName(row.TableID);
    if (h.PID == 0x1FFF) {
        cells[kColINFO] = "NULL";
    } else {
        // Indexed by adaptation_field_control: 1 is payload only, 2 adaptation field only, 3 both,
        // 0 shows nothing.
        static constexpr const char* kInfo[] = {"", "PLD", "AF", "AF+PLD"};
        cells[kColINFO] = kInfo[h.adaptation_field_control & 3];
    }
    if (pes && row.Picture[0] != 0) {
        cells[kColINFO] += ' ';
        cells[kColINFO] += row.Picture.data();
    }
}

std::optional<RowColour> RowBackground(const RowCells& cells, int32_t rowIndex,
                                       int32_t grayMarkIndex) {
    // The first match wins: PAT, then PMT, then a PCR, then PTS or DTS. Only plain rows alternate
    // gray, on those whose index parity equals grayMarkIndex.
    if (cells[kColPSI] == "PAT") return RowColour{0xFF, 0xE0, 0xE0};
    if (cells[kColPSI] == "PMT") return RowColour{0xC9, 0xE9, 0xFF};
    if (!cells[kColPCR].empty()) return RowColour{0xE0, 0xFF, 0xE0};
    if (!cells[kColPTS].empty() || !cells[kColDTS].empty()) return RowColour{0xFF, 0xFF, 0xE0};
    if (rowIndex % 2 == grayMarkIndex) return RowColour{0xF0, 0xF0, 0xF0};
    return std::nullopt;
}

std::string RowCopyLine(const RowCells& cells, const char* lineEnd) {
    std::string line;
    // Every cell, the last one included, is followed by ", " before lineEnd.
    for (const std::string& cell : cells) {
        line += cell;
        line += ", ";
    }
    return line + lineEnd;
}
