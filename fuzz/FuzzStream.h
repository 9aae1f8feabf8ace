#pragma once
// Turns a fuzzer's input into a transport stream (in memory, and on a memory file for the code
// that reads files), so that the fuzzers reach the decoders instead of stopping at stream
// detection: the first byte chooses the packet length, the second the junk before the first
// packet, and every packet start gets its sync byte.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/TSFileStream.h"
#include "platform/File.h"

class FuzzStream {
  public:
    FuzzStream() : fd_(::memfd_create("tessaly-fuzz", 0)) {}
    ~FuzzStream() {
        if (fd_ >= 0) ::close(fd_);
    }
    FuzzStream(const FuzzStream&) = delete;
    FuzzStream& operator=(const FuzzStream&) = delete;

    // Lays the input out as a stream in Image(); false when it is too short to hold a choice
    // of layout.
    bool Lay(const uint8_t* data, size_t size) {
        if (size < 2) return false;
        static constexpr int32_t kLengths[] = {188, 192, 204, 188};
        packetLength_ = kLengths[data[0] & 3];
        junkLength_ = data[1] % 64;
        image_.assign(data + 2, data + size);
        for (size_t at = static_cast<size_t>(junkLength_); at < image_.size();
             at += static_cast<size_t>(packetLength_))
            image_[at] = 0x47;
        return true;
    }

    // Lays the input out and writes it to the memory file.
    bool Write(const uint8_t* data, size_t size) {
        if (fd_ < 0 || !Lay(data, size)) return false;
        return ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, image_.data(), image_.size(), 0) ==
                                               static_cast<ssize_t>(image_.size());
    }

    // Lays the input out, writes it and opens the memory file for reading with its layout.
    bool Open(const uint8_t* data, size_t size, File& file, TSFileStream& layout) {
        if (!Write(data, size) || !file.Open(Path(), File::Mode::Read)) return false;
        layout = MakeTSFileStream(file, packetLength_, junkLength_);
        return true;
    }

    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    const std::vector<uint8_t>& Image() const { return image_; }
    int32_t PacketLength() const { return packetLength_; }
    int32_t JunkLength() const { return junkLength_; }

  private:
    int fd_;
    std::vector<uint8_t> image_;
    int32_t packetLength_ = 188;
    int32_t junkLength_ = 0;
};
