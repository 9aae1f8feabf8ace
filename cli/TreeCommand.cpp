/*
 * Prints the decoded detail tree of a single transport stream packet as indented text, flat Copy
 * text or JSON. RunTree checks the options, opens the file through OpenBrowsedStream and turns
 * --packet or --offset into a packet index and a file offset. Without --table or --section, the
 * browser decodes the packet as its packet-list row classifies it. With either option, the packet
 * is read raw, SectionStart finds the chosen section, TableOfTableId and WithArticle check its
 * table_id against the named table, and TreeAsTable decodes it beneath the packet header node.
 * Failures return a status through Fail or ReadFailure.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "browse/PacketHeaderTree.h"
#include "cli/BrowseCli.h"
#include "cli/Command.h"
#include "cli/JsonOutput.h"
#include "cli/Options.h"
#include "core/TextFormat.h"
#include "psi/SectionDispatch.h"

namespace {

constexpr const char* kHelp =
    "usage: tessaly-cli tree FILE (--packet N | --offset X) [--table NAME [--force]]\n"
    "                          [--section K] [--flat] [--json]\n"
    "Prints the detail tree of one packet, one node per line, indented by two blanks per level;\n"
    "--flat prints the tree's Copy text instead. The packet is given by its number or by the\n"
    "offset of its sync byte (decimal or 0x-hexadecimal).\n"
    "--table decodes the section that starts in the packet as the named table (PAT, CAT, PMT,\n"
    "NIT, BAT, SDT, EIT, TDT, TOT, RST, ST, DIT, SIT or SCTE35) whatever PID carries it, for\n"
    "tables collected on a PID of their own. A section whose table_id belongs to another table is\n"
    "refused (\"table_id 0x42 is not a TDT\", status 2) unless --force is given.\n"
    "--section K decodes the K-th section that starts in the packet (1 is the one the\n"
    "pointer_field points to, 2 the one after it, ...), as --table names it or else as its\n"
    "table_id says.\n"
    "--json prints the tree as one JSON array of its top nodes instead; each node is an object\n"
    "with \"text\" (its line), \"name\" (the field's name, or the whole line of a node without\n"
    "value), \"value\" (a number where the field is one, whether shown in decimal, 0x-hex or\n"
    "binary; else its text; null for a node without value), \"bits\" (the field's width, null\n"
    "when the line names none), \"meaning\" (only where the value has one: the named value,\n"
    "the time, the decoded text), \"offset\" and \"length\" of the bytes the node describes\n"
    "(only when it describes some) and \"children\" (an array of nodes).\n";

// Where the `k`-th section (from 1) that starts in the packet begins, or -1 when the packet
// starts fewer sections. Stuffing (0xFF) ends the sections of a payload.
int32_t SectionStart(const uint8_t* packet, const TMPEGTSBasePacketParser& header, int64_t k) {
    const TTransportStreamProgram& h = header.TransportStreamProgram();
    // Only a packet with payload_unit_start_indicator set carries a pointer_field, so any other
    // packet starts no section; a zero-byte payload has no pointer_field to read.
    if (!h.payload_unit_start_indicator || header.Payload() == nullptr || header.PayloadSize() < 1)
        return -1;
    // The pointer_field is the payload's first byte and counts the bytes before the first section:
    // with the payload at byte 4 and pointer_field 0, the first section starts at 5.
    int32_t at = static_cast<int32_t>(header.Payload() - packet) + 1 + header.Payload()[0];
    // Each hop skips the three-byte section header plus section_length, the low twelve bits of
    // bytes at+1 and at+2. A section at 5 with section_length 13 puts the next one at 21. The walk
    // stops early when fewer than three bytes remain, and the check below turns that into -1.
    for (int64_t n = 1; n < k && at + 3 <= kTransportPacketSize && packet[at] != 0xFF; ++n)
        at += 3 + ((packet[at + 1] & 0x0F) << 8 | packet[at + 2]);
    return at + 3 <= kTransportPacketSize && packet[at] != 0xFF ? at : -1;
}

// The packet's header and the section that starts `at` bytes into it, decoded by `parser`
// whatever its PID.
bool TreeAsTable(const TSFileStream& file, int64_t offset, const uint8_t* packet,
                 const TMPEGTSBasePacketParser& header, int32_t at, bool first,
                 TSectionParser& parser, FieldTree& tree) {
    const FieldTree::Node node = AddPacketHeaderTree(tree, header.TransportStreamProgram());
    // Lets the parser take a section on whatever PID the packet has, rather than only on its
    // table's own PID.
    parser.SetDecodeAnyPID(true);
    // The first section goes through ParseData with the whole packet; later ones go through
    // ParseDataAt with the start that SectionStart found.
    if (first) {
        parser.ParseData(packet, kTransportPacketSize, file, offset);
    } else {
        parser.ParseDataAt(packet, kTransportPacketSize, file, offset, at);
    }
    // The section's fields go beneath the packet header node, and the result is true only when
    // that update succeeds.
    return Succeeded(parser.UpdateTreeViewNode(tree, node));
}

// "a TDT", "an SDT": the article as the letters are spoken.
std::string WithArticle(const std::string& name) {
    // Letters whose spoken name begins with a vowel sound take "an": S is said "ess", giving "an
    // SDT", while T gives "a TDT". An empty name takes "a".
    const bool vowelSound =
        !name.empty() && std::string_view("AEFHILMNORSX").find(name[0]) != std::string_view::npos;
    return (vowelSound ? "an " : "a ") + name;
}

// The table name that a section with this table_id is shown as, or empty.
std::string TableOfTableId(uint8_t tableId) {
    // A negative row means no section parser handles this table_id; the empty result lets RunTree
    // refuse the section or ask for --table.
    const int32_t row = TSectionParsers::ChooseRow(ChoiceForTableId(tableId));
    return row < 0 ? std::string() : kSectionParserRows[static_cast<size_t>(row)].table;
}

}  // namespace

int RunTree(const CommandArgs& args) {
    const Options options(args, {"--packet", "--offset", "--table", "--section"},
                          {"--flat", "--json", "--force", "--help"});
    // --help is honoured before Ok(), so the help prints even when other options are malformed.
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Ok()) return Fail("tree", options.Error(), kExitBadInput);
    if (options.Positional().size() != 1) return Fail("tree", "expects one FILE", kExitBadInput);
    // Equal answers mean both options or neither was given; exactly one of them must select the
    // packet.
    if (options.Has("--packet") == options.Has("--offset")) {
        return Fail("tree", "expects either --packet N or --offset X", kExitBadInput);
    }
    const bool byOffset = options.Has("--offset");
    const auto given = ParseNumber(*options.Value(byOffset ? "--offset" : "--packet"));
    if (!given || *given < 0)
        return Fail("tree", byOffset ? "--offset expects a number" : "--packet expects a number",
                    kExitBadInput);

    std::unique_ptr<TSectionParser> table;
    std::string tableName;
    if (const auto name = options.Value("--table")) {
        table = CreateSectionParser(*name);
        if (!table) return Fail("tree", "no section parser for --table " + *name, kExitBadInput);
        tableName = *name;
    }
    int64_t section = 1;
    if (const auto k = options.Value("--section")) {
        const auto n = ParseNumber(*k);
        if (!n || *n < 1) return Fail("tree", "--section expects a number from 1", kExitBadInput);
        section = *n;
    }
    if (options.Has("--force") && !table)
        return Fail("tree", "--force goes with --table", kExitBadInput);

    BrowsedStream stream;
    if (auto failed = OpenBrowsedStream("tree", options.Positional()[0], stream)) return *failed;
    int64_t index = *given;
    if (byOffset) {
        // An offset inside a packet is refused rather than rounded down to the packet that holds
        // it.
        if (!stream.browser->FileStream().IsPacketStart(*given)) {
            return Fail("tree",
                        "offset " + std::to_string(*given) + " is not the start of a packet",
                        kExitBadInput);
        }
        // This division is exact for a packet start: with 0 junk bytes and 188-byte packets,
        // offset 376 gives index 2.
        index = (*given - stream.info.junkLength) / stream.info.packetLength;
    }
    // Negative values were refused earlier, so this is the only bound left to check; an offset
    // past the end is reported in the terms it was given.
    if (index >= stream.info.packets) {
        return Fail("tree",
                    (byOffset ? "offset " + std::to_string(*given) + " lies past the last packet"
                              : "packet " + std::to_string(index) + " is out of range") +
                        " (the file has " + std::to_string(stream.info.packets) + " packets)",
                    kExitBadInput);
    }
    // The offset is recomputed from the index, so both selection modes decode from the same
    // position.
    const int64_t offset = stream.PacketOffset(index);
    FieldTree tree;
    tree.SetNotes(true);
    bool decoded = false;
    if (table || options.Has("--section")) {
        const TSFileStream& file = stream.browser->FileStream();
        uint8_t packet[kTransportPacketSize];
        TMPEGTSBasePacketParser header;
        if (!file.ReadPacket(offset, packet) ||
            Failed(header.ParseData(packet, kTransportPacketSize))) {
            // A read failure that the stream recorded takes precedence and supplies its own
            // status; only otherwise is the generic message used.
            if (const auto status = stream.ReadFailure("tree")) return *status;
            return Fail("tree", "cannot read the packet at offset " + std::to_string(offset),
                        kExitBadInput);
        }
        // section defaults to 1, the section the pointer_field points to, and was checked to be at
        // least 1.
        const int32_t at = SectionStart(packet, header, section);
        if (at < 0) {
            return Fail("tree",
                        "the packet at offset " + std::to_string(offset) + " starts no section " +
                            std::to_string(section),
                        kExitBadInput);
        }
        // A section's first byte is its table_id.
        const uint8_t tableId = packet[at];
        const std::string shownAs = TableOfTableId(tableId);
        // Without --table, the parser is the one the table_id maps to. A table_id with no mapping
        // is refused, with a hint to name a table.
        if (!table) {
            table = shownAs.empty() ? nullptr : CreateSectionParser(shownAs);
            if (!table) {
                return Fail("tree",
                            "no section parser for table_id " + HexStr(tableId, 2) +
                                "; name one with --table",
                            kExitBadInput);
            }
        } else if (shownAs != tableName && !options.Has("--force")) {
            // A named table that differs from the table_id's table is refused unless --force
            // decodes it with the named parser anyway. This includes a table_id that maps to no
            // table at all.
            return Fail("tree",
                        "table_id " + HexStr(tableId, 2) + " is not " + WithArticle(tableName) +
                            " (--force decodes it anyway)",
                        kExitBadInput);
        }
        // section == 1 selects the ParseData path in TreeAsTable.
        decoded = TreeAsTable(file, offset, packet, header, at, section == 1, *table, tree);
    } else {
        // The packet's row gives its table code and leaves the PAT in force as the list has it.
        std::vector<TTSPacketInfo> row(1);
        // RefreshPosition fills grayMark, but this command does not use it.
        int32_t grayMark = 0;
        const int32_t made = stream.browser->RefreshPosition(offset, 1, row.data(), grayMark);
        // The row's TableID is used only when exactly one row came back and it describes this very
        // offset; otherwise -1 is passed instead.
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
        // An empty indent gives the flat Copy text; two blanks give one indentation step per tree
        // level.
        std::fputs(tree.ToText(options.Has("--flat") ? "" : "  ").c_str(), stdout);
    }
    // A failed flush, for example to a full disk behind a redirect, becomes the output-failure
    // status even though every line was handed to stdio.
    return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
}
