#pragma once
// The control object the host talks to: owns the settings, drives one worker per loaded file and
// waits, within time limits, for the worker to carry out each command.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "contract/VantorControlInterface.h"
#include "plugin/MPEG2TSValidationThread.h"
#include "plugin/ValidationSettings.h"

struct TTavrinSettings {
    int32_t LOAD_FILE_TIMEOUT_MS = 15000;
    int32_t UNLOAD_FILE_TIMEOUT_MS = 15000;
    int32_t PLAY_TIMEOUT_MS = 5000;
    int32_t STOP_TIMEOUT_MS = 5000;
};

// Local time of day, two blanks, then the date as dd.mm.yyyy.
std::string TimeStampStr();

class TTavrin final : public IVantorControl,
                      public IVantorVideoControl,
                      public IVantorReportSet,
                      public IVantorReset,
                      public IVantorModuleVersion,
                      public IVantorRunSettings {
  public:
    TTavrin();

    HRESULT QueryInterface(const GUID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT GetModuleName(const char16_t** ModuleName) override;
    HRESULT LoadFile(const char16_t* FileName) override;
    HRESULT UnloadFile() override;
    HRESULT GetMediaDuration(int64_t* Duration) override;
    HRESULT GetMediaPosition(int64_t* Position) override;
    HRESULT Play() override;
    HRESULT Stop() override;
    HRESULT GetProgress(double* Progress) override;
    HRESULT Configure(uint32_t WindowHandle) override;

    HRESULT GetVideoWindowsCount(uint32_t* Count) override;
    HRESULT GetVideoWindow(uint32_t Index, IVideoWindow** VideoWindow) override;

    HRESULT SetVantorReport(IVantorReport* VantorReport) override;

    HRESULT Reset() override;

    HRESULT GetModuleVersion(const char16_t** Version) override;

    HRESULT SetRunSettingsFile(const char16_t* Text) override;
    HRESULT SetRunSetting(const char16_t* Name, const char16_t* Value) override;
    HRESULT GetRunSettingsError(const char16_t** Text) override;
    HRESULT GetSettingsCatalogue(const char16_t** Text) override;

  private:
    enum class WaitResult { Succeeded, Failed, TimedOut };

    ~TTavrin();
    HRESULT LoadRegistry();
    HRESULT SaveRegistry();
    HRESULT Report(int32_t Module, int32_t ReportType, int32_t ValidationID,
                   const std::u16string& Text);
    struct Operation {
        int32_t command;
        int32_t TTavrinSettings::*limit;
        int32_t success, failure;
        const char* method;
        int32_t timeoutCheck;
        const char16_t* timeoutText;
    };
    static const Operation kLoadOperation, kUnloadOperation, kPlayOperation, kStopOperation;

    // Issues the operation's command to the worker and polls its status every millisecond
    // until it reads success or failure, or until the time limit (milliseconds) has passed.
    WaitResult CommandAndWait(const Operation& Op, const std::string* FileName = nullptr);
    // As CommandAndWait; a timeout is written to the debug output and reported.
    HRESULT TimedCommand(const Operation& Op, const std::string* FileName = nullptr);

    std::atomic<uint32_t> FRefCount{1};
    std::u16string FModuleName;
    std::u16string FModuleVersion;
    std::unique_ptr<TMPEG2TSValidationThread> FMPEG2TSValidationThread;
    IVantorReport* FVantorReport = nullptr;
    TTavrinSettings FTavrinSettings;
    std::unique_ptr<TValidationSettingList> FValidationSettingList;
    // Settings given for the runs only: the stored ones are not written back.
    bool FRunSettingsGiven = false;
    std::u16string FRunSettingsError;
    std::u16string FSettingsCatalogue;
};
