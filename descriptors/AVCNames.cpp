/*
 * Turns AVC profile_idc and level_idc numbers into display names by searching small constant
 * tables. A value not in a table yields "Reserved" for profiles and "Undefined" for levels.
 */
#include "descriptors/AVCNames.h"

#include <utility>

namespace {

// Linear scan where the first match wins; N is deduced from the array, so a table needs no
// separate count. Example: AVCLevelName(31) gives "Level 3.1", and AVCLevelName(9) gives
// "Undefined".
template <size_t N>
std::string Lookup(const std::pair<uint32_t, const char*> (&table)[N], uint32_t key,
                   const char* otherwise) {
    for (const auto& [value, name] : table)
        if (value == key) return name;
    return otherwise;
}

}  // namespace

std::string AVCProfileName(uint32_t profile_idc) {
    static constexpr std::pair<uint32_t, const char*> kNames[] = {
        {44, "CAVLC 4:4:4 Intra profile"},
        {66, "Baseline profile"},
        {77, "Main profile"},
        {88, "Extended profile"},
        {100, "High profile"},
        {110, "High 10 profile"},
        {122, "High 4:2:2 profile"},
        {144, "High 4:4:4 profile"},
        {244, "High 4:4:4 Predictive profile"},
    };
    return Lookup(kNames, profile_idc, "Reserved");
}

std::string AVCLevelName(uint32_t level_idc) {
    static constexpr std::pair<uint32_t, const char*> kNames[] = {
        {10, "Level 1.0"}, {11, "Level 1.1"}, {12, "Level 1.2"}, {13, "Level 1.3"},
        {20, "Level 2.0"}, {21, "Level 2.1"}, {22, "Level 2.2"}, {30, "Level 3.0"},
        {31, "Level 3.1"}, {32, "Level 3.2"}, {40, "Level 4.0"}, {41, "Level 4.1"},
        {42, "Level 4.2"}, {50, "Level 5.0"}, {51, "Level 5.1"}, {52, "Level 5.2"},
    };
    return Lookup(kNames, level_idc, "Undefined");
}
