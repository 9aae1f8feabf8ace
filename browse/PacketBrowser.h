#pragma once
// The engine behind the packet list and the detail tree, shared by the window, the command
// line and the tests: decodes the rows at a file position and builds a packet's field tree.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "browse/EsPacketTree.h"
#include "browse/PATLocator.h"
#include "browse/PacketPicture.h"
#include "browse/PacketRows.h"
#include "core/FieldTree.h"
#include "core/SectionNavigation.h"
#include "core/TSFileStream.h"
#include "pes/PES.h"
#include "psi/PAT.h"
#include "psi/SectionDispatch.h"

inline constexpr int32_t kRowCacheSize = 512;
inline constexpr int32_t kRefreshPackets = 100;  // packet lengths read by one refresh

// The table code a packet gets from its PID and, on the DVB SI PIDs, the table_id of its
// section (has_table_id false when none could be read). The PMT is not judged here.
int32_t TableCodeForPID(uint32_t PID, bool has_table_id, int32_t table_id);

// A read of the file that failed (a bad sector, a disk gone away): where, and the system's reason.
struct TReadFailure {
    int64_t Offset = -1;
    std::string Error;
};

// The file's size as the browser knew it and as it is now.
struct TFileSizeChange {
    int64_t Before = 0;
    int64_t Now = 0;
    bool Shrank() const { return Now < Before; }
    bool Grew() const { return Now > Before; }
};

class TPacketBrowser {
  public:
    // Told of every PID and program number met while decoding (the seen lists).
    struct SeenSink {
        std::function<void(uint16_t PID)> PID;
        std::function<void(uint32_t program_number)> Program;
    };

    // Opens the file for browsing and runs the load-time scan (SearchForSeenPackets): set the
    // seen sink first to hear of what it meets.
    void Open(const TSFileStream& FileStream);
    void SetSeenSink(SeenSink sink) { FSeen = std::move(sink); }
    const TSFileStream& FileStream() const { return FFileStream; }
    // The whole packets of the file up to the size the browser knows.
    int64_t PacketCount() const;

    // Reads the file's size again (a capture still being recorded grows, another program may
    // cut it) and browses up to the new end from then on, the document staying open; the
    // load-time scan runs again over the start.
    TFileSizeChange Reload();
    // Reloads only when the file got shorter, so that no read goes past its new end; growth
    // is reported but waits for Reload, so that the list never moves under the user.
    TFileSizeChange FollowShrink();
    // The first read that failed since the last call, if any: browsing goes on around it.
    std::optional<TReadFailure> TakeReadFailure();

    // Fills Rows[0..] with up to RowsCount rows (at most kRefreshPackets, as one read of 100
    // packet lengths yields) starting at the first packet at or after Position, after decoding
    // the PAT in force there. Returns the rows made, or -1 when no packet start was found
    // (the caller keeps its previous rows). GrayMarkIndex: the parity of the first row's packet.
    int32_t RefreshPosition(int64_t Position, int32_t RowsCount, TTSPacketInfo* Rows,
                            int32_t& GrayMarkIndex);

    // Decodes the packet at Data (Size bytes, Offset in the file) into Row and classifies it.
    bool ParseTSPacket(TTSPacketInfo& Row, const uint8_t* Data, int32_t Size, int64_t Offset);
    // The lighter variant of the text dump: no seen lists, no table code, PES whenever a unit
    // starts.
    bool ParseTSPacketEx(TTSPacketInfo& Row, const uint8_t* Data, int32_t Size, int64_t Offset);

    // The load-time scan: reports the PIDs and programs among the first packets of the file and
    // keeps its PATs, the first known ones for every position.
    void SearchForSeenPackets();

    // The PAT in force at a file position: the nearest PAT starting before Offset, else the
    // first one after it (see TPATLocator); nullptr when the file has none known. The same
    // answer whatever was browsed before. Valid until the next call into the browser.
    const TPATInForce* PATInForceAt(int64_t Offset);
    // Finds the PAT in force at Position and reports its programs; true when there is one.
    bool SearchPATAndPMT_Backward(int64_t Position);
    // Whether PID is a program map PID in the PAT in force at the position looked up last.
    bool IsPMT(uint32_t PID) const;
    // Whether PID carries a PMT at Offset, by the PAT in force there.
    bool IsPMTAt(uint32_t PID, int64_t Offset);
    const TPATLocator& PATs() const { return FPATs; }

    // Builds the tree of the packet at Offset; TableCode is that of its row (-1 when unknown).
    bool RefreshTSPacket(int64_t Offset, int32_t TableCode, FieldTree& Tree);

  private:
    // Opens the same file again at its new size: the load-time scan runs over it anew.
    TFileSizeChange Reopen(int64_t Size);
    // Under `node`, the section that a payload which is no PES packet holds, when its CRC_32 is
    // correct: tables sent on PIDs that the list does not expect them on.
    void AddSectionFoundByContent(const uint8_t* packet, int64_t Offset, FieldTree& Tree,
                                  FieldTree::Node node);
    void AddLaterSections(const uint8_t* packet, int64_t Offset, const TSectionParser& first,
                          FieldTree& Tree, FieldTree::Node node);
    void ReportPrograms(const TPATInForce& table) const;
    // Names in Row the picture a video PES starting in the packet at Data begins.
    void NamePicture(TTSPacketInfo& Row, const uint8_t* Data);
    // Under `node`, the elementary-stream headers that the PES payload of the packet starts.
    void AddElementaryStream(const uint8_t* packet, int64_t Offset, uint32_t PID, FieldTree& Tree,
                             FieldTree::Node node);
    bool DecodeRowHeader(TTSPacketInfo& Row, const uint8_t* Data, int32_t Size, int64_t Offset,
                         bool seen);
    void SeePID(uint32_t PID) const;
    // Reads `Bytes` at Position into FBuff; where that fails, packet by packet, leaving zeros
    // (no sync byte, so no row) where a packet cannot be read. Returns the bytes there.
    int64_t ReadRefreshBlock(int64_t Position, int64_t Bytes);
    void NoteReadFailure(int64_t Offset);

    TSFileStream FFileStream;
    SeenSink FSeen;
    TMPEGTSBasePacketParser FPacketParser;
    TBigPSIParser FBigPSIParser;
    TSectionParsers FSectionParsers;
    TPATLocator FPATs;
    const TPATInForce* FPATNow = nullptr;
    TPATInForce FRowPAT;
    TPES_packet FPES_packet{};
    TEsPacketTree FEsTree;
    TPesPictureReader FRowPictures;
    std::array<uint8_t, kRefreshPackets * 212> FBuff{};
    int64_t FBuffBytes = 0;  // read into FBuff by the last refresh
    std::optional<TReadFailure> FReadFailure;
};
