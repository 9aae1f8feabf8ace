/*
 * Implements the info subcommand. ReadStreamInfo measures the file, and its result is printed
 * either as key: value lines or as one JSON object. Open failures and files that are not transport
 * streams both end with the bad-input status.
 */
#include <cstdio>
#include <string>

#include "cli/Command.h"
#include "cli/Options.h"
#include "core/StreamInfo.h"

namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

constexpr const char* kHelp =
    "usage: tessaly-cli info FILE [--json]\n"
    "Prints the file's size, packet length, junk length (bytes before the first packet)\n"
    "and the number of transport packets, one 'key: value' per line, or with --json as one\n"
    "JSON object {\"file\", \"size_bytes\", \"packet_length\", \"junk_length\", \"packets\"}\n"
    "(numbers as numbers).\n";

}  // namespace

int RunInfo(const CommandArgs& args) {
    const Options options(args, {}, {"--json", "--help"});
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("info", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1) return Fail("info", "expects one FILE", kExitBadInput);

    StreamInfo info;
    std::string reason;
    switch (ReadStreamInfo(options.Positional()[0], info, &reason)) {
        // The reason filled in by ReadStreamInfo is added after the path.
        case StreamInfoError::CannotOpen:
            return Fail("info", "cannot open '" + options.Positional()[0] + "': " + reason,
                        kExitBadInput);
        case StreamInfoError::NotTransportStream:
            // This message is printed without the "tessaly-cli info:" prefix that Fail would add.
            std::fputs("Not valid transport stream\n", stderr);
            return kExitBadInput;
        case StreamInfoError::None:
            break;
    }
    if (options.Has("--json")) {
        std::printf(
            "{\"file\": %s, \"size_bytes\": %lld, \"packet_length\": %d, \"junk_length\": %d, "
            "\"packets\": %lld}\n",
            JsonString(info.path).c_str(), static_cast<long long>(info.size), info.packetLength,
            info.junkLength, static_cast<long long>(info.packets));
    } else {
        // The plain form prints the path as it is; only the JSON form escapes it.
        std::printf("file: %s\nsize: %lld\npacket_length: %d\njunk_length: %d\npackets: %lld\n",
                    info.path.c_str(), static_cast<long long>(info.size), info.packetLength,
                    info.junkLength, static_cast<long long>(info.packets));
    }
    // A failed flush means part of the output may be missing, which is reported as an output
    // failure.
    return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
}
