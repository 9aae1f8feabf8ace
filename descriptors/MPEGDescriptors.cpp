#include "descriptors/MPEGDescriptors.h"

#include <string>

#include "descriptors/DescriptorTables.h"
#include "platform/DebugOut.h"

bool ParseSystemsDescriptor(uint32_t tag, const uint8_t* Data, int32_t BytesLeft,
                            TDescriptorRecord& record, const char* routine) {
    try {
        return DecodeDescriptor(MPEGDescriptorLayout(tag), Data, BytesLeft, record, true);
    } catch (...) {
        DebugOut(std::string("kvz: Error in ") + routine + " call...");
        return false;
    }
}
