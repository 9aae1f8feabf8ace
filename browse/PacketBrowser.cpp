#include "browse/PacketBrowser.h"

#include <algorithm>

#include "browse/PacketHeaderTree.h"
#include "core/NameTables.h"
#include "core/StreamDetection.h"
#include "pes/PESTreeView.h"
#include "platform/DebugOut.h"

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
    FPATInForce = {};
}

void TPacketBrowser::SeePID(uint32_t PID) const {
    if (FSeen.PID) FSeen.PID(static_cast<uint16_t>(PID));
}

// A PAT section decoded whole becomes the PAT in force; partial or failed decodes leave the
// previous one in place.
bool TPacketBrowser::DecodePAT(const uint8_t* Data, int32_t Size, int64_t Offset,
                               bool reportPrograms) {
    if (!(Data[1] & 0x40)) return false;
    FPATParser.ParseData(Data, Size, FFileStream, Offset);
    const TProgramAssociationTable& t = FPATParser.FProgramAssociationTable;
    if (FPATParser.State() != TSectionParser::SectionState::Decoded ||
        t.section_syntax_indicator != 1) {
        return false;
    }
    FPATInForce.program_count = std::max(t.program_count, 0);
    std::copy_n(t.program_number, FPATInForce.program_count, FPATInForce.program_number.begin());
    std::copy_n(t.PID, FPATInForce.program_count, FPATInForce.PID.begin());
    if (reportPrograms && FSeen.Program) {
        for (int32_t i = 0; i < FPATInForce.program_count; ++i) FSeen.Program(t.program_number[i]);
    }
    return true;
}

bool TPacketBrowser::IsPMT(uint32_t PID) const {
    for (int32_t i = 0; i < FPATInForce.program_count; ++i) {
        if (FPATInForce.program_number[i] != 0 && FPATInForce.PID[i] == PID) return true;
    }
    return false;
}

// What both row decoders do first: the header (with the seen lists when `seen`), the PAT of a
// PID 0 packet, the header copy into the row.
bool TPacketBrowser::DecodeRowHeader(TTSPacketInfo& Row, const uint8_t* Data, int32_t Size,
                                     int64_t Offset, bool seen) {
    if (Size < kTransportPacketSize || FFileStream.file == nullptr) return false;
    Row.Offset = Offset;
    if (Failed(FPacketParser.ParseData(Data, Size))) return false;
    const TTransportStreamProgram& h = FPacketParser.TransportStreamProgram();
    if (seen) SeePID(h.PID);
    if (h.PID == 0) DecodePAT(Data, Size, Offset, seen);
    Row.TransportStreamProgram = h;
    return true;
}

bool TPacketBrowser::ParseTSPacket(TTSPacketInfo& Row, const uint8_t* Data, int32_t Size,
                                   int64_t Offset) {
    try {
        if (!DecodeRowHeader(Row, Data, Size, Offset, true)) return false;
        const TTransportStreamProgram& h = Row.TransportStreamProgram;
        int32_t table_id = -1;
        const bool readsTableID = h.PID >= 0x10 && h.PID <= 0x14;
        const bool found = readsTableID && FBigPSIParser.GetTableID(FFileStream, Offset, table_id);
        Row.TableID = TableCodeForPID(h.PID, found, table_id);
        if (IsPMT(h.PID)) Row.TableID = kTablePMT;
        if (Row.TableID < 0 && h.payload_unit_start_indicator) {
            ParsePES(FPacketParser.Payload(), FPacketParser.PayloadSize(), Row.PES_packet);
        }
        return true;
    } catch (...) {
        DebugOut("Error in TForm1.ParseTSPacket call...");
        return false;
    }
}

bool TPacketBrowser::ParseTSPacketEx(TTSPacketInfo& Row, const uint8_t* Data, int32_t Size,
                                     int64_t Offset) {
    try {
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

bool TPacketBrowser::SearchPATAndPMT_Backward(int64_t Position) {
    try {
        const int32_t length = FFileStream.PacketLength;
        if (FFileStream.file == nullptr || length < kTransportPacketSize) return false;
        const int64_t start = std::max<int64_t>(0, Position - int64_t{kPATSearchPackets} * length);
        if (Position - start < length) return false;
        const int64_t got = FFileStream.file->ReadAt(start, FSearchBuff.data(),
                                                     static_cast<size_t>(Position - start));
        if (got < length) return false;
        const uint32_t size = static_cast<uint32_t>(got);
        uint32_t after = 0;
        if (!GetTSStreamSyncPoint_Backward(FSearchBuff.data(), size, static_cast<uint32_t>(length),
                                           after)) {
            // The one packet before Position has no earlier packet to confirm it by; its sync
            // byte one packet length back is enough, or a PAT in the file's first packet is lost.
            if (size < static_cast<uint32_t>(length) || FSearchBuff[size - length] != 0x47)
                return false;
            after = static_cast<uint32_t>(length) - 1;
        }
        for (int64_t p = int64_t{size} - 1 - after; p >= 0; p -= length) {
            const uint8_t* packet = FSearchBuff.data() + p;
            if (p + kTransportPacketSize > int64_t{size} ||
                Failed(FPacketParser.ParseData(packet, kTransportPacketSize))) {
                continue;
            }
            const uint32_t pid = FPacketParser.TransportStreamProgram().PID;
            SeePID(pid);
            if (pid != 0) continue;
            if (DecodePAT(packet, kTransportPacketSize, start + p, true)) return true;
        }
        return false;
    } catch (...) {
        DebugOut("Error in TForm1.SearchPATAndPMT_Backward call...");
        return false;
    }
}

int32_t TPacketBrowser::RefreshPosition(int64_t Position, int32_t RowsCount, TTSPacketInfo* Rows,
                                        int32_t& GrayMarkIndex) {
    try {
        const int32_t length = FFileStream.PacketLength;
        if (FFileStream.file == nullptr || Rows == nullptr || length < kTransportPacketSize)
            return -1;
        RowsCount = std::clamp(RowsCount, 0, std::min(kRefreshPackets, kRowCacheSize));
        FBigPSIParser.ForgetChains();  // the file may have been edited since the last refresh
        SearchPATAndPMT_Backward(Position);
        const int64_t got = FFileStream.file->ReadAt(std::max<int64_t>(Position, 0), FBuff.data(),
                                                     static_cast<size_t>(kRefreshPackets) * length);
        if (got < kTransportPacketSize) return -1;
        const uint32_t n = static_cast<uint32_t>(got);
        uint32_t d = 0;
        if (!GetTSStreamSyncPoint_Forward(FBuff.data(), n, static_cast<uint32_t>(length), d)) {
            // Too few bytes left to confirm a sync point by its followers: the file's last
            // packet still counts when its 188 bytes are there.
            const uint8_t* sync = std::find(FBuff.data(), FBuff.data() + n, uint8_t{0x47});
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
            if (count == 0) GrayMarkIndex = static_cast<int32_t>((offset / length) % 2);
            if (ParseTSPacket(Rows[count], FBuff.data() + d, kTransportPacketSize, offset)) ++count;
            d += static_cast<uint32_t>(length);
        }
        return count;
    } catch (...) {
        DebugOut("Error in TForm1.RefreshPosition call...");
        return -1;
    }
}

bool TPacketBrowser::RefreshTSPacket(int64_t Offset, int32_t TableCode, FieldTree& Tree) {
    try {
        if (FFileStream.file == nullptr) return false;
        uint8_t packet[kTransportPacketSize];
        if (!FFileStream.ReadPacket(Offset, packet)) {
            DebugOut("Error in TForm1.RefreshTSPacket - can not read packet.");
            return false;
        }
        Tree.Clear();
        if (Failed(FPacketParser.ParseData(packet, kTransportPacketSize))) {
            Tree.Add(Tree.Add(FieldTree::kTop, "Packet"), "(no sync byte at this offset)");
            return false;
        }
        const TTransportStreamProgram h = FPacketParser.TransportStreamProgram();
        SeePID(h.PID);
        if (h.PID == 0) DecodePAT(packet, kTransportPacketSize, Offset, true);
        Tree.SetSource(FieldSource(Offset, kTransportPacketSize));
        const FieldTree::Node node = AddPacketHeaderTree(Tree, h);
        Tree.ClearSource();
        Tree.SetRange(node, {Offset, kTransportPacketSize});
        const bool pusi = h.payload_unit_start_indicator == 1;
        if (TSectionParser* parser =
                FSectionParsers.Choose({h.PID, pusi, TableCode, IsPMT(h.PID)})) {
            parser->ParseData(packet, kTransportPacketSize, FFileStream, Offset);
            parser->UpdateTreeViewNode(Tree, node);
        }
        if (TableCode < 0 && pusi) {
            FPacketParser.ParseData(packet, kTransportPacketSize);
            ParsePES(FPacketParser.Payload(), FPacketParser.PayloadSize(), FPES_packet);
            const FieldTree::Node payload = Tree.Add(node, "Payload");
            if (FPacketParser.Payload() != nullptr)
                Tree.SetSource(FieldSource(Offset + (FPacketParser.Payload() - packet),
                                           FPacketParser.PayloadSize()));
            UpdatePESTreeView(Tree, Tree.Add(payload, "PES"), FPES_packet);
            Tree.ClearSource();
        }
        Tree.FillGroupRanges(FFileStream.JunkLength, FFileStream.PacketLength);
        return true;
    } catch (...) {
        DebugOut("Error in TForm1.RefreshTSPacket call...");
        return false;
    }
}
