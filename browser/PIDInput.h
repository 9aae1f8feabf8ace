#pragma once
#include <QString>
#include <cstdint>
#include <optional>

// Reads a PID typed as "0x" followed by four hexadecimal digits (0x0000-0x1FFF). On a refusal,
// `Message` holds what the user is told.
std::optional<uint16_t> ParseTypedPID(const QString& Text, QString& Message);

// A PID as the operation dialogs list it: "0x" and four lower-case hexadecimal digits.
QString DialogPIDText(uint16_t PID);
