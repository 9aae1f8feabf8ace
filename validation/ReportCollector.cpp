/*
 * Receives module reports as UTF-16 text, converts each to UTF-8 and appends it under the lock.
 * TakeNew swaps the whole list out, so each message is handed out once.
 */
#include "validation/ReportCollector.h"

#include "platform/DebugOut.h"
#include "platform/Utf16.h"

HRESULT TReportCollector::QueryInterface(const GUID& iid, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IVantorReport)) return E_NOINTERFACE;
    *object = static_cast<IVantorReport*>(this);
    AddRef();
    return S_OK;
}

HRESULT TReportCollector::Report(int32_t Module, int32_t ReportType, const char16_t* ReportMessage,
                                 int32_t StreamID) {
    try {
        // Converted before the lock is taken, so the lock covers only the append; a null message
        // becomes an empty one.
        TReportMessage message{Module, ReportType,
                               ReportMessage ? Utf16ToUtf8(ReportMessage) : std::string(),
                               StreamID};
        std::lock_guard lock(FLock);
        FMessages.push_back(std::move(message));
        return S_OK;
    } catch (...) {
        DebugOut("Error in TReportCollector.Report call...");
        return E_FAIL;
    }
}

std::vector<TReportMessage> TReportCollector::TakeNew() {
    std::vector<TReportMessage> fresh;
    std::lock_guard lock(FLock);
    fresh.swap(FMessages);
    return fresh;
}
