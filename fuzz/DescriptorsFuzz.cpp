// Every descriptor through the descriptor loop, as a program map loop (first byte even) or a
// DVB table's loop (odd), then drawn into a tree and written out as text.
#include "descriptors/DVBDescriptors.h"
#include "descriptors/MPEGDescriptors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    static Tdescriptors systems;
    static TDVBdescriptors dvb;
    TDescriptorList& list = data[0] & 1 ? static_cast<TDescriptorList&>(dvb) : systems;
    list.ParseDescriptors(data + 1, static_cast<int32_t>(size - 1));
    FieldTree tree;
    list.TreeViewUpdateDescriptors(tree, FieldTree::kTop);
    tree.ToText("  ");
    for (int32_t i = 0; i < list.DescriptorsCount(); ++i) list.GetDescriptorsType(i);
    return 0;
}
