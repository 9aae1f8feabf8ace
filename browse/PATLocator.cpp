/*
 * Finds the PAT in force at a file position from two kinds of PAT list: one filled by the
 * load-time scan of the file's start, and a small round-robin cache of fixed stretches of
 * kPATCellPackets packets read on demand. Scan walks a stretch by sync bytes and decodes each PID
 * 0 packet that starts a section. PATList stores each distinct table once, with the offsets where
 * it occurs. PATInForceAt loads the stretches it needs, and Consider picks the nearest PAT before
 * the position, else the first one after it.
 */
#include "browse/PATLocator.h"

#include <algorithm>
#include <cstring>

#include "platform/DebugOut.h"

namespace {

constexpr size_t kCellTables = 4;    // distinct PATs kept per stretch
constexpr size_t kStartTables = 16;  // and in the start scan
// Stretches the start scan covers: 10000 packets in stretches of 1024 gives 10, the last one of
// 784 packets.
constexpr int32_t kStartCells = (kStartScanPackets + kPATCellPackets - 1) / kPATCellPackets;
constexpr int32_t kLongestPacket = 212;

}  // namespace

bool TPATInForce::IsPMT(uint32_t pid) const {
    for (int32_t i = 0; i < program_count; ++i) {
        // Entries with program_number 0 are not counted as program maps.
        if (program_number[static_cast<size_t>(i)] != 0 && PID[static_cast<size_t>(i)] == pid)
            return true;
    }
    return false;
}

bool TPATInForce::operator==(const TPATInForce& other) const {
    // Only the first program_count entries are compared; entries past them may hold anything.
    const auto n = static_cast<size_t>(program_count);
    return program_count == other.program_count &&
           std::equal(program_number.begin(), program_number.begin() + n,
                      other.program_number.begin()) &&
           std::equal(PID.begin(), PID.begin() + n, other.PID.begin());
}

void TPATLocator::PATList::Clear() {
    cell = -1;
    offsets.clear();
    table.clear();
    tables.clear();
}

void TPATLocator::PATList::Add(int64_t offset, const TPATInForce& t, size_t maxTables) {
    size_t index = 0;
    // A PAT repeated back to back reuses the last index without a search.
    if (!table.empty() && tables[table.back()] == t) {
        index = table.back();
    } else {
        const auto same = std::find(tables.begin(), tables.end(), t);
        // A new distinct table beyond maxTables is dropped together with its offset, so lookups
        // never see it.
        if (same == tables.end()) {
            if (tables.size() >= maxTables) return;  // a stretch of ever-changing PATs: enough
            tables.push_back(t);
            index = tables.size() - 1;
        } else {
            index = static_cast<size_t>(same - tables.begin());
        }
    }
    table.push_back(static_cast<uint16_t>(index));
    offsets.push_back(offset);
}

// Every list is reserved once, and FBuff holds kPATCellPackets + 1 packets of the longest length,
// so one read takes a whole stretch plus the length that confirms its last sync byte.
TPATLocator::TPATLocator()
    : FPATParser(std::make_unique<TMPEGTSPATPacketParserEx>()),
      FBuff(static_cast<size_t>(kPATCellPackets + 1) * kLongestPacket) {
    FStart.offsets.reserve(static_cast<size_t>(kStartCells) * kPATCellPackets);
    FStart.table.reserve(FStart.offsets.capacity());
    FStart.tables.reserve(kStartTables);
    for (PATList& cell : FCells) {
        cell.offsets.reserve(kPATCellPackets);
        cell.table.reserve(kPATCellPackets);
        cell.tables.reserve(kCellTables);
    }
}

void TPATLocator::Open(const TSFileStream& FileStream) {
    FFileStream = FileStream;
    FStart.Clear();
    ForgetStretches();
}

void TPATLocator::ForgetStretches() {
    for (PATList& cell : FCells) cell.Clear();
}

bool TPATLocator::DecodePAT(const uint8_t* Data, int64_t Offset, TPATInForce& Table) {
    // Only a packet with payload_unit_start_indicator set can start the section.
    if (!(Data[1] & 0x40)) return false;
    FPATParser->ParseData(Data, kTransportPacketSize, FFileStream, Offset);
    const TProgramAssociationTable& t = FPATParser->FProgramAssociationTable;
    if (FPATParser->State() != TSectionParser::SectionState::Decoded ||
        t.section_syntax_indicator != 1) {
        return false;
    }
    // The count is clamped into 0..kPATMaxPrograms so the copies stay inside the arrays.
    Table.program_count = std::clamp(t.program_count, 0, kPATMaxPrograms);
    std::copy_n(t.program_number, Table.program_count, Table.program_number.begin());
    std::copy_n(t.PID, Table.program_count, Table.PID.begin());
    return true;
}

// Reads `packets` packet lengths from `from` and keeps the PATs that start in them. Packets are
// found by their sync bytes: after a lost sync the next sync byte confirmed one packet further
// on is taken, so damaged stretches are crossed.
void TPATLocator::Scan(int64_t from, int64_t packets, PATList& list,
                       const std::function<void(const TTransportStreamProgram&, int64_t)>* each) {
    const int64_t L = FFileStream.PacketLength;
    // Example: 1024 packets of 188 bytes give a span of 192512; up to one more length is read, so
    // the last packet's successor can confirm its sync byte.
    const int64_t span = packets * L;  // packets starting here belong to this stretch
    const int64_t n = FFileStream.file->ReadAt(
        from, FBuff.data(),
        static_cast<size_t>(std::min<int64_t>(span + L, static_cast<int64_t>(FBuff.size()))));
    const uint8_t* data = FBuff.data();
    TMPEGTSBasePacketParser header;
    bool synced = false;
    for (int64_t p = 0; p < span && p + kTransportPacketSize <= n;) {
        if (!synced) {
            // The search stops at the end of the stretch, because a sync byte past it starts a
            // packet of the next stretch.
            const auto* s = static_cast<const uint8_t*>(
                std::memchr(data + p, 0x47, static_cast<size_t>(std::min(span, n) - p)));
            if (s == nullptr) return;
            p = s - data;
            if (p + kTransportPacketSize > n) return;
            // A candidate is taken when the byte one packet length on is also a sync byte, or when
            // that byte lies beyond the data read.
            if (p + L < n && data[p + L] != 0x47) {
                ++p;
                continue;
            }
            synced = true;
        }
        // A packet that no longer starts with a sync byte drops the sync, and the search restarts
        // from this byte.
        if (data[p] != 0x47) {
            synced = false;
            continue;
        }
        if (each != nullptr && header.ParseData(data + p, kTransportPacketSize) == S_OK)
            (*each)(header.TransportStreamProgram(), from + p);
        // PID 0 means the 13 PID bits of bytes 1 and 2 are all zero.
        const bool pat = (data[p + 1] & 0x1F) == 0 && data[p + 2] == 0;
        if (pat && DecodePAT(data + p, from + p, FScratch))
            list.Add(from + p, FScratch, list.tables.capacity());
        p += L;
    }
}

void TPATLocator::ScanStart(
    const std::function<void(const TTransportStreamProgram&, int64_t)>& each) {
    try {
        FStart.Clear();
        // Without a file, or with a packet length below 188, the start list stays empty.
        if (FFileStream.file == nullptr || FFileStream.PacketLength < kTransportPacketSize) return;
        const int64_t L = FFileStream.PacketLength;
        // The scan starts at offset 0 and reads pieces of 1024 packets, the last one shorter,
        // until 10000 packets or the file's end.
        for (int64_t packet = 0; packet < kStartScanPackets; packet += kPATCellPackets) {
            const int64_t from = packet * L;
            if (from >= FFileStream.Size) break;
            Scan(from, std::min<int64_t>(kPATCellPackets, kStartScanPackets - packet), FStart,
                 each ? &each : nullptr);
        }
    } catch (...) {
        DebugOut("Error in TForm1.SearchForSeenPackets call...");
    }
}

// Only the start list is copied; this locator's stretch cache is left as it is.
void TPATLocator::CopyStartFrom(const TPATLocator& other) {
    FStart.offsets = other.FStart.offsets;
    FStart.table = other.FStart.table;
    FStart.tables = other.FStart.tables;
}

void TPATLocator::Cell(int64_t cell, int64_t low, int64_t high) {
    for (const PATList& held : FCells)
        if (held.cell == cell) return;
    // Evict a stretch the current lookup (cells low to high) does not need.
    for (size_t tries = 0; tries < FCells.size(); ++tries) {
        // FCells has four slots, a lookup needs at most three cells, and held cells are distinct,
        // so a slot outside low..high is always found.
        PATList& slot = FCells[FNextSlot];
        FNextSlot = (FNextSlot + 1) % FCells.size();
        if (slot.cell >= low && slot.cell <= high) continue;
        slot.Clear();
        const int64_t L = FFileStream.PacketLength;
        // Stretches start after the junk: cell 2 with L 188 and JunkLength 0 starts at 385024.
        Scan(FFileStream.JunkLength + cell * kPATCellPackets * L, kPATCellPackets, slot, nullptr);
        slot.cell = cell;
        return;
    }
}

void TPATLocator::Consider(const PATList& list, int64_t Offset, Found& before, Found& after) {
    // Offsets are in file order, so lower_bound finds the first PAT at or after Offset; the entry
    // before it is the nearest strictly before.
    const auto at = std::lower_bound(list.offsets.begin(), list.offsets.end(), Offset);
    if (at != list.offsets.begin()) {
        const auto i = static_cast<size_t>(at - list.offsets.begin()) - 1;
        // Across lists, the later before and the earlier after win.
        if (before.table == nullptr || list.offsets[i] > before.offset)
            before = {&list.tables[list.table[i]], list.offsets[i]};
    }
    if (at != list.offsets.end()) {
        const auto i = static_cast<size_t>(at - list.offsets.begin());
        if (after.table == nullptr || list.offsets[i] < after.offset)
            after = {&list.tables[list.table[i]], list.offsets[i]};
    }
}

const TPATInForce* TPATLocator::PATInForceAt(int64_t Offset) {
    try {
        const int64_t L = FFileStream.PacketLength;
        if (FFileStream.file == nullptr || L < kTransportPacketSize) return nullptr;
        // Example: Offset 500000, JunkLength 0 and L 188 give packet 2659 and cell 2, so cells 0
        // to 2 are read; positions inside the junk fall in cell 0.
        const int64_t cell =
            std::max<int64_t>(0, Offset - FFileStream.JunkLength) / L / kPATCellPackets;
        // Read every stretch first: a later read may reuse the slot of an earlier one.
        const int64_t low = std::max<int64_t>(0, cell - kPATCellsBack);
        for (int64_t k = low; k <= cell; ++k) Cell(k, low, cell);
        Found before, after;
        Consider(FStart, Offset, before, after);
        for (const PATList& held : FCells)
            if (held.cell >= low && held.cell <= cell) Consider(held, Offset, before, after);
        // A PAT before Offset wins over one after it, however near that one is.
        return before.table != nullptr ? before.table : after.table;
    } catch (...) {
        DebugOut("Error in TForm1.SearchPATAndPMT_Backward call...");
        return nullptr;
    }
}
