#pragma once
// Names of the coded values of splice information sections: commands, descriptors, encryption,
// segmentation types and UPID kinds. Values without a name give "reserved" or "user private".
#include <cstdint>
#include <string>

std::string SpliceCommandName(uint32_t type);
std::string SpliceDescriptorName(uint32_t tag);
std::string SpliceEncryptionName(uint32_t algorithm);
std::string SpliceSAPTypeName(uint32_t sapType);
std::string SegmentationTypeName(uint32_t typeId);
std::string SegmentationUPIDName(uint32_t upidType);
std::string DeviceRestrictionsName(uint32_t value);
