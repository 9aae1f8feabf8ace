#pragma once
#include <cstdint>
#include <string>

// One collected message of a validation run; the text is UTF-8.
struct TReportMessage {
    int32_t Module = 0;
    int32_t ReportType = 0;
    std::string ReportMessage;
    int32_t StreamID = -1;
};
