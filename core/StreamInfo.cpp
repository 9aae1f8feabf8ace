/*
 * Fills a StreamInfo from a path: the file is opened for its size and so that an open failure can
 * report its reason, then IsTS reopens it by path to detect the layout, and the packet count
 * follows from that layout.
 */
#include "core/StreamInfo.h"

#include "core/StreamDetection.h"
#include "platform/File.h"

StreamInfoError ReadStreamInfo(const std::string& path, StreamInfo& info, std::string* reason) {
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        if (reason) *reason = file.LastError();
        return StreamInfoError::CannotOpen;
    }
    info = StreamInfo{};
    info.path = path;
    info.size = file.Size();
    if (!IsTS(path, info.packetLength, info.junkLength)) return StreamInfoError::NotTransportStream;
    info.packets = CountTransportPackets(info.size, info.packetLength, info.junkLength);
    return StreamInfoError::None;
}
