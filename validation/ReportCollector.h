#pragma once
// The host's report sink: modules call it on any thread; it only appends under its lock, and the
// host drains what arrived from its own loop.
#include <atomic>
#include <mutex>
#include <vector>

#include "contract/VantorControlInterface.h"
#include "validation/ReportMessage.h"

class TReportCollector final : public IVantorReport {
  public:
    TReportCollector() = default;
    ~TReportCollector() = default;

    HRESULT QueryInterface(const GUID& iid, void** object) override;
    // The collector outlives every module; counting only documents the references held.
    uint32_t AddRef() override { return ++FReferences; }
    uint32_t Release() override { return --FReferences; }
    HRESULT Report(int32_t Module, int32_t ReportType, const char16_t* ReportMessage,
                   int32_t StreamID) override;

    // The messages that arrived since the last call, in arrival order; the collector keeps
    // nothing it has handed out.
    std::vector<TReportMessage> TakeNew();
    uint32_t References() const { return FReferences; }

  private:
    mutable std::mutex FLock;
    std::vector<TReportMessage> FMessages;
    std::atomic<uint32_t> FReferences{0};
};
