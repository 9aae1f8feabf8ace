/*
 * Holds the constant catalogue of TR 101 290 indicators and configurable limits, with lookups by
 * table index and a way to load one profile's defaults into settings. Each indicator row carries
 * its check number, name, TR 101 290 clause and priority. Check numbers 401 to 408 are priority 1,
 * 501 to 508 priority 2 and 601 to 618 priority 3. Each limit row carries a key, a label, two
 * profile defaults and a permitted range.
 */
#include "plugin/TR101290Catalogue.h"

namespace {

constexpr TR101290IndicatorInfo kIndicators[kIndicatorCount] = {
    {401, "TS_sync_loss", "1.1", 1},
    {402, "Sync_byte_error", "1.2", 1},
    {403, "PAT_error", "1.3", 1},
    {404, "PAT_error_2", "1.3.a", 1},
    {405, "Continuity_count_error", "1.4", 1},
    {406, "PMT_error", "1.5", 1},
    {407, "PMT_error_2", "1.5.a", 1},
    {408, "PID_error", "1.6", 1},
    {501, "Transport_error", "2.1", 2},
    {502, "CRC_error", "2.2", 2},
    {503, "PCR_error", "2.3", 2, true},
    {504, "PCR_repetition_error", "2.3.a", 2},
    {505, "PCR_discontinuity_indicator_error", "2.3.b", 2},
    {506, "PCR_accuracy_error", "2.4", 2},
    {507, "PTS_error", "2.5", 2},
    {508, "CAT_error", "2.6", 2},
    {601, "NIT_error", "3.1", 3},
    {602, "NIT_actual_error", "3.1.a", 3},
    {603, "NIT_other_error", "3.1.b", 3},
    {604, "SI_repetition_error", "3.2", 3},
    {605, "Unreferenced_PID", "3.4", 3},
    {606, "Unreferenced_PID_2", "3.4.a", 3},
    {607, "SDT_error", "3.5", 3},
    {608, "SDT_actual_error", "3.5.a", 3},
    {609, "SDT_other_error", "3.5.b", 3},
    {610, "EIT_error", "3.6", 3},
    {611, "EIT_actual_error", "3.6.a", 3},
    {612, "EIT_other_error", "3.6.b", 3},
    {613, "EIT_PF_error", "3.6.c", 3},
    {614, "RST_error", "3.7", 3},
    {615, "TDT_error", "3.8", 3},
    {616, "Buffer_error", "3.3", 3},
    {617, "Empty_buffer_error", "3.9", 3},
    {618, "Data_delay_error", "3.10", 3},
};

// One hour in milliseconds, 60 × 60 × 1000, which is the upper bound of every interval limit.
constexpr int32_t kMaxMs = 3600000;

constexpr TR101290LimitInfo kLimits[kLimitCount] = {
    {"PAT_PMT_Interval_ms", "PAT/PMT interval (ms)", 500, 500, 1, kMaxMs},
    {"PCR_Interval_ms", "PCR interval (ms)", 40, 100, 1, kMaxMs},
    {"PCR_Discontinuity_ms", "PCR discontinuity (ms)", 100, 100, 1, kMaxMs},
    {"PCR_Accuracy_ns", "PCR accuracy (ns)", 500, 500, 1, 1000000000},
    {"PTS_Interval_ms", "PTS interval (ms)", 700, 700, 1, kMaxMs},
    {"NIT_Interval_ms", "NIT interval (ms)", 10000, 10000, 1, kMaxMs},
    {"NIT_Other_Interval_ms", "NIT other interval (ms)", 10000, 10000, 1, kMaxMs},
    {"SDT_Actual_Interval_ms", "SDT actual interval (ms)", 2000, 2000, 1, kMaxMs},
    {"SDT_Other_Interval_ms", "SDT other interval (ms)", 10000, 10000, 1, kMaxMs},
    {"EIT_PF_Interval_ms", "EIT p/f actual interval (ms)", 2000, 2000, 1, kMaxMs},
    {"EIT_Other_Interval_ms", "EIT p/f other interval (ms)", 10000, 10000, 1, kMaxMs},
    {"TDT_Interval_ms", "TDT interval (ms)", 30000, 30000, 1, kMaxMs},
    {"Section_Min_Gap_ms", "Minimum section gap (ms)", 25, 25, 0, kMaxMs},
    {"PID_Interval_ms", "Referenced PID interval (ms)", 5000, 5000, 1, kMaxMs},
    {"Unreferenced_PID_ms", "Unreferenced PID period (ms)", 500, 500, 1, kMaxMs},
    {"Flood_Limit", "Messages per check and PID", 100, 100, 0, 1000000000},
    // 0: the PCR PID of the first program in the PAT.
    {"Reference_PCR_PID", "Time base PCR PID (0: first program's)", 0, 0, 0, 0x1FFE},
    // A capture without PCRs is timed at this rate; 0: not timed.
    {"Bitrate_bps", "Bitrate without PCRs (bit/s, 0: none)", 0, 0, 0, 2000000000},
};

}  // namespace

const TR101290IndicatorInfo& IndicatorInfo(int32_t indicator) {
    // Takes a table index, not a check number, and does no range check. IndicatorInfo(0) is check
    // 401, TS_sync_loss.
    return kIndicators[indicator];
}

const TR101290LimitInfo& LimitInfo(int32_t limit) {
    // Takes a table index with no range check. LimitInfo(1) is PCR_Interval_ms.
    return kLimits[limit];
}

const char* ProfileName(int32_t profile) {
    // Any value other than kProfileATSC is named DVB.
    return profile == kProfileATSC ? "ATSC/ISO" : "DVB";
}

void TR101290Settings::ApplyProfile(int32_t Profile) {
    // Any value other than kProfileATSC becomes DVB. Every limit is then overwritten with that
    // profile's default, which discards values set earlier. PAT_PMT_Interval_ms is 500 under both
    // profiles, while PCR_Interval_ms becomes 40 or 100 depending on the profile.
    profile = Profile == kProfileATSC ? kProfileATSC : kProfileDVB;
    for (int32_t i = 0; i < kLimitCount; ++i)
        limits[i] = profile == kProfileATSC ? kLimits[i].atsc : kLimits[i].dvb;
}
