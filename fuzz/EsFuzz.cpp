// The elementary-stream header parsers, with and without their tree, and the recognition of a
// stream from its payload or from a PMT entry's descriptors.
// Input: a codec selector (beyond the list: recognised from the payload), a PES stream_id, the
// share of the bytes that counts as the first packet, then the payload bytes.
#include "es/EsParser.h"
#include "es/EsRecognition.h"
#include "es/EsTreeView.h"

namespace {
constexpr EsCodec kCodecs[] = {EsCodec::Mpeg2Video, EsCodec::H264,    EsCodec::H265,
                               EsCodec::MpegAudio,  EsCodec::AacAdts, EsCodec::AacLatm,
                               EsCodec::Ac3,        EsCodec::Eac3};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1 << 16) return 0;
    const uint8_t selector = data[0], streamId = data[1], share = data[2];
    const uint8_t* payload = data + 3;
    const int32_t total = static_cast<int32_t>(size - 3);
    const int32_t first = total * (share + 1) / 256;
    const EsCodec codec = selector < std::size(kCodecs)
                              ? kCodecs[selector]
                              : EsCodecFromPayload(streamId, payload, total);
    static EsParser parser;
    parser.Reset(codec);
    parser.Parse(payload, total, total);
    parser.Parse(payload, first, total);
    FieldTree tree;
    tree.SetSource(FieldSource(1000, total));
    EsTreeSink sink(tree, FieldTree::kTop);
    parser.Parse(payload, first, total, &sink);
    tree.ToText("  ");
    EsSummary(parser.Format());
    EsPixelFormat(parser.Format());
    EsPictureText(parser.Picture(), parser.Codec());
    // The same bytes as a PMT entry's descriptor loop.
    EsCodecFromPmt(selector, payload, total);
    return 0;
}
