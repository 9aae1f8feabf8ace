#pragma once
// Every table a stream carries, from one pass over its packets: per PID, per sub-table (table_id
// and extension) and per version, the sections seen, the packets they came in and how often and
// how regularly they were repeated on the time base. Sections on PIDs that no PAT or PMT names
// count only when their CRC_32 is correct. Memory is bounded: versions are told apart by their
// CRC_32 and kept up to a cap per sub-table, with a count of those dropped.
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/TimeBase.h"
#include "psi/SpliceCue.h"

inline constexpr int32_t kInventoryMaxSubTables = 4096;
inline constexpr int32_t kInventoryMaxVersions = 64;
inline constexpr int32_t kInventoryMaxChanges = 256;
// Over all sub-tables: the versions and the section places kept, so that the caps above cannot
// multiply into much memory (an EIT schedule of thousands of services).
inline constexpr int64_t kInventoryMaxVersionsKept = int64_t{1} << 16;
inline constexpr int64_t kInventoryMaxPlacesKept = int64_t{1} << 20;

// Repetition of one section: how often it came and the spread of the gaps between arrivals.
struct Repetition {
    int64_t count = 0;      // arrivals
    int64_t intervals = 0;  // gaps measured (both arrivals placed on the time base)
    double minSeconds = 0, maxSeconds = 0, sumSeconds = 0;
    double AverageSeconds() const { return intervals > 0 ? sumSeconds / double(intervals) : 0; }

    // An arrival at `seconds` (negative: not placed in time); `lastSeconds` is the previous one.
    void Add(double seconds, double& lastSeconds);
};

// Where a section starts: its packet's offset and index, and the byte it starts at there.
struct SectionPlace {
    uint8_t section_number = 0;
    uint32_t crc = 0;
    int64_t offset = 0;
    int64_t packet = 0;
    int32_t at = 0;
};

struct TableVersion {
    int32_t version_number = -1;  // -1: short sections, which carry none
    int32_t last_section_number = 0;
    std::bitset<256> sections;         // section_numbers seen
    std::bitset<256> expected;         // those the last_section_numbers call for
    std::vector<SectionPlace> places;  // the first arrival of each section_number (while the
                                       // inventory's budget of places lasts)
    int64_t first_packet = -1, last_packet = -1;
    int64_t sections_seen = 0;  // every arrival of any of its sections
    // Arrivals of its first section_number: the repetitions of the table.
    Repetition repetition;
    double lastSeconds = -1;
    // Splice information sections: the cue, and the time on the program clock (90 kHz,
    // 33 bits) at which it first arrived.
    bool has_cue = false;
    TSpliceCue cue;
    bool has_arrival = false;
    uint64_t arrival_pts = 0;
    // UTC time of day (seconds since 1970) at the first arrival, when a TDT or TOT gave one.
    bool has_arrival_utc = false;
    double arrival_utc = 0;

    bool Complete() const;
    // The splice time minus the arrival: negative when the cue came after its splice time.
    double PrerollSeconds() const;
};

struct VersionChange {
    int64_t packet = 0;
    int32_t from = -1, to = -1;  // indices into versions (-1: a dropped one)
};

struct SubTable {
    uint16_t pid = 0;
    uint8_t table_id = 0;
    bool has_extension = false;
    uint16_t extension = 0;
    std::vector<TableVersion> versions;  // in the order first seen
    int64_t dropped_versions = 0;        // distinct versions beyond the cap
    int64_t sections = 0;                // sections with a correct CRC (or none to check)
    int64_t crc_errors = 0;
    Repetition repetition;  // of the first section_number, whatever the version
    double lastSeconds = -1;
    std::vector<VersionChange> changes;  // in order, up to the cap
    int64_t dropped_changes = 0;
    int32_t current = -1;         // the version of the last arrival
    int32_t repeat_section = -1;  // the section_number whose arrivals are the repetitions
};

struct TableInventory {
    std::vector<SubTable> tables;  // ordered by PID, table_id, extension when Finish()ed
    int64_t packets = 0;
    int64_t dropped_sub_tables = 0;
    int32_t time_pid = -1;  // the PCR PID of the time base, -1 none

    // The sub-table, or null; `extension` -1 matches any.
    const SubTable* Find(uint16_t pid, uint8_t table_id, int32_t extension) const;
    // Orders the tables by PID, table_id and extension.
    void Sort();
};

// The name of a table_id as the list shows it ("PAT", "SDT-ATS", "SCTE35"), or "table_id 0xNN".
std::string InventoryTableName(uint8_t table_id);
// What the extension of a table_id's sections stands for: "program_number", "service_id", ...
std::string InventoryExtensionName(uint8_t table_id);

class TableInventoryBuilder {
  public:
    TableInventoryBuilder();
    ~TableInventoryBuilder();

    // Told of every section the inventory takes (its CRC_32 correct, or none to check), with
    // its PID and the index of the packet it starts in.
    using SectionSink =
        std::function<void(uint16_t pid, const uint8_t* section, int32_t size, int64_t packet)>;
    void SetSectionSink(SectionSink sink) { sink_ = std::move(sink); }

    // One packet: its 188 bytes at its sync byte, its offset and its index in the file.
    void Packet(const uint8_t* p, int64_t offset, int64_t index);
    // Places what still waits for a clock sample (nothing more will come) and sorts the tables.
    void Finish();
    const TableInventory& Result() const { return inventory_; }
    TableInventory Take() { return std::move(inventory_); }

  private:
    struct Gather;
    struct Arrival {
        int64_t offset;
        int32_t table;
        int32_t version;  // -1: a dropped one
        bool first;       // the sub-table's repeat_section
        double utc;       // a TDT or TOT: its UTC seconds since 1970; else -1
    };

    void Payload(uint16_t pid, const uint8_t* payload, int32_t size, bool unitStart, uint8_t cc,
                 int64_t offset, int64_t index, const uint8_t* packet);
    void Section(uint16_t pid, const uint8_t* s, int32_t size, int64_t offset, int32_t at,
                 int64_t index);
    void Pat(const uint8_t* s, int32_t size);
    void Pmt(const uint8_t* s, int32_t size);
    void Clock(int64_t offset, int64_t clock, bool discontinuity);
    void Place(bool all);
    void Placed(const Arrival& a, double seconds, int64_t ticks);
    int32_t TableIndex(uint16_t pid, uint8_t table_id, bool hasExtension, uint16_t extension);
    bool Known(uint16_t pid) const;

    TableInventory inventory_;
    SectionSink sink_;
    std::vector<std::unique_ptr<Gather>> gathers_;  // per PID, made when first needed
    std::map<uint64_t, int32_t> index_;             // (pid, table_id, extension) to tables
    std::bitset<8192> pmtPids_, cuePids_;
    TimeBase timeBase_{TimeBase::Source::PCR};
    int64_t firstClock_ = -1;  // 27 MHz, of the first sample
    std::deque<Arrival> pending_;
    // The last TDT/TOT: its UTC seconds and its place on the time base.
    bool hasUtc_ = false;
    double utc_ = 0, utcSeconds_ = 0;
    int64_t versionsKept_ = 0, placesKept_ = 0;
};
