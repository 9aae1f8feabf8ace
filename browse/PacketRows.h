#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/TransportPacket.h"
#include "pes/PES.h"

// One decoded row of the packet list.
struct TTSPacketInfo {
    int64_t Offset;
    TTransportStreamProgram TransportStreamProgram;
    // Meaningful only when TableID is negative and the packet starts a payload unit.
    TPES_packet PES_packet;
    // 0 PAT, 1 CAT, 2 PMT, 3 TSDT, a DVB table_id from 0x40, or -1 for none.
    int32_t TableID;
    // The picture a video PES starting here begins ("I", "P", "B", "IDR", "CRA", "BLA"), empty
    // when none is known.
    std::array<char, 4> Picture{};
};

inline constexpr int32_t kRowColumnCount = 11;
inline constexpr const char* kRowColumnCaptions[kRowColumnCount] = {
    "Offset", "PID", "ES", "PCR", "PTS", "DTS", "PLD", "AF", "CC", "PSI", "INFO"};
enum RowColumn {
    kColOffset,
    kColPID,
    kColES,
    kColPCR,
    kColPTS,
    kColDTS,
    kColPLD,
    kColAF,
    kColCC,
    kColPSI,
    kColINFO
};

// Whether the row's payload is a PES packet: a payload unit starts, no table claims it, it is
// not scrambled and it begins with the start code prefix 00 00 01.
bool RowHasPES(const TTSPacketInfo& row);
// The same judgement for a decoded header and the PES header read from its payload.
bool PayloadIsPES(const TTransportStreamProgram& header, const TPES_packet& pes);

// The eleven cell texts of a row (short texts: they stay within the strings' own storage).
using RowCells = std::array<std::string, kRowColumnCount>;
void RowCellTexts(const TTSPacketInfo& row, RowCells& cells);

struct RowColour {
    uint8_t red, green, blue;
    bool operator==(const RowColour&) const = default;
};

// The row's background, judged by its cell texts and its index; nothing for the list's normal one.
std::optional<RowColour> RowBackground(const RowCells& cells, int32_t rowIndex,
                                       int32_t grayMarkIndex);

// The list's "Copy" text of one row: every cell followed by ", ", then `lineEnd`.
std::string RowCopyLine(const RowCells& cells, const char* lineEnd);
