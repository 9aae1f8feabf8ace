/*
 * Writes the report as XML. WriteHead opens the root and the report section after a header holding
 * the escaped file name, each WriteRow adds one REPORT element, and WriteFoot closes both, so it
 * must come after the last row. Every method stops at the first failed WriteLine and returns
 * false.
 */
#include "validation/QVReportExport.h"

namespace {

// Escapes only &, < and >, which is enough for element text; quotes pass through unchanged.
std::string XmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

bool TQVReportExportXML::WriteHead(const std::string& FileName) {
    return WriteLine("<?xml version=\"1.0\" encoding=\"utf-8\"?>") &&
           WriteLine("<MEDIA_VALIDATION_REPORT>") &&
           WriteLine("  <MEDIA_VALIDATION_REPORT_HEADER_SECTION>") &&
           WriteLine("    <FILE_NAME>" + XmlText(FileName) + "</FILE_NAME>") &&
           WriteLine("  </MEDIA_VALIDATION_REPORT_HEADER_SECTION>") &&
           WriteLine("  <REPORT_SECTION>");
}

bool TQVReportExportXML::WriteRow(const TReportMessage& Row) {
    // The XML index counts from 0, unlike the row numbers of the other formats.
    const auto cells = ReportRowCells(FReportIndex, Row);
    return WriteLine("  <REPORT INDEX=\"" + cells[0] + "\">") &&
           WriteLine("    <MODULE_ID>" + std::to_string(Row.Module) + "</MODULE_ID>") &&
           WriteLine("    <STREAM_ID>" + XmlText(cells[2]) + "</STREAM_ID>") &&
           WriteLine("    <REPORT_TYPE>" + XmlText(cells[3]) + "</REPORT_TYPE>") &&
           WriteLine("    <REPORT_MESSAGE>" + XmlText(cells[4]) + "</REPORT_MESSAGE>") &&
           WriteLine("  </REPORT>");
}

bool TQVReportExportXML::WriteFoot() {
    // Closes, innermost first, the two elements WriteHead left open.
    return WriteLine("  </REPORT_SECTION>") && WriteLine("</MEDIA_VALIDATION_REPORT>");
}
