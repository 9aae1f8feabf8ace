// The packet list and the detail tree over any bytes: the rows of the first screen and of the
// last, each row's tree by its table code, and every section parser forced onto the first six
// packets, where sections of any table then start.
#include <array>
#include <memory>
#include <vector>

#include "browse/PacketBrowser.h"
#include "fuzz/FuzzStream.h"
#include "platform/File.h"
#include "psi/SectionDispatch.h"

namespace {

constexpr const char* kTables[] = {"PAT", "CAT", "PMT", "NIT", "BAT", "SDT", "EIT",
                                   "TDT", "TOT", "RST", "ST",  "DIT", "SIT", "SCTE35"};

void BrowseScreen(TPacketBrowser& browser, int64_t position, std::array<TTSPacketInfo, 100>& rows) {
    int32_t grayMark = 0;
    const int32_t made = browser.RefreshPosition(position, 100, rows.data(), grayMark);
    for (int32_t i = 0; i < made; ++i) {
        FieldTree tree;
        browser.RefreshTSPacket(rows[static_cast<size_t>(i)].Offset,
                                rows[static_cast<size_t>(i)].TableID, tree);
        tree.ToText("  ");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzStream stream;
    File file;
    TSFileStream layout;
    if (!stream.Open(data, size, file, layout)) return 0;
    // Built once: a browser and its parsers are large, and reopening is what the window does.
    static const auto browser = std::make_unique<TPacketBrowser>();
    browser->Open(layout);
    static std::array<TTSPacketInfo, 100> rows;
    BrowseScreen(*browser, 0, rows);
    const int64_t last = layout.Size - 10 * layout.PacketLength;
    if (last > 0) BrowseScreen(*browser, last, rows);

    static const auto parsers = [] {
        std::vector<std::unique_ptr<TSectionParser>> made;
        for (const char* name : kTables) {
            made.push_back(CreateSectionParser(name));
            made.back()->SetDecodeAnyPID(true);
        }
        return made;
    }();
    uint8_t packet[kTransportPacketSize];
    for (const auto& parser : parsers) {
        for (int64_t offset = layout.JunkLength; offset < layout.Size && offset < 6 * 204;
             offset += layout.PacketLength) {
            if (!layout.ReadPacket(offset, packet)) break;
            parser->ParseData(packet, kTransportPacketSize, layout, offset);
            FieldTree tree;
            parser->UpdateTreeViewNode(tree, FieldTree::kTop);
        }
    }
    return 0;
}
