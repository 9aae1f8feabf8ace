/*
 * Parses one DVB descriptor at the current byte of a TBitStream4 into a TDescriptorRecord.
 * ParseDVBDescriptor picks a layout from the tag, while Parse_supplementary_audio_descriptor uses
 * SupplementaryAudioLayout. Both go through ParseWith, which needs byte alignment, calls
 * DecodeDescriptor, and turns any exception into a logged false.
 */
#include "descriptors/DVBDescriptors.h"

#include <algorithm>
#include <string>

#include "descriptors/DescriptorTables.h"
#include "platform/DebugOut.h"

namespace {

bool ParseWith(const Step* layout, TBitStream4& BitStream, TDescriptorRecord& record,
               const char* routine) {
    try {
        const int32_t left = BitStream.DataSizeLeft();
        if (layout == nullptr || BitStream.BitsTaken() != 0 || left <= 0) return false;
        if (!DecodeDescriptor(layout, BitStream.NextByte(), left, record, false)) return false;
        // Passes DumpAlignedBytes the whole descriptor size, 2 + descriptor_length, capped at the
        // bytes left: with 10 bytes left and length 20, the value passed is 10.
        BitStream.DumpAlignedBytes(std::min<int64_t>(record.descriptor_length + int64_t{2}, left));
        return true;
    } catch (...) {
        DebugOut(std::string("kvz: Error in ") + routine + " call...");
        return false;
    }
}

}  // namespace

bool ParseDVBDescriptor(uint32_t tag, TBitStream4& BitStream, TDescriptorRecord& record,
                        const char* routine) {
    if (BitStream.BitsTaken() != 0) return false;
    const Step* layout =
        DVBDescriptorLayoutFor(tag, BitStream.NextByte(), BitStream.DataSizeLeft());
    return ParseWith(layout, BitStream, record, routine);
}

bool Parse_supplementary_audio_descriptor(TBitStream4& BitStream, TDescriptorRecord& record) {
    return ParseWith(SupplementaryAudioLayout(), BitStream, record,
                     "Parse_supplementary_audio_descriptor");
}
