#pragma once
#include <string>

#include "browse/PacketRows.h"
#include "operations/OperationRun.h"

// The dump's line of one packet, built from the packet list's cells of that packet:
// "Offset: 0x…; PID: 0x…" then, for each of ES, PCR, PTS and DTS that has a text, its part.
// Appends to `Line`, ending with CR LF.
void AppendStreamTextDumpLine(const RowCells& Cells, std::string& Line);

// Writes one line per transport packet of the input to `Output`.
RunResult RunStreamTextDump(const std::string& Input, const std::string& Output,
                            const RunOptions& Options = {});
