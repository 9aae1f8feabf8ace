#pragma once
// An independent reading of ISO/IEC 13818-1 packet layout for the tests: fixed-stride packets from
// the first run of sync bytes, payload after the adaptation field. Shares no code with the engine.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace reference {

struct Layout {
    int length = 0;
    size_t first = 0;
};

inline Layout FindLayout(const std::vector<uint8_t>& d) {
    for (size_t o = 0; o < std::min<size_t>(d.size(), 1024); ++o) {
        for (int L : {188, 192, 204}) {
            bool ok = o + 4 * size_t(L) < d.size();
            for (int k = 0; ok && k < 5; ++k) ok = d[o + k * size_t(L)] == 0x47;
            if (ok) return {L, o};
        }
    }
    return {};
}

inline int Pid(const uint8_t* p) {
    return (p[1] & 0x1F) << 8 | p[2];
}

// Calls f(packet pointer, unit size) for every packet whose 188 transport bytes are in the file.
template <class F>
void ForEachPacket(const std::vector<uint8_t>& d, F f) {
    const Layout l = FindLayout(d);
    if (l.length == 0) return;
    for (size_t off = l.first; off + 188 <= d.size() && d[off] == 0x47; off += size_t(l.length))
        f(d.data() + off, std::min<size_t>(size_t(l.length), d.size() - off));
}

inline std::vector<uint8_t> ExtractPids(const std::vector<uint8_t>& d, const std::set<int>& pids) {
    std::vector<uint8_t> out;
    ForEachPacket(d, [&](const uint8_t* p, size_t n) {
        if (pids.count(Pid(p))) out.insert(out.end(), p, p + n);
    });
    return out;
}

// The payload bytes of each PID that carries PES, from its first payload unit start on; with
// `es`, payload-start packets lose 9 + PES_header_data_length. A PID carries PES when its first
// payload unit start with at least 3 bytes is scrambled or begins 00 00 01; the null PID never.
inline std::map<int, std::vector<uint8_t>> Payloads(const std::vector<uint8_t>& d, bool es) {
    std::map<int, std::vector<uint8_t>> out;
    std::map<int, bool> decided;  // PID -> carries PES
    ForEachPacket(d, [&](const uint8_t* p, size_t) {
        const int pid = Pid(p);
        const int afc = p[3] >> 4 & 3;
        size_t start = 4;
        if (afc & 2) start = 5 + size_t(p[4]);
        if (!(afc & 1) || start >= 188 || pid == 0x1FFF) return;
        if (!decided.count(pid)) {
            if (!(p[1] & 0x40)) return;
            const bool scrambled = (p[3] >> 6) != 0;
            if (!scrambled && 188 - start < 3) return;
            decided[pid] = scrambled || (p[start] == 0 && p[start + 1] == 0 && p[start + 2] == 1);
        }
        if (!decided[pid]) return;
        std::vector<uint8_t>& o = out[pid];
        if (es && (p[1] & 0x40)) {
            if (188 - start <= 8) return;
            start += 9 + size_t(p[start + 8]);
            if (start >= 188) return;
        }
        o.insert(o.end(), p + start, p + 188);
    });
    return out;
}

}  // namespace reference
