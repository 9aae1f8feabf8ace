/*
 * Checks a file before it replaces the open document. The checks run in order: open, read the
 * first packet's bytes, test for an empty file, then run stream detection. The first failure
 * returns the user's message. An empty result means the file is usable, and Length and Junk have
 * been set by IsTS.
 */
#include "browser/StreamFileCheck.h"

#include "core/StreamDetection.h"
#include "core/TransportPacket.h"
#include "platform/File.h"

QString CannotOpenText(const QString& FileName, const std::string& Error) {
    return QStringLiteral("Cannot open %1: %2").arg(FileName, QString::fromStdString(Error));
}

QString StreamFileProblem(const QString& FileName, int32_t& Length, int32_t& Junk) {
    File candidate;
    if (!candidate.Open(FileName.toStdString(), File::Mode::Read))
        return CannotOpenText(FileName, candidate.LastError());
    // A disk that fails is no stream that is not valid: say which it is.
    uint8_t first[kTransportPacketSize];
    // Only a negative result counts as a read failure, so a file shorter than one packet gets past
    // this test.
    if (candidate.ReadAt(0, first, sizeof first) < 0) {
        return QStringLiteral("Cannot read %1: %2")
            .arg(FileName, QString::fromStdString(candidate.LastError()));
    }
    // Size is checked before detection, so an empty file gets its own message and not the one
    // about sync bytes.
    if (candidate.Size() == 0)
        return kNotValidStream + QStringLiteral("\n\n%1 is empty (0 bytes).").arg(FileName);
    if (!IsTS(FileName.toStdString(), Length, Junk)) {
        return kNotValidStream +
               QStringLiteral(
                   "\n\n%1: no run of sync bytes (0x47) 188, 192, 204 or 212 bytes "
                   "apart in its first 3,072 bytes.")
                   .arg(FileName);
    }
    return {};
}
