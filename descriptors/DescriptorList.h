#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/FieldTree.h"
#include "descriptors/DescriptorLayout.h"

// A decoded descriptor loop: one record per descriptor, in loop order, owned by the list.
// Tdescriptors (program map loops) and TDVBdescriptors (the DVB tables' loops) share this code
// and differ only in the tags they decode.
//
// Interface for the table parsers:
//   ParseDescriptors(Data, Size)        clears the list, then decodes the loop of Size bytes at
//                                       Data. True when the loop was decoded to its end; false
//                                       when decoding stopped early (unknown tag, a systems
//                                       descriptor too short for its loop, more than
//                                       kMaxDescriptors). The descriptors before the stop stay.
//                                       Only bytes inside [Data, Data + Size) are ever read,
//                                       whatever the length fields say.
//   TreeViewUpdateDescriptors(Tree, Node)
//                                       adds one group node per descriptor directly under Node
//                                       (no node around them); false if building failed.
//   ClearDescriptors()                  frees every record.
//   GetDescriptor(Index)                the record at Index, or null outside the list; it stays
//                                       owned by the list until the next Parse/Clear. Read its
//                                       fields with DescriptorField / DescriptorString.
//   GetDescriptorsType(Index)           the descriptor_tag at Index, or 0 outside the list.
//   DescriptorsCount()                  the number of records held.
class TDescriptorList {
  public:
    static constexpr int32_t kMaxDescriptors = 1024;

    // Lists own their records: they move (so loop entries can live in vectors) but never copy.
    TDescriptorList(const TDescriptorList&) = delete;
    TDescriptorList& operator=(const TDescriptorList&) = delete;
    TDescriptorList(TDescriptorList&&) noexcept = default;
    TDescriptorList& operator=(TDescriptorList&&) noexcept = default;

    bool ParseDescriptors(const uint8_t* Data, int32_t Size);
    bool TreeViewUpdateDescriptors(FieldTree& TreeView, FieldTree::Node Node) const;
    void ClearDescriptors();
    const TDescriptorRecord* GetDescriptor(int32_t Index) const;
    int32_t GetDescriptorsType(int32_t Index) const;
    int32_t DescriptorsCount() const { return static_cast<int32_t>(FDescriptors.size()); }

  protected:
    // `className` names the list in diagnostic lines; `withSystemsDescriptors` adds the tags of
    // ISO/IEC 13818-1 to the DVB and user-defined ones.
    TDescriptorList(const char* className, bool withSystemsDescriptors);
    ~TDescriptorList() = default;

  private:
    const char* FClassName;
    bool FWithSystemsDescriptors;
    std::vector<std::unique_ptr<TDescriptorRecord>> FDescriptors;
    std::vector<int32_t> FDescriptorsType;
};
