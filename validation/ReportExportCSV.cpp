#include "validation/QVReportExport.h"

bool TQVReportExportCSV::WriteHead(const std::string&) {
    return WriteLine("#,Module,Stream,Type,Message");
}

bool TQVReportExportCSV::WriteRow(const TReportMessage& Row) {
    // Unquoted by design: a message holding "," gives its row more fields.
    const auto cells = ReportRowCells(FReportIndex + 1, Row);
    return WriteLine(cells[0] + "," + cells[1] + "," + cells[2] + "," + cells[3] + "," + cells[4]);
}
