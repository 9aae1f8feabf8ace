/*
 * Reads single packets from a file described by a TSFileStream and builds that description; the
 * stream keeps a pointer to the File and a Size taken at construction, so reads past that size or
 * short reads give false.
 */
#include "core/TSFileStream.h"

bool TSFileStream::ReadPacket(int64_t offset, uint8_t* packet) const {
    if (file == nullptr || !PacketPresent(offset)) return false;
    return file->ReadAt(offset, packet, kTransportPacketSize) == kTransportPacketSize;
}

TSFileStream MakeTSFileStream(const File& file, int32_t PacketLength, int32_t JunkLength) {
    TSFileStream stream;
    stream.file = &file;
    stream.Size = file.Size();
    stream.PacketLength = PacketLength;
    stream.JunkLength = JunkLength;
    return stream;
}
