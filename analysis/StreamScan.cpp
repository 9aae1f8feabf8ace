#include "analysis/StreamScan.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#include "core/NameTables.h"
#include "core/StreamDetection.h"
#include "core/TextFormat.h"
#include "core/TransportPacket.h"
#include "es/EsRecognition.h"
#include "operations/MPEG_CRC.h"
#include "platform/BlockReader.h"

namespace {

constexpr uint32_t kPidCount = 8192;
constexpr uint32_t kNullPid = 0x1FFF;
constexpr int32_t kMaxSection = 4096;
// Packets waiting for the clock sample after them; beyond this (a clock that stops for long) the
// rest stays out of the bitrate windows.
constexpr size_t kMaxPending = 1 << 18;
// The plot's windows and their per-PID counts held at most; past either the windows are thinned
// out (every other one dropped), so a long recording keeps flat memory. About 18 hours of 1 s
// windows of a few dozen PIDs stay whole.
constexpr size_t kMaxWindows = 1 << 16;
constexpr size_t kMaxWindowCounts = 1 << 20;
// Points held by all the plots' series together: each series gets an equal share, at most its
// own capacity, so thousands of PIDs with clocks and time stamps cannot add up.
constexpr size_t kSeriesPointBudget = 1 << 19;
constexpr size_t kSeriesCapacity = 20000;
// Most bytes carried from a block to the next: a packet and the sync byte after it, with the
// prefix of a 192-byte packet.
constexpr int64_t kScanCarry = 1024;
constexpr double kTicksPerSecond = double(kSystemClockHz);
constexpr int64_t kPtsModulus = int64_t{1} << 33;
// Most PES starts read of a stream whose headers never give its format. Video parameter sets
// may wait for the next random access point; every audio PES starts with a frame header.
constexpr int32_t kMaxEsAttempts = 4096;
constexpr int32_t kMaxAudioAttempts = 8;

int64_t Pts(const uint8_t* b) {
    return (int64_t(b[0] & 0x0E) << 29) | (int64_t(b[1]) << 22) | (int64_t(b[2] & 0xFE) << 14) |
           (int64_t(b[3]) << 7) | (b[4] >> 1);
}

// A 33-bit difference folded into (-2^32, 2^32].
int64_t SignedPtsDifference(int64_t a, int64_t b) {
    int64_t d = ((a - b) % kPtsModulus + kPtsModulus) % kPtsModulus;
    return d > kPtsModulus / 2 ? d - kPtsModulus : d;
}

}  // namespace

void PointSeries::Add(double x, double y, int64_t offset) {
    if (skipped_ + 1 < stride_) {
        ++skipped_;
        return;
    }
    skipped_ = 0;
    if (points_.size() >= capacity_) Thin();
    points_.push_back({x, y, offset});
}

void PointSeries::SetCapacity(size_t capacity) {
    capacity_ = std::max<size_t>(capacity, 2);
    if (points_.size() <= capacity_) return;
    while (points_.size() > capacity_) Thin();
    points_.shrink_to_fit();
}

void PointSeries::Thin() {
    size_t kept = 0;
    for (size_t i = 0; i < points_.size(); i += 2) points_[kept++] = points_[i];
    points_.resize(kept);
    stride_ *= 2;
}

const PidOverview* StreamOverview::FindPid(uint32_t pid) const {
    auto it = std::lower_bound(pids.begin(), pids.end(), pid,
                               [](const PidOverview& p, uint32_t v) { return p.pid < v; });
    return it != pids.end() && it->pid == pid ? &*it : nullptr;
}

StreamScanner::StreamScanner(int32_t packetLength, int32_t junkLength, int64_t fileSize)
    : packetLength_(packetLength),
      junkLength_(junkLength),
      fileSize_(fileSize),
      next_(junkLength),
      pids_(kPidCount) {
    pending_.reserve(4096);
    MarkPsi(0x0000);
    MarkPsi(0x0011);
}

void StreamScanner::MarkPsi(uint32_t pid) {
    PidState& s = pids_[pid];
    if (s.psi) return;
    s.psi = true;
    s.section = static_cast<int16_t>(sections_.size());
    sections_.emplace_back();
    sections_.back().bytes.reserve(kMaxSection + 184);
}

void StreamScanner::ProbeStamps(const uint8_t* data, int64_t size, int64_t base) {
    stampsProbed_ = true;
    if (packetLength_ != 192) return;
    // Stamps that stand still or leap (some writers fill them with other values) are no clock.
    constexpr int kProbe = 8;
    int64_t stamp[kProbe];
    for (int i = 0; i < kProbe; ++i) {
        const int64_t at = junkLength_ + int64_t(i) * 192 - 4 - base;
        if (at < 0 || at + 4 > size) return;
        stamp[i] = ((int64_t(data[at]) << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) |
                    data[at + 3]) &
                   ((int64_t{1} << 30) - 1);
    }
    bool advances = false;
    for (int i = 1; i < kProbe; ++i) {
        const int64_t step = (stamp[i] - stamp[i - 1]) & ((int64_t{1} << 30) - 1);
        if (step > kSystemClockHz / 10) return;
        advances = advances || step > 0;
    }
    if (advances) timeBase_.Reset(TimeBase::Source::ArrivalStamps);
}

int64_t StreamScanner::AddBlock(const uint8_t* data, int64_t size, int64_t base, bool atEnd) {
    if (!stampsProbed_) ProbeStamps(data, size, base);
    const int64_t L = packetLength_;
    const int64_t prefix = L == 192 ? 4 : 0;
    int64_t at = next_ - base;
    const int64_t end = size;
    while (at >= 0 && at + kTransportPacketSize <= end) {
        // A packet is taken when its sync byte is followed by the next one (or by the file's end).
        const bool nextKnown = at + L < end;
        if (data[at] == 0x47 && (!nextKnown || data[at + L] == 0x47)) {
            if (!nextKnown && !atEnd) break;  // wait for the next block
            Packet(data + at, base + at, at >= 4 ? data + at - 4 : nullptr);
            at += L;
            continue;
        }
        // Lost: the next place with two sync bytes a packet apart.
        int64_t q = at + 1;
        bool found = false;
        for (; q + L < end; ++q) {
            q += FindSyncByte(data + q, end - L - q);
            if (q + L < end && data[q + L] == 0x47) {
                found = true;
                break;
            }
        }
        if (!found) {
            if (atEnd) {
                at = end;  // nothing more to take
                break;
            }
            at = std::max(at, end - L - 1);
            break;
        }
        ++syncLosses_;
        at = q;
    }
    next_ = base + at;
    return std::max<int64_t>(0, next_ - prefix);
}

void StreamScanner::Packet(const uint8_t* p, int64_t offset, const uint8_t* prefix) {
    const uint32_t pid = (uint32_t(p[1] & 0x1F) << 8) | p[2];
    const bool unitStart = p[1] & 0x40;
    const uint32_t afc = (p[3] >> 4) & 3;
    const int8_t cc = static_cast<int8_t>(p[3] & 0x0F);
    PidState& s = pids_[pid];
    ++packets_;
    if (s.packets++ == 0) s.firstOffset = offset;
    if (p[3] & 0xC0) ++s.scrambled;

    bool discontinuity = false;
    int32_t payloadStart = 4;
    if (afc & 2) {
        const int32_t length = p[4];
        payloadStart = 5 + length;
        if (length > 0 && length <= 183) {
            const uint8_t flags = p[5];
            discontinuity = flags & 0x80;
            if ((flags & 0x10) && length >= 7) {
                const int64_t base = (int64_t(p[6]) << 25) | (int64_t(p[7]) << 17) |
                                     (int64_t(p[8]) << 9) | (int64_t(p[9]) << 1) | (p[10] >> 7);
                const int64_t clock = base * 300 + (((p[10] & 1) << 8) | p[11]);
                // The first PCR PID sets the time base, unless arrival stamps already do.
                if (referencePid_ < 0 && timeBase_.source() == TimeBase::Source::None) {
                    referencePid_ = static_cast<int32_t>(pid);
                    timeBase_.Reset(TimeBase::Source::PCR);
                }
                Pcr(pid, offset, clock, discontinuity);
            }
        }
    }
    if (timeBase_.source() == TimeBase::Source::ArrivalStamps && prefix) {
        const int64_t stamp =
            ((int64_t(prefix[0]) << 24) | (prefix[1] << 16) | (prefix[2] << 8) | prefix[3]) &
            ((int64_t{1} << 30) - 1);
        timeBase_.AddSample(offset, stamp);
    }

    // Continuity: the counter steps with every packet that carries payload; one repetition is
    // allowed; a signalled discontinuity restarts it. Null packets carry no counter.
    const bool hasPayload = afc & 1;
    if (pid != kNullPid) {
        if (s.lastCc >= 0 && !discontinuity) {
            if (hasPayload) {
                if (cc == s.lastCc) {
                    if (s.duplicateSeen) ++s.ccErrors;
                    s.duplicateSeen = true;
                } else {
                    if (cc != ((s.lastCc + 1) & 0x0F)) ++s.ccErrors;
                    s.duplicateSeen = false;
                }
            } else if (cc != s.lastCc) {
                ++s.ccErrors;
            }
        }
        s.lastCc = cc;
    }

    if (timeBase_.SampleCount() == 0) {
        if (s.beforeClock++ == 0) beforeClockPids_.push_back(pid);
        ++beforeClockPackets_;
    } else if (pending_.size() < kMaxPending) {
        pending_.push_back({offset, pid});
    }
    if (timeBase_.SampleCount() > 0) Place(timeBase_.LastOffset());

    if (!hasPayload || payloadStart >= kTransportPacketSize || (p[3] & 0xC0)) return;
    const uint8_t* payload = p + payloadStart;
    const int32_t size = kTransportPacketSize - payloadStart;
    if (s.psi) {
        SectionPayload(s, pid, payload, size, unitStart, true);
    } else if (unitStart && size >= 9 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1) {
        PesStart(pid, payload, size, offset);
        if (!s.esDone) EsStart(s, payload, size);
    } else if (s.esGathering) {
        EsMore(s, payload, size);
    }
}

void StreamScanner::EsStart(PidState& s, const uint8_t* payload, int32_t size) {
    if (s.esGathering) EsRead(s);  // the previous PES ended before its bytes filled the probe
    if (s.esDone) return;
    const int32_t headerEnd = 9 + payload[8];
    if (headerEnd > size) return;
    EsCodec codec = s.pmtCodec;
    if (codec == EsCodec::Unknown && s.streamType < 0)
        codec = EsCodecFromPayload(payload[3], payload + headerEnd, size - headerEnd);
    if (codec == EsCodec::Unknown) return;
    if (!EsIsVideo(codec) && !EsIsAudio(codec)) {
        s.esDone = true;  // known without reading its headers
        return;
    }
    if (s.probe < 0) {
        s.probe = static_cast<int16_t>(probes_.size());
        probes_.emplace_back();
    }
    EsProbe& probe = probes_[s.probe];
    // A PMT that came after a guess from the payload decides; AC-3 and E-AC-3 are told apart by
    // their frames.
    const bool sameFamily = (codec == EsCodec::Ac3 || codec == EsCodec::Eac3) &&
                            (probe.codec == EsCodec::Ac3 || probe.codec == EsCodec::Eac3);
    if (probe.codec != codec && !sameFamily) {
        probe.codec = codec;
        probe.format = EsFormat();
        probe.bytes.assign(EsIsVideo(codec) ? EsProbe::kVideoBytes : EsProbe::kAudioBytes, 0);
    }
    probe.size = 0;
    s.esGathering = true;
    EsMore(s, payload + headerEnd, size - headerEnd);
}

void StreamScanner::EsMore(PidState& s, const uint8_t* payload, int32_t size) {
    EsProbe& probe = probes_[s.probe];
    const int32_t wanted = static_cast<int32_t>(probe.bytes.size());
    const int32_t take = std::min(size, wanted - probe.size);
    std::copy_n(payload, take, probe.bytes.begin() + probe.size);
    probe.size += take;
    if (probe.size >= wanted) EsRead(s);
}

void StreamScanner::EsRead(PidState& s) {
    s.esGathering = false;
    EsProbe& probe = probes_[s.probe];
    esParser_.Reset(probe.codec);
    esParser_.Parse(probe.bytes.data(), probe.size, probe.size);
    if (esParser_.FormatKnown()) {
        probe.format = esParser_.Format();
        probe.codec = esParser_.Codec();
        s.esDone = true;
    } else if (++probe.attempts >= (EsIsAudio(probe.codec) ? kMaxAudioAttempts : kMaxEsAttempts)) {
        s.esDone = true;
    }
}

void StreamScanner::Pcr(uint32_t pid, int64_t offset, int64_t clock, bool discontinuity) {
    PidState& s = pids_[pid];
    s.pcr = true;
    if (static_cast<int32_t>(pid) == referencePid_)
        timeBase_.AddSample(offset, clock, discontinuity);
    if (s.pcrIndex < 0) {
        s.pcrIndex = static_cast<int16_t>(pcrs_.size());
        pcrs_.emplace_back();
        pcrPids_.push_back(pid);
        pcrResult_.emplace_back();
        pcrResult_.back().pid = pid;
        ShareSeriesBudget();
    }
    PcrState& c = pcrs_[s.pcrIndex];
    const double x = SecondsAt(offset);
    if (c.lastOffset >= 0) {
        constexpr int64_t modulus = (int64_t{1} << 33) * 300;
        const int64_t step = ((clock - c.lastClock) % modulus + modulus) % modulus;
        if (!discontinuity && step < 10 * kSystemClockHz) {
            pcrResult_[s.pcrIndex].interval.Add(x, double(step) / 27000.0, offset);
            c.unwrapped += step;
            if (offset > c.lastOffset)
                c.ticksPerByte = double(step) / double(offset - c.lastOffset);
        } else {
            // A new clock: the constant-rate line starts again from here.
            c.unwrapped += static_cast<int64_t>(c.ticksPerByte * double(offset - c.lastOffset));
        }
    } else {
        c.firstOffset = offset;
    }
    c.lastOffset = offset;
    c.lastClock = clock;
    if (x >= 0) c.raw.Add(x, double(c.unwrapped), offset);
}

double StreamScanner::SecondsAt(int64_t offset) const {
    if (timeBase_.SampleCount() == 0) return -1;
    int64_t ticks = 0;
    if (!timeBase_.TicksAt(offset, ticks)) {
        // Ahead of the last sample: carried on at the last byte rate.
        ticks =
            timeBase_.LastTicks() + static_cast<int64_t>(timeBase_.TicksPerByte() *
                                                         double(offset - timeBase_.LastOffset()));
    }
    return double(ticks) / kTicksPerSecond;
}

bool StreamScanner::PcrAt(uint32_t pcrPid, int64_t offset, int64_t& clock) const {
    const PidState& s = pids_[pcrPid];
    if (s.pcrIndex < 0) return false;
    const PcrState& c = pcrs_[s.pcrIndex];
    if (c.lastOffset < 0) return false;
    clock = c.lastClock + static_cast<int64_t>(c.ticksPerByte * double(offset - c.lastOffset));
    return true;
}

void StreamScanner::PesStart(uint32_t pid, const uint8_t* payload, int32_t size, int64_t offset) {
    PidState& s = pids_[pid];
    if (!s.pes) {
        s.pes = true;
        s.streamId = payload[3];
    }
    switch (payload[3]) {  // streams without the optional header carry no time stamps
        case 0xBC:
        case 0xBE:
        case 0xBF:
        case 0xF0:
        case 0xF1:
        case 0xF2:
        case 0xF8:
        case 0xFF:
            return;
        default:
            break;
    }
    if ((payload[6] & 0xC0) != 0x80 || !(payload[7] & 0x80) || s.pcrPid < 0) return;
    const bool hasDts = (payload[7] & 0xC0) == 0xC0;
    if (size < (hasDts ? 19 : 14)) return;
    int64_t clock = 0;
    if (!PcrAt(static_cast<uint32_t>(s.pcrPid), offset, clock)) return;
    if (s.tsIndex < 0) {
        s.tsIndex = static_cast<int16_t>(timestamps_.size());
        timestamps_.emplace_back();
        timestamps_.back().pid = pid;
        ShareSeriesBudget();
    }
    TimestampSeries& t = timestamps_[s.tsIndex];
    const double x = SecondsAt(offset);
    const int64_t pcr90k = (clock / 300) % kPtsModulus;
    t.ptsMinusPcr.Add(x, double(SignedPtsDifference(Pts(payload + 9), pcr90k)) / 90.0, offset);
    if (hasDts)
        t.dtsMinusPcr.Add(x, double(SignedPtsDifference(Pts(payload + 14), pcr90k)) / 90.0, offset);
}

void StreamScanner::SectionPayload(PidState& s, uint32_t pid, const uint8_t* payload, int32_t size,
                                   bool unitStart, bool continuous) {
    SectionState& st = sections_[s.section];
    int32_t at = 0;
    if (unitStart) {
        const int32_t pointer = payload[0];
        at = 1;
        // The end of the section in progress comes before the pointer's target.
        if (st.active && continuous) {
            const int32_t take = std::min(pointer, size - 1);
            st.bytes.insert(st.bytes.end(), payload + 1, payload + 1 + take);
        }
        if (st.active && st.needed > 0 && int32_t(st.bytes.size()) >= st.needed)
            Section(pid, st.bytes.data(), st.needed);
        st.active = false;
        at = 1 + pointer;
        // Sections that start in this packet, one after another.
        while (at < size && payload[at] != 0xFF) {
            if (size - at < 3) {
                st.bytes.assign(payload + at, payload + size);
                st.needed = 0;
                st.active = true;
                return;
            }
            const int32_t length = 3 + (((payload[at + 1] & 0x0F) << 8) | payload[at + 2]);
            if (at + length <= size) {
                Section(pid, payload + at, length);
                at += length;
                continue;
            }
            st.bytes.assign(payload + at, payload + size);
            st.needed = length;
            st.active = true;
            return;
        }
        return;
    }
    if (!st.active) return;
    if (!continuous) {
        st.active = false;
        return;
    }
    st.bytes.insert(st.bytes.end(), payload, payload + size);
    if (st.needed == 0 && st.bytes.size() >= 3)
        st.needed = 3 + (((st.bytes[1] & 0x0F) << 8) | st.bytes[2]);
    if (st.needed > 0 && int32_t(st.bytes.size()) >= st.needed) {
        Section(pid, st.bytes.data(), st.needed);
        st.active = false;
    } else if (st.bytes.size() > size_t(kMaxSection)) {
        st.active = false;
    }
}

void StreamScanner::Section(uint32_t pid, const uint8_t* section, int32_t size) {
    // Only long-form sections with a good CRC: a corrupt one would name PIDs that are not there.
    if (size < 12 || !(section[1] & 0x80) || MPEGCRC32(section, size) != 0) return;
    if (!(section[5] & 0x01)) return;  // not yet applicable
    const uint8_t tableId = section[0];
    if (pid == 0 && tableId == 0x00) {
        Pat(section, size);
    } else if (pid == 0x11 && tableId == 0x42) {
        Sdt(section, size);
    } else if (tableId == 0x02 && pids_[pid].pmt) {
        Pmt(section, size);
    }
}

void StreamScanner::Pat(const uint8_t* s, int32_t size) {
    for (int32_t at = 8; at + 4 <= size - 4; at += 4) {
        const uint32_t number = (uint32_t(s[at]) << 8) | s[at + 1];
        const uint32_t pid = (uint32_t(s[at + 2] & 0x1F) << 8) | s[at + 3];
        if (number == 0) continue;  // the network PID
        ProgramOverview& program = programs_[number];
        program.programNumber = number;
        program.pmtPid = pid;
        pids_[pid].pmt = true;
        MarkPsi(pid);
    }
}

void StreamScanner::Pmt(const uint8_t* s, int32_t size) {
    const uint32_t number = (uint32_t(s[3]) << 8) | s[4];
    auto it = programs_.find(number);
    if (it == programs_.end()) return;  // a PMT the PAT does not announce
    ProgramOverview& program = it->second;
    const uint32_t pcrPid = (uint32_t(s[8] & 0x1F) << 8) | s[9];
    program.pcrPid = static_cast<int32_t>(pcrPid);
    program.streams.clear();
    const int32_t infoLength = ((s[10] & 0x0F) << 8) | s[11];
    int32_t at = 12 + infoLength;
    const int32_t end = size - 4;
    while (at + 5 <= end) {
        const uint32_t type = s[at];
        const uint32_t pid = (uint32_t(s[at + 1] & 0x1F) << 8) | s[at + 2];
        const int32_t esInfo = ((s[at + 3] & 0x0F) << 8) | s[at + 4];
        program.streams.push_back({pid, type});
        pids_[pid].streamType = static_cast<int16_t>(type);
        const EsCodec codec = EsCodecFromPmt(type, s + at + 5, std::min(esInfo, end - at - 5));
        if (codec != pids_[pid].pmtCodec) {
            pids_[pid].pmtCodec = codec;
            pids_[pid].esDone = false;  // read again with what the PMT says
        }
        if (pcrPid != kNullPid) pids_[pid].pcrPid = static_cast<int16_t>(pcrPid);
        at += 5 + esInfo;
    }
}

void StreamScanner::Sdt(const uint8_t* s, int32_t size) {
    const int32_t end = size - 4;
    int32_t at = 11;
    while (at + 5 <= end) {
        const uint32_t serviceId = (uint32_t(s[at]) << 8) | s[at + 1];
        const int32_t loop = ((s[at + 3] & 0x0F) << 8) | s[at + 4];
        const int32_t loopEnd = std::min(end, at + 5 + loop);
        ProgramOverview* program = nullptr;
        if (auto it = programs_.find(serviceId); it != programs_.end()) program = &it->second;
        for (int32_t d = at + 5; d + 2 <= loopEnd;) {
            const int32_t tag = s[d], length = s[d + 1];
            if (d + 2 + length > loopEnd) break;
            if (tag == 0x48 && length >= 3 && program) {
                const uint8_t* b = s + d + 2;
                const int32_t providerLength = std::min<int32_t>(b[1], length - 2);
                const int32_t nameAt = 2 + providerLength;
                const int32_t nameLength =
                    nameAt < length ? std::min<int32_t>(b[nameAt], length - nameAt - 1) : 0;
                program->serviceType = b[0];
                program->providerName = ServiceText(b + 2, providerLength);
                program->serviceName = ServiceText(b + nameAt + 1, nameLength);
            }
            d += 2 + length;
        }
        at = loopEnd;
    }
}

void StreamScanner::Place(int64_t upTo) {
    size_t i = 0;
    for (; i < pending_.size() && pending_[i].offset <= upTo; ++i) {
        int64_t ticks = 0;
        if (!timeBase_.TicksAt(pending_[i].offset, ticks)) continue;
        const int64_t window =
            static_cast<int64_t>(double(ticks) / kTicksPerSecond / kBitrateWindowSeconds);
        if (window != windowIndex_) {
            const bool first = windowIndex_ < 0;
            if (!first) CloseWindow(true);
            windowIndex_ = window;
            windows_.push_back({double(window) * kBitrateWindowSeconds,
                                kBitrateWindowSeconds,
                                pending_[i].offset,
                                {}});
            // The packets before the first clock sample go to the first window, so that every
            // packet the averages count is in a window and no peak falls below its average.
            if (first) {
                for (uint32_t pid : beforeClockPids_) AddToWindow(pid, pids_[pid].beforeClock);
                windowPadded_ = !beforeClockPids_.empty();
            }
        }
        AddToWindow(pending_[i].pid, 1);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
}

void StreamScanner::AddToWindow(uint32_t pid, int64_t packets) {
    PidState& s = pids_[pid];
    if (s.windowPackets == 0) windowTouched_.push_back(pid);
    s.windowPackets += packets;
}

void StreamScanner::CloseWindow(bool whole) {
    BitrateWindow& w = windows_.back();
    std::sort(windowTouched_.begin(), windowTouched_.end());
    // A whole window between the kept ones only adds to the peaks and the bitrate's spread.
    const bool kept = !whole || wholeWindows_ % windowStride_ == 0;
    if (kept) w.counts.reserve(windowTouched_.size());
    double bits = 0;
    for (uint32_t pid : windowTouched_) {
        PidState& s = pids_[pid];
        if (kept) w.counts.push_back({pid, static_cast<uint32_t>(s.windowPackets)});
        bits += double(s.windowPackets) * kTransportPacketSize * 8;
        // The first window's length is known at the end only when it holds the packets before
        // the clock: its peaks wait until then.
        if (whole && !windowPadded_)
            s.peak = std::max(
                s.peak, double(s.windowPackets) * kTransportPacketSize * 8 / kBitrateWindowSeconds);
        if (whole && windowPadded_) paddedCounts_.push_back({pid, uint32_t(s.windowPackets)});
        s.windowPackets = 0;
    }
    windowTouched_.clear();
    const bool padded = windowPadded_;
    windowPadded_ = false;
    if (!whole) return;
    // A window padded with packets from before the clock says nothing of the rate's constancy.
    if (!padded) {
        fewestWindowBits_ = measuredWindows_ == 0 ? bits : std::min(fewestWindowBits_, bits);
        mostWindowBits_ = measuredWindows_ == 0 ? bits : std::max(mostWindowBits_, bits);
        ++measuredWindows_;
    }
    ++wholeWindows_;
    if (!kept) {
        windows_.pop_back();
        return;
    }
    windowCounts_ += w.counts.size();
    if (windows_.size() > kMaxWindows || windowCounts_ > kMaxWindowCounts) ThinWindows();
}

void StreamScanner::ThinWindows() {
    // The kept windows are those whose sequence number is a multiple of the stride, the first
    // among them number 0: every other one of them is a multiple of the doubled stride.
    size_t kept = 0;
    windowCounts_ = 0;
    for (size_t i = 0; i < windows_.size(); i += 2) {
        windowCounts_ += windows_[i].counts.size();
        if (kept != i) windows_[kept] = std::move(windows_[i]);
        ++kept;
    }
    windows_.resize(kept);
    windowStride_ *= 2;
}

void StreamScanner::ShareSeriesBudget() {
    // Shares come in powers of two, so the held series are thinned only a few times whatever
    // the number of PIDs; a new series just takes the share in force.
    const size_t series = pcrs_.size() * 3 + timestamps_.size() * 2;
    size_t share = kSeriesCapacity;
    while (share > 2 && share * series > kSeriesPointBudget) share = std::bit_floor(share - 1);
    const bool changed = share != seriesShare_;
    seriesShare_ = share;
    const auto apply = [share](size_t from, size_t to, auto&& each) {
        for (size_t i = from; i < to; ++i) each(i, share);
    };
    const auto pcr = [this](size_t i, size_t n) {
        pcrs_[i].raw.SetCapacity(n);
        pcrResult_[i].interval.SetCapacity(n);
        pcrResult_[i].accuracy.SetCapacity(n);
    };
    const auto stamps = [this](size_t i, size_t n) {
        timestamps_[i].ptsMinusPcr.SetCapacity(n);
        timestamps_[i].dtsMinusPcr.SetCapacity(n);
    };
    // The newest of each kind always takes the share; all of them when it changed.
    apply(changed ? 0 : std::max<size_t>(pcrs_.size(), 1) - 1, pcrs_.size(), pcr);
    apply(changed ? 0 : std::max<size_t>(timestamps_.size(), 1) - 1, timestamps_.size(), stamps);
}

void StreamScanner::Finish() {
    if (finished_) return;
    finished_ = true;
    // Packets after the last clock sample go to the last window, as those before the first go
    // to the first.
    if (windowIndex_ >= 0) {
        for (const Pending& p : pending_) AddToWindow(p.pid, 1);
    }
    pending_.clear();
    const double span = double(timeBase_.LastTicks()) / kTicksPerSecond;
    const int64_t bytes = timeBase_.LastOffset() - timeBase_.FirstOffset();
    if (timeBase_.SampleCount() >= 2 && span > 0 && bytes > 0) {
        const double packetsInSpan = double(bytes) / double(packetLength_);
        totalBitrate_ = packetsInSpan * kTransportPacketSize * 8 / span;
        duration_ = double(packets_) * kTransportPacketSize * 8 / totalBitrate_;
    }
    // The packets outside the clock's span take the time they need at the measured rate: the
    // first window is longer by those before it, the last runs on by those after it. The
    // windows then cover the file's whole duration, so no PID's busiest window is below its
    // average; a partial window's rate is scaled to its length, as the chart draws it.
    const double perPacket = totalBitrate_ > 0 ? kTransportPacketSize * 8 / totalBitrate_ : 0;
    const double before = double(beforeClockPackets_) * perPacket;
    const double after = std::max(0.0, duration_ - span - before);
    const auto scaledPeaks = [this](const std::vector<WindowCount>& counts, double length) {
        for (const WindowCount& c : counts)
            pids_[c.pid].peak =
                std::max(pids_[c.pid].peak, double(c.packets) * kTransportPacketSize * 8 / length);
    };
    if (windowIndex_ >= 0) {
        const bool alsoFirst = wholeWindows_ == 0;
        const double length =
            std::min(span + after - windows_.back().start, kBitrateWindowSeconds) +
            (alsoFirst ? before : 0);
        const bool scaled = length > 0 && span > 0;
        if (scaled) windows_.back().seconds = length;
        CloseWindow(false);
        if (scaled) scaledPeaks(windows_.back().counts, length);
    }
    if (!paddedCounts_.empty()) {
        windows_.front().seconds = kBitrateWindowSeconds + before;
        scaledPeaks(paddedCounts_, kBitrateWindowSeconds + before);
    }
    // Constant bitrate: every whole window carries the average within 1 %.
    const auto near = [this](double bits) {
        return std::fabs(bits / kBitrateWindowSeconds - totalBitrate_) <= 0.01 * totalBitrate_;
    };
    constantBitrate_ = measuredWindows_ >= 2 && totalBitrate_ > 0 && near(fewestWindowBits_) &&
                       near(mostWindowBits_);
    // PCR accuracy: each PCR against the line through the PID's first and last PCR.
    for (size_t i = 0; i < pcrs_.size(); ++i) {
        const PcrState& c = pcrs_[i];
        const auto& raw = c.raw.Points();
        if (raw.size() < 2 || raw.back().offset <= raw.front().offset) continue;
        const double rate =
            (raw.back().y - raw.front().y) / double(raw.back().offset - raw.front().offset);
        for (const PointSeries::Point& p : raw) {
            const double expected = raw.front().y + rate * double(p.offset - raw.front().offset);
            pcrResult_[i].accuracy.Add(p.x, (p.y - expected) * 1e9 / kTicksPerSecond, p.offset);
        }
    }
}

StreamOverview StreamScanner::Result(bool withSeries) const {
    StreamOverview o;
    o.packetLength = packetLength_;
    o.junkLength = junkLength_;
    o.fileSize = fileSize_;
    o.packets = packets_;
    o.syncLosses = syncLosses_;
    if (timeBase_.source() == TimeBase::Source::ArrivalStamps)
        o.timeSource = "arrival time stamps";
    else if (referencePid_ >= 0)
        o.timeSource = "PCR " + HexStr(uint32_t(referencePid_), 4);
    else
        o.timeSource = "none";
    o.durationSeconds = duration_;
    o.totalBitrate = totalBitrate_;
    o.constantBitrate = constantBitrate_;
    for (uint32_t pid = 0; pid < kPidCount; ++pid) {
        const PidState& s = pids_[pid];
        if (s.packets == 0) continue;
        PidOverview p;
        p.pid = pid;
        p.packets = s.packets;
        p.scrambled = s.scrambled;
        p.continuityErrors = s.ccErrors;
        p.firstOffset = s.firstOffset;
        p.averageBitrate = packets_ > 0 ? totalBitrate_ * double(s.packets) / double(packets_) : 0;
        p.peakBitrate = s.peak;
        p.pes = s.pes;
        p.streamId = s.streamId;
        p.streamType = s.streamType;
        p.pcr = s.pcr;
        if (s.probe >= 0) p.format = probes_[s.probe].format;
        // Without a header read: what the PMT (or the first payload) said it is.
        if (p.format.codec == EsCodec::Unknown)
            p.format.codec =
                s.pmtCodec != EsCodec::Unknown || s.probe < 0 ? s.pmtCodec : probes_[s.probe].codec;
        o.pids.push_back(std::move(p));
    }
    for (const auto& entry : programs_) {
        // Named, not bound: clang 14 cannot capture a structured binding in the lambda below.
        const auto number = entry.first;
        const auto& program = entry.second;
        o.programs.push_back(program);
        auto add = [&](int64_t pid) {
            if (pid < 0 || pid >= kPidCount) return;
            auto it = std::lower_bound(o.pids.begin(), o.pids.end(), uint32_t(pid),
                                       [](const PidOverview& p, uint32_t v) { return p.pid < v; });
            if (it != o.pids.end() && it->pid == uint32_t(pid) &&
                std::find(it->programs.begin(), it->programs.end(), number) == it->programs.end())
                it->programs.push_back(number);
        };
        add(program.pmtPid);
        add(program.pcrPid);
        for (const auto& stream : program.streams) add(stream.pid);
    }
    std::vector<bool> pmtPids(kPidCount);
    for (const ProgramOverview& program : o.programs) pmtPids[program.pmtPid & 0x1FFF] = true;
    for (PidOverview& p : o.pids) p.role = PidRole(p, pmtPids[p.pid]);
    if (withSeries) {
        o.windows = windows_;
        o.pcrSeries = pcrResult_;
        o.timestampSeries = timestamps_;
    }
    return o;
}

StreamOverview StreamScanner::TakeResult() {
    StreamOverview o = Result(false);
    o.windows = std::move(windows_);
    o.pcrSeries = std::move(pcrResult_);
    o.timestampSeries = std::move(timestamps_);
    return o;
}

std::string ServiceText(const uint8_t* data, int32_t size) {
    int32_t at = 0;
    // A first byte below 0x20 selects a character table (three bytes for 0x10, two for 0x1F).
    if (size > 0 && data[0] < 0x20) at = data[0] == 0x10 ? 3 : data[0] == 0x1F ? 2 : 1;
    std::string text;
    for (; at < size; ++at) text += PrintableChar(data[at]);
    return text;
}

std::string PidRole(const PidOverview& pid, bool pmt) {
    if (pmt) return "PMT";
    if (pid.streamType >= 0) return StreamTypeName(uint32_t(pid.streamType));
    switch (pid.pid) {
        case 0x0000:
            return "PAT";
        case 0x0001:
            return "CAT";
        case 0x0010:
            return "NIT";
        case 0x0011:
            return "SDT/BAT";
        case 0x0012:
            return "EIT";
        case 0x0014:
            return "TDT/TOT";
        case kNullPid:
            return "null packets";
        default:
            break;
    }
    if (pid.pcr) return "PCR";
    if (pid.pes) return "PES";
    return "";
}

RunResult ScanStreamFile(const std::string& path, const ScanOptions& options,
                         StreamOverview& overview) {
    RunInput input;
    RunResult opened = OpenRunInput(path, input);
    if (opened.status != RunStatus::Ok) return opened;
    StreamScanner scanner(input.packetLength, input.junkLength, input.size);
    const RunOptions& run = options.run;
    if (run.progress) run.progress(0.0);
    auto lastPartial = std::chrono::steady_clock::now();
    const int64_t start =
        std::max<int64_t>(0, input.junkLength - (input.packetLength == 192 ? 4 : 0));
    // The packet a block ends in is taken whole with the next block.
    BlockReader reader(input.file, {.start = start, .maxCarry = kScanCarry});
    BlockReader::Block block;
    bool started = false;
    int64_t next = start;
    RunResult result;
    for (;;) {
        if (CancelRequested(run)) {
            result = RunFailure(RunStatus::Cancelled, "cancelled");
            break;
        }
        const int64_t carry = started ? block.offset + block.size - next : 0;
        if (carry < 0 || carry > kScanCarry) break;  // the scanner did not move on
        if (!reader.Next(block, carry)) {
            if (reader.Failed())
                result = RunFailure(RunStatus::BadInput, reader.Error());
            else if (started)  // the file ended before the size it had when opened
                scanner.AddBlock(block.data, block.size, block.offset, true);
            break;
        }
        started = true;
        const bool atEnd = block.offset + block.size >= input.size;
        next = scanner.AddBlock(block.data, block.size, block.offset, atEnd);
        if (atEnd) break;
        ReportProgress(run, next, input.size);
        const auto now = std::chrono::steady_clock::now();
        if (options.partial && now - lastPartial > std::chrono::milliseconds(250)) {
            lastPartial = now;
            options.partial(scanner.Result(false));
        }
    }
    scanner.Finish();
    overview = scanner.TakeResult();
    if (result.status == RunStatus::Ok && run.progress) run.progress(1.0);
    return result;
}
