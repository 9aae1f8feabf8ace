/*
 * Feeds every packet of the file, block by block, to a TableInventoryBuilder, checking for
 * cancellation, reporting progress and handing out a sorted copy of the inventory so far at most
 * every 250 ms; then finishes the builder and moves its result out. DrawTableVersion re-reads each
 * packet that a version's places name and decodes the section starting there with the parser for
 * the table_id.
 */
#include "analysis/TableInventoryScan.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/TextFormat.h"
#include "platform/BlockReader.h"
#include "psi/SectionDispatch.h"

namespace {

// Bytes a block may take over from the one before, so that a packet split across a block boundary
// arrives whole in the next block.
constexpr int64_t kCarry = 1024;

}  // namespace

RunResult ScanTableInventory(const std::string& path, const InventoryScanOptions& options,
                             TableInventory& inventory) {
    RunInput input;
    RunResult opened = OpenRunInput(path, input);
    if (opened.status != RunStatus::Ok) return opened;
    TableInventoryBuilder builder;
    if (options.sections) builder.SetSectionSink(options.sections);
    const RunOptions& run = options.run;
    if (run.progress) run.progress(0.0);
    const int64_t length = input.packetLength;
    BlockReader reader(input.file, {.start = input.junkLength, .maxCarry = kCarry});
    BlockReader::Block block;
    int64_t next = input.junkLength;  // the sync byte of the next packet
    int64_t index = 0;
    bool started = false;
    RunResult result;
    auto lastPartial = std::chrono::steady_clock::now();
    for (;;) {
        if (CancelRequested(run)) {
            result = RunFailure(RunStatus::Cancelled, "cancelled");
            break;
        }
        // The bytes from the next packet's sync byte to the end of the block, clamped to [0,
        // min(kCarry, block.size)]: with a block at 0 of size 65536 and next at 65500, 36 bytes
        // are carried. Before the first block there is nothing to carry.
        const int64_t carry = started ? std::clamp<int64_t>(block.offset + block.size - next, 0,
                                                            std::min(kCarry, block.size))
                                      : 0;
        if (!reader.Next(block, carry)) {
            if (reader.Failed()) result = RunFailure(RunStatus::BadInput, reader.Error());
            break;
        }
        started = true;
        for (; next + 188 <= block.offset + block.size; next += length, ++index) {
            // A start that lies before the carried bytes cannot be read; the packet is skipped but
            // still counted, so later indices stay the packets' places in the file.
            if (next < block.offset) continue;
            builder.Packet(block.data + (next - block.offset), next, index);
        }
        ReportProgress(run, next, input.size);
        const auto now = std::chrono::steady_clock::now();
        if (options.partial && now - lastPartial > std::chrono::milliseconds(250)) {
            lastPartial = now;
            // The builder's tables are ordered only by Finish, so the copy is sorted here.
            TableInventory copy = builder.Result();
            copy.Sort();
            options.partial(copy);
        }
    }
    // Runs after a cancel or a read failure too, so the inventory keeps what was found.
    builder.Finish();
    inventory = builder.Take();
    if (result.status == RunStatus::Ok && run.progress) run.progress(1.0);
    return result;
}

void DrawTableVersion(const TSFileStream& stream, const SubTable& table,
                      const TableVersion& version, FieldTree& tree, FieldTree::Node parent) {
    const int32_t row = TSectionParsers::ChooseRow(ChoiceForTableId(table.table_id));
    std::unique_ptr<TSectionParser> parser =
        row < 0 ? nullptr : CreateSectionParser(kSectionParserRows[static_cast<size_t>(row)].table);
    // Places are kept in order of first arrival; the tree shows them by section_number.
    std::vector<SectionPlace> places = version.places;
    std::sort(places.begin(), places.end(), [](const SectionPlace& a, const SectionPlace& b) {
        return a.section_number < b.section_number;
    });
    for (const SectionPlace& place : places) {
        const FieldTree::Node node =
            tree.Add(parent, "section " + std::to_string(place.section_number) + " (packet " +
                                 std::to_string(place.packet) + ")");
        uint8_t packet[kTransportPacketSize];
        if (!stream.ReadPacket(place.offset, packet)) {
            tree.Add(node, "(the packet cannot be read)");
            continue;
        }
        if (parser == nullptr) {
            tree.Add(node, "(no decoder for table_id " + HexStr(table.table_id, 2) + ")");
            continue;
        }
        parser->SetDecodeAnyPID(true);
        // `at` is the byte of the packet where the section starts.
        parser->ParseDataAt(packet, kTransportPacketSize, stream, place.offset, place.at);
        parser->UpdateTreeViewNode(tree, node);
    }
}
