// The table inventory and the programme guide over whole streams: every packet through the
// inventory (its sections also to the guide), then each version's content drawn from the file
// as the Tables window and 'tables --pid' draw it.
#include "analysis/Epg.h"
#include "analysis/TableInventoryScan.h"
#include "fuzz/FuzzStream.h"
#include "platform/File.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzStream stream;
    File file;
    TSFileStream layout;
    if (!stream.Open(data, size, file, layout)) return 0;
    TableInventoryBuilder builder;
    EpgBuilder guide;
    builder.SetSectionSink(
        [&](uint16_t, const uint8_t* s, int32_t n, int64_t) { guide.Section(s, n); });
    const std::vector<uint8_t>& image = stream.Image();
    int64_t index = 0;
    for (int64_t offset = layout.JunkLength; layout.PacketPresent(offset);
         offset += layout.PacketLength, ++index)
        builder.Packet(image.data() + offset, offset, index);
    builder.Finish();
    guide.Take();
    const TableInventory& inventory = builder.Result();
    int drawn = 0;
    for (const SubTable& table : inventory.tables) {
        for (const TableVersion& version : table.versions) {
            if (++drawn > 32) return 0;
            FieldTree tree;
            tree.SetNotes(true);
            DrawTableVersion(layout, table, version, tree, FieldTree::kTop);
            tree.ToText("  ");
        }
    }
    return 0;
}
