/*
 * Checks a transport stream against the TR 101 290 indicators as Packet is handed each packet
 * after Start. Every finding goes through Found, which counts it per indicator and PID and sends a
 * message only up to the flood limit. Checks that need no clock (sync, transport error,
 * continuity, scrambling, CRC, table ids) are made at once. Interval checks are queued in pending_
 * by byte offset and resolved once a time base places those offsets in time; it is taken from a
 * reference PID's PCRs, the arrival stamps of 192-byte packets or a configured bitrate. Tick looks
 * at each deadline every 10 ms of stream time, and Finish writes the summaries.
 */
#include "plugin/TR101290Monitor.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "contract/VantorControlInterface.h"
#include "operations/MPEG_CRC.h"
#include "pes/PESStreamId.h"

namespace {

// The 13-bit PID space. The per-PID arrays are sized by it, so any PID taken from a header can
// index them directly.
constexpr uint32_t kPIDs = 8192;
// counts_ holds kPIDs + 1 counters per indicator, so this index, one past the last PID, is in
// range.
constexpr uint32_t kNoPID = kPIDs;  // the counter row of findings without a PID
constexpr uint32_t kNullPID = 0x1FFF;
// Every limit given in milliseconds is multiplied by this before it is compared with a gap in
// ticks.
constexpr int64_t kTicksPerMs = kSystemClockHz / 1000;
// Timing events held while the next clock sample is awaited; beyond, counts only.
constexpr size_t kMaxPending = 1 << 16;
// Deadlines are looked at no more often than this (arrival stamps give a sample per packet).
constexpr int64_t kTickTicks = 10 * kTicksPerMs;
// A PCR step off the run's byte rate by more than this share means a variable bitrate, where
// PCR accuracy cannot be judged from positions.
constexpr double kVariableRate = 0.005;
// The first PCRs of a run that lie within this distance of one straight line through them come
// at a constant byte rate (twenty times the usual accuracy limit: PCR jitter stays inside it, a
// rate that varies by a few per cent between PCRs does not).
constexpr int64_t kConstantRateNs = 10000;
// PCRs of other PIDs after which a named PCR PID that carried none gives way to them.
constexpr int32_t kFallbackAfter = 32;

// Converts ticks to fractional milliseconds for the message texts only; no check compares values
// in this unit.
double Ms(int64_t ticks) {
    return double(ticks) / double(kTicksPerMs);
}

// Takes a tick as 1/27 µs: 27 ticks give 1000 ns, and 100 ticks give 3703 ns after truncation.
// Multiplying before dividing keeps the fraction that dividing by 27 first would lose.
int64_t Nanoseconds(int64_t ticks) {
    return ticks * 1000 / 27;
}

// The PCR step from `from` to `to`, negative when the clock went back.
int64_t PCRStep(int64_t from, int64_t to) {
    return TSTDModel::ClockStep(from, to);
}

// Two packets of a PID are the same packet when every byte is equal but the PCR.
bool SamePacket(const uint8_t* a, const uint8_t* b) {
    // Bytes 0 to 5 hold the sync byte, PID, flags, counter, adaptation_field_length and adaptation
    // flags. Once they match, the PCR test made on a holds for b as well. With a PCR present,
    // bytes 6 to 11 carry it and the comparison resumes at byte 12, so a repeated packet whose PCR
    // was restamped still counts as the same packet.
    if (std::memcmp(a, b, 6) != 0) return false;
    // Equal headers: both carry the PCR in the same place, or neither does.
    const bool pcr = (a[3] & 0x20) && a[4] >= 7 && a[4] <= 183 && (a[5] & 0x10);
    return pcr ? std::memcmp(a + 12, b + 12, 188 - 12) == 0
               : std::memcmp(a + 6, b + 6, 188 - 6) == 0;
}

// Packs the identity of one section into a map key: PID from bit 48, table_id in bits 40-47, the
// 16-bit extension in bits 8-23 and section_number in bits 0-7. PID 0x12, table 0x4E, extension
// 0x1234 and section 1 give 0x00124E0000123401.
uint64_t SectionKey(uint32_t pid, int32_t tableId, int32_t extension, int32_t sectionNumber) {
    return uint64_t{pid} << 48 | uint64_t(tableId & 0xFF) << 40 |
           uint64_t(extension & 0xFFFF) << 8 | uint64_t(sectionNumber & 0xFF);
}

}  // namespace

// lastPackets_ keeps one 188-byte copy per PID for the duplicate test. inBlock_ lists the PIDs
// whose last packet is only pointed at inside an open block. counts_ has kPIDs + 1 counters per
// indicator, the last one for findings without a PID.
TR101290Monitor::TR101290Monitor()
    : pids_(kPIDs),
      lastPackets_(new uint8_t[size_t{kPIDs} * 188]),
      inBlock_(new uint32_t[kPIDs]),
      counts_(kIndicatorCount * (kPIDs + 1)) {
    pcr_.resize(kPIDs);
    pts_.resize(kPIDs);
    // Push stops adding at kMaxPending events, so this reservation keeps pending_ from
    // reallocating during a run; clear() keeps the capacity.
    pending_.reserve(kMaxPending);
    early_.reserve(kEarlyPCRs);
    fits_.reserve(kPIDs);
}

// Resets all run state and must come before the first Packet. Learned tables, watches, pending
// events and held PCRs all start empty, and the time base starts from PCRs again.
void TR101290Monitor::Start(const TR101290Settings& settings, Sink* sink) {
    settings_ = settings;
    sink_ = sink;
    std::fill(pids_.begin(), pids_.end(), PidState());
    inBlockCount_ = 0;
    blockOpen_ = false;
    std::fill(counts_.begin(), counts_.end(), 0u);
    std::fill(std::begin(totals_), std::end(totals_), int64_t{0});
    std::fill(pcr_.begin(), pcr_.end(), PcrState());
    fits_.clear();
    std::fill(pts_.begin(), pts_.end(), Deadline());
    collectors_.clear();
    // The PSI/SI PIDs of fixed number gather sections from the start; PMT PIDs once listed.
    for (uint32_t pid : {0x00u, 0x01u, 0x10u, 0x11u, 0x12u, 0x13u, 0x14u}) {
        // The collector's index is stored in the PID's state while collectors_ grows in step with
        // it, so each stored index stays valid.
        pids_[pid].collector = static_cast<int16_t>(collectors_.size());
        collectors_.emplace_back();
    }
    timeBase_.Reset(TimeBase::Source::PCR);
    // A named reference PID must lie in 1..0x1FFE. Zero, the null PID or anything beyond leaves
    // 0x2000, one above the largest PID, which the code reads as "none named"; the first program's
    // PMT may fill it in later.
    const int32_t chosen = settings_[kReferencePCRPID];
    referencePID_ = chosen > 0 && chosen < int32_t{kNullPID} ? uint32_t(chosen) : 0x2000;
    // The arrival stamps are probed again for each run: no decision has been made and none has
    // been accepted or rejected.
    stampsDecided_ = useStamps_ = stampsRejected_ = false;
    probed_ = 0;
    // 0x2000 means no PMT PID has been seen in a PAT yet; LearnPAT sets it to the first program's
    // PMT PID.
    firstPMT_ = 0x2000;
    pending_.clear();
    pendingHead_ = 0;
    // -1 means no deadline look has happened yet; the first Tick from AddAnchor sets both values.
    lastTick_ = lastTickOffset_ = -1;
    early_.clear();
    decided_ = noPCRPID_ = useBitrate_ = originSet_ = false;
    fallback_ = kNoFallback;
    othersSinceNamed_ = 0;
    firstPacket_ = lastPacket_ = nextBitrateAnchor_ = -1;
    origin_ = 0;
    firstRate_ = 0;
    candidates_.clear();
    esWatch_.clear();
    pmtWatch_.clear();
    programWatch_.clear();
    sectionSeen_.clear();
    otherSections_.clear();
    eitPresentFollowing_.clear();
    patPacket_ = patSection_ = nitAny_ = nitActual_ = sdtActual_ = eitActual_ = eit0_ = eit1_ =
        tdt_ = Deadline();
    catSeen_ = false;
    // The T-STD buffer model starts the run empty and is given this monitor.
    tstd_.Reset(this);
}

int64_t TR101290Monitor::LimitTicks(int32_t limit) const {
    return int64_t{settings_[limit]} * kTicksPerMs;
}

// p points at the 188 bytes that begin with the sync byte, and offset is the packet's position in
// the file. nextStamp, when given, points at a 4-byte arrival stamp, which is anchored one packet
// length further on.
void TR101290Monitor::Packet(const uint8_t* p, int64_t offset, const uint8_t* nextStamp) {
    // The 13-bit PID is made from the low 5 bits of byte 1 and all of byte 2.
    const uint32_t pid = uint32_t(p[1] & 0x1F) << 8 | p[2];
    if (firstPacket_ < 0) firstPacket_ = offset;
    lastPacket_ = offset;
    // A full queue drops new events. Forcing the time base choice at this size lets the queue be
    // timed or discarded instead of losing more.
    if (!decided_ && pending_.size() >= kMaxPending) DecideFallback();
    // Under the bitrate time base, anchors are laid down lazily as the stream reaches each next
    // anchor offset.
    if (useBitrate_ && offset >= nextBitrateAnchor_) BitrateAnchors(offset);
    if (p[1] & 0x80) {
        // The rest of an errored packet cannot be trusted, its PID included; the counter of the
        // PID it names starts afresh, so the damage is not counted twice.
        Found(kTransportError, pid, offset, "transport_error_indicator set");
        pids_[pid].ccKnown = false;
    } else {
        PidState& s = pids_[pid];
        // In adaptation_field_control, bit 2 means an adaptation field and bit 1 a payload. The
        // scrambling control is the top two bits of byte 3.
        const uint32_t control = p[3] >> 4 & 3;
        const uint32_t scrambling = p[3] >> 6;
        int32_t payloadAt = 4;
        bool discontinuity = false;
        if (control & 2) {
            const int32_t length = p[4];
            // payloadAt passes 188 when the length byte is above 183. The payload test below and
            // the min() passed to the buffer model keep reads inside the packet.
            payloadAt = 5 + length;
            // The flags byte exists only for a nonzero length. A PCR needs the flags byte plus six
            // bytes, hence length >= 7.
            if (length > 0 && length <= 183) {
                discontinuity = p[5] & 0x80;
                if ((p[5] & 0x10) && length >= 7) {
                    const uint8_t* c = p + 6;
                    // The 33-bit PCR base comes from bytes 6 to 10 (the top bit of byte 10). base
                    // * 300 plus the 9-bit extension gives 27 MHz ticks: base 1 with extension 5
                    // is 305.
                    const int64_t base = int64_t{c[0]} << 25 | int64_t{c[1]} << 17 |
                                         int64_t{c[2]} << 9 | int64_t{c[3]} << 1 | c[4] >> 7;
                    ClockSample(pid, base * 300 + ((c[4] & 1) << 8 | c[5]), discontinuity, offset);
                }
            }
        }
        // Null packets are not counter-checked and count as in order.
        const Continuity continuity =
            pid == kNullPID ? kInOrder : CheckContinuity(s, pid, p, discontinuity, offset);
        // Duplicates are kept out of the buffer model so their bytes are not counted twice. A
        // payload start is passed on only for unscrambled packets.
        if (tstd_.Modelled(pid) && continuity != kDuplicate && Timing())
            tstd_.Packet(pid, p, std::min(payloadAt, 188), (p[1] & 0x40) && scrambling == 0,
                         offset);
        // When the PID's previous packet lay before the last deadline look, this is its first
        // packet since that look. Tick measures the PID_error gap up to this packet.
        if (s.esWatched && s.lastOffset < lastTickOffset_) s.firstSinceTick = offset;
        s.lastOffset = offset;
        // On a PID's first packet, a PID of 0x20 or above becomes a candidate if it is not a PMT
        // PID and no PMT or CAT has referenced it yet. Tick reports the candidate once the
        // unreferenced limit passes without a reference; firstTicks of -1 means it is not yet
        // placed in time.
        if (!s.seen) {
            s.seen = true;
            if (pid >= 0x20 && pid != kNullPID && !s.referenced && !s.pmt)
                candidates_.push_back({pid, offset, -1});
        }
        // A scrambled PAT or PMT packet counts under both variants of its indicator. Any scrambled
        // packet that arrives before a CAT section counts as a CAT_error.
        if (scrambling != 0) {
            if (pid == 0) {
                Found(kPATError, pid, offset, "PAT packet scrambled");
                Found(kPATError2, pid, offset, "PAT packet scrambled");
            } else if (s.pmt) {
                Found(kPMTError, pid, offset, "PMT packet scrambled");
                Found(kPMTError2, pid, offset, "PMT packet scrambled");
            }
            if (!catSeen_ && pid != kNullPID)
                Found(kCATError, pid, offset, "scrambled packet and no CAT received");
        }
        // Each PAT or PMT packet feeds its packet-interval deadline once timed. The offset serves
        // as both the timing position and the message position.
        if (Timing()) {
            if (pid == 0)
                Push(kPATPacket, pid, offset, offset);
            else if (s.pmt)
                Push(kPMTPacket, pid, offset, offset);
        }
        // Payload is passed on only when it is present, not filled by the adaptation field,
        // unscrambled and not a repeat. Section PIDs feed their collector, which is told whether
        // the counter followed on. Other PIDs that a PMT or CAT referenced are checked for a PES
        // header with a PTS.
        if ((control & 1) && payloadAt < 188 && scrambling == 0 && continuity != kDuplicate) {
            const bool start = p[1] & 0x40;
            if (s.collector >= 0)
                collectors_[size_t(s.collector)].AddPayload(pid, p + payloadAt, 188 - payloadAt,
                                                            start, continuity == kInOrder, offset,
                                                            *this);
            else if (start && s.referenced)
                PESStart(pid, p + payloadAt, 188 - payloadAt, offset);
        }
    }
    // The stamp keeps 30 bits (the top two bits of its first byte are masked), matching the 2^30
    // wrap of the step test in ArrivalStamp.
    if (nextStamp != nullptr)
        ArrivalStamp(offset + packetLength_, uint32_t(nextStamp[0] & 0x3F) << 24 |
                                                 uint32_t(nextStamp[1]) << 16 |
                                                 uint32_t(nextStamp[2]) << 8 | nextStamp[3]);
}

// Returns kInOrder when the counter follows on, and kBroken when it cannot be judged or has
// jumped. kDuplicate marks a repeat, whether allowed or reported, and keeps the packet out of the
// collectors, the buffer model and the stored last packet.
TR101290Monitor::Continuity TR101290Monitor::CheckContinuity(PidState& s, uint32_t pid,
                                                             const uint8_t* p, bool discontinuity,
                                                             int64_t offset) {
    // A packet without payload does not advance the counter and is not judged; its
    // discontinuity_indicator still allows the next payload packet any counter (a splice is often
    // signalled on the PCR carrier alone).
    if (!(p[3] & 0x10)) {
        if (discontinuity) s.ccKnown = false;
        return kInOrder;
    }
    const uint8_t cc = p[3] & 0x0F;
    const uint8_t last = s.lastCC;
    // lastCC moves on even for a duplicate, which carries the same counter anyway.
    s.lastCC = cc;
    Continuity result = kInOrder;
    // Covers the PID's first payload packet, a packet after a transport error and one after a
    // signalled discontinuity. Any counter is accepted as the new reference, but kBroken is handed
    // on as a break.
    if (!s.ccKnown || discontinuity) {
        s.ccKnown = true;
        s.duplicated = false;
        result = kBroken;
    } else if (cc == ((last + 1) & 0x0F)) {
        s.duplicated = false;
    } else {
        result = OutOfOrder(s, pid, p, cc, last, offset);
        if (result == kDuplicate) return result;
    }
    // Kept for the next packet of the PID, which may be this one again.
    if (!blockOpen_) {
        KeepPacket(pid, p);
    } else {
        if (s.lastPayload == nullptr) inBlock_[inBlockCount_++] = pid;
        s.lastPayload = p;
    }
    return result;
}

void TR101290Monitor::KeepPacket(uint32_t pid, const uint8_t* p) {
    std::memcpy(&lastPackets_[size_t(pid) * 188], p, 188);
}

TR101290Monitor::Continuity TR101290Monitor::OutOfOrder(PidState& s, uint32_t pid, const uint8_t* p,
                                                        uint8_t cc, uint8_t last, int64_t offset) {
    // Compares with the packet held in the open block if this PID has one, otherwise with the
    // stored copy of the PID's last kept payload packet.
    const uint8_t* previous =
        s.lastPayload != nullptr ? s.lastPayload : &lastPackets_[size_t(pid) * 188];
    // With counters 5, 5, 5 and equal bytes, the second packet is a silent duplicate and the third
    // is reported. Both return kDuplicate and are otherwise ignored.
    if (cc == last && SamePacket(previous, p)) {
        // One repetition of the same packet is allowed; a third copy is an error.
        if (s.duplicated)
            Found(kContinuityCountError, pid, offset, "counter %u repeated more than once", cc);
        s.duplicated = true;
        return kDuplicate;
    }
    s.duplicated = false;
    if (cc == last)
        // Only the same packet again may repeat the counter: this one carries other bytes, so
        // packets were lost between the two.
        Found(kContinuityCountError, pid, offset,
              "counter %u repeated by a packet that differs from the one before", cc);
    else
        Found(kContinuityCountError, pid, offset, "counter %u, expected %u", cc, (last + 1) & 0x0F);
    return kBroken;
}

// Copies each listed PID's last packet into lastPackets_ and clears the pointers, so OutOfOrder
// falls back to the copies and no longer reads the block's memory.
void TR101290Monitor::EndBlock() {
    for (size_t i = 0; i < inBlockCount_; ++i) {
        KeepPacket(inBlock_[i], pids_[inBlock_[i]].lastPayload);
        pids_[inBlock_[i]].lastPayload = nullptr;
    }
    inBlockCount_ = 0;
    blockOpen_ = false;
}

// Two or more bad packets in a row also count as one TS_sync_loss, and each bad packet is a
// sync_byte_error at its own offset. Three bad packets from 0x1000 with 188-byte packets are
// reported at 0x1000, 0x10BC and 0x1178.
void TR101290Monitor::SyncLost(int64_t offset, int32_t badInARow) {
    if (badInARow >= 2)
        Found(kTSSyncLoss, kNoPID, offset, "%d packets in a row without sync byte", badInARow);
    for (int32_t i = 0; i < badInARow; ++i)
        Found(kSyncByteError, kNoPID, offset + int64_t{i} * packetLength_,
              "no sync byte 0x47 where a packet should start");
}

// Checks each PCR's step and, from byte positions, its accuracy. It also fits the first PCRs of a
// run to tell a constant bitrate from a variable one, queues the PCR for the interval test and,
// until a choice is made, picks the time base's PID.
void TR101290Monitor::ClockSample(uint32_t pid, int64_t clock, bool discontinuity, int64_t offset) {
    PcrState& c = pcr_[pid];
    bool jump = discontinuity;
    bool combined = false;  // PCR_error already reported for this PCR
    // The PID has an earlier PCR to step from.
    if (c.lastClock >= 0) {
        const int64_t step = PCRStep(c.lastClock, clock);
        // A backward step, or one longer than the discontinuity limit, without the flag raises
        // both indicators here. combined then makes ResolvePCR skip its own PCR_error for this
        // PCR.
        if (!discontinuity && (step < 0 || step > LimitTicks(kPCRDiscontinuityMs))) {
            jump = combined = true;
            Found(kPCRDiscontinuityIndicatorError, pid, offset,
                  "PCR step %.1f ms outside 0..%d ms without discontinuity_indicator", Ms(step),
                  settings_[kPCRDiscontinuityMs]);
            Found(kPCRError, pid, offset,
                  "PCR step %.1f ms outside 0..%d ms without discontinuity_indicator", Ms(step),
                  settings_[kPCRDiscontinuityMs]);
        }
        // Accuracy from positions: the step against the run's mean byte rate, once its first
        // PCRs have shown the rate constant, and while it stays so.
        const int64_t runBytes = c.lastOffset - c.segmentOffset;
        // Example: 1,000,000 ticks over 500,000 bytes is 2 ticks per byte, so a PCR 1000 bytes on
        // expects 2000 ticks. A step of 2003 is 3 ticks, or 111 ns, off. An error beyond 0.5% of
        // 2000, that is 10 ticks, marks the PID variable and ends measurement.
        if (!jump && !useStamps_ && c.constant && !c.variable && runBytes > 0 &&
            c.segmentTicks > 0) {
            const double expected =
                double(c.segmentTicks) * double(offset - c.lastOffset) / double(runBytes);
            const double error = double(step) - expected;
            if (std::abs(error) > kVariableRate * expected) {
                c.variable = true;
            } else {
                const int64_t ns = std::llabs(Nanoseconds(std::llround(error)));
                c.worstNs = std::max(c.worstNs, ns);
                ++c.measured;
                if (ns > settings_[kPCRAccuracyNs])
                    Found(kPCRAccuracyError, pid, offset, "PCR off by %lld ns > %d ns",
                          static_cast<long long>(ns), settings_[kPCRAccuracyNs]);
            }
        }
        // A jump or signalled discontinuity starts a new run: the tick sum and the start offset
        // restart here, and the rate must be fitted again before accuracy is judged.
        if (jump) {
            c.segmentTicks = 0;
            c.segmentOffset = offset;
            c.fitted = 0;
            c.constant = false;
        } else {
            // segmentTicks sums the steps, so it holds the clock time from segmentOffset to this
            // PCR.
            c.segmentTicks += step;
        }
    } else {
        c.segmentOffset = offset;
    }
    // Collects the offset and the ticks from segment start for the run's first kFitPCRs PCRs. The
    // PID's window in fits_ is allocated when first needed and reused after each jump. Skipped
    // under arrival stamps, which measure accuracy directly.
    if (!c.constant && !c.variable && !useStamps_) {
        if (c.fit < 0) {
            c.fit = static_cast<int32_t>(fits_.size());
            fits_.emplace_back();
        }
        FitWindow& w = fits_[size_t(c.fit)];
        w.offset[c.fitted] = offset;
        w.ticks[c.fitted] = c.segmentTicks;
        if (++c.fitted == kFitPCRs) FitRate(c);
    }
    // The buffer model receives the PCRs of the PIDs it uses as clocks.
    if (tstd_.Clock(pid) && Timing()) tstd_.PCR(pid, clock, offset);
    c.lastClock = clock;
    c.lastOffset = offset;
    ++c.count;
    // Queued for the repetition test: value carries the clock, extension the signalled
    // discontinuity, and sectionNumber whether a PCR_error was already found.
    if (Timing())
        Push(kPCR, pid, offset, offset, clock, 0, discontinuity ? 1 : 0, combined ? 1 : 0);
    // Until the time base's PID is chosen, PCRs are held in early_ for replay. The named PID
    // decides at once. Otherwise a fallback is chosen in three cases: the first PMT names no PCR
    // PID and this PID has two PCRs, early_ is full, or kFallbackAfter PCRs of other PIDs came
    // while the named PID carried none.
    if (!decided_) {
        if (early_.size() < kEarlyPCRs) early_.push_back({offset, clock, pid, discontinuity});
        if (pid == referencePID_)
            DecideReference(pid, kNoFallback);
        else if ((noPCRPID_ && c.count >= 2) || early_.size() >= kEarlyPCRs ||
                 (referencePID_ != 0x2000 && ++othersSinceNamed_ >= kFallbackAfter))
            DecideFallback();
    } else if (pid == referencePID_ && !useStamps_ && !useBitrate_) {
        // Only a signalled discontinuity restarts the clock; other leaps the time base judges
        // itself (PCRs far apart still measure the time between them).
        AddAnchor(offset, clock, discontinuity);
    }
}

// Decides once per run of kFitPCRs PCRs whether their bytes and ticks lie on one line; residualNs
// keeps the worst distance for the summary.
void TR101290Monitor::FitRate(PcrState& c) {
    // Least squares through (bytes, ticks) of the run's first PCRs, centred for precision.
    const FitWindow& w = fits_[size_t(c.fit)];
    double mx = 0, my = 0;
    for (int i = 0; i < kFitPCRs; ++i) {
        // x is measured from the window's first offset so that large file offsets do not cost
        // double precision.
        mx += double(w.offset[i] - w.offset[0]);
        my += double(w.ticks[i]);
    }
    mx /= kFitPCRs;
    my /= kFitPCRs;
    double sxx = 0, sxy = 0;
    for (int i = 0; i < kFitPCRs; ++i) {
        const double dx = double(w.offset[i] - w.offset[0]) - mx;
        sxx += dx * dx;
        sxy += dx * (double(w.ticks[i]) - my);
    }
    double worst = 0;
    const double slope = sxx > 0 ? sxy / sxx : 0;
    for (int i = 0; i < kFitPCRs; ++i) {
        const double dx = double(w.offset[i] - w.offset[0]) - mx;
        worst = std::max(worst, std::abs(double(w.ticks[i]) - my - slope * dx));
    }
    // Ticks become ns as in Nanoseconds: a worst residual of 200 ticks is 7407 ns, within
    // kConstantRateNs, so the PID is judged constant. An sxx of zero, with every PCR at one
    // offset, gives no slope and makes it variable.
    c.residualNs = std::llround(worst * 1000 / 27);
    if (sxx > 0 && c.residualNs <= kConstantRateNs)
        c.constant = true;
    else
        c.variable = true;
}

// Fixes the time base's PID and replays its held PCRs in file order as anchors, which starts
// timing the pending events. The other held PCRs are dropped, but their queued events stay.
// fallback records the reason for the summary.
void TR101290Monitor::DecideReference(uint32_t pid, int32_t fallback) {
    decided_ = true;
    referencePID_ = pid;
    fallback_ = fallback;
    for (const EarlyPCR& e : early_)
        if (e.pid == pid) AddAnchor(e.offset, e.clock, e.discontinuity);
    early_.clear();
}

void TR101290Monitor::DecideFallback() {
    // Takes the PID with the most PCRs, which must be at least two. On equal counts the lowest PID
    // wins, since a later PID must have strictly more.
    uint32_t best = kPIDs;
    for (uint32_t pid = 0; pid < kPIDs; ++pid)
        if (pcr_[pid].count >= 2 && (best == kPIDs || pcr_[pid].count > pcr_[best].count))
            best = pid;
    if (best < kPIDs)
        return DecideReference(best, noPCRPID_                 ? kNoPCRPID
                                     : referencePID_ != 0x2000 ? kPCRPIDWithoutPCR
                                                               : kNoPMT);
    // When no PID has two PCRs, a configured bitrate becomes the time base and is laid down at
    // once up to the last packet seen. Without one, the queued events and the buffer model are
    // dropped and the timing indicators go unmeasured.
    decided_ = true;
    early_.clear();
    if (settings_[kBitrateBps] > 0 && firstPacket_ >= 0) {
        useBitrate_ = true;
        BitrateAnchors(lastPacket_);
    } else {
        pending_.clear();
        pendingHead_ = 0;
        tstd_.Drop();
    }
}

// Returns ticks since the first packet at the configured rate. The product of offset and clock
// rate is computed in 128 bits so it cannot overflow. 1,000,000 bytes at 8,000,000 bit/s give one
// second, kSystemClockHz ticks. Only called when the bitrate is positive.
int64_t TR101290Monitor::BitrateTicks(int64_t offset) const {
    return int64_t((__int128(offset - firstPacket_) * 8 * kSystemClockHz) / settings_[kBitrateBps]);
}

void TR101290Monitor::BitrateAnchors(int64_t upTo) {
    // An anchor every 10 ms of the stream, as often as the deadlines are looked at.
    const int64_t step =
        std::max<int64_t>(188, int64_t{settings_[kBitrateBps]} / 8 * kTickTicks / kSystemClockHz);
    if (nextBitrateAnchor_ < 0) nextBitrateAnchor_ = firstPacket_;
    for (; nextBitrateAnchor_ <= upTo; nextBitrateAnchor_ += step)
        AddAnchor(nextBitrateAnchor_, BitrateTicks(nextBitrateAnchor_), false);
}

void TR101290Monitor::ArrivalStamp(int64_t offset, uint32_t stamp) {
    // Once stamps are accepted, each one is an anchor. Before a decision the first kStampProbe
    // stamps are stored for the test below; after a rejection stamps are ignored.
    if (useStamps_) {
        AddAnchor(offset, stamp, false);
        return;
    }
    if (stampsDecided_) return;
    probeOffset_[probed_] = offset;
    probeStamp_[probed_] = stamp;
    if (++probed_ < kStampProbe) return;
    // Consecutive packets arrive within a PCR interval of each other, and time must pass; stamps
    // that stand still or leap (some writers fill them with unrelated values) are no clock.
    stampsDecided_ = true;
    bool advances = false;
    for (int i = 1; i < kStampProbe; ++i) {
        // Stamps are 30 bits and wrap: from 0x3FFFFFF0 to 0x10 the masked step is 0x20. The step
        // is compared in ticks with the PCR discontinuity limit.
        const int64_t step = (probeStamp_[i] - probeStamp_[i - 1]) & ((int64_t{1} << 30) - 1);
        if (step > LimitTicks(kPCRDiscontinuityMs)) {
            stampsRejected_ = true;
            return;
        }
        advances = advances || step > 0;
    }
    if (!advances) {
        stampsRejected_ = true;
        return;
    }
    // Once accepted, the stamps replace any PCR time base. Everything timed so far is discarded:
    // pending events, held PCRs, the buffer model and each PID's last PCR time. The probed stamps
    // become the first anchors.
    useStamps_ = true;
    timeBase_.Reset(TimeBase::Source::ArrivalStamps);
    tstd_.Drop();
    pending_.clear();
    pendingHead_ = 0;
    early_.clear();
    decided_ = true;
    originSet_ = false;
    origin_ = 0;
    lastTick_ = -1;
    for (auto& p : pcr_) p.lastTicks = -1;
    for (int i = 0; i < kStampProbe; ++i) AddAnchor(probeOffset_[i], probeStamp_[i], false);
}

// Needs the 00 00 01 start code and bytes 6 and 7 of the optional header: the '10' marker bits and
// the PTS flag (the top bit of PTS_DTS_flags). A PES start with a PTS feeds the PID's PTS
// deadline.
void TR101290Monitor::PESStart(uint32_t pid, const uint8_t* payload, int32_t size, int64_t offset) {
    if (size < 9 || payload[0] != 0 || payload[1] != 0 || payload[2] != 1) return;
    // Streams without the optional PES header carry no PTS.
    if (PESHasNoOptionalHeader(payload[3])) return;
    if ((payload[6] & 0xC0) == 0x80 && (payload[7] & 0x80) && Timing())
        Push(kPTS, pid, offset, offset);
}

void TR101290Monitor::Push(int32_t kind, uint32_t pid, int64_t offset, int64_t msgOffset,
                           int64_t value, int32_t tableId, int32_t extension,
                           int32_t sectionNumber) {
    // A full queue drops the event. Packet forces the time base choice at this size so the queue
    // can drain.
    if (pending_.size() >= kMaxPending) return;
    pending_.push_back({offset, msgOffset, value, pid, kind, tableId, extension, sectionNumber});
}

// Adds a time base sample, then times each queued event up to it in file order. It then plays the
// buffer model and looks at the deadlines once 10 ms have passed since the last look.
void TR101290Monitor::AddAnchor(int64_t offset, int64_t clock, bool discontinuity) {
    timeBase_.AddSample(offset, clock, discontinuity);
    // The rate of the first two samples times the packets before them: held until then.
    if (timeBase_.SampleCount() < 2) return;
    const int64_t first = timeBase_.FirstOffset();
    // origin_ shifts all times so that the first packet lies at about tick zero, with packets
    // before the first sample timed backwards at the rate of the first two samples. With the first
    // sample at byte 376,000, the first packet at 0 and 2 ticks per byte, origin_ is 752,000.
    if (!originSet_) {
        originSet_ = true;
        firstRate_ = timeBase_.TicksPerByte();
        origin_ = std::llround(firstRate_ * double(first - std::min(firstPacket_, first)));
    }
    int64_t ticks = 0;
    const int64_t last = timeBase_.LastOffset();
    // Events come in file order: those up to this sample are timed, later ones (PCRs held
    // before the time base was decided) wait for theirs.
    for (; pendingHead_ < pending_.size() && pending_[pendingHead_].offset <= last;
         ++pendingHead_) {
        const Event& e = pending_[pendingHead_];
        // Starts the deadlines at origin_ before the first event past the first sample, so their
        // first gaps are measured from there.
        if (lastTick_ < 0 && e.offset > first) Tick(origin_, first);
        // An event that TimeAt cannot place is passed over without a finding.
        if (TimeAt(e.offset, ticks)) Resolve(e, ticks);
    }
    // A drained queue is emptied, so pendingHead_ and the vector restart at zero instead of
    // growing toward kMaxPending over a long run.
    if (pendingHead_ == pending_.size()) {
        pending_.clear();
        pendingHead_ = 0;
    }
    PlayBuffers();
    if (lastTick_ < 0) Tick(origin_, first);
    const int64_t now = Now();
    // Deadlines are looked at once per kTickTicks of stream time, not once per sample.
    if (now - lastTick_ >= kTickTicks) Tick(now, offset);
}

void TR101290Monitor::PlayBuffers() {
    // Most packets lie between the last two samples: placed on their straight line directly.
    const int64_t from = timeBase_.PreviousOffset(), to = timeBase_.LastOffset();
    const int64_t fromTicks = timeBase_.PreviousTicks() + origin_;
    const double slope =
        to > from ? double(timeBase_.LastTicks() + origin_ - fromTicks) / double(to - from)
                  : firstRate_;
    tstd_.Play(to, slope, [&](int64_t at, int64_t& t) {
        // Offsets before the previous sample, or samples with no span between them, go through
        // TimeAt.
        if (at < from || to <= from) return TimeAt(at, t);
        // Interpolates linearly between the two samples and rounds to the nearest tick.
        t = fromTicks + static_cast<int64_t>(slope * double(at - from) + 0.5);
        return true;
    });
}

// Within the samples the time base answers. Before the first sample, the rate of the first two
// samples is extended backwards and clamped at tick 0. Past the last sample no time is given and
// the result is false.
bool TR101290Monitor::TimeAt(int64_t offset, int64_t& ticks) const {
    if (timeBase_.TicksAt(offset, ticks)) {
        ticks += origin_;
        return true;
    }
    if (!originSet_ || firstRate_ <= 0 || offset >= timeBase_.FirstOffset()) return false;
    ticks = std::max<int64_t>(
        0, origin_ - std::llround(firstRate_ * double(timeBase_.FirstOffset() - offset)));
    return true;
}

void TR101290Monitor::Resolve(const Event& e, int64_t ticks) {
    const int32_t patPmt = settings_[kPATPMTIntervalMs];
    // Routes a timed event to its deadline. A PMT packet counts only for a PID with a PMT watch,
    // and a PTS only toward its own PID's deadline.
    switch (e.kind) {
        case kPATPacket:
            Arrive(patPacket_, ticks, e.msgOffset, patPmt, "PID 0x0000 packet", 0, {kPATError});
            break;
        case kPMTPacket:
            if (const int32_t w = pids_[e.pid].pmtWatch; w >= 0)
                Arrive(pmtWatch_[size_t(w)].deadline, ticks, e.msgOffset, patPmt, "PMT PID packet",
                       e.pid, {kPMTError});
            break;
        case kSection:
            ResolveSection(e, ticks);
            break;
        case kPCR:
            ResolvePCR(e, ticks);
            break;
        case kPTS:
            Arrive(pts_[e.pid], ticks, e.msgOffset, settings_[kPTSIntervalMs], "PTS", e.pid,
                   {kPTSError});
            break;
        default:
            break;
    }
}

void TR101290Monitor::ResolveSection(const Event& e, int64_t t) {
    const uint32_t pid = e.pid;
    const int32_t table = e.tableId;
    const int64_t at = e.msgOffset;
    // The first timed section 0 or 1 of a p/f subtable, keyed by table_id and service, gives
    // Finish the time from which completeness can be judged.
    if (pid == 0x12 && (table == 0x4E || table == 0x4F) && e.sectionNumber <= 1) {
        const auto pf = eitPresentFollowing_.find(uint64_t(table) << 16 | uint64_t(e.extension));
        if (pf != eitPresentFollowing_.end() && pf->second.ticks < 0) pf->second.ticks = t;
    }
    // Tables of other transport streams get one deadline per section key, so each subtable section
    // is watched on its own.
    const auto other = [&](int32_t limit, const char* what, int32_t indicator) {
        Arrive(otherSections_[SectionKey(pid, table, e.extension, e.sectionNumber)], t, at,
               settings_[limit], what, pid, {indicator, kSIRepetitionError});
    };
    if (pid == 0 && table == 0x00) {
        Arrive(patSection_, t, at, settings_[kPATPMTIntervalMs], "PAT section", pid, {kPATError2});
    } else if (pids_[pid].pmt && table == 0x02) {
        // Several programs can share a PMT PID. The PID's programs form a list linked through
        // next, and only the one whose program_number equals the section's extension is satisfied.
        for (int32_t i = pids_[pid].programWatch; i >= 0; i = programWatch_[size_t(i)].next) {
            ProgramWatch& w = programWatch_[size_t(i)];
            if (int32_t(w.program) == e.extension)
                Arrive(w.deadline, t, at, settings_[kPATPMTIntervalMs], "PMT section", pid,
                       {kPMTError2});
        }
    } else if (pid == 0x10 && (table == 0x40 || table == 0x41)) {
        // NIT_error accepts either NIT table. The actual NIT also has its own deadline and the
        // minimum gap test, while each other-NIT section gets its own deadline.
        Arrive(nitAny_, t, at, settings_[kNITIntervalMs], "NIT section", pid, {kNITError});
        if (table == 0x40) {
            Arrive(nitActual_, t, at, settings_[kNITIntervalMs], "NIT actual section", pid,
                   {kNITActualError, kSIRepetitionError});
            MinimumGap(pid, table, e.extension, e.sectionNumber, t, at,
                       {kNITActualError, kSIRepetitionError});
        } else {
            other(kNITOtherIntervalMs, "NIT other section", kNITOtherError);
        }
    } else if (pid == 0x11 && table == 0x42) {
        Arrive(sdtActual_, t, at, settings_[kSDTActualIntervalMs], "SDT actual section", pid,
               {kSDTError, kSDTActualError, kSIRepetitionError});
        MinimumGap(pid, table, e.extension, e.sectionNumber, t, at,
                   {kSDTActualError, kSIRepetitionError});
    } else if (pid == 0x11 && table == 0x46) {
        other(kSDTOtherIntervalMs, "SDT other section", kSDTOtherError);
    } else if (pid == 0x12 && table == 0x4E) {
        // EIT_error accepts any p/f actual section, while sections 0 and 1 each keep their own
        // deadline.
        const int32_t limit = settings_[kEITPFIntervalMs];
        Arrive(eitActual_, t, at, limit, "EIT p/f actual section", pid, {kEITError});
        if (e.sectionNumber <= 1)
            Arrive(e.sectionNumber == 0 ? eit0_ : eit1_, t, at, limit,
                   e.sectionNumber == 0 ? "EIT p/f actual section 0" : "EIT p/f actual section 1",
                   pid, {kEITActualError, kSIRepetitionError});
        MinimumGap(pid, table, e.extension, e.sectionNumber, t, at,
                   {kEITActualError, kSIRepetitionError});
    } else if (pid == 0x12 && table == 0x4F && e.sectionNumber <= 1) {
        other(kEITOtherIntervalMs, "EIT p/f other section", kEITOtherError);
    } else if (pid == 0x13 && table == 0x71) {
        // RST and TDT carry no extension or section number, so one key per table serves.
        MinimumGap(pid, table, 0, 0, t, at, {kRSTError, kSIRepetitionError});
    } else if (pid == 0x14 && table == 0x70) {
        Arrive(tdt_, t, at, settings_[kTDTIntervalMs], "TDT section", pid,
               {kTDTError, kSIRepetitionError});
        MinimumGap(pid, table, 0, 0, t, at, {kTDTError, kSIRepetitionError});
    }
}

// Measures the time between consecutive PCRs of a PID from their positions on the time base.
void TR101290Monitor::ResolvePCR(const Event& e, int64_t ticks) {
    PcrState& c = pcr_[e.pid];
    if (c.lastTicks >= 0) {
        const int64_t gap = ticks - c.lastTicks;
        if (gap > LimitTicks(kPCRIntervalMs)) {
            Found(kPCRRepetitionError, e.pid, e.msgOffset, "PCR interval %.1f ms > %d ms", Ms(gap),
                  settings_[kPCRIntervalMs]);
            // One PCR_error per PCR, whichever of its two conditions found it first.
            if (e.sectionNumber == 0)
                Found(kPCRError, e.pid, e.msgOffset, "PCR interval %.1f ms > %d ms", Ms(gap),
                      settings_[kPCRIntervalMs]);
        }
        // Accuracy against the arrival stamps: the PCR step against the time that passed.
        if (useStamps_ && e.extension == 0 && c.stampClock >= 0) {
            // Skipped after a signalled discontinuity (carried in extension) and for steps outside
            // 0..limit, which ClockSample already reported. 100 ms of PCR, 2,700,000 ticks,
            // against 2,699,990 ticks of stamp time is 10 ticks, or 370 ns, off.
            const int64_t step = PCRStep(c.stampClock, e.value);
            if (step >= 0 && step <= LimitTicks(kPCRDiscontinuityMs)) {
                const int64_t ns = std::llabs(Nanoseconds(step - gap));
                c.worstNs = std::max(c.worstNs, ns);
                ++c.measured;
                if (ns > settings_[kPCRAccuracyNs])
                    Found(kPCRAccuracyError, e.pid, e.msgOffset,
                          "PCR off its arrival time by %lld ns > %d ns", static_cast<long long>(ns),
                          settings_[kPCRAccuracyNs]);
            }
        }
    }
    c.lastTicks = ticks;
    c.stampClock = e.value;
}

// Looks at every deadline at now. offset is the position given to findings and is kept so Packet
// can mark each watched PID's first packet after this look.
void TR101290Monitor::Tick(int64_t now, int64_t offset) {
    lastTick_ = now;
    lastTickOffset_ = offset;
    const int32_t patPmt = settings_[kPATPMTIntervalMs];
    Overdue(patPacket_, now, offset, patPmt, "PID 0x0000 packet", 0, {kPATError});
    Overdue(patSection_, now, offset, patPmt, "PAT section", 0, {kPATError2});
    for (Watched& w : pmtWatch_)
        Overdue(w.deadline, now, offset, patPmt, "PMT PID packet", w.pid, {kPMTError});
    for (ProgramWatch& w : programWatch_)
        Overdue(w.deadline, now, offset, patPmt, "PMT section", w.pid, {kPMTError2});
    Overdue(nitAny_, now, offset, settings_[kNITIntervalMs], "NIT section", 0x10, {kNITError});
    Overdue(nitActual_, now, offset, settings_[kNITIntervalMs], "NIT actual section", 0x10,
            {kNITActualError, kSIRepetitionError});
    Overdue(sdtActual_, now, offset, settings_[kSDTActualIntervalMs], "SDT actual section", 0x11,
            {kSDTError, kSDTActualError, kSIRepetitionError});
    const int32_t eit = settings_[kEITPFIntervalMs];
    Overdue(eitActual_, now, offset, eit, "EIT p/f actual section", 0x12, {kEITError});
    Overdue(eit0_, now, offset, eit, "EIT p/f actual section 0", 0x12,
            {kEITActualError, kSIRepetitionError});
    Overdue(eit1_, now, offset, eit, "EIT p/f actual section 1", 0x12,
            {kEITActualError, kSIRepetitionError});
    Overdue(tdt_, now, offset, settings_[kTDTIntervalMs], "TDT section", 0x14,
            {kTDTError, kSIRepetitionError});
    // Referenced PIDs: the gap before their first packet since the last look, then their last
    // packet, placed in time at the precision of the samples.
    for (Watched& w : esWatch_) {
        PidState& s = pids_[w.pid];
        if (s.lastOffset >= 0 && s.lastOffset != w.deadline.lastOffset) {
            // A packet that cannot be timed is placed at now.
            int64_t first = now, last = now;
            if (s.firstSinceTick >= 0) TimeAt(s.firstSinceTick, first);
            TimeAt(s.lastOffset, last);
            // A PID's first packets only start its watch. Arrive measures from the last packet
            // before the look to the first one after it, and the watch then moves on to the time
            // of the last packet.
            if (w.deadline.last >= 0)
                Arrive(w.deadline, first, s.firstSinceTick, settings_[kPIDIntervalMs], "packet",
                       w.pid, {kPIDError});
            w.deadline.last = last;
            w.deadline.lastOffset = s.lastOffset;
            w.deadline.overdue = false;
        }
        Overdue(w.deadline, now, offset, settings_[kPIDIntervalMs], "packet", w.pid, {kPIDError});
    }
    const int64_t unreferenced = LimitTicks(kUnreferencedMs);
    // Candidates are removed by moving the last one into their place, so i stays put after a
    // removal.
    for (size_t i = 0; i < candidates_.size();) {
        Candidate& c = candidates_[i];
        const PidState& s = pids_[c.pid];
        // A first packet that cannot be timed is placed at origin_ when it lies before the time
        // base, otherwise at now.
        if (c.firstTicks < 0 && !TimeAt(c.firstOffset, c.firstTicks))
            c.firstTicks = c.firstOffset < timeBase_.FirstOffset() ? origin_ : now;
        const bool late = now - c.firstTicks > unreferenced;
        if (!s.referenced && !s.pmt && late) {
            Found(kUnreferencedPID, c.pid, c.firstOffset,
                  "PID not referred to by a PMT within %d ms", settings_[kUnreferencedMs]);
            Found(kUnreferencedPID2, c.pid, c.firstOffset,
                  "PID not referred to by a PMT or the CAT within %d ms",
                  settings_[kUnreferencedMs]);
        }
        // A candidate leaves once it is referenced or reported, so each is reported at most once.
        if (s.referenced || s.pmt || late) {
            c = candidates_.back();
            candidates_.pop_back();
        } else {
            ++i;
        }
    }
}

// Reports a gap only when the previous arrival is known and Overdue has not already reported this
// gap. With a 500 ms limit, a last arrival at 1000 ms and this one at 1600 ms, a single 600 ms gap
// is reported, or none if a look had already found it overdue.
void TR101290Monitor::Arrive(Deadline& d, int64_t ticks, int64_t offset, int32_t limitMs,
                             const char* what, uint32_t pid,
                             std::initializer_list<int32_t> indicators) {
    const int64_t gap = ticks - d.last;
    if (d.last >= 0 && !d.overdue && gap > int64_t{limitMs} * kTicksPerMs)
        for (int32_t indicator : indicators)
            Found(indicator, pid, offset, "%s interval %.1f ms > %d ms", what, Ms(gap), limitMs);
    d.last = ticks;
    d.lastOffset = offset;
    d.overdue = false;
}

// Reports once when a deadline passes its limit without an arrival, then stays quiet until Arrive
// clears overdue.
void TR101290Monitor::Overdue(Deadline& d, int64_t ticks, int64_t offset, int32_t limitMs,
                              const char* what, uint32_t pid,
                              std::initializer_list<int32_t> indicators) {
    if (d.last < 0) {
        d.last = ticks;  // the watch starts with the time base
        return;
    }
    const int64_t gap = ticks - d.last;
    if (d.overdue || gap <= int64_t{limitMs} * kTicksPerMs) return;
    d.overdue = true;
    for (int32_t indicator : indicators)
        Found(indicator, pid, offset, "no %s for %.1f ms > %d ms", what, Ms(gap), limitMs);
}

// Keeps the last time of each section key and reports a repeat that comes sooner than the minimum
// gap. The first sighting of a key only sets its time.
void TR101290Monitor::MinimumGap(uint32_t pid, int32_t tableId, int32_t extension,
                                 int32_t sectionNumber, int64_t ticks, int64_t offset,
                                 std::initializer_list<int32_t> indicators) {
    const auto [it, first] =
        sectionSeen_.try_emplace(SectionKey(pid, tableId, extension, sectionNumber), ticks);
    const int64_t gap = ticks - it->second;
    it->second = ticks;
    if (first || gap >= LimitTicks(kSectionMinGapMs)) return;
    for (int32_t indicator : indicators)
        Found(indicator, pid, offset, "section (table_id 0x%.2X) again after %.1f ms < %d ms",
              tableId, Ms(gap), settings_[kSectionMinGapMs]);
}

// Checks the table_id at the start of a section on the fixed SI PIDs; 0x72, the stuffing table, is
// allowed on each of the DVB SI PIDs. PMT PIDs and others are not checked here.
void TR101290Monitor::SectionStart(uint32_t pid, uint8_t t, int64_t offset) {
    const auto wrong = [&](std::initializer_list<int32_t> indicators) {
        for (int32_t indicator : indicators)
            Found(indicator, pid, offset, "section with table_id 0x%.2X on this PID", t);
    };
    switch (pid) {
        case 0x00:
            if (t != 0x00) wrong({kPATError, kPATError2});
            break;
        case 0x01:
            if (t != 0x01) wrong({kCATError});
            break;
        case 0x10:
            if (t != 0x40 && t != 0x41 && t != 0x72) wrong({kNITError, kNITActualError});
            break;
        case 0x11:
            if (t != 0x42 && t != 0x46 && t != 0x4A && t != 0x72)
                wrong({kSDTError, kSDTActualError});
            break;
        case 0x12:
            if ((t < 0x4E || t > 0x6F) && t != 0x72) wrong({kEITError, kEITActualError});
            break;
        case 0x13:
            if (t != 0x71 && t != 0x72) wrong({kRSTError});
            break;
        case 0x14:
            if (t != 0x70 && t != 0x72 && t != 0x73) wrong({kTDTError});
            break;
        default:
            break;
    }
}

void TR101290Monitor::SectionComplete(uint32_t pid, const uint8_t* s, int32_t size,
                                      int64_t startOffset, int64_t endOffset) {
    const int32_t table = s[0];
    const bool syntax = s[1] & 0x80;
    // An MPEG CRC-32 over a whole valid section, CRC included, is zero. Long sections and the TOT
    // (0x73, which carries a CRC without the syntax bit) are checked. A failing section is
    // reported with both CRCs and then ignored: no table is learned from it and no arrival counts.
    if ((syntax || table == 0x73) && size >= 7 && MPEGCRC32(s, size) != 0) {
        const uint32_t carried = uint32_t(s[size - 4]) << 24 | uint32_t(s[size - 3]) << 16 |
                                 uint32_t(s[size - 2]) << 8 | s[size - 1];
        Found(kCRCError, pid, startOffset,
              "section with table_id 0x%.2X carries CRC_32 0x%.8X, "
              "computed 0x%.8X",
              table, carried, MPEGCRC32(s, size - 4));
        return;
    }
    // table_id_extension and section_number exist only for long sections; short ones use 0.
    const int32_t extension = syntax && size >= 8 ? s[3] << 8 | s[4] : 0;
    const int32_t sectionNumber = syntax && size >= 8 ? s[6] : 0;
    // Twelve bytes cover the fixed header read by each Learn function.
    if (syntax && size >= 12) {
        if (pid == 0 && table == 0x00) LearnPAT(s, size);
        if (pid == 1 && table == 0x01) LearnCAT(s, size);
        if (pids_[pid].pmt && table == 0x02) LearnPMT(pid, s, size);
    }
    // The CAT counts as seen even when it is too short to learn from.
    if (pid == 1 && table == 0x01) catSeen_ = true;
    // Bit 0 or bit 1 of sections marks section 0 or 1, and offset keeps the first one's position
    // for the message.
    if (pid == 0x12 && (table == 0x4E || table == 0x4F) && syntax && sectionNumber <= 1) {
        PresentFollowing& pf = eitPresentFollowing_[uint64_t(table) << 16 | uint64_t(extension)];
        if (pf.offset < 0) pf.offset = startOffset;
        pf.sections |= uint8_t(1 << sectionNumber);
    }
    // The section is timed at its last byte and reported at its first.
    if (Timing()) Push(kSection, pid, endOffset, startOffset, 0, table, extension, sectionNumber);
}

void TR101290Monitor::LearnPAT(const uint8_t* s, int32_t size) {
    // Reads the 4-byte program entries from byte 8 up to the CRC.
    for (int32_t at = 8; at + 4 <= size - 4; at += 4) {
        const uint32_t program = uint32_t(s[at]) << 8 | s[at + 1];
        const uint32_t pid = uint32_t(s[at + 2] & 0x1F) << 8 | s[at + 3];
        PidState& p = pids_[pid];
        if (program == 0) {
            p.referenced = true;  // the network PID
            continue;
        }
        if (firstPMT_ == 0x2000) firstPMT_ = pid;
        // Each program of a PMT PID gets one section watch, added once however often the PAT
        // repeats.
        bool known = false;
        for (int32_t i = p.programWatch; i >= 0 && !known; i = programWatch_[size_t(i)].next)
            known = programWatch_[size_t(i)].program == program;
        if (!known) {
            programWatch_.push_back({program, pid, Deadline(), p.programWatch});
            p.programWatch = static_cast<int32_t>(programWatch_.size() - 1);
        }
        // The packet watch and the collector belong to the PID and are made for the first program
        // that names it.
        if (p.pmt) continue;
        p.pmt = true;
        p.pmtWatch = static_cast<int32_t>(pmtWatch_.size());
        pmtWatch_.push_back({pid, Deadline()});
        if (p.collector < 0) {
            p.collector = static_cast<int16_t>(collectors_.size());
            collectors_.emplace_back();
        }
    }
}

void TR101290Monitor::LearnPMT(uint32_t pid, const uint8_t* s, int32_t size) {
    // Reads PCR_PID and program_info_length. When the program descriptors overrun the CRC, nothing
    // is learned from the section.
    const uint32_t pcrPID = uint32_t(s[8] & 0x1F) << 8 | s[9];
    const int32_t infoLength = (s[10] & 0x0F) << 8 | s[11];
    const int32_t end = size - 4;
    if (12 + infoLength > end) return;
    LearnDescriptors(s + 12, infoLength);
    // PCR PID 0x1FFF means the program has no PCR.
    if (pcrPID != kNullPID) Reference(pcrPID);
    // Only the first program's PMT names the time base PID, and only when the settings named none.
    // A PCR PID that already carried PCRs is chosen at once. A PMT without a PCR PID turns the
    // choice to the PID with the most PCRs, made now if any PID has two.
    if (referencePID_ == 0x2000 && pid == firstPMT_) {
        if (pcrPID != kNullPID) {
            referencePID_ = pcrPID;
            if (!decided_ && pcr_[pcrPID].count > 0) DecideReference(pcrPID, kNoFallback);
        } else if (!noPCRPID_) {
            noPCRPID_ = true;
            bool twoPCRs = false;
            for (uint32_t other = 0; other < kPIDs && !twoPCRs; ++other)
                twoPCRs = pcr_[other].count >= 2;
            if (!decided_ && twoPCRs) DecideFallback();
        }
    }
    // Each elementary stream entry holds stream_type, PID and ES_info_length in 5 bytes. An entry
    // whose descriptors overrun the CRC ends the loop.
    for (int32_t at = 12 + infoLength; at + 5 <= end;) {
        const uint32_t es = uint32_t(s[at + 1] & 0x1F) << 8 | s[at + 2];
        const int32_t esInfo = (s[at + 3] & 0x0F) << 8 | s[at + 4];
        if (at + 5 + esInfo > end) break;
        Reference(es);
        Watch(es);
        if (BuffersOn()) tstd_.AddStream(es, s[at], s + at + 5, esInfo, pcrPID);
        LearnDescriptors(s + at + 5, esInfo);
        at += 5 + esInfo;
    }
}

void TR101290Monitor::LearnCAT(const uint8_t* s, int32_t size) {
    // CAT descriptors run from byte 8 up to the CRC: size minus 8 header bytes and 4 CRC bytes.
    LearnDescriptors(s + 8, size - 12);
}

void TR101290Monitor::LearnDescriptors(const uint8_t* d, int32_t size) {
    // Walks the tag/length pairs and stops at the first one that overruns.
    for (int32_t at = 0; at + 2 <= size;) {
        const int32_t length = d[at + 1];
        if (at + 2 + length > size) break;
        // CA_descriptor: the PID of the ECMs (in a PMT) or EMMs (in the CAT).
        if (d[at] == 0x09 && length >= 4) Reference(uint32_t(d[at + 4] & 0x1F) << 8 | d[at + 5]);
        at += 2 + length;
    }
}

void TR101290Monitor::Reference(uint32_t pid) {
    // Masked to 13 bits so a PID taken from any descriptor stays in range.
    pids_[pid & 0x1FFF].referenced = true;
}

void TR101290Monitor::Watch(uint32_t pid) {
    PidState& s = pids_[pid & 0x1FFF];
    // Each elementary PID gets one PID_error watch, and the null PID gets none.
    if (s.esWatched || pid == kNullPID) return;
    s.esWatched = true;
    esWatch_.push_back({pid, Deadline()});
}

void TR101290Monitor::Violated(int32_t violation, uint32_t pid, int64_t offset, const char* text) {
    // Maps the buffer model's violations to the three buffer indicators: overflow, empty, and any
    // other kind as data delay.
    Found(violation == TSTDModel::kOverflow ? kBufferError
          : violation == TSTDModel::kEmpty  ? kEmptyBufferError
                                            : kDataDelayError,
          pid, offset, "%s", text);
}

void TR101290Monitor::Found(int32_t indicator, uint32_t pid, int64_t offset, const char* format,
                            ...) {
    // Counts each finding of an enabled indicator in totals_ and in its PID's counter. A message
    // goes out only while that counter is under the flood limit and the indicator is not
    // summary-only. With a flood limit of 10, the 11th finding for an indicator and PID is counted
    // but not sent, and Finish reports the rest.
    if (!On(indicator)) return;
    ++totals_[indicator];
    // Findings without a PID land in the kNoPID counter.
    uint32_t& sent = counts_[size_t(indicator) * (kPIDs + 1) + std::min(pid, kNoPID)];
    const TR101290IndicatorInfo& info = IndicatorInfo(indicator);
    // A negative flood limit counts as 0, so no message is sent.
    if (sent++ >= uint32_t(std::max(settings_[kFloodLimit], 0)) || sink_ == nullptr ||
        info.summaryOnly)
        return;
    char text[512];
    // Writes the offset and PID prefix first, then the message after it in the same buffer.
    int n = pid >= kNoPID
                ? std::snprintf(text, sizeof text, "Packet Offset: 0x%.16llX. %s: ",
                                static_cast<unsigned long long>(offset), info.name)
                : std::snprintf(text, sizeof text, "Packet Offset: 0x%.16llX PID: 0x%.4X. %s: ",
                                static_cast<unsigned long long>(offset), pid, info.name);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + n, sizeof text - size_t(n), format, args);
    va_end(args);
    // Priority 3 indicators are sent as warnings, the others as errors.
    sink_->Finding(info.check, info.priority == 3 ? kReportWarning : kReportError, text);
}

void TR101290Monitor::Summary(const char* format, ...) {
    // Writes an informational row under the summary check number.
    if (sink_ == nullptr) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sink_->Finding(kTR101290SummaryCheck, kReportInfo, text);
}

void TR101290Monitor::Finish() {
    // Ends the run: forces a time base choice, times the tail, judges the p/f subtables, reports
    // what the flood limit held back, then writes the summaries.
    if (!decided_) DecideFallback();
    // The last bitrate anchor may lie before the last packet, so one at the last packet lets the
    // tail be timed.
    if (useBitrate_ && lastPacket_ > timeBase_.LastOffset())
        AddAnchor(lastPacket_, BitrateTicks(lastPacket_), false);
    // A p/f subtable needs both its present and its following section; one missing shows only
    // once the capture has run for the subtable's repetition limit after its first section.
    long long complete = 0, incomplete = 0, tooShort = 0;
    const int64_t end = originSet_ ? Now() : -1;
    for (const auto& [key, pf] : eitPresentFollowing_) {
        // The key's upper bits hold the table_id: 0x4E is actual, anything else other.
        const bool actual = key >> 16 == 0x4E;
        if (pf.sections == 3) {
            ++complete;
            continue;
        }
        // A subtable that was never timed, or whose first section came within its limit of the
        // end, is too short to judge.
        if (pf.ticks < 0 ||
            end - pf.ticks < LimitTicks(actual ? kEITPFIntervalMs : kEITOtherIntervalMs)) {
            ++tooShort;
            continue;
        }
        ++incomplete;
        // A sections value of 1 has section 0 and lacks 1; a value of 2 is the reverse.
        Found(kEITPFError, 0x12, pf.offset,
              "EIT p/f %s subtable of service %u has section %d but not section %d",
              actual ? "actual" : "other", unsigned(key & 0xFFFF), pf.sections == 1 ? 0 : 1,
              pf.sections == 1 ? 1 : 0);
    }
    const uint32_t limit = uint32_t(std::max(settings_[kFloodLimit], 0));
    if (sink_ != nullptr)
        for (int32_t i = 0; i < kIndicatorCount; ++i) {
            if (!On(i)) continue;
            const TR101290IndicatorInfo& info = IndicatorInfo(i);
            for (uint32_t pid = 0; pid <= kNoPID; ++pid) {
                const uint32_t sent = counts_[size_t(i) * (kPIDs + 1) + pid];
                // Only counters past the flood limit had findings left out, and their number is
                // reported.
                if (sent <= limit) continue;
                char text[256];
                if (pid == kNoPID)
                    std::snprintf(text, sizeof text, "%u further %s messages left out.",
                                  sent - limit, info.name);
                else
                    std::snprintf(text, sizeof text,
                                  "PID: 0x%.4X. %u further %s messages left out.", pid,
                                  sent - limit, info.name);
                sink_->Finding(info.check, info.priority == 3 ? kReportWarning : kReportError,
                               text);
            }
        }
    const long long first = timeBase_.FirstOffset(), last = timeBase_.LastOffset();
    bool anyPCR = false;
    for (uint32_t pid = 0; pid < kPIDs && !anyPCR; ++pid) anyPCR = pcr_[pid].count > 0;
    // The time base line names the source that timed the run, or says there was none.
    if (timeBase_.SampleCount() < 2)
        Summary(
            "Time base: none (%s); timing indicators not measured, packets judged on counts "
            "only.",
            anyPCR ? "fewer than two PCRs" : "no PCR in the capture and no bitrate given");
    else if (useStamps_)
        Summary(
            "Time base: arrival time stamps of the 192-byte packets, 0x%.16llX to 0x%.16llX "
            "(%.3f s); packets outside are judged on counts only.",
            first, last, Ms(timeBase_.LastTicks()) / 1000);
    else if (useBitrate_)
        Summary(
            "Time base: the bitrate of %d bit/s given in the settings (the capture has no "
            "PCRs), 0x%.16llX to 0x%.16llX (%.3f s).",
            settings_[kBitrateBps], first, last, Ms(timeBase_.LastTicks()) / 1000);
    else
        Summary(
            "Time base: PCR of PID 0x%.4X%s%s, 0x%.16llX to 0x%.16llX (%.3f s, %lld PCRs, %lld "
            "jumps bridged); packets before are timed at the rate of the first two PCRs, "
            "packets after are judged on counts only.",
            referencePID_,
            fallback_ == kNoPCRPID ? " (the first program's PMT names no PCR PID: the PID with "
                                     "the most PCRs)"
            : fallback_ == kPCRPIDWithoutPCR
                ? " (the first program's PCR PID carries no PCR: the PID with the most PCRs)"
            : fallback_ == kNoPMT ? " (no PMT of the first program: the PID with the most PCRs)"
                                  : "",
            stampsRejected_ ? " (the arrival time stamps do not run as a clock)" : "", first, last,
            Ms(timeBase_.LastTicks()) / 1000, static_cast<long long>(timeBase_.SampleCount()),
            static_cast<long long>(timeBase_.Bridges()));
    // Writes one accuracy line per PID that carried a PCR: the measured worst, variable bitrate
    // with its residual, or not measured.
    if (On(kPCRAccuracyError))
        for (uint32_t pid = 0; pid < kPIDs; ++pid) {
            const PcrState& c = pcr_[pid];
            if (c.lastClock < 0) continue;
            if (c.measured > 0 && useStamps_)
                Summary("PCR accuracy of PID 0x%.4X: worst %lld ns over %lld PCRs.", pid,
                        static_cast<long long>(c.worstNs), static_cast<long long>(c.measured));
            else if (c.measured > 0)
                Summary(
                    "PCR accuracy of PID 0x%.4X: worst %lld ns over %lld PCRs (constant "
                    "bitrate: its first %d PCRs lie within %lld ns of one rate).",
                    pid, static_cast<long long>(c.worstNs), static_cast<long long>(c.measured),
                    kFitPCRs, static_cast<long long>(c.residualNs));
            else if (c.variable && c.residualNs > kConstantRateNs)
                Summary(
                    "PCR accuracy of PID 0x%.4X: not measured (variable bitrate: its first %d "
                    "PCRs lie up to %lld ns off one rate, more than %lld ns, and the packets "
                    "carry no arrival stamps).",
                    pid, kFitPCRs, static_cast<long long>(c.residualNs),
                    static_cast<long long>(kConstantRateNs));
            else
                Summary("PCR accuracy of PID 0x%.4X: not measured (%s).", pid,
                        c.variable ? "variable bitrate" : "too few PCRs");
        }
    // Writes a line per modelled stream and the number of packets the model never placed in time.
    if (BuffersOn()) {
        char text[256];
        for (int32_t i = 0; i < tstd_.StreamCount(); ++i) {
            tstd_.Describe(i, text, sizeof text);
            Summary("%s", text);
        }
        if (tstd_.Unplayed() > 0)
            Summary(
                "T-STD: %lld packets not played through the buffers (the time base's "
                "samples lie too far apart).",
                static_cast<long long>(tstd_.Unplayed()));
    }
    if (On(kEITPFError) && !eitPresentFollowing_.empty())
        Summary("EIT p/f subtables: %lld complete, %lld missing a section, %lld %s.", complete,
                incomplete, tooShort,
                originSet_ ? "too short to judge (the capture ends within their repetition limit "
                             "after their first section)"
                           : "not judged (no time base tells whether the capture covers their "
                             "repetition limit)");
    // Writes the total of every enabled indicator, zero included.
    for (int32_t i = 0; i < kIndicatorCount; ++i)
        if (On(i))
            Summary("TR 101 290 %s %s: %lld", IndicatorInfo(i).clause, IndicatorInfo(i).name,
                    static_cast<long long>(totals_[i]));
    // The counts per PID, as an analyser's table: one row per PID and indicator that counted.
    // The counts lie indicator by indicator: find the PIDs in one pass over them.
    std::vector<bool> counted(kPIDs);
    for (int32_t i = 0; i < kIndicatorCount; ++i)
        if (On(i))
            for (uint32_t pid = 0; pid < kPIDs; ++pid)
                if (counts_[size_t(i) * (kPIDs + 1) + pid] > 0) counted[pid] = true;
    for (uint32_t pid = 0; pid < kPIDs; ++pid)
        for (int32_t i = 0; i < kIndicatorCount && counted[pid]; ++i)
            if (const uint32_t n = counts_[size_t(i) * (kPIDs + 1) + pid]; n > 0 && On(i))
                Summary("PID 0x%.4X: %s %s: %u", pid, IndicatorInfo(i).clause,
                        IndicatorInfo(i).name, n);
}
