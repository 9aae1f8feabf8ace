#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/FieldTree.h"
#include "descriptors/DescriptorLayout.h"

// A decoded descriptor loop: one record per descriptor, in loop order, owned by the list.
// Tdescriptors (program map loops) and TDVBdescriptors (the DVB tables' loops) share this code
// and decode the same tags: a systems descriptor met in a DVB table is shown as what it is.
//
// Interface for the table parsers:
//   ParseDescriptors(Data, Size)        clears the list, then decodes the loop of Size bytes at
//                                       Data, one record per descriptor: a tag without a layout
//                                       is kept as an unknown descriptor (its bytes), one whose
//                                       fields run past its descriptor_length or the loop keeps
//                                       the fields that fit. True when the loop was decoded to
//                                       its end; false past kMaxDescriptors (those before stay).
//                                       Only bytes inside [Data, Data + Size) are ever read, and
//                                       no descriptor's fields beyond its descriptor_length.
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
    // `className` names the list in diagnostic lines.
    explicit TDescriptorList(const char* className);
    ~TDescriptorList() = default;

  private:
    const char* FClassName;
    std::vector<std::unique_ptr<TDescriptorRecord>> FDescriptors;
    std::vector<int32_t> FDescriptorsType;
};

// Decodes the descriptor at `Data` (with `BytesLeft` bytes to the end of its loop) by its tag, as
// every loop does, into `record`; returns the loop bytes it takes (descriptor_length + 2, or what
// is left of the loop), 0 when there is nothing left.
int32_t DecodeLoopDescriptor(const uint8_t* Data, int32_t BytesLeft, TDescriptorRecord& record);
