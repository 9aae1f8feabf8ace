#pragma once
// The one contract between the host and its validator modules: entry function, interfaces in
// slot order, report message fields, severities and the module identity table.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Result.h"
#include "platform/Unknown.h"

inline constexpr GUID IID_IVantorControl = {
    0xED6DC234, 0x32CA, 0x42F2, {0xA8, 0x6A, 0xDD, 0xBB, 0xB8, 0xE9, 0x59, 0x5D}};
inline constexpr GUID IID_IVantorVideoControl = {
    0x11F043FC, 0x99FA, 0x4746, {0xAB, 0x2D, 0x20, 0x69, 0x11, 0x3C, 0x71, 0x4A}};
inline constexpr GUID IID_IVantorReport = {
    0xA02ED748, 0x341A, 0x4D36, {0xBF, 0xC4, 0xDA, 0x8A, 0x5A, 0x26, 0x28, 0x60}};
inline constexpr GUID IID_IVantorReportSet = {
    0x890065C3, 0x2750, 0x4DC2, {0xB4, 0x75, 0x78, 0xC5, 0x1D, 0x55, 0x02, 0x76}};
inline constexpr GUID IID_IVantorReset = {
    0x36F3C770, 0x1711, 0x4A72, {0x80, 0x85, 0x04, 0x9A, 0x3B, 0x8B, 0x2E, 0x8F}};
// Beyond the original five: the module's build version (see IVantorModuleVersion).
inline constexpr GUID IID_IVantorModuleVersion = {
    0xAA1D5763, 0x2FD4, 0x4FAA, {0x83, 0x1E, 0xA0, 0xE7, 0x4C, 0x83, 0x63, 0x6F}};
inline constexpr GUID IID_IVantorRunSettings = {
    0x5B2E91D4, 0x7C3A, 0x4E0F, {0x9D, 0x61, 0x2A, 0xB4, 0x8C, 0x17, 0xE3, 0x05}};

// Result of the entry function when it cannot deliver a control object.
inline constexpr HRESULT kGetVantorControlFailed = -1;

// Severity codes of a report message.
inline constexpr int32_t kReportNone = 0;
inline constexpr int32_t kReportInfo = 1;
inline constexpr int32_t kReportWarning = 2;
inline constexpr int32_t kReportError = 3;

// Stand-in for the media player's video window type named by IVantorVideoControl.
class IVideoWindow : public IUnknown {
  protected:
    ~IVideoWindow() = default;
};

// Implemented by the host; called on the host's thread and on the module's worker thread.
// The text is valid only during the call.
class IVantorReport : public IUnknown {
  public:
    virtual HRESULT Report(int32_t Module, int32_t ReportType, const char16_t* ReportMessage,
                           int32_t StreamID) = 0;

  protected:
    ~IVantorReport() = default;
};

class IVantorControl : public IUnknown {
  public:
    // The text belongs to the control object; callers copy it.
    virtual HRESULT GetModuleName(const char16_t** ModuleName) = 0;
    virtual HRESULT LoadFile(const char16_t* FileName) = 0;
    virtual HRESULT UnloadFile() = 0;
    virtual HRESULT GetMediaDuration(int64_t* Duration) = 0;
    virtual HRESULT GetMediaPosition(int64_t* Position) = 0;
    virtual HRESULT Play() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetProgress(double* Progress) = 0;
    virtual HRESULT Configure(uint32_t WindowHandle) = 0;

  protected:
    ~IVantorControl() = default;
};

class IVantorVideoControl : public IUnknown {
  public:
    virtual HRESULT GetVideoWindowsCount(uint32_t* Count) = 0;
    virtual HRESULT GetVideoWindow(uint32_t Index, IVideoWindow** VideoWindow) = 0;

  protected:
    ~IVantorVideoControl() = default;
};

class IVantorReportSet : public IUnknown {
  public:
    virtual HRESULT SetVantorReport(IVantorReport* VantorReport) = 0;

  protected:
    ~IVantorReportSet() = default;
};

class IVantorReset : public IUnknown {
  public:
    virtual HRESULT Reset() = 0;

  protected:
    ~IVantorReset() = default;
};

// The version of the build a module comes from, so that a host can tell a module of another build
// beside it. Optional: hosts ask for it through QueryInterface and go on without it, and the
// display name stays the name the module flags are looked up by.
class IVantorModuleVersion : public IUnknown {
  public:
    // The text belongs to the control object; callers copy it.
    virtual HRESULT GetModuleVersion(const char16_t** Version) = 0;

  protected:
    ~IVantorModuleVersion() = default;
};

// Settings a host gives a module for its coming runs only, never stored (the command line's
// options), and the module's catalogue of them. Optional, like IVantorModuleVersion: a host asks
// for it through QueryInterface. Once a host has called any of the Set methods, the module keeps
// its stored settings as they are when it is released.
class IVantorRunSettings : public IUnknown {
  public:
    // The text of a settings file (the module's own format).
    virtual HRESULT SetRunSettingsFile(const char16_t* Text) = 0;
    // One setting by a name the catalogue lists.
    virtual HRESULT SetRunSetting(const char16_t* Name, const char16_t* Value) = 0;
    // Why the last Set call failed. The text belongs to the control object; callers copy it.
    virtual HRESULT GetRunSettingsError(const char16_t** Text) = 0;
    // The settings, their names and their present values as text for the user.
    virtual HRESULT GetSettingsCatalogue(const char16_t** Text) = 0;

  protected:
    ~IVantorRunSettings() = default;
};

// The module's only export.
extern "C" {
using GetVantorControlFunction = HRESULT (*)(IVantorControl** Control);
}
inline constexpr const char* kGetVantorControlName = "GetVantorControl";

inline std::string ReportTypeToStr(int32_t ReportType) {
    switch (ReportType) {
        case kReportNone:
            return "None";
        case kReportInfo:
            return "Info";
        case kReportWarning:
            return "Warning";
        case kReportError:
            return "Error";
        default:
            return "Unknown";
    }
}

inline std::string ModuleFlagToName(int32_t Flag) {
    switch (Flag) {
        case 0:
            return "Vantor";
        case 8:
            return "Tavrin";
        default:
            return "Unknown";
    }
}

inline std::string ModuleFlagToFileName(int32_t Flag) {
    switch (Flag) {
        case 0:
            return "";
        case 8:
            return "Tavrin.qvl";
        default:
            return "Unknown";
    }
}

namespace vantor_detail {
inline std::string TrimmedLower(std::string_view text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}
}  // namespace vantor_detail

inline int32_t ModuleNameToFlag(std::string_view Name) {
    const std::string wanted = vantor_detail::TrimmedLower(Name);
    if (wanted == vantor_detail::TrimmedLower(ModuleFlagToName(0))) return 0;
    for (int bit = 0; bit <= 30; ++bit) {
        const int32_t flag = int32_t{1} << bit;
        if (wanted == vantor_detail::TrimmedLower(ModuleFlagToName(flag))) return flag;
    }
    return 0;
}

inline std::string StreamIDToStr(int32_t StreamID) {
    return StreamID < 0 ? std::string() : std::to_string(StreamID);
}
