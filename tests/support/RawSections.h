/*
 * Each PID keeps a byte buffer, the packet index of every buffered byte, its last continuity
 * counter and whether a section run is under way; sections come out in the order they complete.
 * Announced PIDs are learned from accepted PATs and PMTs, so they only exempt sections that come
 * after the announcing table.
 */
#pragma once
// An independent count of a stream's sections for the tests, straight from the raw packets: per
// PID the payload bytes after each payload start are joined and cut into sections; a section
// counts when its CRC_32 is correct, or, on a PID below 0x20 or named by a PAT or PMT, when it
// has none to check.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "operations/MPEG_CRC.h"

namespace raw_sections {

using Bytes = std::vector<uint8_t>;

struct RawSection {
    uint16_t pid;
    uint8_t tableId;
    int32_t extension;  // -1 for short sections
    int32_t number;
    int64_t packet;
    Bytes bytes;  // the whole section
};

// `length` is the stride between packet starts and `junk` the first offset; `index` counts every
// stride, skipped packets included.
inline std::vector<RawSection> CountSections(const Bytes& file, int length, int junk) {
    struct Pid {
        Bytes bytes;
        std::vector<int64_t> packetOf;  // the packet of each byte
        int cc = -1;
        bool on = false;
    };
    std::map<uint16_t, Pid> pids;
    std::set<uint16_t> known;
    std::vector<RawSection> out;
    // The CRC_32 over a whole section, its own CRC bytes included, is 0 exactly when they match.
    auto crcOk = [](const uint8_t* s, size_t size) { return MPEGCRC32(s, int64_t(size)) == 0; };
    auto cut = [&](uint16_t pid, Pid& p) {
        // A 0xFF table_id is stuffing and ends the run; an incomplete section returns early,
        // leaving on unchanged, to wait for more payload.
        while (p.bytes.size() >= 3 && p.bytes[0] != 0xFF) {
            const size_t size = 3 + ((p.bytes[1] & 0x0F) << 8 | p.bytes[2]);
            if (p.bytes.size() < size) return;
            const uint8_t* s = p.bytes.data();
            const bool syntax = s[1] & 0x80;
            const bool hasCRC = syntax || s[0] == 0x73 || s[0] == 0xFC;
            const bool isKnown = pid < 0x20 || known.count(pid);
            if (hasCRC ? crcOk(s, size) : isKnown) {
                // The long fields need a header plus CRC, 12 bytes; packet is where the section's
                // first byte arrived.
                const bool isLong = syntax && size >= 12;
                out.push_back({pid, s[0], isLong ? (s[3] << 8 | s[4]) : -1, isLong ? s[6] : 0,
                               p.packetOf[0], Bytes(s, s + size)});
                if (pid == 0 && s[0] == 0 && isLong) {
                    // PAT entries are 4 bytes from byte 8, stopping before the CRC; program_number
                    // 0 adds no PID.
                    for (size_t i = 8; i + 8 <= size; i += 4)
                        if ((s[i] << 8 | s[i + 1]) != 0)
                            known.insert((s[i + 2] & 0x1F) << 8 | s[i + 3]);
                }
                if (s[0] == 2 && isLong) {
                    // Each elementary entry is 5 bytes plus ES_info_length; only stream_type 0x86
                    // adds its PID.
                    for (size_t at = 12 + ((s[10] & 0x0F) << 8 | s[11]); at + 9 <= size;
                         at += 5 + ((s[at + 3] & 0x0F) << 8 | s[at + 4]))
                        if (s[at] == 0x86) known.insert((s[at + 1] & 0x1F) << 8 | s[at + 2]);
                }
            }
            // Rejected sections are consumed too, so cutting resumes at the next section boundary.
            p.bytes.erase(p.bytes.begin(), p.bytes.begin() + long(size));
            p.packetOf.erase(p.packetOf.begin(), p.packetOf.begin() + long(size));
        }
        p.on = false;
    };
    int64_t index = 0;
    for (size_t at = size_t(junk); at + 188 <= file.size(); at += size_t(length), ++index) {
        const uint8_t* q = file.data() + at;
        const uint16_t pid = (q[1] & 0x1F) << 8 | q[2];
        // Sync loss, transport_error_indicator, scrambling bits or the null PID skip the packet
        // without touching any PID state.
        if (q[0] != 0x47 || (q[1] & 0x80) || (q[3] & 0xC0) || pid == 0x1FFF) continue;
        const int afc = q[3] >> 4 & 3;
        const size_t start = afc & 2 ? 5 + q[4] : 4;
        if (!(afc & 1) || start >= 188) continue;
        Pid& p = pids[pid];
        const int cc = q[3] & 15;
        // A repeated counter marks a duplicate; any other jump breaks continuity and drops a
        // pending section.
        if (cc == p.cc) continue;
        const bool continuous = p.cc < 0 || cc == ((p.cc + 1) & 15);
        p.cc = cc;
        const uint8_t* payload = q + start;
        const size_t size = 188 - start;
        auto append = [&](size_t from, size_t to) {
            p.bytes.insert(p.bytes.end(), payload + from, payload + to);
            p.packetOf.insert(p.packetOf.end(), to - from, index);
        };
        if (q[1] & 0x40) {
            if (p.on && continuous) {
                // The bytes before the pointer target finish the buffered section, but only across
                // continuous packets.
                append(1, std::min<size_t>(size, 1 + payload[0]));
                cut(pid, p);
            }
            p.bytes.clear();
            p.packetOf.clear();
            if (1 + size_t(payload[0]) >= size) continue;
            p.on = true;
            append(1 + payload[0], size);
            cut(pid, p);
            if (!p.bytes.empty() && p.bytes[0] != 0xFF) p.on = true;
        } else if (p.on && continuous) {
            append(0, size);
            cut(pid, p);
            if (!p.bytes.empty() && p.bytes[0] != 0xFF) p.on = true;
        } else {
            // Unstarted or broken buffers wait for the next payload_unit_start.
            p.on = false;
            p.bytes.clear();
            p.packetOf.clear();
        }
    }
    return out;
}

}  // namespace raw_sections
