// The report exporters, each format in turn, over messages holding every byte value: the input
// is cut into messages at 0x00 bytes after a first byte that picks the format, module and type.
// The files are written to a memory file system and removed at once.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "validation/QVReportExport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 14) return 0;
    // The PDF report is drawn by Qt's paint engine, outside the messages' own handling.
    static constexpr ReportFormat kFormats[] = {ReportFormat::HTML, ReportFormat::XML,
                                                ReportFormat::CSV, ReportFormat::TXT};
    static const std::string path = "/dev/shm/tessaly-fuzz-report-" + std::to_string(::getpid());
    const uint8_t choice = data[0];
    auto exporter = MakeReportExport(kFormats[choice % 4]);
    if (!exporter) return 0;
    std::remove(path.c_str());
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (exporter->OpenReportExport(text.substr(0, text.find('\0')), path)) {
        int32_t row = 0;
        for (size_t at = text.find('\0'); at != std::string::npos && row < 64; ++row) {
            const size_t end = text.find('\0', at + 1);
            exporter->AddReport(choice >> 3 & 3, row % 5, text.substr(at + 1, end - at - 1), row);
            at = end;
        }
        exporter->CloseReportExport();
    }
    std::remove(path.c_str());
    return 0;
}
