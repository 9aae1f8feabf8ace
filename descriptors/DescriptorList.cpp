#include "descriptors/DescriptorList.h"

#include <string>

#include "descriptors/DescriptorTables.h"
#include "platform/DebugOut.h"

TDescriptorList::TDescriptorList(const char* className, bool withSystemsDescriptors)
    : FClassName(className), FWithSystemsDescriptors(withSystemsDescriptors) {}

bool TDescriptorList::ParseDescriptors(const uint8_t* Data, int32_t Size) {
    try {
        ClearDescriptors();
        while (Size > 0 && Data != nullptr) {
            if (DescriptorsCount() == kMaxDescriptors) {
                DebugOut(std::string("kvz: Error in ") + FClassName +
                         ".ParseDescriptors - more than 1024 descriptors.");
                return false;
            }
            const uint8_t tag = Data[0];
            const Step* systems = FWithSystemsDescriptors ? MPEGDescriptorLayout(tag) : nullptr;
            const Step* layout = systems ? systems : DVBDescriptorLayoutFor(tag, Data, Size);
            if (layout == nullptr) {
                DebugOut("kvz: Error in Tdescriptor.Parse_descriptor - unknown descriptor tag.");
                return false;
            }
            auto record = std::make_unique<TDescriptorRecord>();
            // Systems descriptors must fit in the loop; DVB ones keep what could be decoded.
            if (!DecodeDescriptor(layout, Data, Size, *record, systems != nullptr)) return false;
            const int32_t advance = static_cast<int32_t>(record->descriptor_length) + 2;
            FDescriptorsType.push_back(tag);
            FDescriptors.push_back(std::move(record));
            if (advance >= Size) break;  // a length past the loop ends it after this descriptor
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

const TDescriptorRecord* TDescriptorList::GetDescriptor(int32_t Index) const {
    if (Index < 0 || Index >= DescriptorsCount()) return nullptr;
    return FDescriptors[static_cast<size_t>(Index)].get();
}

int32_t TDescriptorList::GetDescriptorsType(int32_t Index) const {
    if (Index < 0 || Index >= DescriptorsCount()) return 0;
    return FDescriptorsType[static_cast<size_t>(Index)];
}
