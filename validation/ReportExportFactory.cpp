/*
 * Maps a report format to a new exporter of that kind.
 */
#include "validation/QVReportExport.h"

std::unique_ptr<TQVReportExport> MakeReportExport(ReportFormat Format) {
    switch (Format) {
        case ReportFormat::HTML:
            return std::make_unique<TQVReportExportHTML>();
        case ReportFormat::XML:
            return std::make_unique<TQVReportExportXML>();
        case ReportFormat::CSV:
            return std::make_unique<TQVReportExportCSV>();
        case ReportFormat::TXT:
            return std::make_unique<TQVReportExportTXT>();
        // PDF is built only with TESSALY_REPORTS_PDF; otherwise the caller gets null.
        case ReportFormat::PDF:
#ifdef TESSALY_REPORTS_PDF
            return std::make_unique<TQVReportExportPDF>();
#else
            return nullptr;
#endif
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
}
