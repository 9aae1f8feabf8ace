#pragma once
// The worker: one thread per loaded file that opens, reads and analyses it on command.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "contract/VantorControlInterface.h"
#include "platform/Event.h"
#include "platform/File.h"
#include "plugin/MP2TSA.h"

class BlockReader;
class TValidationSettingList;

// Commands and the statuses that answer them.
enum : int32_t {
    kCommandNone = 0,
    kCommandLoad = 1,
    kCommandUnload = 2,
    kCommandPlay = 3,
    kCommandStop = 4,
    kStatusLoaded = 101,
    kStatusUnloaded = 102,
    kStatusPlaying = 103,
    kStatusStopped = 104,
    kStatusLoadFailed = 201,
    kStatusUnloadFailed = 202,
    kStatusPlayFailed = 203,
    kStatusStopFailed = 204,
};

inline constexpr int64_t kValidationBlockSize = 1048576;
// The check number of a read error that ends a run; it is in no settings list, so that an
// unreadable file is never passed over in silence.
inline constexpr int32_t kReadErrorCheck = 109;

class TMPEG2TSValidationThread {
  public:
    using Clock = std::chrono::steady_clock;

    TMPEG2TSValidationThread();
    ~TMPEG2TSValidationThread();
    TMPEG2TSValidationThread(const TMPEG2TSValidationThread&) = delete;
    TMPEG2TSValidationThread& operator=(const TMPEG2TSValidationThread&) = delete;

    // Each issues its command once the worker has taken the previous one; E_FAIL when that has
    // not happened by `Deadline`.
    HRESULT LoadFile(const std::string& FileName, Clock::time_point Deadline);
    HRESULT UnloadFile(Clock::time_point Deadline);
    HRESULT Play(Clock::time_point Deadline);
    HRESULT Stop(Clock::time_point Deadline);

    int32_t GetVGThreadStatus() const { return FStatus.load(); }
    HRESULT GetMediaDuration(int64_t& Duration);
    HRESULT GetMediaPosition(int64_t& Position);
    HRESULT GetProgress(double& Progress);
    HRESULT SetVantorReport(IVantorReport* VantorReport);
    HRESULT SetValidationSettingList(TValidationSettingList* List);

  private:
    HRESULT Issue(int32_t Command, Clock::time_point Deadline,
                  const std::string* FileName = nullptr);
    void Execute();
    void DoLoad();
    void DoUnload();
    void DoPlay();
    void ShowReadProgress();
    void ReportReadError(const BlockReader& Reader);
    void ResetCounters();
    static HRESULT ReportFunction(void* Object, int32_t Module, int32_t ReportType,
                                  const char16_t* ReportMessage, int32_t ValidationID,
                                  int32_t StreamID);

    Event FExitEvent;
    // Seen by a play in progress, so that destroying the worker need not wait for the end.
    std::atomic<bool> FExitRequested{false};
    std::mutex FCriticalSection;
    int64_t FDuration = 0;
    int64_t FPosition = 0;
    std::atomic<int32_t> FCommand{kCommandNone};
    std::atomic<int32_t> FStatus{kCommandNone};
    std::string FParamFileName;
    double FProgress = 0.0;
    IVantorReport* FVantorReport = nullptr;
    std::unique_ptr<File> FFileStream;
    int64_t FReadPosition = 0;
    std::unique_ptr<TMP2TSA> FMP2TSA;
    std::atomic<TValidationSettingList*> FValidationSettingList{nullptr};
    std::thread FThread;
};
