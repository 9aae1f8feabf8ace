#include "validation/QVReportExport.h"

#include <algorithm>
#include <cctype>

#include "contract/VantorControlInterface.h"
#include "platform/DebugOut.h"
#include "platform/File.h"

TQVReportExport::TQVReportExport(const char* ClassName, const char* Format)
    : FClassName(ClassName), FFormat(Format) {}

void TQVReportExport::CloseIfOpen() {
    if (IsOpen()) CloseReportExport();
}

bool TQVReportExport::OpenReportExport(const std::string& FileName,
                                       const std::string& DestinationFileName) {
    try {
        if (IsOpen()) {
            DebugOut("kvz: Error in " + FClassName + ".OpenReportExport - report already opened.");
            return false;
        }
        if (DestinationFileName.empty()) return false;
        if (FileExists(DestinationFileName)) {
            DebugOut("kvz: Error in " + FClassName + ".OpenReportExport - " + FFormat +
                     " file already exists.");
            return false;
        }
        FDestinationFileName = DestinationFileName;
        FReportIndex = 0;
        if (Begin(FileName)) return true;
        Abandon();
        FDestinationFileName.clear();
        return false;
    } catch (...) {
        DebugOut("Error in " + FClassName + ".OpenReportExport call...");
        FDestinationFileName.clear();
        return false;
    }
}

bool TQVReportExport::AddReport(int32_t Module, int32_t ReportType,
                                const std::string& ReportMessage, int32_t StreamID) {
    try {
        if (!IsOpen()) {
            DebugOut("kvz: Error in " + FClassName + ".AddReport - report not opened.");
            return false;
        }
        if (!WriteRow(TReportMessage{Module, ReportType, ReportMessage, StreamID})) return false;
        ++FReportIndex;
        return true;
    } catch (...) {
        DebugOut("Error in " + FClassName + ".AddReport call...");
        return false;
    }
}

bool TQVReportExport::CloseReportExport() {
    try {
        if (!IsOpen()) {
            DebugOut(std::string(FFormat == "PDF" ? "" : "kvz: ") + "Error in " + FClassName +
                     ".CloseReportExport - report not opened.");
            return false;
        }
        const bool written = End();
        FDestinationFileName.clear();
        FReportIndex = 0;
        return written;
    } catch (...) {
        DebugOut("Error in " + FClassName + ".CloseReportExport call...");
        FDestinationFileName.clear();
        return false;
    }
}

TQVReportExportText::~TQVReportExportText() {
    if (FDestinationFile) std::fclose(FDestinationFile);
}

bool TQVReportExportText::Begin(const std::string& FileName) {
    // "x": create only; a file that appeared since the check is left alone.
    FDestinationFile = std::fopen(FDestinationFileName.c_str(), "wbx");
    if (FDestinationFile == nullptr) return false;
    return WriteHead(FileName);
}

bool TQVReportExportText::End() {
    const bool foot = WriteFoot();
    const bool closed = std::fclose(FDestinationFile) == 0;
    FDestinationFile = nullptr;
    return foot && closed;
}

void TQVReportExportText::Abandon() {
    if (FDestinationFile == nullptr) return;
    std::fclose(FDestinationFile);
    FDestinationFile = nullptr;
    std::remove(FDestinationFileName.c_str());
}

bool TQVReportExportText::WriteLine(const std::string& Line) {
    if (FDestinationFile == nullptr) return false;
    return std::fwrite(Line.data(), 1, Line.size(), FDestinationFile) == Line.size() &&
           std::fputs("\r\n", FDestinationFile) >= 0;
}

ReportFormat ReportFormatForPath(const std::string& Path) {
    const size_t slash = Path.find_last_of('/');
    const size_t dot = Path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ReportFormat::TXT;
    std::string extension = Path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".csv") return ReportFormat::CSV;
    if (extension == ".xml") return ReportFormat::XML;
    if (extension == ".pdf") return ReportFormat::PDF;
    if (extension == ".html" || extension == ".htm") return ReportFormat::HTML;
    return ReportFormat::TXT;
}

std::array<std::string, 5> ReportRowCells(int32_t Number, const TReportMessage& Row) {
    return {std::to_string(Number), ModuleFlagToName(Row.Module), StreamIDToStr(Row.StreamID),
            ReportTypeToStr(Row.ReportType), Row.ReportMessage};
}
