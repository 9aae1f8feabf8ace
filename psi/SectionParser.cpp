/*
 * Drives every table parser over one transport packet. ParseData decodes the transport header,
 * resets the section record and status, and finds the section start from the pointer_field or from
 * ParseDataAt's offset. A section that fits in the packet is decoded in place; otherwise its
 * continuation is gathered from later packets of the same PID into FData. Decode records the CRC
 * check before the subclass decodes, and UpdateTreeViewNode draws from the state ParseData left,
 * so it has to follow a ParseData or ParseDataAt call.
 */
#include "psi/SectionParser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/SectionNavigation.h"
#include "core/TextFormat.h"
#include "operations/MPEG_CRC.h"
#include "platform/DebugOut.h"

namespace {

// Covers table_id and the two bytes holding section_length; section_length counts the bytes after
// these three.
constexpr int32_t kSectionHeaderSize = 3;

// Needs three readable bytes at section: bytes 0xB0 0x0D at offsets 1 and 2 give 0x00D + 3 = 16.
int32_t SectionSize(const uint8_t* section) {
    return static_cast<int32_t>((section[1] & 0x0F) << 8 | section[2]) + kSectionHeaderSize;
}

void ReportError(const char* className, const char* method) {
    DebugOut(std::string("kvz: Error in ") + className + "." + method + " call...");
}

}  // namespace

HRESULT TSectionParser::ParseData(const uint8_t* Data, int32_t Size, const TSFileStream& FileStream,
                                  int64_t Offset) {
    HRESULT result = E_FAIL;
    try {
        FLaterSection = false;
        result = FMPEGTSBasePacketParser.ParseData(Data, Size);
        if (Failed(result)) return result;
        result = S_OK;
        FTransportStreamProgram = FMPEGTSBasePacketParser.TransportStreamProgram();
        // Everything the tree draws is reset before the first early return, so a packet without
        // payload or on another PID never shows the previous packet's section.
        ClearSection();
        FMissing = 0;
        FSectionEnd = -1;
        FPointerFieldOffset = -1;
        FSectionSource.Reset();
        FState = SectionState::NoPayload;
        // Bit 0 of adaptation_field_control means a payload follows (values 1 and 3).
        if ((FTransportStreamProgram.adaptation_field_control & 1) == 0) return result;

        FPayload = FMPEGTSBasePacketParser.Payload();
        const uint8_t* end = Data + std::clamp(Size, 0, kTransportPacketSize);
        const uint8_t* start = FPayload;
        if (FTransportStreamProgram.payload_unit_start_indicator) {
            // A payload start without even the pointer_field byte leaves the start unknown.
            start = end + 1;
            if (FPayload < end) {
                Fpointer_field = FPayload[0];
                FPointerFieldOffset = Offset + (FPayload - Data);
                // The section starts after the pointer_field byte and the pointer_field bytes of
                // the previous section's tail: pointer_field 0 gives FPayload + 1.
                start = FPayload + 1 + Fpointer_field;
            }
        }
        // ParseDataAt's offset overrides the pointer. It is capped at 189, so a larger At lands
        // past end and reports PointerPastEnd.
        if (FStartAt >= 0) start = Data + std::min(FStartAt, kTransportPacketSize + 1);
        // Tested after the pointer_field is read, so the pointer_field line is still shown for a
        // PID this parser does not decode.
        if (!FDecodeAnyPID && !DecodesPID(FTransportStreamProgram.PID)) {
            FState = SectionState::PIDNotDecoded;
            return result;
        }
        if (start > end) {
            FState = SectionState::PointerPastEnd;
            return result;
        }
        const int32_t available = static_cast<int32_t>(end - start);
        const int64_t startOffset = Offset + (start - Data);
        // The section fits in this packet and is decoded in place. FSectionEnd counts from the
        // sync byte: start at 5 with size 16 gives 21.
        if (available >= kSectionHeaderSize && available >= SectionSize(start)) {
            FSectionEnd = static_cast<int32_t>(start - Data) + SectionSize(start);
            FSectionSource.Add(startOffset, SectionSize(start));
            Decode(SectionBytes{start, SectionSize(start)});
        } else {
            if (!GatherSection(start, available, FileStream, Offset, startOffset)) {
                FState = SectionState::Truncated;
                return result;
            }
            // GatherSection returned true, so FData holds at least the header and the whole
            // section it announces.
            Decode(SectionBytes{FData.data(), SectionSize(FData.data())});
        }
        FState = SectionState::Decoded;
        return result;
    } catch (...) {
        ReportError(ClassName(), "ParseData");
        return result;
    }
}

void TSectionParser::Decode(SectionBytes Section) {
    // The CRC covers every byte except the last four, which carry the CRC itself; a section
    // shorter than four bytes is taken to carry 0.
    FCRCComputed = MPEGCRC32(Section.data, Section.size - 4);
    FCRCCarried = Section.size >= 4 ? Section.U32(Section.size - 4) : 0;
    DecodeSection(Section);
}

// Notes only the first child whose text starts with "CRC_32 " or "CRC32 ", and does nothing when
// the tree keeps no notes.
void TSectionParser::NoteCRC(FieldTree& TreeView, FieldTree::Node TableNode) const {
    if (!TreeView.Notes()) return;
    for (const FieldTree::Node child : TreeView.Children(TableNode)) {
        const std::string& text = TreeView.Text(child);
        if (text.rfind("CRC_32 ", 0) != 0 && text.rfind("CRC32 ", 0) != 0) continue;
        TreeView.AddNote(child, FCRCComputed == FCRCCarried
                                    ? std::string("(correct)")
                                    : "(wrong: computed " + HexStr(FCRCComputed, 8) + ")");
        return;
    }
}

HRESULT TSectionParser::ParseDataAt(const uint8_t* Data, int32_t Size,
                                    const TSFileStream& FileStream, int64_t Offset, int32_t At) {
    FStartAt = std::max(At, 0);
    const HRESULT result = ParseData(Data, Size, FileStream, Offset);
    // FStartAt is restored so the next ParseData follows the pointer_field again. FLaterSection is
    // set after the call because ParseData clears it.
    FStartAt = -1;
    FLaterSection = true;
    return result;
}

// Appends the payloads of the packets that continue the section: the next packet of the PID
// with the next continuity_counter each time. A packet that is not a transport packet or has no
// payload ends the chain; so does a new section starting before this one is complete.
bool TSectionParser::GatherSection(const uint8_t* start, int32_t available,
                                   const TSFileStream& FileStream, int64_t Offset,
                                   int64_t StartOffset) {
    int32_t have = std::min(available, kSectionGatherCapacity);
    std::memcpy(FData.data(), start, static_cast<size_t>(have));
    FSectionSource.Reset();
    FSectionSource.Add(StartOffset, have);
    // Asks for three bytes until the header is in, then for the full section size: with 2 bytes
    // the loop wants 3, and after the next payload it wants the announced size.
    auto needed = [&] {
        return have >= kSectionHeaderSize ? SectionSize(FData.data()) : kSectionHeaderSize;
    };
    const uint16_t pid = static_cast<uint16_t>(FTransportStreamProgram.PID);
    uint32_t counter = FTransportStreamProgram.continuity_counter;
    int64_t position = Offset;
    uint8_t packet[kTransportPacketSize];
    for (int32_t need = needed(); have < need; need = needed()) {
        // Kept up to date each round, so a failed read still reports how many bytes were lacking.
        FMissing = have >= kSectionHeaderSize ? need - have : 0;
        const int64_t next =
            FindNextPIDOffset188WithNextContinuityCounter(FileStream, pid, counter, position);
        if (next < 0 || !FileStream.ReadPacket(next, packet)) return false;
        if (Failed(FMPEGTSBasePacketParser.ParseData(packet, kTransportPacketSize))) return false;
        const uint8_t* payload = FMPEGTSBasePacketParser.Payload();
        int32_t size = FMPEGTSBasePacketParser.PayloadSize();
        if (payload == nullptr || size <= 0) return false;
        const TTransportStreamProgram& h = FMPEGTSBasePacketParser.TransportStreamProgram();
        bool newSectionStarts = false;
        if (h.payload_unit_start_indicator) {
            // Only the bytes before the pointed-to section belong to ours.
            const int32_t ours = std::min<int32_t>(payload[0], size - 1);
            newSectionStarts = true;
            ++payload;
            size = ours;
        }
        const int32_t copied = std::min(size, kSectionGatherCapacity - have);
        std::memcpy(FData.data() + have, payload, static_cast<size_t>(copied));
        // The file offset of the copied bytes is the packet's offset plus where the payload, past
        // any pointer_field, starts in it.
        FSectionSource.Add(next + (payload - packet), copied);
        have += copied;
        counter = h.continuity_counter;
        position = next;
        // Our section has to end before the new one begins; if it is still short here, it cannot
        // be completed.
        if (newSectionStarts && have < needed()) {
            FMissing = have >= kSectionHeaderSize ? needed() - have : 0;
            return false;
        }
    }
    FMissing = 0;
    return true;
}

HRESULT TSectionParser::UpdateTreeViewNode(FieldTree& TreeView, FieldTree::Node TreeViewNode) {
    try {
        const FieldTree::Node psi = TreeView.Add(TreeViewNode, "PSI");
        // A later section of the payload shares the first section's pointer_field, so it draws
        // none. When no pointer was read, the byte range is left empty.
        if (!FLaterSection) {
            TreeView.Add(psi,
                         FieldLine("pointer_field", std::to_string(Fpointer_field), BitsSuffix(8)),
                         FPointerFieldOffset >= 0 ? FieldByteRange{FPointerFieldOffset, 1}
                                                  : FieldByteRange{});
        }
        const FieldTree::Node table = TreeView.Add(psi, TableName());
        switch (FState) {
            case SectionState::Decoded:
                // The section's file pieces serve as the source while the subclass draws, and are
                // cleared before the CRC note is added.
                TreeView.SetSource(FSectionSource);
                DrawSection(TreeView, table);
                TreeView.ClearSource();
                NoteCRC(TreeView, table);
                break;
            case SectionState::Truncated:
                TreeView.Add(table, FMissing > 0
                                        ? "(section truncated: " + std::to_string(FMissing) +
                                              " bytes missing)"
                                        : std::string("(section truncated: header incomplete)"));
                break;
            case SectionState::PointerPastEnd:
                TreeView.Add(table, "(pointer_field " + std::to_string(Fpointer_field) +
                                        " points past the end of the packet)");
                break;
            case SectionState::NoPayload:
                TreeView.Add(table, "(no payload)");
                break;
            case SectionState::PIDNotDecoded:
                TreeView.Add(table, "(PID " + HexStr(FTransportStreamProgram.PID, 4) +
                                        " does not carry this table)");
                break;
            case SectionState::None:
                TreeView.Add(table, "(no section decoded)");
                break;
        }
        return S_OK;
    } catch (...) {
        ReportError(ClassName(), "UpdateTreeViewNode");
        return E_FAIL;
    }
}
