#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/TSFileStream.h"
#include "platform/File.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

// A stream opened for the decoders: synthetic bytes written to a temporary file, or a fixture.
class StreamFile {
  public:
    StreamFile(const std::vector<uint8_t>& bytes, int32_t packetLength = 188, int32_t junk = 0) {
        WriteWholeFile(dir_.File("stream.ts"), bytes);
        Open(dir_.File("stream.ts"), packetLength, junk);
    }
    StreamFile(const std::string& path, int32_t packetLength, int32_t junk = 0) {
        Open(path, packetLength, junk);
    }

    bool Ok() const { return file_.IsOpen(); }
    const TSFileStream& Stream() const { return stream_; }
    int64_t Offset(int64_t index) const {
        return stream_.JunkLength + index * stream_.PacketLength;
    }
    int64_t Count() const {
        int64_t n = 0;
        while (stream_.PacketPresent(Offset(n))) ++n;
        return n;
    }
    // The 188 transport bytes of packet `index`.
    std::vector<uint8_t> Packet(int64_t index) const {
        std::vector<uint8_t> packet(188);
        stream_.ReadPacket(Offset(index), packet.data());
        return packet;
    }

  private:
    void Open(const std::string& path, int32_t packetLength, int32_t junk) {
        file_.Open(path, File::Mode::Read);
        stream_.file = &file_;
        stream_.Size = file_.Size();
        stream_.PacketLength = packetLength;
        stream_.JunkLength = junk;
    }

    TempDir dir_;
    File file_;
    TSFileStream stream_;
};

// Packets laid out with the given packet length after `junk` bytes of 0x00; each packet's
// bytes beyond its 188 are 0x00.
inline std::vector<uint8_t> LayPackets(const std::vector<std::vector<uint8_t>>& packets,
                                       int packetLength = 188, int junk = 0) {
    std::vector<uint8_t> out(static_cast<size_t>(junk), 0x00);
    for (const auto& p : packets) {
        out.insert(out.end(), p.begin(), p.end());
        out.insert(out.end(), static_cast<size_t>(packetLength - 188), 0x00);
    }
    return out;
}
