#pragma once
// The whole-file scan behind the stream overview: reads the file in large blocks, finds the
// packet boundaries (again after a loss of sync), and collects per PID and per program what
// StreamOverview holds. Memory stays flat whatever the file's size.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "analysis/StreamOverview.h"
#include "analysis/TimeBase.h"
#include "es/EsParser.h"
#include "operations/OperationRun.h"

class StreamScanner {
  public:
    StreamScanner(int32_t packetLength, int32_t junkLength, int64_t fileSize);

    // One block of the file starting at `base` (offsets increase between calls). Returns the
    // offset where the next block must start: the first packet not yet wholly read (and, for
    // 192-byte packets, its 4-byte prefix). `atEnd`: no bytes follow this block.
    int64_t AddBlock(const uint8_t* data, int64_t size, int64_t base, bool atEnd);
    // End of the file: closes the last bitrate window and works out the figures.
    void Finish();
    // The figures so far (without the plots' series when `withSeries` is false).
    StreamOverview Result(bool withSeries = true) const;
    // The figures with the plots' series moved out, once the scan is done.
    StreamOverview TakeResult();
    int64_t NextOffset() const { return next_; }

  private:
    struct PidState {
        int64_t packets = 0, scrambled = 0, ccErrors = 0, firstOffset = -1;
        int64_t windowPackets = 0;  // in the open window
        int64_t beforeClock = 0;    // before the first clock sample: counted in the first window
        double peak = 0;
        int8_t lastCc = -1;
        bool duplicateSeen = false, pes = false, pcr = false, psi = false, pmt = false;
        int16_t streamId = -1;
        int16_t streamType = -1;
        int16_t pcrPid = -1;    // of the program that lists it
        int16_t section = -1;   // index into sections_ for PSI PIDs
        int16_t pcrIndex = -1;  // index into pcrs_
        int16_t tsIndex = -1;   // index into timestamps_
        int16_t probe = -1;     // index into probes_
        EsCodec pmtCodec = EsCodec::Unknown;
        bool esGathering = false;  // the payload goes into its probe
        bool esDone = false;       // the format is known (or given up): no more reading
    };
    // The start of a PES payload gathered to read the format from its first headers. The
    // bytes are sized once for the codec; one parser serves every PID.
    struct EsProbe {
        static constexpr int32_t kVideoBytes = 2048;  // parameter sets lead a video unit
        static constexpr int32_t kAudioBytes = 512;   // an audio frame header leads its PES
        EsCodec codec = EsCodec::Unknown;
        EsFormat format;
        std::vector<uint8_t> bytes;
        int32_t size = 0;
        int32_t attempts = 0;
    };
    struct SectionState {
        std::vector<uint8_t> bytes;
        int32_t needed = 0;
        bool active = false;
    };
    struct PcrState {
        int64_t lastOffset = -1, lastClock = 0, unwrapped = 0;
        double ticksPerByte = 0;
        int64_t firstOffset = -1, firstUnwrapped = 0;
        PointSeries raw{20000};  // x time, y unwrapped ticks; turned into accuracy at the end
    };
    struct Pending {
        int64_t offset;
        uint32_t pid;
    };

    void Packet(const uint8_t* p, int64_t offset, const uint8_t* prefix);
    void ProbeStamps(const uint8_t* data, int64_t size, int64_t base);
    void Pcr(uint32_t pid, int64_t offset, int64_t clock, bool discontinuity);
    void PesStart(uint32_t pid, const uint8_t* payload, int32_t size, int64_t offset);
    // Out of line: they run only until each PID's format is known, and the packet loop stays
    // small without them.
    [[gnu::noinline]] void EsStart(PidState& s, const uint8_t* payload, int32_t size);
    [[gnu::noinline]] void EsMore(PidState& s, const uint8_t* payload, int32_t size);
    [[gnu::noinline]] void EsRead(PidState& s);
    void SectionPayload(PidState& s, uint32_t pid, const uint8_t* payload, int32_t size,
                        bool unitStart, bool continuous);
    void Section(uint32_t pid, const uint8_t* section, int32_t size);
    void Pat(const uint8_t* s, int32_t size);
    void Pmt(const uint8_t* s, int32_t size);
    void Sdt(const uint8_t* s, int32_t size);
    void MarkPsi(uint32_t pid);
    void Place(int64_t upTo);
    void AddToWindow(uint32_t pid, int64_t packets);
    void CloseWindow(bool whole);
    void ThinWindows();
    void ShareSeriesBudget();
    double SecondsAt(int64_t offset) const;
    bool PcrAt(uint32_t pcrPid, int64_t offset, int64_t& clock) const;

    int32_t packetLength_, junkLength_;
    int64_t fileSize_;
    int64_t next_;
    int64_t packets_ = 0, syncLosses_ = 0;
    std::vector<PidState> pids_;  // 8192
    // A deque: a section completed on one PID may add the states of others (a PAT its PMTs)
    // while the state it was gathered in is in use.
    std::deque<SectionState> sections_;
    std::vector<PcrState> pcrs_;
    std::deque<EsProbe> probes_;
    EsParser esParser_;
    std::vector<uint32_t> pcrPids_;
    std::vector<TimestampSeries> timestamps_;
    std::map<uint32_t, ProgramOverview> programs_;

    TimeBase timeBase_;
    int32_t referencePid_ = -1;  // the PCR PID the time base follows
    bool stampsProbed_ = false;
    std::vector<Pending> pending_;
    int64_t windowIndex_ = -1;
    std::vector<uint32_t> windowTouched_;
    std::vector<uint32_t> beforeClockPids_;
    int64_t beforeClockPackets_ = 0;
    std::vector<WindowCount> paddedCounts_;  // the first window's, when it holds those packets
    bool windowPadded_ = false;  // the open window holds packets from outside the clock's span
    // The plot's windows: the first and then every `windowStride_`-th whole one, and the last.
    std::vector<BitrateWindow> windows_;
    size_t windowCounts_ = 0;  // WindowCount entries held in windows_
    size_t seriesShare_ = 0;   // the capacity each plot series has now
    int64_t windowStride_ = 1;
    int64_t wholeWindows_ = 0;
    int64_t measuredWindows_ = 0;                       // whole windows of the clock's span only
    double fewestWindowBits_ = 0, mostWindowBits_ = 0;  // over the measured windows
    bool finished_ = false;
    double totalBitrate_ = 0, duration_ = 0;
    bool constantBitrate_ = false;
    std::vector<PcrSeries> pcrResult_;
};

struct ScanOptions {
    RunOptions run;  // progress and cancel
    // Called from the scanning thread now and then with the figures so far (no series).
    std::function<void(const StreamOverview&)> partial;
};

// Scans the file at `path`. The overview holds what was found even when the run was cancelled.
RunResult ScanStreamFile(const std::string& path, const ScanOptions& options,
                         StreamOverview& overview);

// A service or provider name of a service descriptor as it is shown today: the bytes through the
// printable-character map, without the leading character-table selector.
std::string ServiceText(const uint8_t* data, int32_t size);

// The role of a PID in a few words: "PAT", "PMT", "H.264 video", "null packets"; `pmt` when a
// program names it as its PMT PID.
std::string PidRole(const PidOverview& pid, bool pmt);
