/*
 * Builds the status bar texts. Most of them share GroupedNumber for counts and OffsetText for
 * positions. PacketLead supplies the 4-byte arrival stamp of 192-byte packets, which changes both
 * the junk that is reported and the offset where a packet is said to start.
 */
#include "browser/StatusTexts.h"

#include <algorithm>

QString GroupedNumber(int64_t value) {
    // The sign is dropped first so that commas go between digits only. For example, -1234567
    // becomes "1234567", then "1,234,567", then "-1,234,567".
    QString digits = QString::number(value < 0 ? -value : value);
    // Commas are inserted from the right end leftwards, so each insertion leaves the earlier
    // positions valid: at index 4 and then at index 1 for seven digits.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString OffsetText(int64_t offset) {
    // toUpper also turns the "x" upper case, so replace restores it: 255 gives
    // "0x00000000000000FF".
    return QStringLiteral("0x%1")
        .arg(static_cast<qulonglong>(offset), 16, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("0X"), QLatin1String("0x"));
}

int32_t PacketLead(int32_t packetLength) {
    return packetLength == 192 ? 4 : 0;
}

QString DocumentStatusText(int32_t packetLength, int32_t junk, int64_t packets, int64_t size) {
    // A 192-byte packet starts with its arrival stamp: the 4 bytes before the first sync byte
    // are the first packet's, not junk.
    const int32_t lead = std::min(PacketLead(packetLength), junk);
    QString text = QStringLiteral("%1-byte packets").arg(packetLength);
    if (lead > 0) text += QStringLiteral(" (%1-byte arrival stamp first)").arg(lead);
    // Junk is shown when there is no stamp or when there are more bytes than the stamp. For
    // 192-byte packets, junk 4 shows only the stamp, and junk 10 shows "Junk 6 bytes". For
    // 188-byte packets, junk 0 shows "Junk 0 bytes".
    if (lead == 0 || junk > lead) text += QStringLiteral("   Junk %1 bytes").arg(junk - lead);
    text +=
        QStringLiteral("   %1 packets   %2 bytes").arg(GroupedNumber(packets), GroupedNumber(size));
    // For example, a size of 1000 with no junk and 5 packets of 188 bytes (940 bytes) leaves 60
    // bytes over.
    const int64_t leftOver = size - (junk - lead) - packets * packetLength;
    if (packets > 0 && leftOver > 0)
        text += QStringLiteral("   %1 bytes left over at the end").arg(GroupedNumber(leftOver));
    return text;
}

// For example, a 192-byte packet whose sync byte is at 0x104 is reported at 0x100.
QString SelectionStatusText(int64_t packet, int64_t offset, int32_t packetLength) {
    // Packets are addressed where they start, at the stamp of a 192-byte packet.
    return QStringLiteral("Packet %1 at %2")
        .arg(GroupedNumber(packet), OffsetText(offset - PacketLead(packetLength)));
}

QString NoPacketStatusText(int64_t position, int64_t nextPacket, int64_t nextOffset,
                           int64_t searched) {
    // A negative nextOffset means no packet was found within the searched range.
    if (nextOffset < 0) {
        // searched >> 20 counts whole MiB and rounds down, so 1.5 MiB is shown as 1.
        return QStringLiteral("No packet at %1 nor in the %2 MiB after it")
            .arg(OffsetText(position))
            .arg(searched >> 20);
    }
    return QStringLiteral("No packet at %1; the next one is packet %2 at %3")
        .arg(OffsetText(position), GroupedNumber(nextPacket), OffsetText(nextOffset));
}

QString SearchProgressText(int percent) {
    return QStringLiteral("Searching: %1 % of the file (Esc cancels)").arg(percent);
}

QString ReadFailureStatusText(int64_t offset, const std::string& error) {
    return QStringLiteral("Cannot read the file at %1: %2; the packets there are left out")
        .arg(OffsetText(offset), QString::fromStdString(error));
}

QString ShorterFileStatusText(int64_t before, int64_t now) {
    return QStringLiteral("The file got shorter: %1 bytes now, %2 before (cut by another program?)")
        .arg(GroupedNumber(now), GroupedNumber(before));
}

QString PacketGoneStatusText(int64_t offset, int64_t size) {
    return QStringLiteral("No packet at %1: the file ends at %2 bytes (it got shorter?)")
        .arg(OffsetText(offset), GroupedNumber(size));
}

QString GrownFileStatusText(int64_t now) {
    return QStringLiteral(
               "The file has grown to %1 bytes: File > Reload (F5) shows its new packets")
        .arg(GroupedNumber(now));
}

QString ReloadStatusText(int64_t packetsBefore, int64_t packetsNow) {
    // For example, going from 100 packets to 90 gives a change of -10, shown as "10 fewer".
    const int64_t change = packetsNow - packetsBefore;
    if (change == 0)
        return QStringLiteral("Reloaded: %1 packets, as before").arg(GroupedNumber(packetsNow));
    return QStringLiteral("Reloaded: %1 packets, %2 %3")
        .arg(GroupedNumber(packetsNow), GroupedNumber(change < 0 ? -change : change),
             change > 0 ? QStringLiteral("new") : QStringLiteral("fewer"));
}
