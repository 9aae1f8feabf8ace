/*
 * Formats the plain-text report: a slash-framed banner, the file name and a header row, then one
 * row per message with cells padded to fixed widths and joined by bars. Each method chains its
 * WriteLine calls with &&, so output stops at the first failed write and false comes back.
 */
#include "core/TextFormat.h"
#include "validation/QVReportExport.h"

namespace {

// Widths for the number, module, stream, type and message columns, in the order of the header row.
constexpr int kWidths[5] = {5, 30, 6, 10, 50};
constexpr int kFrameWidth = 54;

std::string JoinPadded(const std::array<std::string, 5>& cells) {
    std::string line;
    for (int i = 0; i < 5; ++i) {
        if (i > 0) line += '|';
        line += PadRightStr(cells[static_cast<size_t>(i)], kWidths[i]);
    }
    return line;
}

// "//", eight blanks, the text padded to the frame, "//".
std::string FrameLine(const std::string& text) {
    // Ten leading and two trailing characters leave kFrameWidth - 12 for the text, so a text that
    // fits yields a line as wide as the slash rows.
    return "//        " + PadRightStr(text, kFrameWidth - 12) + "//";
}

}  // namespace

std::string TXTReportRow(int32_t Number, const TReportMessage& Row) {
    return JoinPadded(ReportRowCells(Number, Row));
}

bool TQVReportExportTXT::WriteHead(const std::string& FileName) {
    const std::string slashes(kFrameWidth, '/');
    return WriteLine(slashes) && WriteLine(FrameLine("Media Validation Report")) &&
           WriteLine(FrameLine("Corvane Media Solutions")) &&
           WriteLine(FrameLine("Tessaly transport stream tools")) && WriteLine(slashes) &&
           WriteLine("") && WriteLine("FileName: " + FileName) && WriteLine("") &&
           WriteLine("Validation Report") && WriteLine("") &&
           WriteLine(JoinPadded({"#", "Module", "Stream", "Type", "Message"})) &&
           WriteLine(std::string(104, '-'));
}

bool TQVReportExportTXT::WriteRow(const TReportMessage& Row) {
    // Rows are numbered from 1 here.
    return WriteLine(TXTReportRow(FReportIndex + 1, Row));
}
