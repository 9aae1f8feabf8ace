#include <cstdio>
#include <string>
#include <vector>

#include "cli/BrowseCli.h"
#include "cli/Command.h"
#include "cli/Options.h"

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli tree FILE (--packet N | --offset X) [--flat]\n"
    "Prints the detail tree of one packet, one node per line, indented by two blanks per level;\n"
    "--flat prints the tree's Copy text instead. The packet is given by its number or by the\n"
    "offset of its sync byte (decimal or 0x-hexadecimal).\n";

}  // namespace

int RunTree(const CommandArgs& args) {
    const Options options(args, {"--packet", "--offset"}, {"--flat", "--help"});
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("tree", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1) return Fail("tree", "expects one FILE", kExitBadInput);
    if (options.Has("--packet") == options.Has("--offset")) {
        return Fail("tree", "expects either --packet N or --offset X", kExitBadInput);
    }
    const bool byOffset = options.Has("--offset");
    const auto given = ParseNumber(*options.Value(byOffset ? "--offset" : "--packet"));
    if (!given || *given < 0)
        return Fail("tree", byOffset ? "--offset expects a number" : "--packet expects a number",
                    kExitBadInput);

    BrowsedStream stream;
    if (auto failed = OpenBrowsedStream("tree", options.Positional()[0], stream)) return *failed;
    int64_t index = *given;
    if (byOffset) {
        if (!stream.browser->FileStream().IsPacketStart(*given)) {
            return Fail("tree",
                        "offset " + std::to_string(*given) + " is not the start of a packet",
                        kExitBadInput);
        }
        index = (*given - stream.info.junkLength) / stream.info.packetLength;
    }
    if (index >= stream.info.packets) {
        return Fail("tree",
                    (byOffset ? "offset " + std::to_string(*given) + " lies past the last packet"
                              : "packet " + std::to_string(index) + " is out of range") +
                        " (the file has " + std::to_string(stream.info.packets) + " packets)",
                    kExitBadInput);
    }
    // The packet's row gives its table code and leaves the PAT in force as the list has it.
    const int64_t offset = stream.PacketOffset(index);
    std::vector<TTSPacketInfo> row(1);
    int32_t grayMark = 0;
    const int32_t made = stream.browser->RefreshPosition(offset, 1, row.data(), grayMark);
    const int32_t tableCode = made == 1 && row[0].Offset == offset ? row[0].TableID : -1;
    FieldTree tree;
    if (!stream.browser->RefreshTSPacket(offset, tableCode, tree)) {
        return Fail("tree", "cannot decode the packet at offset " + std::to_string(offset),
                    kExitBadInput);
    }
    std::fputs(tree.ToText(options.Has("--flat") ? "" : "  ").c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
}
