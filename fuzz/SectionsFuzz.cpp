// Every table parser through the normal gathering: each payload-start packet of a stream is
// given the parser of the table_id its section starts with, which gathers the section from the
// following packets of its PID in the file, then the later sections of the same payload.
#include "core/TransportPacket.h"
#include "fuzz/FuzzStream.h"
#include "platform/File.h"
#include "psi/SectionDispatch.h"

namespace {

constexpr int64_t kPacketsLooked = 64;

void DrawParsed(TSectionParser& parser) {
    FieldTree tree;
    parser.UpdateTreeViewNode(tree, FieldTree::kTop);
    tree.ToText("  ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzStream stream;
    File file;
    TSFileStream layout;
    if (!stream.Open(data, size, file, layout)) return 0;
    static const TSectionParsers parsers;
    const std::vector<uint8_t>& image = stream.Image();
    for (int64_t offset = layout.JunkLength, n = 0;
         layout.PacketPresent(offset) && n < kPacketsLooked; offset += layout.PacketLength, ++n) {
        const uint8_t* packet = image.data() + offset;
        TMPEGTSBasePacketParser header;
        if (header.ParseData(packet, kTransportPacketSize) != S_OK) continue;
        const int32_t payloadSize = header.PayloadSize();
        if (!header.TransportStreamProgram().payload_unit_start_indicator || payloadSize < 2)
            continue;
        const int32_t pointer = header.Payload()[0];
        if (1 + pointer >= payloadSize) continue;
        TSectionParser* parser = parsers.Choose(ChoiceForTableId(header.Payload()[1 + pointer]));
        if (parser == nullptr) continue;
        parser->SetDecodeAnyPID(true);
        parser->ParseData(packet, kTransportPacketSize, layout, offset);
        DrawParsed(*parser);
        // The sections that follow in the same payload, as the tree's section list walks them.
        for (int32_t at = parser->SectionEndInPacket(), k = 0;
             at > 0 && at < kTransportPacketSize && k < 8; at = parser->SectionEndInPacket(), ++k) {
            if (packet[at] == 0xFF) break;
            TSectionParser* next = parsers.Choose(ChoiceForTableId(packet[at]));
            if (next == nullptr) break;
            next->SetDecodeAnyPID(true);
            next->ParseDataAt(packet, kTransportPacketSize, layout, offset, at);
            DrawParsed(*next);
            parser = next;
        }
    }
    return 0;
}
