/*
 * Drives one validator library through QueryInterface and HRESULT results. Load opens the library,
 * gets the control object from the exported entry, reads the name and the optional version, keeps
 * the optional reset interface and hands over the report sink; any failure releases everything and
 * explains itself in Error. Run then validates one file at a time, and Release drops the interface
 * references before closing the library.
 */
#include "validation/VantorModule.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/Utf16.h"

bool TVantorModule::Load(const std::string& Path, IVantorReport* Sink, std::string& Error) {
    // Loading again first drops any previously loaded module.
    Release();
    if (!FLibrary.Open(Path)) {
        Error = "cannot load module '" + Path + "': " + FLibrary.LastError();
        return false;
    }
    auto entry = reinterpret_cast<GetVantorControlFunction>(FLibrary.Symbol(kGetVantorControlName));
    if (entry == nullptr || entry(&FControl) != S_OK || FControl == nullptr) {
        Error = "'" + Path + "' offers no validator control";
        // Cleared so Release does not call Release on whatever a failed entry left there.
        FControl = nullptr;
        Release();
        return false;
    }
    const char16_t* name = nullptr;
    if (FControl->GetModuleName(&name) != S_OK || name == nullptr) {
        Error = "the module gives no name";
        Release();
        return false;
    }
    FName = Utf16ToUtf8(name);
    IVantorModuleVersion* versioned = nullptr;
    const char16_t* version = nullptr;
    // The version is optional; its absence leaves FVersion empty without failing the load.
    if (FControl->QueryInterface(IID_IVantorModuleVersion, reinterpret_cast<void**>(&versioned)) ==
            S_OK &&
        versioned != nullptr) {
        if (versioned->GetModuleVersion(&version) == S_OK && version != nullptr)
            FVersion = Utf16ToUtf8(version);
        versioned->Release();
    }
    IVantorReportSet* reportSet = nullptr;
    if (FControl->QueryInterface(IID_IVantorReportSet, reinterpret_cast<void**>(&reportSet)) !=
            S_OK ||
        reportSet == nullptr) {
        Error = "the module takes no report sink";
        Release();
        return false;
    }
    if (FControl->QueryInterface(IID_IVantorReset, reinterpret_cast<void**>(&FReset)) != S_OK)
        FReset = nullptr;
    const HRESULT set = reportSet->SetVantorReport(Sink);
    // This reference serves only the one call and is released whether or not the sink was
    // accepted.
    reportSet->Release();
    if (set != S_OK) {
        Error = "the module refused the report sink";
        Release();
        return false;
    }
    return true;
}

TVantorModule::RunResult TVantorModule::Run(const std::string& FileName,
                                            const std::function<bool(double)>& Poll) {
    if (FReset) FReset->Reset();
    const std::u16string name = Utf8ToUtf16(FileName);
    if (Failed(FControl->LoadFile(name.c_str()))) return RunResult::LoadFailed;
    if (Failed(FControl->Play())) return RunResult::PlayFailed;
    bool stopped = false;
    double progress = 0.0;
    for (;;) {
        // A module that cannot say its progress any more is not waited for.
        const bool known = FControl->GetProgress(&progress) == S_OK;
        const bool more = Poll ? Poll(progress) : true;
        // Completion is checked before Poll's answer, so reaching 100 counts as completed even
        // when Poll returned false on that pass; 99.995 is within 0.01 and ends the run.
        if (known && std::fabs(progress - 100.0) < 0.01) break;
        if (!more || !known) {
            stopped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stop and UnloadFile follow both completion and stopping, and Poll then sees the last
    // progress once more.
    FControl->Stop();
    FControl->UnloadFile();
    if (Poll) Poll(progress);
    return stopped ? RunResult::Stopped : RunResult::Completed;
}

void TVantorModule::Release() {
    // Pointers are cleared after release, so a second call or the destructor after a failed Load
    // releases nothing twice.
    if (FReset) FReset->Release();
    FReset = nullptr;
    if (FControl) FControl->Release();
    FControl = nullptr;
    FName.clear();
    FVersion.clear();
    FLibrary.Close();
}
