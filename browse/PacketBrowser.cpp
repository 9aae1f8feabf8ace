/*
 * Serves the packet list and the packet tree of a browsed transport stream file. RefreshPosition
 * reads a block from a position, finds the first sync byte and decodes up to RowsCount rows
 * through ParseTSPacket. RefreshTSPacket rereads one packet and builds its field tree from the
 * header, the section parser chosen by PID and table code, the PES and the elementary stream.
 * FPATs answers which PAT is in force; FPATNow holds the last answer, which IsPMT reads, so
 * PATInForceAt or IsPMTAt must come first. PIDs and programs met go to the FSeen callbacks, and
 * the first read failure waits for TakeReadFailure.
 */
#include "browse/PacketBrowser.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "browse/PacketHeaderTree.h"
#include "core/NameTables.h"
#include "core/StreamDetection.h"
#include "pes/PESTreeView.h"
#include "platform/DebugOut.h"
#include "psi/SCTE35.h"

// PIDs 0 to 2, 0x1E and 0x1F get a fixed code whatever the table_id. PIDs 0x10 to 0x14 get the
// table_id read, but only when one was found and it is in that PID's set; otherwise they get
// kTableNone. Example: PID 0x12 with table_id 0x50 gives 0x50, and with 0x40 gives kTableNone.
int32_t TableCodeForPID(uint32_t PID, bool has_table_id, int32_t t) {
    auto accept = [&](bool ok) { return has_table_id && ok ? t : kTableNone; };
    switch (PID) {
        case 0x0000:
            return kTablePAT;
        case 0x0001:
            return kTableCAT;
        case 0x0002:
            return kTableTSDT;
        case 0x0010:
            return accept(t == 0x40 || t == 0x41 || t == 0x72);
        case 0x0011:
            return accept(t == 0x42 || t == 0x46 || t == 0x4A || t == 0x72);
        case 0x0012:
            return accept((t >= 0x4E && t <= 0x6F) || t == 0x72);
        case 0x0013:
            return accept(t == 0x71 || t == 0x72);
        case 0x0014:
            return accept(t == 0x70 || t == 0x72 || t == 0x73);
        case 0x001E:
            return 0x7E;
        case 0x001F:
            return 0x7F;
        default:
            return kTableNone;
    }
}

void TPacketBrowser::Open(const TSFileStream& FileStream) {
    FFileStream = FileStream;
    FPATs.Open(FileStream);
    // The old pointer refers into the locator's lists, which are cleared by the reopen.
    FPATNow = nullptr;
    SearchForSeenPackets();
}

int64_t TPacketBrowser::PacketCount() const {
    if (FFileStream.file == nullptr) return 0;
    return CountTransportPackets(FFileStream.Size, FFileStream.PacketLength,
                                 FFileStream.JunkLength);
}

TFileSizeChange TPacketBrowser::Reload() {
    // Without a file the size is reported as unchanged.
    if (FFileStream.file == nullptr) return {FFileStream.Size, FFileStream.Size};
    const int64_t now = FFileStream.file->Size();
    // A negative size counts as a read failure at offset 0 and leaves the stream as it was.
    if (now < 0) {
        NoteReadFailure(0);
        return {FFileStream.Size, FFileStream.Size};
    }
    return Reopen(now);
}

TFileSizeChange TPacketBrowser::FollowShrink() {
    const int64_t now = FFileStream.file == nullptr ? -1 : FFileStream.file->Size();
    if (now < 0) return {FFileStream.Size, FFileStream.Size};
    // Only a shrink reopens. Growth is reported as old and new size while FFileStream.Size stays,
    // so bytes past the old size are not listed until Reload.
    if (now < FFileStream.Size) return Reopen(now);
    return {FFileStream.Size, now};
}

TFileSizeChange TPacketBrowser::Reopen(int64_t Size) {
    const TFileSizeChange change{FFileStream.Size, Size};
    // The copy keeps the file, the packet length and the junk length; only the size changes, and
    // Open redoes the start scan.
    TSFileStream stream = FFileStream;
    stream.Size = Size;
    Open(stream);
    return change;
}

std::optional<TReadFailure> TPacketBrowser::TakeReadFailure() {
    // Returns the kept failure and clears it, so NoteReadFailure can keep the next one.
    return std::exchange(FReadFailure, std::nullopt);
}

void TPacketBrowser::NoteReadFailure(int64_t Offset) {
    // Only the first failure is kept until it is taken; later ones are neither kept nor logged.
    if (FReadFailure || FFileStream.file == nullptr) return;
    FReadFailure = TReadFailure{Offset, FFileStream.file->LastError()};
    DebugOut("Error in TForm1.ReadFile - cannot read at offset " + std::to_string(Offset) + ": " +
             FReadFailure->Error);
}

int64_t TPacketBrowser::ReadRefreshBlock(int64_t Position, int64_t Bytes) {
    const File& file = *FFileStream.file;
    const int64_t got = file.ReadAt(Position, FBuff.data(), static_cast<size_t>(Bytes));
    // A whole read that succeeds, even a short one at the file's end, is used as it is.
    if (got >= 0) return got;
    // Pieces on the packet grid, so that a bad sector costs the packets it lies in only.
    const int64_t L = FFileStream.PacketLength;
    // phase is how far Position lies past a packet boundary, kept non-negative before JunkLength.
    // Example: JunkLength 0, L 188 and Position 1000 give phase 60, a first piece of 128 bytes,
    // then pieces of 188.
    const int64_t phase = ((Position - FFileStream.JunkLength) % L + L) % L;
    int64_t done = 0;
    for (int64_t at = 0; at < Bytes;) {
        const int64_t piece = std::min(at == 0 && phase != 0 ? L - phase : L, Bytes - at);
        uint8_t* into = FBuff.data() + at;
        const int64_t n = file.ReadAt(Position + at, into, static_cast<size_t>(piece));
        if (n < 0) {
            NoteReadFailure(Position + at);
            // An unreadable piece is zeroed and counted as read, so its rows lack a sync byte and
            // are skipped while the rest of the block is still listed.
            std::fill_n(into, piece, uint8_t{0});
        } else if (n < piece) {
            return at + n;  // the end of the file
        }
        at += piece;
        done = at;
    }
    return done;
}

void TPacketBrowser::SeePID(uint32_t PID) const {
    // Without an FSeen.PID callback, nothing is reported.
    if (FSeen.PID) FSeen.PID(static_cast<uint16_t>(PID));
}

void TPacketBrowser::ReportPrograms(const TPATInForce& table) const {
    if (!FSeen.Program) return;
    for (int32_t i = 0; i < table.program_count; ++i)
        FSeen.Program(table.program_number[static_cast<size_t>(i)]);
}

void TPacketBrowser::SearchForSeenPackets() {
    if (FFileStream.file == nullptr) return;
    // Each packet of the start scan is reported as seen, then the programs of each distinct PAT
    // met there.
    FPATs.ScanStart([this](const TTransportStreamProgram& h, int64_t) { SeePID(h.PID); });
    for (const TPATInForce& table : FPATs.StartTables()) ReportPrograms(table);
}

const TPATInForce* TPacketBrowser::PATInForceAt(int64_t Offset) {
    // FPATNow keeps this answer for IsPMT, so IsPMT tells about the last position looked up.
    FPATNow = FPATs.PATInForceAt(Offset);
    return FPATNow;
}

bool TPacketBrowser::IsPMT(uint32_t PID) const {
    return FPATNow != nullptr && FPATNow->IsPMT(PID);
}

bool TPacketBrowser::IsPMTAt(uint32_t PID, int64_t Offset) {
    // Looks up the PAT at Offset first, so the IsPMT that follows reads that answer.
    return PATInForceAt(Offset) != nullptr && IsPMT(PID);
}

// What both row decoders do first: the header (with the seen lists when `seen`), the PAT of a
// PID 0 packet, the header copy into the row.
bool TPacketBrowser::DecodeRowHeader(TTSPacketInfo& Row, const uint8_t* Data, int32_t Size,
                                     int64_t Offset, bool seen) {
    if (Size < kTransportPacketSize || FFileStream.file == nullptr) return false;
    // Offset is set before parsing, so a row that fails still carries it.
    Row.Offset = Offset;
    if (Failed(FPacketParser.ParseData(Data, Size))) return false;
    const TTransportStreamProgram& h = FPacketParser.TransportStreamProgram();
    if (seen) {
        SeePID(h.PID);
        // The programs of a PID 0 packet's PAT are reported only when it was decoded whole.
        if (h.PID == 0 && FPATs.DecodePAT(Data, Offset, FRowPAT)) ReportPrograms(FRowPAT);
    }
    Row.TransportStreamProgram = h;
    // A reused row must not keep the previous packet's picture text.
    Row.Picture.fill(0);
    return true;
}

bool TPacketBrowser::ParseTSPacket(TTSPacketInfo& Row, const uint8_t* Data, int32_t Size,
                                   int64_t Offset) {
    try {
        if (!DecodeRowHeader(Row, Data, Size, Offset, true)) return false;
        const TTransportStreamProgram& h = Row.TransportStreamProgram;
        int32_t table_id = -1;
        // Only PIDs 0x10 to 0x14 have codes that depend on the table_id, so only they read one.
        const bool readsTableID = h.PID >= 0x10 && h.PID <= 0x14;
        const bool found = readsTableID && FBigPSIParser.GetTableID(FFileStream, Offset, table_id);
        Row.TableID = TableCodeForPID(h.PID, found, table_id);
        // A PMT PID under the PAT in force at Offset overrides the PID's own code.
        if (IsPMTAt(h.PID, Offset)) Row.TableID = kTablePMT;
        // A negative code means no table; an unscrambled unit start may then still be a splice
        // info section.
        if (Row.TableID < 0 && h.payload_unit_start_indicator &&
            h.transport_scrambling_control == 0 &&
            StartsSpliceInfoSection(FPacketParser.Payload(), FPacketParser.PayloadSize()))
            Row.TableID = kSpliceInfoTableId;
        // With still no table, the unit start is decoded as PES and its picture is named.
        if (Row.TableID < 0 && h.payload_unit_start_indicator) {
            ParsePES(FPacketParser.Payload(), FPacketParser.PayloadSize(), Row.PES_packet);
            NamePicture(Row, Data);
        }
        return true;
    } catch (...) {
        DebugOut("Error in TForm1.ParseTSPacket call...");
        return false;
    }
}

void TPacketBrowser::NamePicture(TTSPacketInfo& Row, const uint8_t* Data) {
    EsPicture picture;
    EsCodec codec = EsCodec::Unknown;
    // Within the refresh block the packets after it are read on; elsewhere the packet alone.
    const bool inBlock = Data >= FBuff.data() && Data < FBuff.data() + FBuffBytes;
    // Inside the block the picture reader may follow later packets up to FBuffBytes; a packet
    // elsewhere gives it only its own 188 bytes.
    const uint8_t* end = inBlock ? FBuff.data() + FBuffBytes : Data + kTransportPacketSize;
    if (!FRowPictures.Read(Data, end, FFileStream.PacketLength, picture, codec)) return;
    const std::string text = EsPictureText(picture, codec);
    // Picture was zero-filled by DecodeRowHeader, and copying at most size - 1 bytes keeps a
    // terminating zero.
    text.copy(Row.Picture.data(), Row.Picture.size() - 1);
}

bool TPacketBrowser::ParseTSPacketEx(TTSPacketInfo& Row, const uint8_t* Data, int32_t Size,
                                     int64_t Offset) {
    try {
        // The plain decode: no seen lists, no table lookup, and PES decoding for every unit start.
        if (!DecodeRowHeader(Row, Data, Size, Offset, false)) return false;
        Row.TableID = kTableNone;
        if (Row.TransportStreamProgram.payload_unit_start_indicator) {
            ParsePES(FPacketParser.Payload(), FPacketParser.PayloadSize(), Row.PES_packet);
        }
        return true;
    } catch (...) {
        DebugOut("Error in TForm1.ParseTSPacketEx call...");
        return false;
    }
}

// Reports the programs of the PAT in force at Position; returns false when none is known.
bool TPacketBrowser::SearchPATAndPMT_Backward(int64_t Position) {
    if (PATInForceAt(Position) == nullptr) return false;
    ReportPrograms(*FPATNow);
    return true;
}

int32_t TPacketBrowser::RefreshPosition(int64_t Position, int32_t RowsCount, TTSPacketInfo* Rows,
                                        int32_t& GrayMarkIndex) {
    try {
        const int32_t length = FFileStream.PacketLength;
        if (FFileStream.file == nullptr || Rows == nullptr || length < kTransportPacketSize)
            return -1;
        // RowsCount is cut to what both the block and the row cache can take.
        RowsCount = std::clamp(RowsCount, 0, std::min(kRefreshPackets, kRowCacheSize));
        // The file may have been edited since the last refresh.
        FBigPSIParser.ForgetChains();
        FPATs.ForgetStretches();
        // Called with the unclamped Position; PATInForceAt treats positions inside the junk as
        // cell 0.
        SearchPATAndPMT_Backward(Position);
        // A negative position reads from 0. The block then holds at most kRefreshPackets lengths
        // and never goes past the known size.
        Position = std::max<int64_t>(Position, 0);
        // Up to the size known at the last open or reload: packets a recorder appended since
        // are listed after a reload, when the tree can show them too.
        const int64_t got = ReadRefreshBlock(
            Position,
            std::clamp<int64_t>(FFileStream.Size - Position, 0, int64_t{kRefreshPackets} * length));
        // FBuffBytes bounds how far NamePicture may read on, and stays 0 after a failed read.
        FBuffBytes = std::max<int64_t>(got, 0);
        if (got < kTransportPacketSize) return -1;
        const uint32_t n = static_cast<uint32_t>(got);
        uint32_t d = 0;
        if (!GetTSStreamSyncPoint_Forward(FBuff.data(), n, static_cast<uint32_t>(length), d)) {
            // Too few bytes left to confirm a sync point by its followers: the file's last
            // packet still counts when its 188 bytes are there.
            const uint8_t* sync = std::find(FBuff.data(), FBuff.data() + n, uint8_t{0x47});
            // d is the first sync byte; when there is none, or its packet does not fit, nothing is
            // listed.
            d = static_cast<uint32_t>(sync - FBuff.data());
            if (d + kTransportPacketSize > n) return -1;
        }
        int32_t count = 0;
        // A packet is listed when its 188 transport bytes were read, its trailer or not.
        while (count < RowsCount && d + kTransportPacketSize <= n) {
            if (FBuff[d] != 0x47) {
                ++d;  // resynchronise byte by byte
                continue;
            }
            const int64_t offset = Position + d;
            // GrayMarkIndex is the parity of the first listed packet's number, taken as offset /
            // length: offset 376 with L 188 gives 0.
            if (count == 0) GrayMarkIndex = static_cast<int32_t>((offset / length) % 2);
            // A row that fails to parse is overwritten by the next packet; d moves on either way.
            if (ParseTSPacket(Rows[count], FBuff.data() + d, kTransportPacketSize, offset)) ++count;
            d += static_cast<uint32_t>(length);
        }
        return count;
    } catch (...) {
        DebugOut("Error in TForm1.RefreshPosition call...");
        return -1;
    }
}

// The sections that start in the packet after the one its pointer_field points to, each under
// a node saying where it starts, decoded by the parser of its table_id.
void TPacketBrowser::AddLaterSections(const uint8_t* packet, int64_t Offset,
                                      const TSectionParser& first, FieldTree& Tree,
                                      FieldTree::Node node) {
    const TTransportStreamProgram h = first.TransportStreamProgram();
    // next is the byte where the first section ended; a negative value means none and ends the
    // loop, which runs at most 62 times (188 / 3).
    int32_t next = first.SectionEndInPacket();
    // Stuffing (0xFF) ends the sections of a payload; a section never takes fewer than 3 bytes.
    for (int n = 0; n < kTransportPacketSize / 3 && next >= 0 && next + 3 <= kTransportPacketSize &&
                    packet[next] != 0xFF;
         ++n) {
        // Each later section is chosen by its own table_id byte, as a unit start, with the PMT
        // test for this PID at Offset; a table_id that no parser takes ends the list.
        TSectionParser* later =
            FSectionParsers.Choose({h.PID, true, packet[next], IsPMTAt(h.PID, Offset)});
        if (later == nullptr) return;
        const FieldTree::Node here =
            Tree.Add(node, "(a further section starts at byte " + std::to_string(next) +
                               " of the packet, table_id " + std::to_string(packet[next]) + ")");
        later->ParseDataAt(packet, kTransportPacketSize, FFileStream, Offset, next);
        later->UpdateTreeViewNode(Tree, here);
        next = later->SectionEndInPacket();
    }
}

void TPacketBrowser::AddSectionFoundByContent(const uint8_t* packet, int64_t Offset,
                                              FieldTree& Tree, FieldTree::Node node) {
    const uint8_t* payload = FPacketParser.Payload();
    const int32_t size = FPacketParser.PayloadSize();
    // payload[0] is the pointer_field, and the table_id follows the bytes it skips, so
    // pointer_field 0 puts it at payload[1]. A pointer reaching past the payload ends here.
    if (payload == nullptr || size < 2 || 1 + payload[0] >= size) return;
    const uint8_t tableId = payload[1 + payload[0]];
    const int32_t row = TSectionParsers::ChooseRow(ChoiceForTableId(tableId));
    if (row < 0) return;
    std::unique_ptr<TSectionParser> parser = CreateSectionParser(kSectionParserRows[row].table);
    if (parser == nullptr) return;
    // The parser decodes whatever the PID is, since the PID did not select it.
    parser->SetDecodeAnyPID(true);
    parser->ParseData(packet, kTransportPacketSize, FFileStream, Offset);
    // Only a section whose CRC_32 matches is shown, so other payload bytes are not presented as a
    // table.
    if (!parser->CRCMatches()) return;
    const FieldTree::Node here = Tree.Add(
        node, "(recognised by its content: a " + std::string(kSectionParserRows[row].table) +
                  " section, table_id " + std::to_string(tableId) + ", with a correct CRC_32)");
    parser->UpdateTreeViewNode(Tree, here);
}

void TPacketBrowser::AddElementaryStream(const uint8_t* packet, int64_t Offset, uint32_t PID,
                                         FieldTree& Tree, FieldTree::Node node) {
    const uint8_t* pes = FPacketParser.Payload();
    const int32_t size = FPacketParser.PayloadSize();
    // The PES header's fixed part is nine bytes, and pes[8] is PES_header_data_length, so the
    // payload starts at 9 + pes[8]: pes[8] = 5 gives 14.
    if (pes == nullptr || size < 9) return;
    const int32_t headerEnd = 9 + pes[8];
    if (headerEnd >= size) return;
    // pes[3] is the stream_id, and the payloadAt argument turns the payload's start into a byte
    // position within the packet.
    FEsTree.Add(FFileStream, Offset, PID, pes[3], pes + headerEnd, size - headerEnd,
                static_cast<int32_t>(pes - packet) + headerEnd, Tree, node);
}

bool TPacketBrowser::RefreshTSPacket(int64_t Offset, int32_t TableCode, FieldTree& Tree) {
    try {
        if (FFileStream.file == nullptr) return false;
        uint8_t packet[kTransportPacketSize];
        // Not there (beyond the end, or the file got shorter), or unreadable.
        const int64_t got = FFileStream.PacketPresent(Offset)
                                ? FFileStream.file->ReadAt(Offset, packet, kTransportPacketSize)
                                : 0;
        // A short read or a missing packet fails; only a negative read is noted as a read failure.
        if (got != kTransportPacketSize) {
            if (got < 0) NoteReadFailure(Offset);
            DebugOut("Error in TForm1.RefreshTSPacket - can not read packet.");
            return false;
        }
        Tree.Clear();
        // Stretches are read again, so the PMT test sees the file as it is now.
        FPATs.ForgetStretches();
        if (Failed(FPacketParser.ParseData(packet, kTransportPacketSize))) {
            Tree.Add(Tree.Add(FieldTree::kTop, "Packet"), "(no sync byte at this offset)");
            return false;
        }
        const TTransportStreamProgram h = FPacketParser.TransportStreamProgram();
        SeePID(h.PID);
        if (h.PID == 0 && FPATs.DecodePAT(packet, Offset, FRowPAT)) ReportPrograms(FRowPAT);
        uint8_t prefix[4];
        // The 4 bytes before the sync byte are read only for 192-byte packets that have room
        // before them.
        const bool hasPrefix = FFileStream.PacketLength == 192 && Offset >= 4 &&
                               FFileStream.file->ReadAt(Offset - 4, prefix, 4) == 4;
        const int32_t prefixSize = hasPrefix ? 4 : 0;
        Tree.SetSource(FieldSource(Offset - prefixSize, prefixSize + kTransportPacketSize));
        const FieldTree::Node node = AddPacketHeaderTree(Tree, h, hasPrefix ? prefix : nullptr);
        Tree.ClearSource();
        // The node's range spans the prefix and the 188 packet bytes.
        Tree.SetRange(node, {Offset - prefixSize, prefixSize + kTransportPacketSize});
        const bool pusi = h.payload_unit_start_indicator == 1;
        // adaptation_field_control 0 (reserved) and 2 carry no payload: nothing to decode, even
        // where payload_unit_start_indicator is set.
        const bool payload = (h.adaptation_field_control & 1) != 0;
        if (!payload && h.adaptation_field_control == 0)
            Tree.AddNote(node, "(adaptation_field_control 0 is reserved: no payload)");
        // A packet without payload gets no section parser.
        TSectionParser* parser =
            payload ? FSectionParsers.Choose({h.PID, pusi, TableCode, IsPMTAt(h.PID, Offset)})
                    : nullptr;
        if (parser != nullptr) {
            parser->ParseData(packet, kTransportPacketSize, FFileStream, Offset);
            parser->UpdateTreeViewNode(Tree, node);
            // Further sections in the same packet are added only when Tree.Notes() is set and this
            // packet starts a unit.
            if (Tree.Notes() && pusi) AddLaterSections(packet, Offset, *parser, Tree, node);
        }
        // A code below zero means the PID carries no table, so a unit start is shown as PES.
        if (TableCode < 0 && pusi && payload) {
            FPacketParser.ParseData(packet, kTransportPacketSize);
            ParsePES(FPacketParser.Payload(), FPacketParser.PayloadSize(), FPES_packet);
            const FieldTree::Node payload = Tree.Add(node, "Payload");
            // What follows is only what the bytes would mean as a PES header.
            if (h.transport_scrambling_control != 0) {
                Tree.Add(payload, "(the payload is scrambled: transport_scrambling_control " +
                                      std::to_string(h.transport_scrambling_control) +
                                      "; it is not a readable PES packet)");
            } else if (!PayloadIsPES(h, FPES_packet)) {
                Tree.Add(payload,
                         "(the payload is not a PES packet: it does not begin with 00 00 01)");
                // A non-PES payload may still be recognised as a section by its content, but only
                // when no parser was chosen for the PID.
                if (Tree.Notes() && parser == nullptr)
                    AddSectionFoundByContent(packet, Offset, Tree, node);
            }
            // The PES fields get the file range of the payload.
            if (FPacketParser.Payload() != nullptr)
                Tree.SetSource(FieldSource(Offset + (FPacketParser.Payload() - packet),
                                           FPacketParser.PayloadSize()));
            const FieldTree::Node pes = Tree.Add(payload, "PES");
            UpdatePESTreeView(Tree, pes, FPES_packet);
            Tree.ClearSource();
            // The elementary stream node goes under the PES node only for a readable PES packet.
            if (h.transport_scrambling_control == 0 && PayloadIsPES(h, FPES_packet))
                AddElementaryStream(packet, Offset, h.PID, Tree, pes);
        }
        // A 192-byte packet starts with the 4 bytes before its sync byte.
        const int32_t lead = FFileStream.PacketLength == 192 ? 4 : 0;
        // Ranges of grouped fields are laid on the packet grid, shifted back by the prefix for
        // 192-byte packets.
        Tree.FillGroupRanges(FFileStream.JunkLength - lead, FFileStream.PacketLength);
        return true;
    } catch (...) {
        DebugOut("Error in TForm1.RefreshTSPacket call...");
        return false;
    }
}
