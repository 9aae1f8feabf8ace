#include <cstdio>
#include <string>
#include <vector>

#include "browse/PacketHeaderTree.h"
#include "cli/BrowseCli.h"
#include "cli/Command.h"
#include "cli/JsonOutput.h"
#include "cli/Options.h"
#include "psi/SectionDispatch.h"

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli tree FILE (--packet N | --offset X) [--table NAME] [--flat]\n"
    "                          [--json]\n"
    "Prints the detail tree of one packet, one node per line, indented by two blanks per level;\n"
    "--flat prints the tree's Copy text instead. The packet is given by its number or by the\n"
    "offset of its sync byte (decimal or 0x-hexadecimal).\n"
    "--table decodes the section that starts in the packet as the named table (PAT, CAT, PMT,\n"
    "NIT, BAT, SDT, EIT, TDT, TOT, RST, ST, DIT or SIT) whatever PID carries it, for tables\n"
    "collected on a PID of their own.\n"
    "--json prints the tree as one JSON array of its top nodes instead; each node is an object\n"
    "with \"text\" (its line), \"children\" (an array of nodes) and, when the node describes\n"
    "bytes of the file, \"offset\" and \"length\" of those bytes.\n";

// The packet's header and its section decoded by `parser`, whatever its PID.
bool TreeAsTable(const TSFileStream& file, int64_t offset, TSectionParser& parser,
                 FieldTree& tree) {
    uint8_t packet[kTransportPacketSize];
    TMPEGTSBasePacketParser header;
    if (!file.ReadPacket(offset, packet) || Failed(header.ParseData(packet, kTransportPacketSize)))
        return false;
    const FieldTree::Node node = AddPacketHeaderTree(tree, header.TransportStreamProgram());
    parser.SetDecodeAnyPID(true);
    parser.ParseData(packet, kTransportPacketSize, file, offset);
    return Succeeded(parser.UpdateTreeViewNode(tree, node));
}

}  // namespace

int RunTree(const CommandArgs& args) {
    const Options options(args, {"--packet", "--offset", "--table"},
                          {"--flat", "--json", "--help"});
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

    std::unique_ptr<TSectionParser> table;
    if (const auto name = options.Value("--table")) {
        table = CreateSectionParser(*name);
        if (!table) return Fail("tree", "no section parser for --table " + *name, kExitBadInput);
    }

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
    const int64_t offset = stream.PacketOffset(index);
    FieldTree tree;
    tree.SetNotes(true);
    bool decoded = false;
    if (table) {
        decoded = TreeAsTable(stream.browser->FileStream(), offset, *table, tree);
    } else {
        // The packet's row gives its table code and leaves the PAT in force as the list has it.
        std::vector<TTSPacketInfo> row(1);
        int32_t grayMark = 0;
        const int32_t made = stream.browser->RefreshPosition(offset, 1, row.data(), grayMark);
        const int32_t tableCode = made == 1 && row[0].Offset == offset ? row[0].TableID : -1;
        decoded = stream.browser->RefreshTSPacket(offset, tableCode, tree);
    }
    if (!decoded) {
        if (const auto status = stream.ReadFailure("tree")) return *status;
        return Fail("tree", "cannot decode the packet at offset " + std::to_string(offset),
                    kExitBadInput);
    }
    if (options.Has("--json")) {
        if (!PrintJson(TreeJson(tree))) return kExitOutputFailed;
    } else {
        std::fputs(tree.ToText(options.Has("--flat") ? "" : "  ").c_str(), stdout);
    }
    return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
}
