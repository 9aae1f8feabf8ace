// The demultiplexer over the packets of a stream, in PES and in elementary-stream mode, its
// outputs delivered in memory. Every delivered slice lies inside the packet it came from.
#include <cstdlib>

#include "fuzz/FuzzStream.h"
#include "operations/MPEGTSDemultiplexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzStream stream;
    if (!stream.Lay(data, size)) return 0;
    const std::vector<uint8_t>& image = stream.Image();
    const auto length = static_cast<size_t>(stream.PacketLength());
    for (bool pes : {true, false}) {
        TMPEGTSDemultiplexer demux;
        const uint8_t* packet = nullptr;
        demux.SetCallbacks(
            nullptr,
            [&](const uint8_t* out, int32_t got, int32_t, int64_t) {
                if (got < 0 || out < packet || out + got > packet + kTransportPacketSize)
                    std::abort();
                return true;
            },
            pes);
        for (size_t at = static_cast<size_t>(stream.JunkLength());
             at + kTransportPacketSize <= image.size(); at += length) {
            packet = image.data() + at;
            demux.AddPacket(packet, kTransportPacketSize);
        }
        demux.Close();
    }
    return 0;
}
