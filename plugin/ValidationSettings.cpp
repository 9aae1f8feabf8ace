/*
 * Builds, once, a fixed catalogue of checks, each with an ID, a report type and whether that type
 * may be changed; the TR 101 290 indicators and a summary entry are appended at the end. A setting
 * list holds its own copy of such entries together with measurement settings, and answers lookups
 * by index or by ID. Report forwards messages to the host's report sink under a lock. A disabled
 * check's messages are dropped, and an enabled one's configured type replaces the caller's type.
 */
#include "plugin/ValidationSettings.h"

#include <cstdio>

#include "platform/DebugOut.h"
#include "plugin/TR101290Catalogue.h"

namespace {

// The description starts as the name; callers overwrite it where they want more text.
TValidationSetting Check(int32_t id, const char* name, int32_t type, bool typeChangeable) {
    TValidationSetting s;
    s.ID = id;
    s.Name = name;
    s._Type = type;
    s.Description = name;
    s.CanChangeType = typeChangeable;
    return s;
}

std::vector<TValidationSetting> MakeCatalogue() {
    constexpr int32_t I = kReportInfo, W = kReportWarning, E = kReportError;
    std::vector<TValidationSetting> list = {
        Check(101, "Start validation information", I, false),
        Check(102, "Loading file information", I, false),
        Check(103, "Unloading file information", I, false),
        Check(104, "Loading timeout", E, true),
        Check(105, "Unloading timeout", E, true),
        Check(106, "Play timeout", E, true),
        Check(107, "Stop timeout", E, true),
        Check(108, "Finish validation information", I, true),
        Check(201, "Stream packet size information", I, false),
        Check(202, "PAT Table - Table ID information", I, false),
        Check(203, "PAT Table - Transport stream ID information", I, false),
        Check(204, "PAT Table - Programs count information", I, false),
        Check(205, "PAT Table - Program number information", I, false),
        Check(206, "PAT Table - Program PMT PID information", I, false),
        Check(207, "CAT Table information", I, false),
        Check(208, "PMT Table - Table ID information", I, false),
        Check(209, "PMT Table - Program number information", I, false),
        Check(210, "PMT Table - PCR PID information", I, false),
        Check(211, "PMT Table - Streams count information", I, false),
        Check(212, "PMT Table - Stream type information", I, false),
        Check(213, "PMT Table - Elementary stream PID information", I, false),
        Check(301, "Stream starts with junk check", W, true),
        Check(302, "Stream data corruption start check", W, true),
        Check(303, "Stream data corruption end check", W, true),
        Check(304, "Sync byte check", W, true),
        Check(305, "Transport error indicator bit check", W, true),
        Check(306, "Packet PID number check", W, true),
        Check(307, "Adaptation field marker bits check", W, true),
        Check(308, "PAT TableID check", W, true),
        Check(309, "PAT section_syntax_indicator check", W, true),
        Check(310, "PAT zero bit check", W, true),
        Check(311, "PMT section_syntax_indicator check", W, true),
        Check(312, "PMT zero bit check", W, true),
    };
    // Only ID 203 gets a description that differs from its name, by its capital letters.
    for (TValidationSetting& s : list)
        if (s.ID == 203) s.Description = "PAT Table - Transport Stream ID information";
    // The measurement indicators: priorities one and two are errors, three warnings.
    for (int32_t i = 0; i < kIndicatorCount; ++i) {
        const TR101290IndicatorInfo& info = IndicatorInfo(i);
        // Priority 3 maps to a warning; any other priority maps to an error.
        TValidationSetting s = Check(info.check, info.name, info.priority == 3 ? W : E, true);
        s.Description = std::string("TR 101 290 ") + info.clause + " " + info.name + " (priority " +
                        std::to_string(info.priority) + ")";
        list.push_back(s);
    }
    TValidationSetting summary =
        Check(kTR101290SummaryCheck, "TR 101 290 summary information", I, false);
    summary.Description =
        "Time base, PCR accuracy, EIT p/f completeness, one count per indicator and per PID "
        "at the end";
    list.push_back(summary);
    return list;
}

std::u16string Prefix(int32_t ValidationID) {
    char text[24];
    // The precision pads the ID to at least three digits: 7 gives "[007] " and 1234 gives "[1234]
    // ".
    std::snprintf(text, sizeof text, "[%.*d] ", 3, ValidationID);
    // Widens each byte on its own, which is enough for the digits and brackets written here.
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

const std::vector<TValidationSetting>& DefaultValidationSettings() {
    // Built on the first call only; later calls return the same vector.
    static const std::vector<TValidationSetting> catalogue = MakeCatalogue();
    return catalogue;
}

TValidationSettingList::~TValidationSettingList() {
    // Gives back the reference this list holds on the report sink.
    if (FVantorReport) FVantorReport->Release();
}

bool TValidationSettingList::AssignValidationSettingList(const TValidationSettingList& Other) {
    try {
        if (&Other == this) return true;
        // Copies the settings and measurement values only; this list keeps its own report sink.
        FSettingsList = Other.FSettingsList;
        FMeasurement = Other.FMeasurement;
        return true;
    } catch (...) {
        DebugOut("kvz: Error in TValidationSettingList.AssignValidationSettingList call...");
        return false;
    }
}

TValidationSetting* TValidationSettingList::GetValidationSetting(int32_t Index) {
    // An out-of-range index yields null rather than throwing.
    if (Index < 0 || Index >= ValidationSettingsCount()) return nullptr;
    return &FSettingsList[static_cast<size_t>(Index)];
}

TValidationSetting* TValidationSettingList::GetValidationSettingFromID(int32_t ID) {
    // Linear search that returns the first entry with a matching ID.
    for (TValidationSetting& s : FSettingsList)
        if (s.ID == ID) return &s;
    return nullptr;
}

TR101290Settings TValidationSettingList::MeasurementSettings() {
    TR101290Settings settings = FMeasurement;
    for (int32_t i = 0; i < kIndicatorCount; ++i) {
        const TValidationSetting* s = GetValidationSettingFromID(IndicatorInfo(i).check);
        // An indicator with no entry in this list counts as enabled.
        settings.enabled[i] = s == nullptr || s->Enabled;
    }
    return settings;
}

HRESULT TValidationSettingList::SetVantorReport(IVantorReport* VantorReport) {
    if (VantorReport == nullptr) {
        DebugOut("kvz: Error in TValidationSettingList.SetVantorReport call...");
        return E_INVALIDARG;
    }
    std::lock_guard lock(FVantorReportLock);
    ReplaceInterface(FVantorReport, VantorReport);
    return S_OK;
}

HRESULT TValidationSettingList::Report(int32_t Module, int32_t ReportType,
                                       const char16_t* ReportMessage, int32_t ValidationID,
                                       int32_t StreamID) {
    try {
        // The lock stays held through the host's Report call, so reports from several threads
        // reach the sink one at a time.
        std::lock_guard lock(FVantorReportLock);
        if (FVantorReport == nullptr) return E_FAIL;
        // A null message leaves only the ID prefix.
        const std::u16string text = Prefix(ValidationID) + (ReportMessage ? ReportMessage : u"");
        int32_t type = ReportType;
        if (const TValidationSetting* setting = GetValidationSettingFromID(ValidationID)) {
            // A disabled check is dropped but still reports success, so callers do not treat it as
            // an error.
            if (!setting->Enabled) return S_OK;
            // An unknown ID keeps the caller's type; a known one always uses the configured type.
            type = setting->_Type;
        }
        return FVantorReport->Report(Module, type, text.c_str(), StreamID);
    } catch (...) {
        DebugOut("kvz: Error in TValidationSettingList.Report call...");
        return E_FAIL;
    }
}
