#pragma once
// What a whole-file scan learns about a transport stream: its services and their PIDs, and per
// PID the packets, bitrates and errors, plus the time series the plots draw.
#include <cstdint>
#include <string>
#include <vector>

#include "es/EsFormat.h"

// A series of (x, y) points that stays small: past its capacity every other point is dropped and
// only every second one of those that follow is kept, so a long file still covers its whole
// length in bounded memory.
class PointSeries {
  public:
    struct Point {
        double x;        // seconds on the stream's time base
        double y;        // the plotted value
        int64_t offset;  // file offset of the packet the point belongs to
    };
    explicit PointSeries(size_t capacity = 20000) : capacity_(capacity) {}
    void Add(double x, double y, int64_t offset);
    // Lowers (or raises) the capacity; points beyond a lower one are thinned out as in Add.
    void SetCapacity(size_t capacity);
    const std::vector<Point>& Points() const { return points_; }

  private:
    void Thin();

    size_t capacity_;
    int64_t stride_ = 1, skipped_ = 0;
    std::vector<Point> points_;
};

struct PidOverview {
    uint32_t pid = 0;
    int64_t packets = 0;
    int64_t scrambled = 0;
    int64_t continuityErrors = 0;
    int64_t firstOffset = -1;        // its first packet
    double averageBitrate = 0;       // bits per second (188-byte packets)
    double peakBitrate = 0;          // the busiest whole 1 s window
    bool pes = false;                // payload starts carry a PES start code
    int32_t streamId = -1;           // of its first PES header
    int32_t streamType = -1;         // from a PMT; -1 when no PMT names it
    bool pcr = false;                // carries PCRs
    std::vector<uint32_t> programs;  // program numbers whose PMT lists it (or uses it as PMT/PCR)
    std::string role;                // "PAT", "PMT", "SDT", ... or the stream type's name
    EsFormat format;                 // what its elementary-stream headers say (codec Unknown: none)
};

struct ProgramOverview {
    uint32_t programNumber = 0;
    uint32_t pmtPid = 0;
    int32_t pcrPid = -1;  // -1 until its PMT was seen
    std::string serviceName, providerName;
    int32_t serviceType = -1;
    struct Stream {
        uint32_t pid;
        uint32_t streamType;
    };
    std::vector<Stream> streams;
};

// One PID's share of a 1 s window.
struct WindowCount {
    uint32_t pid;
    uint32_t packets;
};

struct BitrateWindow {
    double start = 0;          // seconds
    double seconds = 1;        // the time it covers: the last window ends at the last clock sample
    int64_t firstOffset = -1;  // the first packet placed in it
    std::vector<WindowCount> counts;
};

struct PcrSeries {
    uint32_t pid = 0;
    PointSeries interval;  // x: time, y: milliseconds since the PID's previous PCR
    PointSeries accuracy;  // x: time, y: nanoseconds from the constant-rate line
};

struct TimestampSeries {
    uint32_t pid = 0;
    PointSeries ptsMinusPcr;  // milliseconds
    PointSeries dtsMinusPcr;
};

struct StreamOverview {
    int32_t packetLength = 0;
    int32_t junkLength = 0;
    int64_t fileSize = 0;
    int64_t packets = 0;
    int64_t syncLosses = 0;                 // times the scan had to find the packet boundary again
    std::string timeSource;                 // "PCR 0x0100", "arrival time stamps" or "none"
    double durationSeconds = 0;             // 0 when the stream has no usable clock
    double totalBitrate = 0;                // bits per second
    bool constantBitrate = false;           // every whole window within 1 % of the average
    std::vector<PidOverview> pids;          // ascending PID
    std::vector<ProgramOverview> programs;  // ascending program number
    std::vector<BitrateWindow> windows;
    std::vector<PcrSeries> pcrSeries;
    std::vector<TimestampSeries> timestampSeries;

    const PidOverview* FindPid(uint32_t pid) const;
};

// The window length of the bitrate figures.
inline constexpr double kBitrateWindowSeconds = 1.0;
