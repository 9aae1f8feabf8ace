/*
 * Maps the coded numbers of splice information fields to display names by a linear search through
 * small constant tables of value and name pairs. Each public function picks one table and the text
 * to give when no row matches. That text is "reserved" in every case except the encryption
 * algorithm, where values of 32 and up give "user private". The tables need no order, since Find
 * scans every row, and with a duplicate value the first row would win.
 */
#include "psi/SpliceNames.h"

#include <array>
#include <utility>

namespace {

using NameRow = std::pair<uint32_t, const char*>;

// Scans the rows in order and returns the name of the first row whose value equals `value`, or
// `otherwise` when none does; the result is a new std::string built from the literal. Example:
// Find(kCommands, 0x05, "reserved") gives "splice_insert", and 0x03 gives "reserved".
template <size_t N>
std::string Find(const std::array<NameRow, N>& rows, uint32_t value, const char* otherwise) {
    for (const NameRow& row : rows) {
        if (row.first == value) return row.second;
    }
    return otherwise;
}

// Values between the listed rows, such as 0x01-0x03 and 0x08-0xFE, have no row and fall back to
// "reserved" in SpliceCommandName.
constexpr std::array<NameRow, 6> kCommands{{{0x00, "splice_null"},
                                            {0x04, "splice_schedule"},
                                            {0x05, "splice_insert"},
                                            {0x06, "time_signal"},
                                            {0x07, "bandwidth_reservation"},
                                            {0xFF, "private_command"}}};

// Tags from 0x05 upward have no row and come out as "reserved".
constexpr std::array<NameRow, 5> kDescriptors{{{0x00, "avail_descriptor"},
                                               {0x01, "DTMF_descriptor"},
                                               {0x02, "segmentation_descriptor"},
                                               {0x03, "time_descriptor"},
                                               {0x04, "audio_descriptor"}}};

// Only values 0-3 have rows; SpliceEncryptionName splits the rest at 32.
constexpr std::array<NameRow, 4> kEncryption{{{0, "no encryption"},
                                              {1, "DES - ECB mode"},
                                              {2, "DES - CBC mode"},
                                              {3, "Triple DES EDE3 - ECB mode"}}};

// All four values of the 2-bit sap_type are listed, so the "reserved" fallback only matters for
// wider inputs.
constexpr std::array<NameRow, 4> kSAPTypes{
    {{0, "Type 1"}, {1, "Type 2"}, {2, "Type 3"}, {3, "not specified"}}};

// The values are grouped by high nibble and have gaps, for example 0x03-0x0F and 0x1A-0x1F, and
// every value in a gap gives "reserved".
constexpr std::array<NameRow, 47> kSegmentationTypes{{
    {0x00, "Not Indicated"},
    {0x01, "Content Identification"},
    {0x02, "Private"},
    {0x10, "Program Start"},
    {0x11, "Program End"},
    {0x12, "Program Early Termination"},
    {0x13, "Program Breakaway"},
    {0x14, "Program Resumption"},
    {0x15, "Program Runover Planned"},
    {0x16, "Program Runover Unplanned"},
    {0x17, "Program Overlap Start"},
    {0x18, "Program Blackout Override"},
    {0x19, "Program Join"},
    {0x20, "Chapter Start"},
    {0x21, "Chapter End"},
    {0x22, "Break Start"},
    {0x23, "Break End"},
    {0x24, "Opening Credit Start"},
    {0x25, "Opening Credit End"},
    {0x26, "Closing Credit Start"},
    {0x27, "Closing Credit End"},
    {0x30, "Provider Advertisement Start"},
    {0x31, "Provider Advertisement End"},
    {0x32, "Distributor Advertisement Start"},
    {0x33, "Distributor Advertisement End"},
    {0x34, "Provider Placement Opportunity Start"},
    {0x35, "Provider Placement Opportunity End"},
    {0x36, "Distributor Placement Opportunity Start"},
    {0x37, "Distributor Placement Opportunity End"},
    {0x38, "Provider Overlay Placement Opportunity Start"},
    {0x39, "Provider Overlay Placement Opportunity End"},
    {0x3A, "Distributor Overlay Placement Opportunity Start"},
    {0x3B, "Distributor Overlay Placement Opportunity End"},
    {0x3C, "Provider Promo Start"},
    {0x3D, "Provider Promo End"},
    {0x3E, "Distributor Promo Start"},
    {0x3F, "Distributor Promo End"},
    {0x40, "Unscheduled Event Start"},
    {0x41, "Unscheduled Event End"},
    {0x42, "Alternate Content Opportunity Start"},
    {0x43, "Alternate Content Opportunity End"},
    {0x44, "Provider Ad Block Start"},
    {0x45, "Provider Ad Block End"},
    {0x46, "Distributor Ad Block Start"},
    {0x47, "Distributor Ad Block End"},
    {0x50, "Network Start"},
    {0x51, "Network End"},
}};

// Covers the consecutive values 0x00-0x11; any higher value gives "reserved".
constexpr std::array<NameRow, 18> kUPIDTypes{{
    {0x00, "Not Used"},
    {0x01, "User Defined (deprecated)"},
    {0x02, "ISCI (deprecated)"},
    {0x03, "Ad-ID"},
    {0x04, "UMID"},
    {0x05, "ISAN (deprecated)"},
    {0x06, "ISAN"},
    {0x07, "TID"},
    {0x08, "TI (AiringID)"},
    {0x09, "ADI"},
    {0x0A, "EIDR"},
    {0x0B, "ATSC Content Identifier"},
    {0x0C, "MPU"},
    {0x0D, "MID"},
    {0x0E, "ADS Information"},
    {0x0F, "URI"},
    {0x10, "UUID"},
    {0x11, "SCR"},
}};

// All four values of a 2-bit field are named, so "reserved" only comes from wider inputs.
constexpr std::array<NameRow, 4> kDeviceRestrictions{
    {{0, "Restrict Group 0"}, {1, "Restrict Group 1"}, {2, "Restrict Group 2"}, {3, "None"}}};

}  // namespace

std::string SpliceCommandName(uint32_t type) {
    return Find(kCommands, type, "reserved");
}

std::string SpliceDescriptorName(uint32_t tag) {
    return Find(kDescriptors, tag, "reserved");
}

std::string SpliceEncryptionName(uint32_t algorithm) {
    // The fallback is chosen by value. Example: 2 finds "DES - CBC mode", 5 has no row and is
    // below 32 so it gives "reserved", and 40 gives "user private".
    return Find(kEncryption, algorithm, algorithm >= 32 ? "user private" : "reserved");
}

std::string SpliceSAPTypeName(uint32_t sapType) {
    return Find(kSAPTypes, sapType, "reserved");
}

std::string SegmentationTypeName(uint32_t typeId) {
    return Find(kSegmentationTypes, typeId, "reserved");
}

std::string SegmentationUPIDName(uint32_t upidType) {
    return Find(kUPIDTypes, upidType, "reserved");
}

std::string DeviceRestrictionsName(uint32_t value) {
    return Find(kDeviceRestrictions, value, "reserved");
}
