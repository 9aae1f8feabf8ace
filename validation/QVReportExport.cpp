/*
 * Runs every report file through one sequence, with the destination name doubling as the open
 * flag. OpenReportExport refuses an existing file and calls Begin. AddReport passes rows to
 * WriteRow and counts them. CloseReportExport calls End and removes the file when any step failed,
 * keeping the first reason for Error(). The text exporter writes each line at once through
 * TOutput.
 */
#include "validation/QVReportExport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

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
        // An empty destination is refused before the existence check, since IsOpen could never
        // mark it open.
        if (DestinationFileName.empty()) return false;
        if (FileExists(DestinationFileName)) {
            DebugOut("kvz: Error in " + FClassName + ".OpenReportExport - " + FFormat +
                     " file already exists.");
            return false;
        }
        // The name is set before Begin, which creates the file at this path, and it is also what
        // makes IsOpen true.
        FDestinationFileName = DestinationFileName;
        FReportIndex = 0;
        FFailed = false;
        FError.clear();
        if (Begin(FileName)) return true;
        // Abandon removes whatever Begin created; the generic reason applies only when Begin gave
        // none.
        Abandon();
        if (FError.empty()) FError = "cannot create '" + DestinationFileName + "'";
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
        // Once one row fails, every later row is refused without writing, so the report is removed
        // at the close rather than kept with a gap.
        if (FFailed || !WriteRow(TReportMessage{Module, ReportType, ReportMessage, StreamID})) {
            FFailed = true;
            return false;
        }
        // Counted after the write, so CSV and HTML rows, numbered FReportIndex + 1, start at 1.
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
        // End runs even after a failed row, so the file is closed before it is removed.
        const bool written = End() && !FFailed;
        if (!written) RemoveFailedReport();
        // Cleared only after RemoveFailedReport, which needs the path.
        FDestinationFileName.clear();
        FReportIndex = 0;
        return written;
    } catch (...) {
        DebugOut("Error in " + FClassName + ".CloseReportExport call...");
        RemoveFailedReport();
        FDestinationFileName.clear();
        return false;
    }
}

void TQVReportExport::WriteFailed(const std::string& Reason) {
    FFailed = true;
    // Only the first reason is kept.
    if (FError.empty()) FError = Reason;
}

void TQVReportExport::RemoveFailedReport() {
    // The file was created by this report (never one that existed before), so it may go.
    std::remove(FDestinationFileName.c_str());
    if (FError.empty()) FError = "cannot write '" + FDestinationFileName + "'";
    FError += "; the partial report was removed";
}

TQVReportExportText::~TQVReportExportText() = default;

bool TQVReportExportText::Begin(const std::string& FileName) {
    // Created only: a file that appeared since the check is left alone.
    FDestination = std::make_unique<TOutput>(FDestinationFileName, OutputPolicy{false, {}});
    // When the file could not be created FDestination is dropped here, so Abandon finds nothing to
    // remove and a file made by someone else stays.
    if (!FDestination->HasFile()) {
        WriteFailed(FDestination->Error());
        FDestination.reset();
        return false;
    }
    return WriteHead(FileName);
}

bool TQVReportExportText::End() {
    // The file is closed even when the foot failed, and both results count.
    const bool foot = WriteFoot();
    const bool closed = FDestination->Close();
    if (!closed) WriteFailed(FDestination->Error());
    FDestination.reset();
    return foot && closed;
}

void TQVReportExportText::Abandon() {
    if (!FDestination) return;
    // The output is released before its file is removed.
    FDestination.reset();
    std::remove(FDestinationFileName.c_str());
}

bool TQVReportExportText::WriteLine(const std::string& Line) {
    if (!FDestination) return false;
    static constexpr uint8_t kLineEnd[] = {'\r', '\n'};
    // The line and its CR LF are two appends; the second is skipped when the first fails.
    const bool written = FDestination->AddData(reinterpret_cast<const uint8_t*>(Line.data()),
                                               static_cast<int32_t>(Line.size()), -1) &&
                         FDestination->AddData(kLineEnd, 2, -1);
    if (!written) WriteFailed(FDestination->Error());
    return written;
}

ReportFormat ReportFormatForPath(const std::string& Path) {
    const size_t slash = Path.find_last_of('/');
    const size_t dot = Path.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "out.d/report" gives TXT; only '/'
    // counts as a separator.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ReportFormat::TXT;
    // The extension keeps its dot and is lowered, so "Run.HTM" yields ".htm" and HTML.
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
