#include "validation/QVReportExport.h"

namespace {

// A cell that holds a comma, a double quote or a line break is quoted, its quotes doubled, so
// that every row reads back as five fields; any other cell is written as it is.
std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

bool TQVReportExportCSV::WriteHead(const std::string&) {
    return WriteLine("#,Module,Stream,Type,Message");
}

bool TQVReportExportCSV::WriteRow(const TReportMessage& Row) {
    const auto cells = ReportRowCells(FReportIndex + 1, Row);
    std::string line = CsvCell(cells[0]);
    for (size_t i = 1; i < cells.size(); ++i) line += "," + CsvCell(cells[i]);
    return WriteLine(line);
}
