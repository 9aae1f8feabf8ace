#include "descriptors/MPEGDescriptors.h"

#include <string>

#include "descriptors/DescriptorTables.h"
#include "platform/DebugOut.h"

bool ParseSystemsDescriptor(uint32_t tag, const uint8_t* Data, int32_t BytesLeft,
                            TDescriptorRecord& record, const char* routine) {
    try {
        // The extension descriptor takes the form of its extension tag, as in a loop.
        const Step* layout = MPEGDescriptorLayoutFor(tag, Data, BytesLeft);
        return DecodeDescriptor(layout, Data, BytesLeft, record, true);
    } catch (...) {
        DebugOut(std::string("kvz: Error in ") + routine + " call...");
        return false;
    }
}
