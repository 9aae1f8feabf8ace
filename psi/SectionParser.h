#pragma once
// The frame every table parser stands on. It decodes the transport header of the packet it is
// given, finds the section start behind the pointer_field, gathers the rest of the section from
// the following packets of the same PID in the file (bounded, stepping by the file's packet
// length), and draws the outer "PSI" / "pointer_field" / <table> nodes. A table parser only
// says which PIDs it decodes, decodes one complete section and draws its fields:
//
//     class TMPEGTSCATPacketParserEx : public TSectionParser {
//     public:
//         TConditionalAccessTable FConditionalAccessTable{};
//     protected:
//         const char* ClassName() const override { return "TMPEGTSCATPacketParserEx"; }
//         const char* TableName() const override { return "CAT"; }
//         bool DecodesPID(uint32_t PID) const override { return PID == 1; }
//         void ClearSection() override { FConditionalAccessTable = {}; }
//         void DecodeSection(SectionBytes s) override {
//             FConditionalAccessTable.table_id = s.U8(0);  // s.size == section_length + 3
//             ...
//         }
//         void DrawSection(FieldTree& tree, FieldTree::Node table) override {
//             tree.Add(table, FieldLine("table_id", std::to_string(...), BitsSuffix(8)));
//             ...
//         }
//     };
//
// DecodeSection is only called with the whole section in hand; reads past its end through
// SectionBytes give 0. When the section could not be gathered the frame draws one note under
// the table node instead of the fields, e.g. "(section truncated: 120 bytes missing)".
#include <array>
#include <cstdint>

#include "core/FieldTree.h"
#include "core/TSFileStream.h"
#include "core/TransportPacket.h"
#include "platform/Result.h"
#include "psi/SectionBytes.h"

// A section of at most 3 + 4095 bytes plus the surplus of the last whole payload copied.
inline constexpr int32_t kSectionGatherCapacity = 5120;

class TSectionParser {
  public:
    // What the last ParseData achieved.
    enum class SectionState {
        None,            // nothing parsed yet
        NoPayload,       // the packet carries no payload
        PIDNotDecoded,   // this parser does not decode the packet's PID
        PointerPastEnd,  // the pointer_field points beyond the packet
        Truncated,       // the rest of the section could not be found or read
        Decoded,         // DecodeSection ran on the whole section
    };

    TSectionParser() = default;
    virtual ~TSectionParser() = default;
    TSectionParser(const TSectionParser&) = delete;
    TSectionParser& operator=(const TSectionParser&) = delete;

    // Data: the packet at its sync byte (Size bytes there, 188 used); Offset: where it lies in
    // FileStream. Returns E_FAIL when the packet does not start with 0x47, else S_OK. The section
    // record is cleared first, so it never shows an earlier section's values.
    HRESULT ParseData(const uint8_t* Data, int32_t Size, const TSFileStream& FileStream,
                      int64_t Offset);

    // As ParseData, but decodes the section that starts `At` bytes into the packet (a later
    // section of the same payload) instead of the one the pointer_field points to.
    HRESULT ParseDataAt(const uint8_t* Data, int32_t Size, const TSFileStream& FileStream,
                        int64_t Offset, int32_t At);
    // Where in the packet the decoded section ends, when it ends inside it; else -1.
    int32_t SectionEndInPacket() const { return FSectionEnd; }

    // Adds "PSI" with the pointer_field line and the table node under TreeViewNode; a later
    // section of the payload (ParseDataAt) has no pointer_field line: the packet's is the first's.
    HRESULT UpdateTreeViewNode(FieldTree& TreeView, FieldTree::Node TreeViewNode);

    // Off by default. When on, the section is decoded on whatever PID carries it (tables
    // collected on a PID of their own); the continuation is still gathered from that PID.
    void SetDecodeAnyPID(bool value) { FDecodeAnyPID = value; }

    const TTransportStreamProgram& TransportStreamProgram() const {
        return FTransportStreamProgram;
    }
    uint8_t pointer_field() const { return Fpointer_field; }
    SectionState State() const { return FState; }
    // Bytes still missing when State() is Truncated; 0 when even the section header is incomplete.
    int32_t MissingBytes() const { return FMissing; }
    // Whether the whole section was decoded and its last four bytes are its CRC_32.
    bool CRCMatches() const {
        return FState == SectionState::Decoded && FCRCComputed == FCRCCarried;
    }

  protected:
    virtual const char* ClassName() const = 0;
    virtual const char* TableName() const = 0;
    virtual bool DecodesPID(uint32_t PID) const = 0;
    virtual void ClearSection() = 0;
    virtual void DecodeSection(SectionBytes Section) = 0;
    virtual void DrawSection(FieldTree& TreeView, FieldTree::Node TableNode) = 0;

  private:
    // Remembers the section's CRC check, then hands it to DecodeSection.
    void Decode(SectionBytes Section);
    // Under the CRC line of a decoded section, whether the CRC matches its bytes.
    void NoteCRC(FieldTree& TreeView, FieldTree::Node TableNode) const;
    bool GatherSection(const uint8_t* start, int32_t available, const TSFileStream& FileStream,
                       int64_t Offset, int64_t StartOffset);

    TMPEGTSBasePacketParser FMPEGTSBasePacketParser;
    // Where the pointer_field and the section's bytes lie in the file.
    int64_t FPointerFieldOffset = -1;
    FieldSource FSectionSource;
    TTransportStreamProgram FTransportStreamProgram{};
    uint8_t Fpointer_field = 0;
    const uint8_t* FPayload = nullptr;
    SectionState FState = SectionState::None;
    int32_t FMissing = 0;
    bool FDecodeAnyPID = false;
    int32_t FStartAt = -1;       // ParseDataAt's start, -1 for the pointer_field's
    bool FLaterSection = false;  // the last parse was ParseDataAt's: no pointer_field of its own
    int32_t FSectionEnd = -1;    // SectionEndInPacket
    uint32_t FCRCComputed = 0;   // over the section without its last 4 bytes
    uint32_t FCRCCarried = 0;    // its last 4 bytes
    std::array<uint8_t, kSectionGatherCapacity> FData{};
};
