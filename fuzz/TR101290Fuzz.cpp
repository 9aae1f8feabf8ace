// The TR 101 290 checks with every indicator on, over the packets of a stream at their file
// offsets (arrival stamps for 192-byte packets), with a loss of sync wherever a packet start
// lacks its sync byte in the input as given.
#include "fuzz/FuzzStream.h"
#include "plugin/TR101290Monitor.h"

namespace {

constexpr size_t kTransportBytes = 188;

struct NoSink : TR101290Monitor::Sink {
    void Finding(int32_t, int32_t, const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzStream stream;
    if (!stream.Lay(data, size)) return 0;
    const std::vector<uint8_t>& image = stream.Image();
    const auto length = static_cast<size_t>(stream.PacketLength());
    static const TR101290Settings settings;
    static NoSink sink;
    // Built once, started for each input as a validation run starts it: it is large.
    static TR101290Monitor monitor;
    monitor.Start(settings, &sink);
    monitor.SetPacketLength(static_cast<uint32_t>(length));
    int32_t badInARow = 0;
    for (size_t at = static_cast<size_t>(stream.JunkLength()); at + kTransportBytes <= image.size();
         at += length) {
        // The input's own byte at the packet start decides, before the layout forced 0x47 there.
        if (data[2 + at] != 0x47 && (data[2 + at] & 0x0F) == 0) {
            monitor.SyncLost(static_cast<int64_t>(at), ++badInARow);
            continue;
        }
        badInARow = 0;
        const uint8_t* stamp =
            length == 192 && at + 192 <= image.size() ? &image[at + kTransportBytes] : nullptr;
        monitor.Packet(&image[at], static_cast<int64_t>(at), stamp);
    }
    monitor.Finish();
    return 0;
}
