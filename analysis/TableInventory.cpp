/*
 * Builds an inventory of the PSI/SI sections in a transport stream of 188-byte packets. Packet
 * feeds clock samples from the first PCR PID into the time base and hands payloads to Payload,
 * which reassembles sections per PID. Section files each whole section under a sub-table keyed by
 * PID, table_id and extension, tracks its versions, section places and changes, and queues an
 * arrival. Arrivals wait in pending_ until a clock sample lets Place turn their offset into
 * seconds for the repetition figures and the splice-cue arrival times. Finish must come last: it
 * times every remaining arrival and only then sorts the sub-tables.
 */
#include "analysis/TableInventory.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "core/NameTables.h"
#include "core/TextFormat.h"
#include "operations/MPEG_CRC.h"
#include "psi/SCTE35.h"

namespace {

// The 3 header bytes plus the largest 12-bit section_length; a gather buffer never grows past
// this.
constexpr int32_t kMaxSection = 3 + 4095;
// Arrivals waiting for the clock sample after them; past this (a stream without clock) the
// oldest are counted without a time.
constexpr size_t kMaxPending = 1 << 16;
// Time-base ticks run at the system clock rate, so dividing by this gives seconds.
constexpr double kTicksPerSecond = double(kSystemClockHz);

// Big-endian read, the byte order of every PSI field.
uint32_t U16(const uint8_t* b) {
    return uint32_t{b[0]} << 8 | b[1];
}

uint32_t U32(const uint8_t* b) {
    return U16(b) << 16 | U16(b + 2);
}

// The DVB EIT table_id range: present/following and schedule, actual and other.
bool IsEIT(uint8_t table_id) {
    return table_id >= 0x4E && table_id <= 0x6F;
}

// Short sections that end in a CRC_32 all the same: the TOT and splice information.
bool HasCRC(const uint8_t* s) {
    // The top bit of s[1] is the section_syntax_indicator, which every long section sets.
    return (s[1] & 0x80) != 0 || s[0] == 0x73 || s[0] == kSpliceInfoTableId;
}

// Two packed decimal digits: 0x59 gives 59.
int32_t Bcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

// The UTC_time of a TDT or TOT as seconds since 1970.
double UtcSeconds(const uint8_t* t) {
    // 40587 is the MJD of the Unix epoch, and bytes 2 to 4 are hours, minutes and seconds in BCD.
    // If the field yields MJD 40588 and the time bytes are 0x12 0x30 0x00, the result is 86400 +
    // 43200 + 1800 = 131400.
    const int64_t mjd = MJDFromField(static_cast<uint16_t>(U16(t)));
    return double((mjd - 40587) * 86400 + Bcd(t[2]) * 3600 + Bcd(t[3]) * 60 + Bcd(t[4]));
}

}  // namespace

// Reassembly state for a section on one PID that spans packets. offset, index and at hold the file
// offset, packet index and in-packet byte position where that section began.
struct TableInventoryBuilder::Gather {
    std::vector<uint8_t> bytes;
    int32_t needed = 0;  // 0 until the header is in
    bool active = false;
    int8_t lastCC = -1;
    int64_t offset = 0, index = 0;
    int32_t at = 0;
};

// Every arrival is counted, but a gap is measured only between two timed arrivals. lastSeconds is
// updated even to -1, so an untimed arrival breaks the chain. Arrivals at 1.0, 1.5 and 2.5 s give
// two intervals, min 0.5, max 1.0 and sum 1.5.
void Repetition::Add(double seconds, double& lastSeconds) {
    ++count;
    if (seconds >= 0 && lastSeconds >= 0) {
        const double gap = seconds - lastSeconds;
        minSeconds = intervals == 0 ? gap : std::min(minSeconds, gap);
        maxSeconds = intervals == 0 ? gap : std::max(maxSeconds, gap);
        sumSeconds += gap;
        ++intervals;
    }
    lastSeconds = seconds;
}

// Complete when every expected section has arrived and each group of eight section numbers up to
// last_section_number holds at least one. With last_section_number 17 the groups are 0-7, 8-15 and
// 16-17.
bool TableVersion::Complete() const {
    if ((expected & ~sections).any()) return false;
    // An EIT's segments each hold at least one section, up to the last one's.
    for (int32_t segment = 0; segment <= last_section_number / 8; ++segment) {
        bool any = false;
        for (int32_t k = segment * 8; k < segment * 8 + 8 && k <= last_section_number; ++k)
            any = any || sections[static_cast<size_t>(k)];
        if (!any) return false;
    }
    return true;
}

double TableVersion::PrerollSeconds() const {
    // Takes the splice time minus the arrival PTS modulo the PTS wrap, then folds it into plus or
    // minus half the wrap, so a splice just past a wrap still reads as ahead. A splice 100 ticks
    // after the wrap and an arrival 900 ticks before it give 1000 ticks.
    const int64_t modulus = int64_t(kPTSModulus);
    int64_t d = (int64_t(cue.SpliceTime()) - int64_t(arrival_pts)) % modulus;
    if (d < 0) d += modulus;
    if (d > modulus / 2) d -= modulus;
    return double(d) / kPTSTicksPerSecond;
}

// Linear search that returns the first match; a negative extension matches any.
const SubTable* TableInventory::Find(uint16_t pid, uint8_t table_id, int32_t extension) const {
    for (const SubTable& t : tables) {
        if (t.pid == pid && t.table_id == table_id && (extension < 0 || t.extension == extension))
            return &t;
    }
    return nullptr;
}

void TableInventory::Sort() {
    // has_extension is not part of the key, and the stable sort keeps sub-tables with equal keys
    // in the order they were first seen.
    std::stable_sort(tables.begin(), tables.end(), [](const SubTable& a, const SubTable& b) {
        return std::tie(a.pid, a.table_id, a.extension) < std::tie(b.pid, b.table_id, b.extension);
    });
}

std::string InventoryTableName(uint8_t table_id) {
    std::string name = TableKindName(table_id);
    // Overrides what TableKindName gives for 0x03; a table_id with no name falls back to its hex
    // value.
    if (table_id == 0x03) name = "TSDT";
    if (!name.empty()) return name;
    return "table_id " + HexStr(table_id, 2);
}

std::string InventoryExtensionName(uint8_t table_id) {
    // Names what the table_id_extension field holds for each table, so sub-tables can be labelled.
    switch (table_id) {
        case 0x00:
        case 0x42:
        case 0x46:
            return "transport_stream_id";
        case 0x02:
            return "program_number";
        case 0x40:
        case 0x41:
            return "network_id";
        case 0x4A:
            return "bouquet_id";
        default:
            return IsEIT(table_id) ? "service_id" : "table_id_extension";
    }
}

// One gather slot per 13-bit PID, filled only when needed.
TableInventoryBuilder::TableInventoryBuilder() : gathers_(8192) {}
TableInventoryBuilder::~TableInventoryBuilder() = default;

bool TableInventoryBuilder::Known(uint16_t pid) const {
    // PIDs below 0x20 count as table PIDs without being named. Any other PID counts only after a
    // PAT lists it as a PMT PID or a PMT lists it as a cue PID.
    return pid < 0x20 || pmtPids_[pid] || cuePids_[pid];
}

void TableInventoryBuilder::Packet(const uint8_t* p, int64_t offset, int64_t index) {
    ++inventory_.packets;
    // Packets without the sync byte, or with transport_error_indicator set, are counted but not
    // read.
    if (p[0] != 0x47 || (p[1] & 0x80) != 0) return;
    const uint16_t pid = static_cast<uint16_t>(U16(p + 1) & 0x1FFF);
    const int afc = p[3] >> 4 & 3;
    int32_t at = 4;
    if (afc & 2) {
        const int32_t length = p[4];
        // A PCR needs the PCR_flag and an adaptation field of at least the flags byte plus six PCR
        // bytes.
        if (length >= 7 && (p[5] & 0x10) != 0) {
            const int64_t base = int64_t{p[6]} << 25 | int64_t{p[7]} << 17 | int64_t{p[8]} << 9 |
                                 int64_t{p[9]} << 1 | p[10] >> 7;
            // The 33-bit base is in 90 kHz units; multiplied by 300 and added to the 9-bit
            // extension, it gives 27 MHz ticks.
            const int64_t clock = base * 300 + ((p[10] & 1) << 8 | p[11]);
            // The first PID that carries a PCR becomes the only clock for the inventory.
            if (inventory_.time_pid < 0) inventory_.time_pid = pid;
            // The top bit of p[5] is the discontinuity_indicator.
            if (pid == inventory_.time_pid) Clock(offset, clock, (p[5] & 0x80) != 0);
        }
        at = 5 + length;
    }
    // A packet with no payload, an adaptation field that fills it, scrambling or the null PID has
    // nothing to read as sections.
    if ((afc & 1) == 0 || at >= 188 || (p[3] & 0xC0) != 0 || pid == 0x1FFF) return;
    Payload(pid, p + at, 188 - at, (p[1] & 0x40) != 0, p[3] & 0x0F, offset, index, p);
}

void TableInventoryBuilder::Payload(uint16_t pid, const uint8_t* payload, int32_t size,
                                    bool unitStart, uint8_t cc, int64_t offset, int64_t index,
                                    const uint8_t* packet) {
    std::unique_ptr<Gather>& slot = gathers_[pid];
    // Gathering starts only at a unit start, and never for PES data on a PID that no table names.
    if (!slot) {
        // A PID that no table names and whose units are PES packets is never gathered.
        if (!unitStart ||
            (!Known(pid) && size >= 3 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1))
            return;
        slot = std::make_unique<Gather>();
    }
    Gather& g = *slot;
    // A repeated continuity_counter marks a duplicate packet, which would otherwise add its bytes
    // twice.
    if (g.lastCC >= 0 && cc == g.lastCC) return;  // a duplicate
    // The first packet gathered counts as continuous; after that the counter must step by one
    // modulo 16.
    const bool continuous = g.lastCC < 0 || cc == ((g.lastCC + 1) & 0x0F);
    g.lastCC = static_cast<int8_t>(cc);
    // Records where a section that spans packets begins, for the place kept with it.
    auto start = [&](int32_t at) {
        g.offset = offset;
        g.index = index;
        g.at = static_cast<int32_t>(payload + at - packet);
    };
    auto completeIfWhole = [&] {
        // Once three bytes are in, the 12-bit section_length fixes the size. Stuffing gathered
        // past that size is not passed on.
        if (g.needed == 0 && g.bytes.size() >= 3)
            g.needed = 3 + static_cast<int32_t>((g.bytes[1] & 0x0F) << 8 | g.bytes[2]);
        if (g.needed > 0 && static_cast<int32_t>(g.bytes.size()) >= g.needed) {
            Section(pid, g.bytes.data(), g.needed, g.offset, g.at, g.index);
            g.active = false;
        }
    };
    if (!unitStart) {
        if (!g.active) return;
        // A gap in the counters loses the section in progress.
        if (!continuous) {
            g.active = false;
            return;
        }
        const size_t room = size_t(kMaxSection) - std::min(g.bytes.size(), size_t(kMaxSection));
        g.bytes.insert(g.bytes.end(), payload, payload + std::min<size_t>(size_t(size), room));
        completeIfWhole();
        if (g.active && g.bytes.size() >= size_t(kMaxSection)) g.active = false;
        return;
    }
    // A PES start on an unnamed PID ends any gathering there.
    if (!Known(pid) && size >= 3 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1) {
        g.active = false;
        return;
    }
    const int32_t pointer = payload[0];
    // The bytes up to the pointer_field close the section carried over from earlier packets,
    // clipped to this payload.
    if (g.active && continuous) {
        g.bytes.insert(g.bytes.end(), payload + 1, payload + 1 + std::min(pointer, size - 1));
        completeIfWhole();
    }
    // Whether or not it completed, the carried-over section ends here.
    g.active = false;
    // A table_id of 0xFF is stuffing and ends the packet's sections.
    for (int32_t at = 1 + pointer; at < size && payload[at] != 0xFF;) {
        // With too few bytes to read the length, needed stays 0 and completeIfWhole works it out
        // later.
        if (size - at < 3) {
            g.bytes.assign(payload + at, payload + size);
            g.needed = 0;
            g.active = true;
            start(at);
            return;
        }
        // A header of 0xB0 0x0D gives 3 + 13 = 16 bytes.
        const int32_t length =
            3 + static_cast<int32_t>((payload[at + 1] & 0x0F) << 8 | payload[at + 2]);
        // A section wholly inside this payload is handled in place, without copying.
        if (at + length <= size) {
            Section(pid, payload + at, length, offset, static_cast<int32_t>(payload + at - packet),
                    index);
            at += length;
            continue;
        }
        g.bytes.assign(payload + at, payload + size);
        g.needed = length;
        g.active = true;
        start(at);
        return;
    }
}

int32_t TableInventoryBuilder::TableIndex(uint16_t pid, uint8_t table_id, bool hasExtension,
                                          uint16_t extension) {
    // Packs the key into separate bits: pid at 25, table_id at 17, the extension flag at 16 and
    // the extension below. A short and a long section with the same extension therefore get
    // different keys.
    const uint64_t key =
        uint64_t{pid} << 25 | uint64_t{table_id} << 17 | uint64_t{hasExtension} << 16 | extension;
    const auto found = index_.find(key);
    if (found != index_.end()) return found->second;
    // Past the cap, sections of new sub-tables are counted as dropped and otherwise ignored.
    if (static_cast<int32_t>(inventory_.tables.size()) >= kInventoryMaxSubTables) {
        ++inventory_.dropped_sub_tables;
        return -1;
    }
    SubTable t;
    t.pid = pid;
    t.table_id = table_id;
    t.has_extension = hasExtension;
    t.extension = extension;
    inventory_.tables.push_back(std::move(t));
    const int32_t index = static_cast<int32_t>(inventory_.tables.size()) - 1;
    index_.emplace(key, index);
    return index;
}

void TableInventoryBuilder::Section(uint16_t pid, const uint8_t* s, int32_t size, int64_t offset,
                                    int32_t at, int64_t index) {
    if (size < 3 || s[0] == 0xFF) return;
    const uint8_t tableId = s[0];
    const bool hasCRC = HasCRC(s);
    // The CRC over the whole section, including its CRC_32, is zero when the section is intact.
    const bool crcOk = !hasCRC || (size >= 7 && MPEGCRC32(s, size) == 0);
    // Elsewhere only a correct CRC_32 tells a section from other bytes.
    if (!Known(pid) && !(hasCRC && crcOk)) return;
    // 12 bytes is the long header plus the CRC_32; a shorter section is treated as short.
    const bool isLong = (s[1] & 0x80) != 0 && size >= 12;
    const uint16_t extension = isLong ? static_cast<uint16_t>(U16(s + 3)) : 0;
    const int32_t tableIndex = TableIndex(pid, tableId, isLong, extension);
    if (tableIndex < 0) return;
    SubTable& t = inventory_.tables[static_cast<size_t>(tableIndex)];
    // A failed CRC counts against the sub-table, but the section's contents are not used.
    if (!crcOk) {
        ++t.crc_errors;
        return;
    }
    ++t.sections;
    if (sink_) sink_(pid, s, size, index);
    if (tableId == 0x00 && pid == 0 && isLong) Pat(s, size);
    if (tableId == 0x02 && isLong) Pmt(s, size);
    const int32_t version = isLong ? s[5] >> 1 & 0x1F : -1;
    const uint8_t number = isLong ? s[6] : 0;
    const int32_t last = isLong ? s[7] : 0;
    // For a section without a CRC_32, one is computed over its bytes, so identical contents
    // compare equal in matches.
    const uint32_t crc = hasCRC ? U32(s + size - 4) : MPEGCRC32(s, size);
    // A version matches on version_number and last_section_number. For a section number it already
    // placed, the CRC must match too; a number it has not placed matches.
    auto matches = [&](const TableVersion& v) {
        if (v.version_number != version || v.last_section_number != last) return false;
        for (const SectionPlace& place : v.places) {
            if (place.section_number == number) return place.crc == crc;
        }
        return true;
    };
    int32_t vi = -1;
    // The current version is tried first, then the others from newest to oldest.
    if (t.current >= 0 && matches(t.versions[static_cast<size_t>(t.current)])) vi = t.current;
    for (int32_t i = static_cast<int32_t>(t.versions.size()) - 1; vi < 0 && i >= 0; --i) {
        if (matches(t.versions[static_cast<size_t>(i)])) vi = i;
    }
    // A new version is kept only under both the per-sub-table cap and the global cap. Otherwise vi
    // stays -1 and the arrival counts as a dropped version.
    if (vi < 0 && static_cast<int32_t>(t.versions.size()) < kInventoryMaxVersions &&
        versionsKept_ < kInventoryMaxVersionsKept) {
        ++versionsKept_;
        TableVersion v;
        v.version_number = version;
        v.last_section_number = last;
        if (tableId == kSpliceInfoTableId) {
            v.has_cue = true;
            v.cue = DecodeSpliceInfo(SectionBytes{s, size});
        }
        t.versions.push_back(std::move(v));
        vi = static_cast<int32_t>(t.versions.size()) - 1;
    } else if (vi < 0) {
        ++t.dropped_versions;
    }
    // Arrivals of the first section number seen are the ones that measure repetition.
    if (t.repeat_section < 0) t.repeat_section = number;
    if (vi >= 0) {
        TableVersion& v = t.versions[static_cast<size_t>(vi)];
        // Only the first arrival of each section number in a version records a place and marks the
        // expected numbers.
        if (!v.sections[number]) {
            v.sections.set(number);
            if (placesKept_ < kInventoryMaxPlacesKept) {
                ++placesKept_;
                v.places.push_back({number, crc, offset, index, at});
            }
            // An EIT's segment ends at its segment_last_section_number.
            const int32_t upTo =
                IsEIT(tableId) && size >= 14 ? std::min<int32_t>(s[12], last) : last;
            for (int32_t k = IsEIT(tableId) ? number / 8 * 8 : 0; k <= upTo; ++k)
                v.expected.set(static_cast<size_t>(k));
        }
        ++v.sections_seen;
        if (v.first_packet < 0) v.first_packet = index;
        v.last_packet = index;
    }
    // From the second section on, an arrival of another version than the last is a change.
    if (t.sections > 1 && vi != t.current) {
        if (static_cast<int32_t>(t.changes.size()) < kInventoryMaxChanges) {
            t.changes.push_back({index, t.current, vi});
        } else {
            ++t.dropped_changes;
        }
    }
    t.current = vi;
    // The TDT (0x70) and TOT (0x73) carry UTC_time in bytes 3 to 7.
    const double utc = (tableId == 0x70 || tableId == 0x73) && size >= 8 ? UtcSeconds(s + 3) : -1;
    // The arrival waits for a clock sample after it; once the queue passes kMaxPending, Place lets
    // the oldest go without a time.
    pending_.push_back({offset, tableIndex, vi, number == t.repeat_section, utc});
    if (pending_.size() > kMaxPending) Place(false);
}

void TableInventoryBuilder::Pat(const uint8_t* s, int32_t size) {
    // Entries are 4 bytes long, between the 8-byte header and the CRC_32. program_number 0 names
    // the network PID, not a PMT.
    for (int32_t i = 8; i + 4 <= size - 4; i += 4) {
        if (U16(s + i) != 0) pmtPids_.set(U16(s + i + 2) & 0x1FFF);
    }
}

void TableInventoryBuilder::Pmt(const uint8_t* s, int32_t size) {
    const int32_t end = size - 4;
    // Walks a descriptor loop of tag, length and body, stopping before the CRC_32. It looks for a
    // registration descriptor (tag 0x05) whose first four bytes equal the compared value.
    auto registersCue = [&](int32_t from, int32_t length) {
        for (int32_t d = from; d + 2 <= from + length && d + 2 <= end; d += 2 + s[d + 1]) {
            if (s[d] == 0x05 && s[d + 1] >= 4 && d + 6 <= end && U32(s + d + 2) == 0x43554549)
                return true;
        }
        return false;
    };
    // The ES loop starts after the 12-byte header and the program_info; each entry is 5 bytes plus
    // its ES_info.
    const int32_t programInfo = static_cast<int32_t>(U16(s + 10) & 0x0FFF);
    for (int32_t at = 12 + programInfo; at + 5 <= end;) {
        const int32_t length = static_cast<int32_t>(U16(s + at + 3) & 0x0FFF);
        // Stream type 0x86, or a matching registration, marks the elementary PID as carrying cues.
        if (s[at] == 0x86 || registersCue(at + 5, length)) cuePids_.set(U16(s + at + 1) & 0x1FFF);
        at += 5 + length;
    }
}

void TableInventoryBuilder::Clock(int64_t offset, int64_t clock, bool discontinuity) {
    timeBase_.AddSample(offset, clock, discontinuity);
    // Placed adds firstClock_ to ticks to get a clock value for a cue's arrival PTS.
    if (firstClock_ < 0) firstClock_ = clock;
    // A new sample may time arrivals that were waiting.
    Place(false);
}

// Takes arrivals in order and stops at the first one that must wait, so later arrivals never pass
// it.
void TableInventoryBuilder::Place(bool all) {
    while (!pending_.empty()) {
        const Arrival a = pending_.front();
        int64_t ticks = 0;
        if (timeBase_.TicksAt(a.offset, ticks)) {
            Placed(a, double(ticks) / kTicksPerSecond, ticks);
        } else if (!all && pending_.size() <= kMaxPending &&
                   (timeBase_.SampleCount() == 0 || a.offset > timeBase_.LastOffset())) {
            return;  // its time comes with a later sample
        } else {
            Placed(a, -1, 0);
        }
        pending_.pop_front();
    }
}

void TableInventoryBuilder::Placed(const Arrival& a, double seconds, int64_t ticks) {
    SubTable& t = inventory_.tables[static_cast<size_t>(a.table)];
    // The latest timed TDT or TOT pairs a UTC value with a scan time, so later arrivals can be
    // mapped to UTC. UTC 1000 s seen at 5 s puts an arrival at 7.5 s at 1002.5.
    if (a.utc >= 0 && seconds >= 0) {
        hasUtc_ = true;
        utc_ = a.utc;
        utcSeconds_ = seconds;
    }
    // Only arrivals of the repeat section count, untimed ones included. The sub-table and each of
    // its versions keep separate chains.
    if (a.first) t.repetition.Add(seconds, t.lastSeconds);
    if (a.version < 0) return;
    TableVersion& v = t.versions[static_cast<size_t>(a.version)];
    if (a.first) v.repetition.Add(seconds, v.lastSeconds);
    // The cue's arrival is the one at the offset of the version's first recorded place.
    if (v.has_cue && !v.has_arrival && seconds >= 0 && !v.places.empty() &&
        v.places.front().offset == a.offset) {
        v.has_arrival = true;
        // Dividing 27 MHz ticks by 300 gives 90 kHz PTS units, wrapped to the PTS range.
        v.arrival_pts = uint64_t((firstClock_ + ticks) / 300) % kPTSModulus;
        if (hasUtc_) {
            v.has_arrival_utc = true;
            v.arrival_utc = utc_ + (seconds - utcSeconds_);
        }
    }
}

void TableInventoryBuilder::Finish() {
    // Timing must finish before Sort, because pending arrivals hold indices into tables. The sort
    // also leaves index_'s stored indices stale, so index_ is cleared.
    Place(true);
    inventory_.Sort();
    index_.clear();
}
