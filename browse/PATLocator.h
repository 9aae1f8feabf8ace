#pragma once
// Which PAT is in force at a file position. The answer depends on the file and the position
// alone, never on what was looked at before: the candidates are the PATs of the load-time scan
// (the start of the file) and those in the fixed stretch of the file around the position.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/TSFileStream.h"
#include "psi/PAT.h"

// The program map PIDs of a PAT decoded whole.
struct TPATInForce {
    int32_t program_count = 0;
    std::array<uint32_t, kPATMaxPrograms> program_number{};
    std::array<uint32_t, kPATMaxPrograms> PID{};

    bool IsPMT(uint32_t pid) const;
    bool operator==(const TPATInForce& other) const;
};

// Packets read from the start of the file by the load-time scan.
inline constexpr int32_t kStartScanPackets = 10000;
// The file is cut into stretches of this many packets; the PATs of the stretch of a position and
// of the two before it are looked at, so a PAT up to 2048 packets back is always found.
inline constexpr int32_t kPATCellPackets = 1024;
inline constexpr int32_t kPATCellsBack = 2;

class TPATLocator {
  public:
    TPATLocator();
    TPATLocator(const TPATLocator&) = delete;
    TPATLocator& operator=(const TPATLocator&) = delete;

    // Starts over on another file (or none): forgets every PAT met.
    void Open(const TSFileStream& FileStream);

    // The load-time scan: reads the first kStartScanPackets packet lengths, tells `each` of every
    // packet found (with its offset) and keeps the PATs it meets.
    void ScanStart(const std::function<void(const TTransportStreamProgram&, int64_t)>& each);
    // Takes over the load-time scan of another locator on the same file (a search thread's own).
    void CopyStartFrom(const TPATLocator& other);
    // The distinct PATs of the load-time scan, in the order first met.
    const std::vector<TPATInForce>& StartTables() const { return FStart.tables; }

    // The PAT in force at Offset: the nearest one starting before it, else the first one at or
    // after it; nullptr when none is known. Valid until the next call.
    const TPATInForce* PATInForceAt(int64_t Offset);

    // Forgets the stretches read since (the file may have been edited); the start scan stays.
    void ForgetStretches();

    // Decodes the PAT section starting in the packet at Data (Offset in the file) into Table;
    // false unless the packet starts a section and it was decoded whole.
    bool DecodePAT(const uint8_t* Data, int64_t Offset, TPATInForce& Table);

  private:
    // The PATs met in one stretch (or in the start scan), in file order; tables are shared by
    // consecutive equal PATs. Storage is reserved once, so lookups allocate nothing.
    struct PATList {
        int64_t cell = -1;  // the stretch held, -1 none
        std::vector<int64_t> offsets;
        std::vector<uint16_t> table;  // index into tables, one per offset
        std::vector<TPATInForce> tables;
        void Clear();
        void Add(int64_t offset, const TPATInForce& t, size_t maxTables);
    };
    struct Found {
        const TPATInForce* table = nullptr;
        int64_t offset = 0;
    };

    void Scan(int64_t from, int64_t packets, PATList& list,
              const std::function<void(const TTransportStreamProgram&, int64_t)>* each);
    // Makes sure stretch `cell` is held, evicting one outside low..high.
    void Cell(int64_t cell, int64_t low, int64_t high);
    static void Consider(const PATList& list, int64_t Offset, Found& before, Found& after);

    TSFileStream FFileStream;
    std::unique_ptr<TMPEGTSPATPacketParserEx> FPATParser;
    TPATInForce FScratch;
    PATList FStart;
    std::array<PATList, kPATCellsBack + 2> FCells;
    size_t FNextSlot = 0;
    std::vector<uint8_t> FBuff;
};
