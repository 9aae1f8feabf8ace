// Persisted state of the checks: "<ID>_Enabled" (0 or 1) and "<ID>_Type" per check.
#include "platform/DebugOut.h"
#include "plugin/ValidationSettings.h"
#include "plugin/VantorSettings.h"

namespace {

// Stored in the same settings group as the per-check values; the limits use the keys that
// LimitInfo supplies.
constexpr const char* kProfileKey = "TR101290_Profile";

// Builds a value name from the check's ID and a suffix; for example, ID 12 with "_Enabled" gives
// "12_Enabled".
QString ValueName(int32_t id, const char* suffix) {
    return QString::number(id) + suffix;
}

}  // namespace

// Only reads a check's switch or type when that check allows changing it. A value that is missing
// or not an integer is written back from the current state. Any exception gives false and may
// leave the list partly loaded.
bool TValidationSettingList::LoadFromRegistry(const char* KeyPath) {
    try {
        auto settings = OpenVantorSettings();
        settings->beginGroup(QString::fromUtf8(KeyPath));
        for (TValidationSetting& s : FSettingsList) {
            if (s.CanChangeEnable) {
                // The flag goes through an int32_t because ReadOrStoreInt works on integers; any
                // nonzero stored value counts as enabled.
                int32_t enabled = s.Enabled ? 1 : 0;
                ReadOrStoreInt(*settings, ValueName(s.ID, "_Enabled"), enabled);
                s.Enabled = enabled != 0;
            }
            if (s.CanChangeType) ReadOrStoreInt(*settings, ValueName(s.ID, "_Type"), s._Type);
        }
        // The profile first: it gives the defaults of the limits not stored yet.
        int32_t profile = FMeasurement.profile;
        ReadOrStoreInt(*settings, kProfileKey, profile);
        FMeasurement.ApplyProfile(profile);
        for (int32_t i = 0; i < kLimitCount; ++i) {
            const TR101290LimitInfo& info = LimitInfo(i);
            // A value out of range is corrected only in memory, so the stored value stays as it
            // was until SaveToRegistry, where it differs and is rewritten.
            ReadOrStoreInt(*settings, info.key, FMeasurement.limits[i]);
            // A hand-edited value out of range falls back to the profile's default.
            if (FMeasurement.limits[i] < info.minimum || FMeasurement.limits[i] > info.maximum)
                FMeasurement.limits[i] =
                    FMeasurement.profile == kProfileATSC ? info.atsc : info.dvb;
        }
        settings->endGroup();
        return true;
    } catch (...) {
        DebugOut("kvz: Error in TValidationSettingList.LoadFromRegistry call...");
        return false;
    }
}

// Unlike loading, writes both values of every check whatever its CanChange flags. sync followed by
// status is what reveals a failed write.
bool TValidationSettingList::SaveToRegistry(const char* KeyPath) const {
    try {
        auto settings = OpenVantorSettings();
        settings->beginGroup(QString::fromUtf8(KeyPath));
        for (const TValidationSetting& s : FSettingsList) {
            StoreIntIfChanged(*settings, ValueName(s.ID, "_Enabled"), s.Enabled ? 1 : 0);
            StoreIntIfChanged(*settings, ValueName(s.ID, "_Type"), s._Type);
        }
        StoreIntIfChanged(*settings, kProfileKey, FMeasurement.profile);
        for (int32_t i = 0; i < kLimitCount; ++i)
            StoreIntIfChanged(*settings, LimitInfo(i).key, FMeasurement.limits[i]);
        settings->endGroup();
        settings->sync();
        if (settings->status() == QSettings::NoError) return true;
        DebugOut("kvz: Error in TValidationSettingList.SaveToRegistry call...");
        return false;
    } catch (...) {
        DebugOut("kvz: Error in TValidationSettingList.SaveToRegistry call...");
        return false;
    }
}
