/*
 * Checks and formats the PIDs typed into the operation dialogs. The parser refuses a text in three
 * stages: its shape, then its digits, then its range. Each refusal sets the message the user is
 * shown.
 */
#include "browser/PIDInput.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsHexDigit(QChar c) {
    // Only ASCII characters can count as hexadecimal digits; no other character reaches
    // std::isxdigit.
    return c.unicode() < 128 && std::isxdigit(c.toLatin1()) != 0;
}

}  // namespace

std::optional<uint16_t> ParseTypedPID(const QString& Text, QString& Message) {
    if (Text.size() != 6 || Text[0] != QLatin1Char('0') || Text[1] != QLatin1Char('x')) {
        Message = QStringLiteral("PID must be in 0xXXXX format.");
        return std::nullopt;
    }
    const QStringView digits = QStringView(Text).mid(2);
    if (!std::all_of(digits.begin(), digits.end(), IsHexDigit)) {
        Message = Text + QStringLiteral(" is invalid PID.");
        return std::nullopt;
    }
    // The four characters are known to be hexadecimal digits by now, so the conversion succeeds.
    // For example, "0x2000" gives 8192, which is over 0x1FFF and is refused below.
    const uint value = digits.toUInt(nullptr, 16);
    if (value > 0x1FFF) {
        Message = Text + QStringLiteral(" is out of range.");
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

QString DialogPIDText(uint16_t PID) {
    // The value is padded to four digits with '0', so PID 0x11 gives "0x0011".
    return QStringLiteral("0x%1").arg(PID, 4, 16, QLatin1Char('0'));
}
