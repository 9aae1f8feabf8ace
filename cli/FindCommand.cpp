/*
 * Implements the find subcommand, which searches forward through a transport stream for random
 * access points. FindPacketForward scans from a start offset using a query whose byte test is the
 * TPesPictureReader's IsRandomAccess. For each hit, the packet and up to 63 following packets are
 * read back so that Reason can explain the hit with the same reader. Searching resumes one packet
 * past each hit until the requested count is reached or nothing more is found.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "browse/PacketPicture.h"
#include "browse/PacketSearch.h"
#include "cli/BrowseCli.h"
#include "cli/Command.h"
#include "cli/Options.h"
#include "core/TextFormat.h"
#include "core/TransportPacket.h"

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli find FILE --rap [--from N] [--count K] [--pid PID]\n"
    "Finds the next random access points from packet N (default 0): packets whose adaptation\n"
    "field sets random_access_indicator, or that start a video PES beginning an IDR or IRAP\n"
    "picture, or an I picture after a sequence header. Prints one line per packet found, at\n"
    "most K (default 1): its number, offset, PID and what makes it one. --pid PID (0x0100 or\n"
    "256) looks at that PID only. Exit status 0 when one was found, 1 when none was.\n";

// Why the packet (with the bytes after it up to `end`) is a random access point.
std::string Reason(const uint8_t* packet, const uint8_t* end, int32_t packetLength,
                   TPesPictureReader& reader) {
    std::string reason;
    // The adaptation-field flag and a picture found in the PES can both apply; when they do, the
    // two reasons are joined with a comma.
    if (HasRandomAccessIndicator(packet)) reason = "random_access_indicator";
    EsPicture picture;
    EsCodec codec = EsCodec::Unknown;
    // Read fills picture and codec. A picture that EsPictureText cannot name adds nothing to the
    // reason.
    if (reader.Read(packet, end, packetLength, picture, codec)) {
        const std::string text = EsPictureText(picture, codec);
        if (!text.empty()) {
            if (!reason.empty()) reason += ", ";
            reason += std::string(EsCodecName(codec)) + " " + text + " picture";
        }
    }
    return reason;
}

}  // namespace

int RunFind(const CommandArgs& args) {
    const Options options(args, {"--from", "--count", "--pid"}, {"--rap", "--help"});
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("find", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1) return Fail("find", "expects one FILE", kExitBadInput);
    if (!options.Has("--rap")) return Fail("find", "expects what to find: --rap", kExitBadInput);
    const auto from = ParseNumber(options.Value("--from").value_or("0"));
    const auto count = ParseNumber(options.Value("--count").value_or("1"));
    // -1 stands for "no --pid given"; the range check below allows it, and it is passed to the
    // query unchanged.
    const auto pid = ParseNumber(options.Value("--pid").value_or("-1"));
    if (!from || *from < 0) return Fail("find", "--from expects a packet number", kExitBadInput);
    if (!count || *count < 1)
        return Fail("find", "--count expects a positive number", kExitBadInput);
    if (!pid || *pid < -1 || *pid > 0x1FFF)
        return Fail("find", "--pid expects a PID from 0 to 0x1FFF", kExitBadInput);

    BrowsedStream stream;
    if (auto failed = OpenBrowsedStream("find", options.Positional()[0], stream)) return *failed;
    TPesPictureReader reader;
    const int32_t length = stream.info.packetLength;
    PacketQuery query;
    query.pid = static_cast<int32_t>(*pid);
    // The reader is captured by reference and is the same object Reason uses afterwards.
    query.bytes = [&reader, length](const uint8_t* packet, const uint8_t* end, int64_t) {
        return reader.IsRandomAccess(packet, end, length);
    };
    // The start offset is packet N's byte offset within the file, which PacketOffset works out.
    int64_t start = stream.PacketOffset(*from);
    int64_t found = 0;
    while (found < *count) {
        const auto hit = FindPacketForward(stream.file, stream.info.packetLength, start, query);
        if (!hit) break;
        // The packet and those after it, for the picture's headers.
        std::vector<uint8_t> block(static_cast<size_t>(length) * 64);
        const int64_t got = stream.file.ReadAt(*hit, block.data(), block.size());
        // Fewer bytes than one transport packet means there is nothing to report, so the search
        // stops.
        if (got < kTransportPacketSize) break;
        const uint8_t* packet = block.data();
        // The packet number counts from the end of the leading junk, so with 4 junk bytes,
        // 188-byte packets and a hit at 380, the result is (380 - 4) / 188 = 2.
        const int64_t number = (*hit - stream.info.junkLength) / stream.info.packetLength;
        // The PID is the low 5 bits of byte 1 followed by byte 2, which gives 13 bits.
        const uint32_t hitPid = (uint32_t(packet[1] & 0x1F) << 8) | packet[2];
        std::printf("packet %lld offset %s PID %s: %s\n", static_cast<long long>(number),
                    HexStr(static_cast<uint64_t>(*hit), 8).c_str(), HexStr(hitPid, 4).c_str(),
                    Reason(packet, packet + got, length, reader).c_str());
        ++found;
        // Starting one packet after the hit keeps the search from finding the same packet again.
        start = *hit + stream.info.packetLength;
    }
    // Output is flushed and checked before success is judged, so a write error wins over any
    // result.
    if (std::fflush(stdout) != 0) return kExitOutputFailed;
    if (found == 0) std::fputs("no random access point found\n", stderr);
    // Finding nothing returns kExitDefects, which is the status 1 the help text promises.
    return found > 0 ? kExitOk : kExitDefects;
}
