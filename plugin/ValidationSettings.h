#pragma once
// The catalogue of checks, their per-user state and the filter every message passes.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "contract/VantorControlInterface.h"
#include "plugin/TR101290Catalogue.h"

struct TValidationSetting {
    int32_t ID = 0;
    std::string Name;
    int32_t _Type = kReportInfo;
    bool Enabled = true;
    std::string Description;
    int32_t Code = 0;
    bool CanChangeType = false;
    bool CanChangeEnable = true;
};

// The checks in their catalogue order: the 33 of the life cycle, descriptions and defects, the
// measurement indicators 401-618 and their summary 700.
const std::vector<TValidationSetting>& DefaultValidationSettings();

// Module flag of this plug-in in the module identity table.
inline constexpr int32_t kTavrinModuleFlag = 8;

class TValidationSettingList {
  public:
    TValidationSettingList() = default;
    ~TValidationSettingList();
    TValidationSettingList(const TValidationSettingList&) = delete;
    TValidationSettingList& operator=(const TValidationSettingList&) = delete;

    void AddItem(const TValidationSetting& Setting) { FSettingsList.push_back(Setting); }
    void ClearValidationSettingList() { FSettingsList.clear(); }
    bool AssignValidationSettingList(const TValidationSettingList& Other);
    TValidationSetting* GetValidationSetting(int32_t Index);
    TValidationSetting* GetValidationSettingFromID(int32_t ID);
    int32_t ValidationSettingsCount() const { return static_cast<int32_t>(FSettingsList.size()); }

    // The limits of the measurement, stored with the checks.
    TR101290Settings& Measurement() { return FMeasurement; }
    // The limits with each indicator's enabled flag, for a run.
    TR101290Settings MeasurementSettings();

    // Persisted state under a group of the "Vantor" settings.
    bool LoadFromRegistry(const char* KeyPath);
    bool SaveToRegistry(const char* KeyPath) const;

    HRESULT SetVantorReport(IVantorReport* VantorReport);
    // Delivers one message through the catalogue: disabled checks are dropped, the configured
    // severity replaces the given one and the check number is put in front.
    HRESULT Report(int32_t Module, int32_t ReportType, const char16_t* ReportMessage,
                   int32_t ValidationID, int32_t StreamID);

  private:
    std::vector<TValidationSetting> FSettingsList;
    TR101290Settings FMeasurement;
    // Findings arrive on the worker thread while the host may replace its sink.
    std::mutex FVantorReportLock;
    IVantorReport* FVantorReport = nullptr;
};
