#pragma once
// Whether a file can be opened as a capture, checked before the open document is let go.
#include <QString>
#include <cstdint>
#include <string>

inline const QString kNotValidStream = QStringLiteral("Not valid transport stream");

// "Cannot open FILE: reason".
QString CannotOpenText(const QString& FileName, const std::string& Error);

// Why `FileName` cannot be browsed (the message for the user), or empty with its packet length
// and junk length when it can.
QString StreamFileProblem(const QString& FileName, int32_t& Length, int32_t& Junk);
