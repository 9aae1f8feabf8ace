/*
 * Builds the elementary stream node of one packet: the codec is recognised from its PES payload,
 * the payload and that of the same PID's following packets are gathered into bytes_, and parser_
 * reads them. FieldSource records where each gathered byte lies in the file, so the tree's fields
 * point back to it.
 */
#include "browse/EsPacketTree.h"

#include <algorithm>

#include "core/TransportPacket.h"
#include "es/EsRecognition.h"
#include "es/EsTreeView.h"
#include "platform/File.h"

void TEsPacketTree::Add(const TSFileStream& file, int64_t offset, uint32_t pid, uint32_t streamId,
                        const uint8_t* payload, int32_t size, int32_t payloadAt, FieldTree& tree,
                        FieldTree::Node parent) {
    // An empty payload, or one whose codec is not recognised, adds nothing under parent.
    if (payload == nullptr || size <= 0) return;
    const EsCodec codec = EsCodecFromPayload(streamId, payload, size);
    if (codec == EsCodec::Unknown) return;
    FieldSource source;
    // At most kMaxBytes are held; ReadOn appends the following packets' payload after these first
    // bytes.
    const int32_t first = std::min(size, kMaxBytes);
    std::copy_n(payload, first, bytes_.begin());
    source.Add(offset + payloadAt, first);
    const int32_t held = ReadOn(file, offset, pid, first, source);
    parser_.Reset(codec);
    const FieldTree::Node node = tree.Add(parent, "Elementary stream");
    tree.Add(node,
             std::string("(") + EsCodecName(codec) + ": the headers that start in this packet)");
    tree.SetSource(source);
    EsTreeSink sink(tree, node);
    // Only headers that start in the packet's own `first` bytes reach the sink, carrying file
    // ranges from source; they may read on into all held bytes.
    parser_.Parse(bytes_.data(), first, held, &sink);
    tree.ClearSource();
    // The picture may be named by a slice that starts in a later packet: read all held, unshown.
    if (EsIsVideo(codec)) parser_.Parse(bytes_.data(), held, held);
    const std::string summary = EsSummary(parser_.Format());
    if (!summary.empty()) tree.Add(node, "Format: " + summary);
    const std::string picture = EsPictureText(parser_.Picture(), parser_.Codec());
    if (!picture.empty())
        tree.Add(node, "Picture: " + picture +
                           (parser_.Picture().RandomAccess() ? " (a random access point)" : ""));
    if (sink.Headers() == 0) tree.Add(node, "(no header starts in this packet)");
}

int32_t TEsPacketTree::ReadOn(const TSFileStream& file, int64_t offset, uint32_t pid, int32_t held,
                              FieldSource& source) {
    // Without a file or a packet length, only the packet's own bytes are held.
    if (file.file == nullptr || file.PacketLength <= 0) return held;
    uint8_t packet[kTransportPacketSize];
    int64_t at = offset;
    // n counts every packet length stepped over, of any PID, so at most kLookAhead lengths are
    // looked through.
    for (int32_t n = 0; n < kLookAhead && held < kMaxBytes; ++n) {
        at += file.PacketLength;
        if (!file.PacketPresent(at) ||
            file.file->ReadAt(at, packet, kTransportPacketSize) != kTransportPacketSize)
            break;
        if (packet[0] != 0x47) break;
        // Packets of other PIDs are passed over without ending the look.
        if ((((packet[1] & 0x1F) << 8) | packet[2]) != static_cast<int>(pid)) continue;
        if (packet[1] & 0x40) break;  // the next unit starts
        if (packet[3] & 0xC0) break;  // scrambled
        const uint32_t afc = (packet[3] >> 4) & 3;
        if (!(afc & 1)) continue;
        // With an adaptation field the payload follows its length byte and its body: packet[4] = 7
        // gives start 12 and up to 176 bytes.
        const int32_t start = (afc & 2) ? 5 + packet[4] : 4;
        if (start >= kTransportPacketSize) continue;
        const int32_t take = std::min(kTransportPacketSize - start, kMaxBytes - held);
        std::copy_n(packet + start, take, bytes_.begin() + held);
        source.Add(at + start, take);
        held += take;
    }
    return held;
}
