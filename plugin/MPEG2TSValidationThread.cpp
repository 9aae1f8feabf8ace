/*
 * Runs one worker thread per instance. The constructor starts the thread, which polls FCommand
 * about once a millisecond until the exit event is set. Public calls hand it one command at a time
 * through Issue, which sets FStatus and then FCommand. The worker opens the file only when IsTS
 * accepts it. On Play it feeds the file block by block through a BlockReader into the analyser and
 * publishes progress under FCriticalSection. Findings return through the static ReportFunction to
 * the settings list. Each Do step stores kCommandNone in FCommand, and that store is what lets the
 * next Issue go ahead.
 */
#include "plugin/MPEG2TSValidationThread.h"

#include <algorithm>
#include <cstdio>

#include "core/StreamDetection.h"
#include "platform/BlockReader.h"
#include "platform/DebugOut.h"
#include "plugin/ValidationSettings.h"

TMPEG2TSValidationThread::TMPEG2TSValidationThread() {
    // The thread is assigned in the constructor body, so every member it reads is already
    // initialised when Execute first runs.
    FThread = std::thread([this] { Execute(); });
}

TMPEG2TSValidationThread::~TMPEG2TSValidationThread() {
    if (FThread.joinable()) {
        // FExitRequested ends a DoPlay in progress at its next block, and the event ends Execute's
        // wait loop. Joining before the resets below means the worker no longer uses the analyser
        // or the file when they are destroyed.
        FExitRequested = true;
        FExitEvent.Set();
        FThread.join();
    }
    FMP2TSA.reset();
    FFileStream.reset();
    if (FVantorReport) FVantorReport->Release();
}

HRESULT TMPEG2TSValidationThread::Issue(int32_t Command, Clock::time_point Deadline,
                                        const std::string* FileName) {
    // One command in flight: wait until the worker has taken the previous one.
    while (FCommand.load() != kCommandNone) {
        // On timeout nothing is changed and the earlier command stays pending.
        if (Clock::now() > Deadline) return E_FAIL;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The file name and status are stored before FCommand, so the worker sees them once it sees
    // the command. Until the worker answers, FStatus holds the command number, for example 3 for a
    // play, rather than a status such as 103.
    if (FileName) FParamFileName = *FileName;
    FStatus = Command;
    FCommand = Command;
    return S_OK;
}

HRESULT TMPEG2TSValidationThread::LoadFile(const std::string& FileName,
                                           Clock::time_point Deadline) {
    return Issue(kCommandLoad, Deadline, &FileName);
}

HRESULT TMPEG2TSValidationThread::UnloadFile(Clock::time_point Deadline) {
    return Issue(kCommandUnload, Deadline);
}

HRESULT TMPEG2TSValidationThread::Play(Clock::time_point Deadline) {
    return Issue(kCommandPlay, Deadline);
}

HRESULT TMPEG2TSValidationThread::Stop(Clock::time_point Deadline) {
    return Issue(kCommandStop, Deadline);
}

HRESULT TMPEG2TSValidationThread::GetMediaDuration(int64_t& Duration) {
    std::lock_guard lock(FCriticalSection);
    Duration = FDuration;
    return S_OK;
}

HRESULT TMPEG2TSValidationThread::GetMediaPosition(int64_t& Position) {
    std::lock_guard lock(FCriticalSection);
    Position = FPosition;
    return S_OK;
}

HRESULT TMPEG2TSValidationThread::GetProgress(double& Progress) {
    std::lock_guard lock(FCriticalSection);
    Progress = FProgress;
    return S_OK;
}

HRESULT TMPEG2TSValidationThread::SetVantorReport(IVantorReport* VantorReport) {
    if (VantorReport == nullptr) {
        DebugOut("kvz: Error in TMPEG2TSValidationThread.SetVantorReport - invalid argument.");
        return E_INVALIDARG;
    }
    ReplaceInterface(FVantorReport, VantorReport);
    return S_OK;
}

HRESULT TMPEG2TSValidationThread::SetValidationSettingList(TValidationSettingList* List) {
    if (List == nullptr) return E_INVALIDARG;
    FValidationSettingList = List;
    return S_OK;
}

HRESULT TMPEG2TSValidationThread::ReportFunction(void* Object, int32_t Module, int32_t ReportType,
                                                 const char16_t* ReportMessage,
                                                 int32_t ValidationID, int32_t) {
    // Object is the thread registered in DoLoad. The StreamID argument is dropped and -1 is passed
    // on, and the call fails with E_FAIL while no settings list has been set.
    auto* self = static_cast<TMPEG2TSValidationThread*>(Object);
    TValidationSettingList* list = self->FValidationSettingList.load();
    if (list == nullptr) return E_FAIL;
    return list->Report(Module, ReportType, ReportMessage, ValidationID, -1);
}

void TMPEG2TSValidationThread::ResetCounters() {
    std::lock_guard lock(FCriticalSection);
    FDuration = 0;
    FPosition = 0;
    FProgress = 0.0;
}

void TMPEG2TSValidationThread::DoLoad() {
    // The earlier analyser and file go first, so a failed load leaves neither one. IsTS's length
    // and junk outputs are not used here.
    FMP2TSA.reset();
    FFileStream.reset();
    int32_t length = 0, junk = 0;
    auto file = std::make_unique<File>();
    if (IsTS(FParamFileName, length, junk) && file->Open(FParamFileName, File::Mode::Read)) {
        FFileStream = std::move(file);
        FReadPosition = 0;
        FMP2TSA = std::make_unique<TMP2TSA>();
        FMP2TSA->SetReportFunction(&ReportFunction, this);
        // The measurement is set before the first AddData, as the analyser requires.
        if (TValidationSettingList* list = FValidationSettingList.load())
            FMP2TSA->SetMeasurement(list->MeasurementSettings());
        FStatus = kStatusLoaded;
    } else {
        FStatus = kStatusLoadFailed;
    }
    ResetCounters();
    // The command is cleared only after the load has finished, so a Play issued meanwhile waits in
    // Issue.
    FCommand = kCommandNone;
}

void TMPEG2TSValidationThread::DoUnload() {
    FMP2TSA.reset();
    FFileStream.reset();
    ResetCounters();
    FStatus = kStatusUnloaded;
    FCommand = kCommandNone;
}

// The share of the file read so far, so that a long play shows steady progress. It stays below
// 100, which the host takes for the end, until the play has ended.
void TMPEG2TSValidationThread::ShowReadProgress() {
    const int64_t size = FFileStream->Size();
    // An empty or unsized file leaves the progress unchanged and avoids a division by zero. For
    // example, 3 MiB read of a 4 MiB file gives 75.0, and a file read in full is held at 99.9.
    if (size <= 0) return;
    const double read = 100.0 * static_cast<double>(FReadPosition) / static_cast<double>(size);
    std::lock_guard lock(FCriticalSection);
    FProgress = std::min(read, 99.9);
}

void TMPEG2TSValidationThread::DoPlay() {
    FStatus = kStatusPlaying;
    // The command is cleared at once, so a Stop can be issued while this loop runs.
    FCommand = kCommandNone;
    bool endOfFile = false;
    if (FFileStream && FMP2TSA) {
        // The next block is read on another thread while the analyser works on this one.
        BlockReader reader(*FFileStream,
                           {.start = FReadPosition, .blockSize = kValidationBlockSize});
        BlockReader::Block block;
        while (!FExitRequested) {
            if (!reader.Next(block)) {
                if (reader.Failed())
                    ReportReadError(reader);
                else
                    endOfFile = true;
                break;
            }
            // The stop is seen after a block has been fetched but before it is analysed. That
            // block is dropped and FReadPosition stays at the previous block's end, so the next
            // Play reads it again.
            if (FCommand.load() == kCommandStop) {
                FStatus = kStatusStopped;
                FCommand = kCommandNone;
                break;
            }
            FReadPosition = block.offset + block.size;
            FMP2TSA->AddData(block.data, block.size);
            ShowReadProgress();
        }
    }
    // Finish runs only when the reader reached the end without failure. A stop, an exit or a read
    // error skips it. The progress is set to 100 on every exit.
    if (endOfFile) FMP2TSA->Finish();
    std::lock_guard lock(FCriticalSection);
    FProgress = 100.0;
}

// The run ends at an unreadable stretch: an Error that no setting hides, naming where and why,
// and no end-of-file summary for a file that was not read to its end.
void TMPEG2TSValidationThread::ReportReadError(const BlockReader& Reader) {
    // For example, a failure at 1 MiB prints offset 0x0000000000100000.
    char text[512];
    std::snprintf(text, sizeof text,
                  "Read error at offset 0x%.16llX: %s. The rest of the file was not examined.",
                  static_cast<unsigned long long>(Reader.ErrorOffset()), Reader.Reason().c_str());
    FMP2TSA->Report(kTavrinModuleFlag, kReportError, kReadErrorCheck, text);
    // A later Play starts its reader at this offset.
    FReadPosition = Reader.ErrorOffset();
}

void TMPEG2TSValidationThread::Execute() {
    try {
        // If an exception escapes, the worker ends. No later command is taken, and every Issue
        // then times out with E_FAIL.
        while (!FExitEvent.Wait(std::chrono::milliseconds(1))) {
            switch (FCommand.load()) {
                case kCommandLoad:
                    DoLoad();
                    break;
                case kCommandUnload:
                    DoUnload();
                    break;
                case kCommandPlay:
                    DoPlay();
                    break;
                case kCommandStop:
                    // A Stop while no play is running only sets the status. During a play, DoPlay
                    // answers it.
                    FStatus = kStatusStopped;
                    FCommand = kCommandNone;
                    break;
                default:
                    break;
            }
        }
    } catch (...) {
        DebugOut("kvz: Error in TMPEG2TSValidationThread.Execute call...");
    }
}
