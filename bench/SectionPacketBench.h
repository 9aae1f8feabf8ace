#pragma once
// The decode of one packet's section by a table parser, and with `tree` the building of its tree,
// as the detail tree does it, over a packet of a shared fixture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/FieldTree.h"
#include "core/TSFileStream.h"
#include "platform/File.h"

// Decode (and with `tree`, the tree) of the section that starts in packet `index` of a fixture,
// as the detail tree does; bytes counted are the section's. With `notes` the tree has its
// decoded texts, value names and CRC checks as the window shows them.
template <class Parser>
inline void SectionPacket(benchmark::State& state, const char* fixture, int64_t index, bool tree,
                          bool notes = false) {
    const std::string path = std::string(TESSALY_FIXTURES_DIR) + "/" + fixture;
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        state.SkipWithError("fixture not found");
        return;
    }
    const TSFileStream stream = MakeTSFileStream(file, 188, 0);
    uint8_t packet[188];
    stream.ReadPacket(index * 188, packet);
    Parser parser;
    FieldTree fields;
    fields.SetNotes(notes);
    int64_t bytes = 0;
    for (auto _ : state) {
        parser.ParseData(packet, 188, stream, index * 188);
        if (tree) {
            fields.Clear();
            parser.UpdateTreeViewNode(fields, FieldTree::kTop);
        }
        bytes += 3 + ((packet[6] & 0x0F) << 8 | packet[7]);
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations());
}
