/*
 * Implements the packets command. It checks FILE, --from and --count, opens the file through the
 * browse layer and asks the browser for up to --count rows, starting at the byte offset of packet
 * N. Each row is then printed as a text line or as one object of a JSON array. An empty result is
 * explained on standard error, either as a read failure or by pointing to where packets resume.
 * The exit status tells apart bad input, an output failure and a read failure, and a read failure
 * is reported only after the rows it left are printed.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "browse/PacketSearch.h"
#include "cli/BrowseCli.h"
#include "cli/Command.h"
#include "cli/JsonOutput.h"
#include "cli/Options.h"

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli packets FILE [--from N] [--count K] [--json]\n"
    "Prints the packet list's rows from packet N (default 0): K rows (default and at most 100,\n"
    "what one refresh of the list yields), one line per row with the eleven cells\n"
    "Offset, PID, ES, PCR, PTS, DTS, PLD, AF, CC, PSI and INFO, each followed by \", \".\n"
    "--json prints the rows as one JSON array instead, one object per row with numbers as\n"
    "numbers: \"offset\", \"pid\", \"stream_id\", \"pcr_ticks\" (27 MHz) and \"pcr_s\",\n"
    "\"pts_ticks\" and \"pts_s\", \"dts_ticks\" and \"dts_s\" (90 kHz), \"payload_unit_start\",\n"
    "\"adaptation_field_control\", \"continuity_counter\", and the texts \"psi\" (the table\n"
    "the packet carries) and \"info\"; null where the row shows nothing.\n";

}  // namespace

int RunPackets(const CommandArgs& args) {
    const Options options(args, {"--from", "--count"}, {"--json", "--help"});
    // --help is tested before Ok(), so the help text is printed even when the rest of the
    // arguments failed to parse.
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("packets", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1) return Fail("packets", "expects one FILE", kExitBadInput);
    // The defaults go through ParseNumber as text, so given and default values take the same path.
    const auto from = ParseNumber(options.Value("--from").value_or("0"));
    const auto count = ParseNumber(options.Value("--count").value_or("100"));
    if (!from || *from < 0) return Fail("packets", "--from expects a packet number", kExitBadInput);
    // The count is capped by the size of the row buffer below, which RefreshPosition fills.
    if (!count || *count < 1 || *count > kRefreshPackets) {
        return Fail("packets", "--count expects a number from 1 to 100", kExitBadInput);
    }

    BrowsedStream stream;
    if (auto failed = OpenBrowsedStream("packets", options.Positional()[0], stream)) return *failed;
    // Packet numbers count from zero, so a file of 500 packets accepts --from 0 to 499.
    if (*from >= stream.info.packets) {
        return Fail("packets",
                    "packet " + std::to_string(*from) + " is out of range (the file has " +
                        std::to_string(stream.info.packets) + " packets)",
                    kExitBadInput);
    }
    // The buffer is sized for the largest allowed count. grayMark is an out-parameter of the call
    // and is not read afterwards.
    std::vector<TTSPacketInfo> rows(kRefreshPackets);
    int32_t grayMark = 0;
    const int32_t made = stream.browser->RefreshPosition(
        stream.PacketOffset(*from), static_cast<int32_t>(*count), rows.data(), grayMark);
    // When no row comes back, a read error takes precedence. Otherwise the next packet start is
    // searched for in the 16 << 20 = 16,777,216 bytes after the offset. Execution then goes on, so
    // --json still prints an empty array.
    if (made <= 0) {
        if (const auto status = stream.ReadFailure("packets")) return *status;
        // A stretch without packets (zeros of a sparse or damaged file): say where they resume.
        constexpr int64_t kWindow = int64_t{16} << 20;
        const int64_t offset = stream.PacketOffset(*from);
        if (const auto next =
                FindNextPacketStart(stream.file, stream.info.packetLength, offset, kWindow)) {
            std::fprintf(stderr, "no packet at offset %lld; the next one is at offset %lld\n",
                         static_cast<long long>(offset), static_cast<long long>(*next));
        } else {
            std::fprintf(stderr, "no packet at offset %lld nor in the 16 MiB after it\n",
                         static_cast<long long>(offset));
        }
    }
    // One RowCells is reused for every row. RowCellTexts refills it before the row is printed or
    // turned into JSON.
    RowCells cells;
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (int32_t i = 0; i < made; ++i) {
        RowCellTexts(rows[static_cast<size_t>(i)], cells);
        if (options.Has("--json"))
            json.push_back(PacketJson(rows[static_cast<size_t>(i)], cells));
        else
            std::fputs(RowCopyLine(cells, "\n").c_str(), stdout);
    }
    // The JSON array is written once, after the loop. A failed print or flush turns into
    // kExitOutputFailed rather than a success status.
    if (options.Has("--json") && !PrintJson(json)) return kExitOutputFailed;
    if (std::fflush(stdout) != 0) return kExitOutputFailed;
    // The rows around a bad sector are listed; the one line then says what was left out.
    return stream.ReadFailure("packets").value_or(kExitOk);
}
