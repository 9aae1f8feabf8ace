/*
 * Decodes a descriptor loop into records the list owns, and draws them again later. Each tag picks
 * a layout, trying the systems table first, then DVB, then the unknown form. The loop then
 * advances by descriptor_length + 2, clipped to the bytes left. Each record and its tag go into
 * two parallel vectors at the same index.
 */
#include "descriptors/DescriptorList.h"

#include <algorithm>
#include <string>

#include "descriptors/DescriptorTables.h"
#include "platform/DebugOut.h"

namespace {

// clang-format off
// A tag that neither family defines, or one whose syntax is not decoded: its bytes.
constexpr Step kUnknownDescriptor[] = {
    layout::Descriptor(0, "unknown_descriptor"),
    layout::Dump("data"),
    layout::TableEnd(),
};
// clang-format on

}  // namespace

// A tag for which both lookups return null gets kUnknownDescriptor, so every tag is decoded with
// some layout.
const Step* DescriptorLayoutFor(uint32_t tag, const uint8_t* data, int32_t bytesLeft) {
    if (const Step* systems = MPEGDescriptorLayoutFor(tag, data, bytesLeft)) return systems;
    if (const Step* dvb = DVBDescriptorLayoutFor(tag, data, bytesLeft)) return dvb;
    return kUnknownDescriptor;
}

int32_t DecodeLoopDescriptor(const uint8_t* Data, int32_t BytesLeft, TDescriptorRecord& record) {
    if (Data == nullptr || BytesLeft <= 0) return 0;
    const Step* layout = DescriptorLayoutFor(Data[0], Data, BytesLeft);
    DecodeDescriptor(layout, Data, BytesLeft, record, false);
    // With descriptor_length 3 and 10 bytes left the advance is 5. With descriptor_length 20 it is
    // clipped to 10, which ends the caller's loop.
    return std::min(BytesLeft, static_cast<int32_t>(record.descriptor_length) + 2);
}

TDescriptorList::TDescriptorList(const char* className) : FClassName(className) {}

bool TDescriptorList::ParseDescriptors(const uint8_t* Data, int32_t Size) {
    try {
        ClearDescriptors();
        // Every descriptor is kept, whatever its tag: the loop is walked by descriptor_length
        // alone, and one whose length runs past the loop ends it.
        while (Size > 0 && Data != nullptr) {
            // The limit is checked before each decode. A loop that still has bytes after 1024
            // descriptors keeps those 1024 and returns false.
            if (DescriptorsCount() == kMaxDescriptors) {
                DebugOut(std::string("kvz: Error in ") + FClassName +
                         ".ParseDescriptors - more than 1024 descriptors.");
                return false;
            }
            auto record = std::make_unique<TDescriptorRecord>();
            const int32_t advance = DecodeLoopDescriptor(Data, Size, *record);
            // The tag is copied at the record's index so GetDescriptorsType can answer without
            // reading the record.
            FDescriptorsType.push_back(static_cast<int32_t>(record->descriptor_tag));
            FDescriptors.push_back(std::move(record));
            Data += advance;
            Size -= advance;
        }
        return true;
    } catch (...) {
        DebugOut(std::string("kvz: Error in ") + FClassName + ".ParseDescriptors call...");
        return false;
    }
}

bool TDescriptorList::TreeViewUpdateDescriptors(FieldTree& TreeView, FieldTree::Node Node) const {
    try {
        // Each record is drawn directly under Node. False comes back only when drawing throws.
        for (const auto& record : FDescriptors) DrawDescriptor(*record, TreeView, Node);
        return true;
    } catch (...) {
        DebugOut(std::string("kvz: Error in ") + FClassName + ".TreeViewUpdateDescriptors call...");
        return false;
    }
}

void TDescriptorList::ClearDescriptors() {
    FDescriptors.clear();
    FDescriptorsType.clear();
}

// The pointer stays valid until ClearDescriptors or the next ParseDescriptors frees the records.
// Moving the list keeps it valid, since the records live behind unique_ptr.
const TDescriptorRecord* TDescriptorList::GetDescriptor(int32_t Index) const {
    if (Index < 0 || Index >= DescriptorsCount()) return nullptr;
    return FDescriptors[static_cast<size_t>(Index)].get();
}

int32_t TDescriptorList::GetDescriptorsType(int32_t Index) const {
    if (Index < 0 || Index >= DescriptorsCount()) return 0;
    return FDescriptorsType[static_cast<size_t>(Index)];
}
