/*
 * A COM-style plugin object that hands validation of a transport stream file to a
 * TMPEG2TSValidationThread worker, which it owns and rebuilds on each LoadFile. LoadFile,
 * UnloadFile, Play and Stop go through CommandAndWait: it issues the command with a deadline taken
 * from the timeout settings, then polls the worker's status every millisecond until it sees the
 * operation's success or failure value, or the limit runs out. Play, Stop and UnloadFile fail
 * until a LoadFile has created the worker. The validation setting list and the timeouts are read
 * from the settings store when the object is built, and written back when it is destroyed unless
 * run settings were supplied. Reports go through the validation setting list.
 */
#include "plugin/TavrinClass.h"

#include <QApplication>
#include <chrono>
#include <ctime>
#include <thread>

#include "core/StreamDetection.h"
#include "platform/DebugOut.h"
#include "platform/Utf16.h"
#include "platform/Version.h"
#include "plugin/ValidationSettingsFile.h"
#include "plugin/ValidationSettingsForm.h"
#include "plugin/VantorSettings.h"

namespace {

// Converts through UTF-8, so ASCII text passes through unchanged.
std::u16string Widen(const std::string& ascii) {
    return Utf8ToUtf16(ascii);
}

}  // namespace

// Each blocking call: its worker command, time limit, answers and timeout message.
const TTavrin::Operation TTavrin::kLoadOperation = {
    kCommandLoad,       &TTavrinSettings::LOAD_FILE_TIMEOUT_MS,
    kStatusLoaded,      kStatusLoadFailed,
    "LoadFile",         104,
    u"Loading timeout."};
const TTavrin::Operation TTavrin::kUnloadOperation = {
    kCommandUnload,       &TTavrinSettings::UNLOAD_FILE_TIMEOUT_MS,
    kStatusUnloaded,      kStatusUnloadFailed,
    "UnloadFile",         105,
    u"Unloading timeout."};
const TTavrin::Operation TTavrin::kPlayOperation = {
    kCommandPlay,    &TTavrinSettings::PLAY_TIMEOUT_MS,
    kStatusPlaying,  kStatusPlayFailed,
    "Play",          106,
    u"Play timeout."};
const TTavrin::Operation TTavrin::kStopOperation = {
    kCommandStop,    &TTavrinSettings::STOP_TIMEOUT_MS,
    kStatusStopped,  kStatusStopFailed,
    "Stop",          107,
    u"Stop timeout."};

// Local wall-clock time as "HH:MM:SS  DD.MM.YYYY". tm_mon counts from zero and tm_year from 1900,
// which is why they are adjusted.
std::string TimeStampStr() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[48];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    char date[48];
    std::snprintf(date, sizeof date, "%.2d.%.2d.%.4d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900);
    return std::string(text) + "  " + date;
}

// The defaults go into the list first, so values loaded from the store replace them; the timeouts
// are loaded last.
TTavrin::TTavrin()
    : FModuleName(Widen(ModuleFlagToName(kTavrinModuleFlag))),
      FModuleVersion(Widen(TessalyVersion())),
      FValidationSettingList(std::make_unique<TValidationSettingList>()) {
    for (const TValidationSetting& s : DefaultValidationSettings())
        FValidationSettingList->AddItem(s);
    FValidationSettingList->LoadFromRegistry(kValidationSettingsGroup);
    LoadRegistry();
}

// The worker is destroyed before the report interface is released, so it cannot report through an
// interface that is gone. Settings supplied through SetRunSettingsFile or SetRunSetting are not
// written to the store.
TTavrin::~TTavrin() {
    FMPEG2TSValidationThread.reset();
    ReplaceInterface<IVantorReport>(FVantorReport, nullptr);
    if (FRunSettingsGiven) return;
    SaveRegistry();
    FValidationSettingList->SaveToRegistry(kValidationSettingsGroup);
}

// The out pointer is cleared before the lookup, so it is null on E_NOINTERFACE. IUnknown is served
// through the IVantorControl base, and each successful match adds a reference.
HRESULT TTavrin::QueryInterface(const GUID& iid, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IVantorControl)
        *object = static_cast<IVantorControl*>(this);
    else if (iid == IID_IVantorVideoControl)
        *object = static_cast<IVantorVideoControl*>(this);
    else if (iid == IID_IVantorReportSet)
        *object = static_cast<IVantorReportSet*>(this);
    else if (iid == IID_IVantorReset)
        *object = static_cast<IVantorReset*>(this);
    else if (iid == IID_IVantorModuleVersion)
        *object = static_cast<IVantorModuleVersion*>(this);
    else if (iid == IID_IVantorRunSettings)
        *object = static_cast<IVantorRunSettings*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

uint32_t TTavrin::AddRef() {
    return ++FRefCount;
}

// The count is copied before the object is deleted, because members must not be read after delete
// this.
uint32_t TTavrin::Release() {
    const uint32_t left = --FRefCount;
    if (left == 0) delete this;
    return left;
}

// The four timeouts are passed as members, in the Tavrin group. Any exception becomes E_FAIL, and
// the timeouts keep whatever values they held at that point.
HRESULT TTavrin::LoadRegistry() {
    try {
        auto settings = OpenVantorSettings();
        settings->beginGroup(kTavrinSettingsGroup);
        ReadOrStoreInt(*settings, "LOAD_FILE_TIMEOUT_MS", FTavrinSettings.LOAD_FILE_TIMEOUT_MS);
        ReadOrStoreInt(*settings, "UNLOAD_FILE_TIMEOUT_MS", FTavrinSettings.UNLOAD_FILE_TIMEOUT_MS);
        ReadOrStoreInt(*settings, "PLAY_TIMEOUT_MS", FTavrinSettings.PLAY_TIMEOUT_MS);
        ReadOrStoreInt(*settings, "STOP_TIMEOUT_MS", FTavrinSettings.STOP_TIMEOUT_MS);
        settings->endGroup();
        return S_OK;
    } catch (...) {
        DebugOut("kvz: Error in TTavrin.LoadRegistry call...");
        return E_FAIL;
    }
}

// sync pushes the writes out to the store; the status that follows tells whether that worked, and
// only NoError returns S_OK.
HRESULT TTavrin::SaveRegistry() {
    try {
        auto settings = OpenVantorSettings();
        settings->beginGroup(kTavrinSettingsGroup);
        StoreIntIfChanged(*settings, "LOAD_FILE_TIMEOUT_MS", FTavrinSettings.LOAD_FILE_TIMEOUT_MS);
        StoreIntIfChanged(*settings, "UNLOAD_FILE_TIMEOUT_MS",
                          FTavrinSettings.UNLOAD_FILE_TIMEOUT_MS);
        StoreIntIfChanged(*settings, "PLAY_TIMEOUT_MS", FTavrinSettings.PLAY_TIMEOUT_MS);
        StoreIntIfChanged(*settings, "STOP_TIMEOUT_MS", FTavrinSettings.STOP_TIMEOUT_MS);
        settings->endGroup();
        settings->sync();
        if (settings->status() == QSettings::NoError) return S_OK;
        DebugOut("kvz: Error in TTavrin.SaveRegistry call...");
        return E_FAIL;
    } catch (...) {
        DebugOut("kvz: Error in TTavrin.SaveRegistry call...");
        return E_FAIL;
    }
}

// Fails when there is no setting list. Otherwise the module, type, text and ID are forwarded to
// the list.
HRESULT TTavrin::Report(int32_t Module, int32_t ReportType, int32_t ValidationID,
                        const std::u16string& Text) {
    if (!FValidationSettingList) return E_FAIL;
    return FValidationSettingList->Report(Module, ReportType, Text.c_str(), ValidationID, -1);
}

// The limit is read through a pointer to a member of FTavrinSettings. The worker is given the same
// deadline. FileName is dereferenced only for the load command, so it must not be null there.
TTavrin::WaitResult TTavrin::CommandAndWait(const Operation& Op, const std::string* FileName) {
    const int32_t LimitMs = FTavrinSettings.*Op.limit;
    using Clock = TMPEG2TSValidationThread::Clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(LimitMs);
    TMPEG2TSValidationThread& worker = *FMPEG2TSValidationThread;
    HRESULT issued = E_FAIL;
    switch (Op.command) {
        case kCommandLoad:
            issued = worker.LoadFile(*FileName, deadline);
            break;
        case kCommandUnload:
            issued = worker.UnloadFile(deadline);
            break;
        case kCommandPlay:
            issued = worker.Play(deadline);
            break;
        case kCommandStop:
            issued = worker.Stop(deadline);
            break;
        default:
            break;
    }
    // A command that cannot be issued counts as a timeout, so the caller reports it the same way.
    if (Failed(issued)) return WaitResult::TimedOut;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
        // The limit is checked before the status. A status that arrives just after the limit still
        // counts as a timeout: with a 5000 ms limit, roughly 5000 polls run before the timeout is
        // returned.
        if (elapsed.count() > LimitMs) return WaitResult::TimedOut;
        const int32_t status = worker.GetVGThreadStatus();
        if (status == Op.success) return WaitResult::Succeeded;
        if (status == Op.failure) return WaitResult::Failed;
    }
}

// Only a timeout is logged and reported, using the operation's validation ID and text. A failure
// reported by the worker returns E_FAIL without a report.
HRESULT TTavrin::TimedCommand(const Operation& Op, const std::string* FileName) {
    switch (CommandAndWait(Op, FileName)) {
        case WaitResult::Succeeded:
            return S_OK;
        case WaitResult::Failed:
            return E_FAIL;
        case WaitResult::TimedOut:
            break;
    }
    DebugOut(std::string("kvz: Error in TTavrin.") + Op.method + " - timeout.");
    Report(kTavrinModuleFlag, kReportError, Op.timeoutCheck, Op.timeoutText);
    return E_FAIL;
}

HRESULT TTavrin::GetModuleName(const char16_t** ModuleName) {
    if (ModuleName == nullptr) return E_INVALIDARG;
    *ModuleName = FModuleName.c_str();
    return S_OK;
}

HRESULT TTavrin::GetModuleVersion(const char16_t** Version) {
    if (Version == nullptr) return E_INVALIDARG;
    *Version = FModuleVersion.c_str();
    return S_OK;
}

// Files that IsTS rejects are refused before anything changes. The old worker is destroyed before
// the new one is built, so only one exists at a time. The new worker gets the report interface and
// list only when one has already been set.
HRESULT TTavrin::LoadFile(const char16_t* FileName) {
    try {
        if (FileName == nullptr) return E_FAIL;
        const std::string path = Utf16ToUtf8(FileName);
        int32_t length = 0, junk = 0;
        if (!IsTS(path, length, junk)) return E_FAIL;
        FMPEG2TSValidationThread.reset();
        FMPEG2TSValidationThread = std::make_unique<TMPEG2TSValidationThread>();
        if (FVantorReport) {
            FMPEG2TSValidationThread->SetVantorReport(FVantorReport);
            FMPEG2TSValidationThread->SetValidationSettingList(FValidationSettingList.get());
        }
        Report(kTavrinModuleFlag, kReportInfo, 101, Widen("Start validation at " + TimeStampStr()));
        Report(kTavrinModuleFlag, kReportInfo, 102, u"Loading File: " + std::u16string(FileName));
        return TimedCommand(kLoadOperation, &path);
    } catch (...) {
        DebugOut("kvz: Error in TTavrin.LoadFile call...");
        return E_FAIL;
    }
}

HRESULT TTavrin::UnloadFile() {
    try {
        if (!FMPEG2TSValidationThread) return E_FAIL;
        const WaitResult result = CommandAndWait(kUnloadOperation);
        // On a timeout the worker is kept, so a later UnloadFile can try again. The "Unloading
        // File." report is still sent, ahead of the error.
        if (result == WaitResult::TimedOut) {
            DebugOut("kvz: Error in TTavrin.UnloadFile - timeout.");
            Report(kTavrinModuleFlag, kReportInfo, 103, u"Unloading File.");
            Report(kTavrinModuleFlag, kReportError, kUnloadOperation.timeoutCheck,
                   kUnloadOperation.timeoutText);
            return E_FAIL;
        }
        // After a success or failure the worker is gone, so Play, Stop and UnloadFile then fail
        // until the next LoadFile.
        FMPEG2TSValidationThread.reset();
        Report(kTavrinModuleFlag, kReportInfo, 103, u"Unloading File.");
        Report(kTavrinModuleFlag, kReportInfo, 108,
               Widen("Finish validation at " + TimeStampStr()));
        return result == WaitResult::Succeeded ? S_OK : E_FAIL;
    } catch (...) {
        DebugOut("kvz: Error in TTavrin.UnloadFile call...");
        return E_FAIL;
    }
}

HRESULT TTavrin::Play() {
    try {
        if (!FMPEG2TSValidationThread) return E_FAIL;
        return TimedCommand(kPlayOperation);
    } catch (...) {
        DebugOut("kvz: Error in TTavrin.Play call...");
        return E_FAIL;
    }
}

HRESULT TTavrin::Stop() {
    try {
        if (!FMPEG2TSValidationThread) return E_FAIL;
        return TimedCommand(kStopOperation);
    } catch (...) {
        DebugOut("kvz: Error in TTavrin.Stop call...");
        return E_FAIL;
    }
}

HRESULT TTavrin::GetMediaDuration(int64_t* Duration) {
    if (!FMPEG2TSValidationThread || Duration == nullptr) return E_FAIL;
    return FMPEG2TSValidationThread->GetMediaDuration(*Duration);
}

HRESULT TTavrin::GetMediaPosition(int64_t* Position) {
    if (!FMPEG2TSValidationThread || Position == nullptr) return E_FAIL;
    return FMPEG2TSValidationThread->GetMediaPosition(*Position);
}

HRESULT TTavrin::GetProgress(double* Progress) {
    if (!FMPEG2TSValidationThread || Progress == nullptr) return E_FAIL;
    double value = 0.0;
    // The worker's return value is ignored, so a worker that fails reports progress 0.
    FMPEG2TSValidationThread->GetProgress(value);
    *Progress = value > 100.0 ? 100.0 : value < 0.0 ? 0.0 : value;
    return S_OK;
}

// The dialog edits the live setting list; the destructor then saves it unless run settings were
// given.
HRESULT TTavrin::Configure(uint32_t WindowHandle) {
    try {
        // A dialog needs the host's widget application; a host without one cannot show it.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            DebugOut("kvz: Error in TTavrin.Configure call...");
            return E_FAIL;
        }
        // A 32-bit handle cannot carry a window id here: the host passes 0 and the dialog is
        // owned by whatever window is active.
        (void)WindowHandle;
        EditValidationSettings(*FValidationSettingList, QApplication::activeWindow());
        return S_OK;
    } catch (...) {
        DebugOut("kvz: Error in TTavrin.Configure call...");
        return E_FAIL;
    }
}

// Sets the count to 0 even though the call is not implemented, so callers never read garbage.
HRESULT TTavrin::GetVideoWindowsCount(uint32_t* Count) {
    if (Count) *Count = 0;
    return E_NOTIMPL;
}

HRESULT TTavrin::GetVideoWindow(uint32_t, IVideoWindow** VideoWindow) {
    if (VideoWindow) *VideoWindow = nullptr;
    return E_NOTIMPL;
}

// A null interface is refused and leaves the current one in place. A running worker gets the new
// interface at once, and the result is the setting list's answer.
HRESULT TTavrin::SetVantorReport(IVantorReport* VantorReport) {
    if (VantorReport == nullptr) {
        DebugOut("kvz: Error in TTavrin.SetVantorReport call...");
        return E_INVALIDARG;
    }
    ReplaceInterface(FVantorReport, VantorReport);
    if (FMPEG2TSValidationThread) {
        FMPEG2TSValidationThread->SetVantorReport(VantorReport);
        FMPEG2TSValidationThread->SetValidationSettingList(FValidationSettingList.get());
    }
    return FValidationSettingList->SetVantorReport(VantorReport);
}

HRESULT TTavrin::Reset() {
    return E_NOTIMPL;
}

// The flag is set before parsing, so even input that fails stops the destructor from saving. The
// reason for the failure stays in FRunSettingsError for GetRunSettingsError.
HRESULT TTavrin::SetRunSettingsFile(const char16_t* Text) {
    try {
        FRunSettingsGiven = true;
        std::string error;
        if (Text != nullptr && SettingsFromJson(*FValidationSettingList, Utf16ToUtf8(Text), error))
            return S_OK;
        FRunSettingsError = Widen(Text == nullptr ? "no settings" : error);
        return E_INVALIDARG;
    } catch (...) {
        DebugOut("kvz: Error in TTavrin.SetRunSettingsFile call...");
        return E_FAIL;
    }
}

HRESULT TTavrin::SetRunSetting(const char16_t* Name, const char16_t* Value) {
    try {
        FRunSettingsGiven = true;
        // Kept as the error message when Name or Value is null.
        std::string error = "no setting";
        if (Name != nullptr && Value != nullptr &&
            ApplySetting(*FValidationSettingList, Utf16ToUtf8(Name), Utf16ToUtf8(Value), error))
            return S_OK;
        FRunSettingsError = Widen(error);
        return E_INVALIDARG;
    } catch (...) {
        DebugOut("kvz: Error in TTavrin.SetRunSetting call...");
        return E_FAIL;
    }
}

// The pointer refers to a member and stays valid until the next failing run-settings call or until
// the object is destroyed.
HRESULT TTavrin::GetRunSettingsError(const char16_t** Text) {
    if (Text == nullptr) return E_INVALIDARG;
    *Text = FRunSettingsError.c_str();
    return S_OK;
}

HRESULT TTavrin::GetSettingsCatalogue(const char16_t** Text) {
    if (Text == nullptr) return E_INVALIDARG;
    // The catalogue is rebuilt on each call, so the pointer from an earlier call becomes invalid.
    FSettingsCatalogue = Widen(SettingsCatalogueText(*FValidationSettingList));
    *Text = FSettingsCatalogue.c_str();
    return S_OK;
}
