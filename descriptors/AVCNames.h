#pragma once
#include <cstdint>
#include <string>

// Names of the AVC video descriptor's profile_idc and level_idc values.
std::string AVCProfileName(uint32_t profile_idc);
std::string AVCLevelName(uint32_t level_idc);
