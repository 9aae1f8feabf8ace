#pragma once
// Messages that name a packet ("Packet Offset: 0x…") lead back to it in the browser.
#include <cstdint>
#include <optional>
#include <string_view>

// The file offset of the packet the message names, or nothing when it names none.
std::optional<int64_t> PacketOffsetInMessage(std::string_view Message);

#include <map>

#include "validation/ReportMessage.h"

// Packets named by Warnings and Errors: file offset → the worst severity naming it.
using PacketMarks = std::map<int64_t, int32_t>;

// Adds the packet the message names when the message is a Warning or an Error.
void MarkPacket(PacketMarks& Marks, const TReportMessage& Message);
