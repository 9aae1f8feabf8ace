#pragma once
// One validator module as a host drives it: load the library, obtain the control object, hand
// it the report sink, run files through it and release it before the library goes.
#include <functional>
#include <string>

#include "contract/VantorControlInterface.h"
#include "platform/Library.h"

class TVantorModule {
  public:
    enum class RunResult { Completed, Stopped, LoadFailed, PlayFailed };

    TVantorModule() = default;
    ~TVantorModule() { Release(); }
    TVantorModule(const TVantorModule&) = delete;
    TVantorModule& operator=(const TVantorModule&) = delete;

    // Loads the library at `Path` (absolute), binds the entry, copies the module name and sets
    // the report sink. False with a reason when any step fails.
    bool Load(const std::string& Path, IVantorReport* Sink, std::string& Error);

    // Validates one file: Reset when offered, LoadFile, Play, then progress every 10 ms until
    // it reaches 100 or `Poll` (given the progress in percent) returns false, then Stop and
    // UnloadFile.
    RunResult Run(const std::string& FileName, const std::function<bool(double)>& Poll);
    RunResult Run(const std::string& FileName, const std::function<bool()>& Poll) {
        return Run(FileName, [&Poll](double) { return Poll ? Poll() : true; });
    }

    // Releases the references in the contract's order, then unloads the library.
    void Release();

    IVantorControl* Control() const { return FControl; }
    const std::string& Name() const { return FName; }
    // The build version the module reports; empty for a module that does not say.
    const std::string& Version() const { return FVersion; }

  private:
    Library FLibrary;
    IVantorControl* FControl = nullptr;
    IVantorReset* FReset = nullptr;
    std::string FName;
    std::string FVersion;
};
