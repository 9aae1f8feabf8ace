#pragma once
// The indicators of the DVB measurement guidelines (ETSI TR 101 290) as checks of the catalogue,
// and the limits they are measured against.
#include <cstdint>

enum TR101290Indicator : int32_t {
    kTSSyncLoss,
    kSyncByteError,
    kPATError,
    kPATError2,
    kContinuityCountError,
    kPMTError,
    kPMTError2,
    kPIDError,
    kTransportError,
    kCRCError,
    kPCRError,
    kPCRRepetitionError,
    kPCRDiscontinuityIndicatorError,
    kPCRAccuracyError,
    kPTSError,
    kCATError,
    kNITError,
    kNITActualError,
    kNITOtherError,
    kSIRepetitionError,
    kUnreferencedPID,
    kUnreferencedPID2,
    kSDTError,
    kSDTActualError,
    kSDTOtherError,
    kEITError,
    kEITActualError,
    kEITOtherError,
    kEITPFError,
    kRSTError,
    kTDTError,
    kBufferError,
    kEmptyBufferError,
    kDataDelayError,
    kIndicatorCount
};

struct TR101290IndicatorInfo {
    int32_t check;       // number in the catalogue
    const char* name;    // as the guidelines name it
    const char* clause;  // "1.4"
    int32_t priority;    // 1, 2 or 3
    // Counted for the summary but never listed: an indicator that is the union of others,
    // each of which has its own message (PCR_error of the repetition and discontinuity errors).
    bool summaryOnly = false;
};

const TR101290IndicatorInfo& IndicatorInfo(int32_t indicator);

// The summary rows at the end of a run (Info).
inline constexpr int32_t kTR101290SummaryCheck = 700;

// Limits, in the unit their key names.
enum TR101290Limit : int32_t {
    kPATPMTIntervalMs,
    kPCRIntervalMs,
    kPCRDiscontinuityMs,
    kPCRAccuracyNs,
    kPTSIntervalMs,
    kNITIntervalMs,
    kNITOtherIntervalMs,
    kSDTActualIntervalMs,
    kSDTOtherIntervalMs,
    kEITPFIntervalMs,
    kEITOtherIntervalMs,
    kTDTIntervalMs,
    kSectionMinGapMs,
    kPIDIntervalMs,
    kUnreferencedMs,
    kFloodLimit,
    kReferencePCRPID,
    kBitrateBps,
    kLimitCount
};

struct TR101290LimitInfo {
    const char* key;      // settings value name
    const char* caption;  // shown in the dialog
    int32_t dvb;          // default of the DVB profile
    int32_t atsc;         // default of the ATSC/ISO profile
    int32_t minimum, maximum;
};

const TR101290LimitInfo& LimitInfo(int32_t limit);

enum TR101290Profile : int32_t { kProfileDVB, kProfileATSC, kProfileCount };
const char* ProfileName(int32_t profile);

// The measured limits and which indicators are on; copied to the analyser for a run.
struct TR101290Settings {
    int32_t profile = kProfileDVB;
    int32_t limits[kLimitCount];
    bool enabled[kIndicatorCount];

    TR101290Settings() {
        ApplyProfile(kProfileDVB);
        for (bool& e : enabled) e = true;
    }
    // Sets every limit to the profile's default.
    void ApplyProfile(int32_t Profile);
    int32_t operator[](int32_t limit) const { return limits[limit]; }
};
