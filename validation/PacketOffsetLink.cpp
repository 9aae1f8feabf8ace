/*
 * Finds the first "Packet Offset: 0x" tag in a message and reads the hex digits after it as a file
 * offset. MarkPacket uses that offset to keep, for each packet, the largest severity among the
 * Warnings and Errors that name it.
 */
#include "validation/PacketOffsetLink.h"

#include <algorithm>

#include "contract/VantorControlInterface.h"

std::optional<int64_t> PacketOffsetInMessage(std::string_view Message) {
    constexpr std::string_view kTag = "Packet Offset: 0x";
    const size_t at = Message.find(kTag);
    if (at == std::string_view::npos) return std::nullopt;
    uint64_t value = 0;
    int digits = 0;
    // Digits are read until the first non-hex character: "0x1F4 bad" gives 0x1, then 0x1F, then
    // 0x1F4 = 500.
    for (size_t i = at + kTag.size(); i < Message.size(); ++i, ++digits) {
        const char c = Message[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) break;
        // More than 16 digits, or a value past the signed range, names no packet of a file.
        if (digits == 16 || value > (static_cast<uint64_t>(INT64_MAX) >> 4)) return std::nullopt;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    if (digits == 0) return std::nullopt;
    return static_cast<int64_t>(value);
}

void MarkPacket(PacketMarks& Marks, const TReportMessage& Message) {
    if (Message.ReportType != kReportWarning && Message.ReportType != kReportError) return;
    const auto offset = PacketOffsetInMessage(Message.ReportMessage);
    if (!offset) return;
    // A new offset enters the map at zero, so the first message naming it sets its value.
    int32_t& worst = Marks[*offset];
    worst = std::max(worst, Message.ReportType);
}
