#pragma once
// Measures a transport stream against the indicators of the DVB measurement guidelines: counts
// and packet rules as each packet arrives, timing rules on the file's time base (the PCRs of one
// PID or the arrival stamps of 192-byte packets), and a summary row per indicator at the end.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "analysis/TimeBase.h"
#include "plugin/SectionCollector.h"
#include "plugin/TR101290Catalogue.h"
#include "plugin/TSTDModel.h"

class TR101290Monitor : private SectionCollector::Handler, private TSTDModel::Sink {
  public:
    struct Sink {
        virtual ~Sink() = default;
        virtual void Finding(int32_t check, int32_t type, const char* text) = 0;
    };

    TR101290Monitor();
    void Start(const TR101290Settings& settings, Sink* sink);
    void SetPacketLength(uint32_t length) { packetLength_ = length; }

    // One packet: its 188 transport bytes at file offset `offset`. For 192-byte packets
    // `nextStamp` points at the 4 bytes after them, the prefix of the next packet.
    void Packet(const uint8_t* p, int64_t offset, const uint8_t* nextStamp);
    // The packet expected at `offset` does not start with a sync byte; `badInARow` counts the
    // expected positions from there on without one.
    void SyncLost(int64_t offset, int32_t badInARow);
    // The end of the file: left-out counts, the time base and one row per indicator.
    void Finish();
    // Packets given between these two lie in one buffer that stays in place until EndBlock: a
    // PID's last packet is then copied once per block instead of once per packet.
    void BeginBlock() { blockOpen_ = true; }
    void EndBlock();

    int64_t Count(int32_t indicator) const { return totals_[indicator]; }

  private:
    enum EventKind : int32_t { kPATPacket, kPMTPacket, kSection, kPCR, kPTS };
    struct Event {
        int64_t offset;     // where it happened, for its time
        int64_t msgOffset;  // the packet its messages name
        int64_t value;      // PCR
        uint32_t pid;
        int32_t kind;
        // Sections: their table_id, table_id_extension and section_number. PCRs: extension 1
        // when discontinuity_indicator is set, sectionNumber 1 when PCR_error was reported.
        int32_t tableId, extension, sectionNumber;
    };
    // A table or PID that must come again within a limit: one report per too-long gap, found
    // when it finally comes or while it is still missing.
    struct Deadline {
        int64_t last = -1;  // ticks of the last arrival (or of the start of the watch)
        int64_t lastOffset = -1;
        bool overdue = false;
    };
    struct PidState {
        int64_t lastOffset = -1;
        int64_t firstSinceTick = -1;  // its first packet after the last look at the deadlines
        int16_t collector = -1;       // index of its section collector
        int32_t pmtWatch = -1;        // its entry in pmtWatch_
        int32_t programWatch = -1;    // its first entry in programWatch_ (a PMT PID may serve
                                      // several programs: the entries are chained)
        const uint8_t* lastPayload = nullptr;  // its last payload packet in the open block
        uint8_t lastCC = 0;
        bool seen = false;
        bool ccKnown = false;
        bool duplicated = false;
        bool pmt = false;         // listed in the PAT for a program
        bool referenced = false;  // by a PMT or the CAT
        bool candidate = false;   // watched as possibly unreferenced
        bool esWatched = false;   // watched for PID_error
    };
    // The first PCRs of a run decide whether its bytes arrive at a constant rate: a
    // least-squares line through them, every one within kConstantRateNs of it.
    static constexpr int kFitPCRs = 10;
    struct PcrState {
        int64_t lastClock = -1, lastOffset = -1;
        int64_t lastTicks = -1, stampClock = -1;      // at its last PCR placed in time
        int64_t segmentTicks = 0, segmentOffset = 0;  // the run since the last jump
        int64_t worstNs = -1, measured = 0;
        int64_t count = 0;        // PCRs seen
        int64_t residualNs = -1;  // the largest distance from the fitted line
        int32_t fit = -1;         // its entry in fits_, from its first PCR on
        int32_t fitted = 0;
        bool constant = false;  // the rate is decided constant: judged from positions
        bool variable = false;
    };
    struct FitWindow {
        int64_t offset[kFitPCRs], ticks[kFitPCRs];
    };
    struct EarlyPCR {
        int64_t offset, clock;
        uint32_t pid;
        bool discontinuity;
    };
    // Why the time base runs on a PID other than the first program's PCR PID.
    enum Fallback : int32_t { kNoFallback, kNoPCRPID, kPCRPIDWithoutPCR, kNoPMT };
    struct Candidate {
        uint32_t pid;
        int64_t firstOffset;
        int64_t firstTicks;  // -1 until known
    };
    struct Watched {
        uint32_t pid;
        Deadline deadline;
    };
    struct ProgramWatch {
        uint32_t program, pid;
        Deadline deadline;
        int32_t next = -1;  // the next entry of the same PID
    };

    void SectionStart(uint32_t pid, uint8_t tableId, int64_t offset) override;
    void Violated(int32_t violation, uint32_t pid, int64_t offset, const char* text) override;
    void SectionComplete(uint32_t pid, const uint8_t* section, int32_t size, int64_t startOffset,
                         int64_t endOffset) override;

    enum Continuity { kInOrder, kDuplicate, kBroken };
    Continuity CheckContinuity(PidState& s, uint32_t pid, const uint8_t* p, bool discontinuity,
                               int64_t offset);
    // A counter other than the next: the allowed duplicate or an error. Out of the common path.
    __attribute__((noinline)) void KeepPacket(uint32_t pid, const uint8_t* p);
    __attribute__((noinline)) Continuity OutOfOrder(PidState& s, uint32_t pid, const uint8_t* p,
                                                    uint8_t cc, uint8_t last, int64_t offset);
    void ClockSample(uint32_t pid, int64_t clock, bool discontinuity, int64_t offset);
    void ArrivalStamp(int64_t offset, uint32_t stamp);
    void PESStart(uint32_t pid, const uint8_t* payload, int32_t size, int64_t offset);
    void Push(int32_t kind, uint32_t pid, int64_t offset, int64_t msgOffset, int64_t value = 0,
              int32_t tableId = 0, int32_t extension = 0, int32_t sectionNumber = 0);
    void AddAnchor(int64_t offset, int64_t clock, bool discontinuity);
    // The packet's time: on the time base, or before its first sample at the first samples'
    // rate; false when it has none.
    bool TimeAt(int64_t offset, int64_t& ticks) const;
    // Plays the packets recorded for the buffer model up to the last sample.
    void PlayBuffers();
    int64_t Now() const { return timeBase_.LastTicks() + origin_; }
    // Events are held while the time base is still undecided and once it has samples.
    bool Timing() const { return !decided_ || timeBase_.SampleCount() > 0; }
    // The time base's PCR PID is known: its PCRs held so far become the samples.
    void DecideReference(uint32_t pid, int32_t fallback);
    // No PCR PID named itself: the PID with the most PCRs, else the constant bitrate, else none.
    void DecideFallback();
    int64_t BitrateTicks(int64_t offset) const;
    void BitrateAnchors(int64_t upTo);
    void FitRate(PcrState& c);
    void Resolve(const Event& e, int64_t ticks);
    void ResolveSection(const Event& e, int64_t ticks);
    void ResolvePCR(const Event& e, int64_t ticks);
    void Tick(int64_t ticks, int64_t offset);

    void LearnPAT(const uint8_t* s, int32_t size);
    void LearnPMT(uint32_t pid, const uint8_t* s, int32_t size);
    void LearnCAT(const uint8_t* s, int32_t size);
    void LearnDescriptors(const uint8_t* d, int32_t size);
    void Reference(uint32_t pid);
    void Watch(uint32_t pid);

    // Arrival within its limit, else the indicators (a negative one ends the list) are reported.
    void Arrive(Deadline& d, int64_t ticks, int64_t offset, int32_t limitMs, const char* what,
                uint32_t pid, std::initializer_list<int32_t> indicators);
    void Overdue(Deadline& d, int64_t ticks, int64_t offset, int32_t limitMs, const char* what,
                 uint32_t pid, std::initializer_list<int32_t> indicators);
    // Two repetitions of the same section closer than the minimum gap.
    void MinimumGap(uint32_t pid, int32_t tableId, int32_t extension, int32_t sectionNumber,
                    int64_t ticks, int64_t offset, std::initializer_list<int32_t> indicators);
    void Found(int32_t indicator, uint32_t pid, int64_t offset, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    void Summary(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool On(int32_t indicator) const { return settings_.enabled[indicator]; }
    int64_t LimitTicks(int32_t limitMs) const;

    TR101290Settings settings_;
    Sink* sink_ = nullptr;
    uint32_t packetLength_ = 188;
    std::vector<PidState> pids_;
    // Per PID its last payload packet, to tell a duplicate; written before it is first read,
    // so left uninitialised (the pages of PIDs never seen are never touched).
    std::unique_ptr<uint8_t[]> lastPackets_;
    // The PIDs whose last payload packet lies in the open block: each once, so at most all.
    std::unique_ptr<uint32_t[]> inBlock_;
    size_t inBlockCount_ = 0;
    bool blockOpen_ = false;
    // A deque: a PAT read by one collector adds collectors without moving it.
    std::deque<SectionCollector> collectors_;
    std::vector<uint32_t> counts_;  // messages per indicator and PID (the last row: no PID)
    int64_t totals_[kIndicatorCount] = {};

    TimeBase timeBase_;
    // The buffers of the decoder model, played as the time base places packets in time.
    TSTDModel tstd_;
    bool BuffersOn() const {
        return On(kBufferError) || On(kEmptyBufferError) || On(kDataDelayError);
    }
    uint32_t referencePID_ = 0x2000;  // none yet
    // Arrival stamps serve as the time base once the first few advance like a clock.
    static constexpr int kStampProbe = 8;
    bool stampsDecided_ = false, useStamps_ = false, stampsRejected_ = false;
    int32_t probed_ = 0;
    int64_t probeOffset_[kStampProbe] = {}, probeStamp_[kStampProbe] = {};
    uint32_t firstPMT_ = 0x2000;  // PMT PID of the first program
    std::vector<Event> pending_;
    int64_t lastTick_ = -1, lastTickOffset_ = -1;

    std::vector<PcrState> pcr_;    // per PID, grown on first PCR
    std::vector<FitWindow> fits_;  // for the PIDs that carry PCRs, reserved for all
    std::vector<Deadline> pts_;    // per PID
    std::vector<Candidate> candidates_;
    std::vector<Watched> esWatch_;
    std::vector<Watched> pmtWatch_;
    std::vector<ProgramWatch> programWatch_;
    std::unordered_map<uint64_t, int64_t> sectionSeen_;  // last ticks per section
    std::unordered_map<uint64_t, Deadline> otherSections_;
    struct PresentFollowing {
        uint8_t sections = 0;  // bit 0: section 0 seen, bit 1: section 1
        int64_t offset = -1;   // where the first of them started
        int64_t ticks = -1;    // when the first of them was complete
    };
    std::map<uint64_t, PresentFollowing> eitPresentFollowing_;  // per subtable, in order
    Deadline patPacket_, patSection_, nitAny_, nitActual_, sdtActual_, eitActual_, eit0_, eit1_,
        tdt_;
    bool catSeen_ = false;
    bool firstProgramKnown_ = false;

    // Until the time base is decided, the PCRs of every PID are held here.
    static constexpr size_t kEarlyPCRs = 4096;
    std::vector<EarlyPCR> early_;
    bool decided_ = false;
    bool noPCRPID_ = false;  // the first program's PMT names none
    int32_t fallback_ = kNoFallback;
    int32_t othersSinceNamed_ = 0;  // PCRs of other PIDs since the PCR PID was named
    bool useBitrate_ = false;
    int64_t firstPacket_ = -1, lastPacket_ = -1, nextBitrateAnchor_ = -1;
    size_t pendingHead_ = 0;
    // Time of the time base's first sample: packets before it are timed back at the first rate.
    int64_t origin_ = 0;
    double firstRate_ = 0;
    bool originSet_ = false;
};
