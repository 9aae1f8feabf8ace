#pragma once
// The buffers of the transport stream system target decoder, per elementary stream: the
// transport buffer TB (512 bytes, emptied at its leak rate) and the buffer behind it (MB and EB
// of video together, B of audio), which takes the stream's bytes as they leave TB and gives up
// each access unit at its decoding time. Packets are recorded in file order and played through
// the buffers once the time base has placed them in time. Fixed memory, nothing allocated per
// packet.
#include <cstdint>
#include <memory>

#include "plugin/TSTDSizes.h"

class TSTDModel {
  public:
    enum Violation : int32_t { kOverflow, kEmpty, kDelay };
    struct Sink {
        virtual ~Sink() = default;
        virtual void Violated(int32_t violation, uint32_t pid, int64_t offset,
                              const char* text) = 0;
    };
    // A PCR value in system clock ticks from `from` to `to`, negative when it went back.
    static int64_t ClockStep(int64_t from, int64_t to);

    TSTDModel();
    void Reset(Sink* sink);
    // From a PMT: the stream on `pid` with its type and descriptors, its program clock's PID.
    void AddStream(uint32_t pid, uint8_t streamType, const uint8_t* descriptors, int32_t size,
                   uint32_t pcrPID);
    bool Modelled(uint32_t pid) const { return stream_[pid] >= 0; }
    bool Clock(uint32_t pid) const { return clock_[pid] >= 0; }
    // A packet of a modelled PID (not a duplicate) whose payload starts at `payloadAt`;
    // `start` when it begins a PES packet that can be read (not scrambled).
    void Packet(uint32_t pid, const uint8_t* p, int32_t payloadAt, bool start, int64_t offset);
    // A PCR of a program clock PID.
    void PCR(uint32_t pid, int64_t clock, int64_t offset);
    // Plays the packets recorded up to `upTo` through the buffers: `timeAt(offset, ticks)`
    // places one in time, `ticksPerByte` gives its length.
    template <class TimeAt>
    void Play(int64_t upTo, double ticksPerByte, TimeAt&& timeAt) {
        while (count_ > 0 && records_[head_].offset <= upTo) {
            int64_t ticks = 0;
            if (timeAt(records_[head_].offset, ticks)) Apply(records_[head_], ticks, ticksPerByte);
            head_ = (head_ + 1) & (kRecords - 1);
            --count_;
        }
    }
    // The packets recorded are never placed in time: forgotten.
    void Drop() { head_ = count_ = 0; }

    int32_t StreamCount() const { return streams_; }
    // One summary line of stream `i`: its PID, sizes and the worst occupancy of each buffer.
    void Describe(int32_t i, char* text, size_t size) const;
    // Packets that could not wait for their time (the time base's samples too far apart).
    int64_t Unplayed() const { return unplayed_; }

  private:
    static constexpr int32_t kMaxStreams = 64;
    // More packets than lie between two PCRs of 100 ms at 100 Mbit/s; small enough to stay in
    // the cache.
    static constexpr int32_t kRecords = 1 << 13;
    static constexpr int32_t kUnits = 128;  // access units waiting, > 1 s of any stream
    enum RecordKind : uint8_t { kData, kClockSample };
    enum Flags : uint8_t { kStart = 1, kStamp = 2 };
    struct Record {
        int64_t offset;
        int64_t value;  // the decoding time (27 MHz) of a PES start, the PCR of a clock sample
        int32_t bytes;  // elementary stream bytes
        int16_t index;  // stream or clock
        uint8_t kind, flags;
    };
    struct Unit {
        int64_t decode;   // ticks on the time base
        int64_t arrival;  // of its first byte in TB
        int32_t bytes;    // in the buffer
    };
    struct Stream {
        uint32_t pid = 0;
        int32_t clock = -1;
        TSTDSizes sizes;
        double rx = 0;          // bytes per tick
        int32_t learnLeft = 0;  // packets still searched for the header with the level
        // TB: its fill at tbTime, when it was last empty.
        double tb = 0;
        int64_t tbTime = -1, tbEmpty = -1;
        double level = 0;  // MB/EB or B
        double worstTB = 0, worstLevel = 0;
        int32_t head = 0, units = 0;
        int64_t offClock = 0;  // PES packets whose time stamp lies far from the clock
        bool open = false;     // the newest unit still takes bytes
        bool tbOver = false, over = false, tbFull = false;  // within a reported stretch
        Unit unit[kUnits];
    };
    struct ProgramClock {
        uint32_t pid = 0;
        int64_t delta = 0;  // PCR minus time-base ticks
        bool known = false;
    };

    Record* Push();
    void Apply(const Record& r, int64_t ticks, double ticksPerByte);
    void Transport(Stream& s, const Record& r, int64_t t0, int64_t t1);
    void Remove(Stream& s, int64_t upTo, int64_t offset);
    void Report(int32_t violation, const Stream& s, int64_t offset, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    Sink* sink_ = nullptr;
    std::unique_ptr<int16_t[]> stream_, clock_;  // per PID
    std::unique_ptr<Stream[]> streamState_;
    int32_t streams_ = 0;
    ProgramClock clocks_[kMaxStreams];
    int32_t clockCount_ = 0;
    std::unique_ptr<Record[]> records_;
    int32_t head_ = 0, count_ = 0;
    int64_t unplayed_ = 0;
};
