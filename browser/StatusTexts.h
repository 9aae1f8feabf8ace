#pragma once
// The texts of the window's status bar.
#include <QString>
#include <cstdint>
#include <string>

// Bytes a packet has before its sync byte: the arrival stamp of a 192-byte packet.
int32_t PacketLead(int32_t packetLength);
// Packet length, leading junk (the first 192-byte packet's stamp is not junk), packet count,
// file size and the bytes of a partial packet at the end of the open file.
QString DocumentStatusText(int32_t packetLength, int32_t junk, int64_t packets, int64_t size);
// The selected packet's number and where it starts (`offset` is its sync byte's).
QString SelectionStatusText(int64_t packet, int64_t offset, int32_t packetLength);
// Where the list found no packet: the next packet, or none within `searched` bytes.
QString NoPacketStatusText(int64_t position, int64_t nextPacket, int64_t nextOffset,
                           int64_t searched);
QString SearchProgressText(int percent);
// A read that failed while browsing; the packets there are left out of the list.
QString ReadFailureStatusText(int64_t offset, const std::string& error);
// The file got shorter or longer while open.
QString ShorterFileStatusText(int64_t before, int64_t now);
QString GrownFileStatusText(int64_t now);
// The selected row's packet cannot be read where the row says: the file ends before it.
QString PacketGoneStatusText(int64_t offset, int64_t size);
// After File > Reload: the packet count and how it changed.
QString ReloadStatusText(int64_t packetsBefore, int64_t packetsNow);
// A number with thousands separated by commas.
QString GroupedNumber(int64_t value);
// An offset as the list shows it, 0x and 16 hexadecimal digits.
QString OffsetText(int64_t offset);
