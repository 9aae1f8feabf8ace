#include "browser/StatusTexts.h"

QString GroupedNumber(int64_t value) {
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString OffsetText(int64_t offset) {
    return QStringLiteral("0x%1")
        .arg(static_cast<qulonglong>(offset), 16, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("0X"), QLatin1String("0x"));
}

QString DocumentStatusText(int32_t packetLength, int32_t junk, int64_t packets, int64_t size) {
    return QStringLiteral("%1-byte packets   Junk %2 bytes   %3 packets   %4 bytes")
        .arg(packetLength)
        .arg(junk)
        .arg(GroupedNumber(packets), GroupedNumber(size));
}

QString SelectionStatusText(int64_t packet, int64_t offset) {
    return QStringLiteral("Packet %1 at %2").arg(GroupedNumber(packet), OffsetText(offset));
}

QString NoPacketStatusText(int64_t position, int64_t nextPacket, int64_t nextOffset,
                           int64_t searched) {
    if (nextOffset < 0) {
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
