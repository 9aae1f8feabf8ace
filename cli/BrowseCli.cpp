/*
 * Opens a capture for the browsing subcommands and turns failures into a message and an exit
 * status. Detection of packet and junk length comes first; the file is then opened and handed to a
 * new packet browser. After browsing, ReadFailure reports a stored read failure with its offset.
 */
#include "cli/BrowseCli.h"

#include <cstdio>

#include "cli/Command.h"
#include "cli/Options.h"

std::optional<int> BrowsedStream::ReadFailure(const char* command) const {
    const auto failure = browser->TakeReadFailure();
    if (!failure) return std::nullopt;
    return Fail(
        command,
        "cannot read the file at offset " + std::to_string(failure->Offset) + ": " + failure->Error,
        kExitBadInput);
}

std::optional<int> OpenBrowsedStream(const char* command, const std::string& path,
                                     BrowsedStream& stream) {
    std::string reason;
    switch (ReadStreamInfo(path, stream.info, &reason)) {
        case StreamInfoError::CannotOpen:
            return Fail(command, "cannot open '" + path + "': " + reason, kExitBadInput);
        case StreamInfoError::NotTransportStream:
            // This message goes out as a plain line rather than through Fail, yet still gives bad
            // input.
            std::fputs("Not valid transport stream\n", stderr);
            return kExitBadInput;
        case StreamInfoError::None:
            break;
    }
    // The file is opened a second time after detection; failing here reports the file's own last
    // error.
    if (!stream.file.Open(path, File::Mode::Read)) {
        return Fail(command, "cannot open '" + path + "': " + stream.file.LastError(),
                    kExitBadInput);
    }
    stream.browser = std::make_unique<TPacketBrowser>();
    stream.browser->Open(
        MakeTSFileStream(stream.file, stream.info.packetLength, stream.info.junkLength));
    return std::nullopt;
}
