#include "plugin/TSTDModel.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "pes/PESStreamId.h"

namespace {

constexpr uint32_t kPIDs = 8192;
constexpr int64_t kSecond = 27000000;
constexpr int64_t kClockModulus = (int64_t{1} << 33) * 300;
constexpr double kTBBytes = 512;
// Decoding times this far after arrival are taken as off the clock.
constexpr int64_t kOffClock = 10 * kSecond;
// Packets of a stream searched for the header that names its level.
constexpr int32_t kLearnPackets = 2000;

int64_t Timestamp(const uint8_t* b) {
    return int64_t(b[0] >> 1 & 7) << 30 | int64_t{b[1]} << 22 | int64_t(b[2] >> 1) << 15 |
           int64_t{b[3]} << 7 | b[4] >> 1;
}

// A time that is never negative, rounded (inline: the library call costs per packet).
int64_t Round(double ticks) {
    return static_cast<int64_t>(ticks + 0.5);
}

// The buffer behind TB: MB and EB of video, B of audio.
const char* Behind(const TSTDSizes& sizes) {
    return sizes.kind == TSTDSizes::kMPEGVideo || sizes.kind == TSTDSizes::kAVC ||
                   sizes.kind == TSTDSizes::kHEVC
               ? "MB/EB"
               : "B";
}

}  // namespace

int64_t TSTDModel::ClockStep(int64_t from, int64_t to) {
    int64_t step = ((to - from) % kClockModulus + kClockModulus) % kClockModulus;
    return step > kClockModulus / 2 ? step - kClockModulus : step;
}

TSTDModel::TSTDModel()
    : stream_(new int16_t[kPIDs]),
      clock_(new int16_t[kPIDs]),
      streamState_(new Stream[kMaxStreams]),
      records_(new Record[kRecords]) {
    Reset(nullptr);
}

void TSTDModel::Reset(Sink* sink) {
    sink_ = sink;
    std::fill(stream_.get(), stream_.get() + kPIDs, int16_t{-1});
    std::fill(clock_.get(), clock_.get() + kPIDs, int16_t{-1});
    streams_ = clockCount_ = 0;
    head_ = count_ = 0;
    unplayed_ = 0;
}

void TSTDModel::AddStream(uint32_t pid, uint8_t streamType, const uint8_t* descriptors,
                          int32_t size, uint32_t pcrPID) {
    pid &= 0x1FFF;
    pcrPID &= 0x1FFF;
    if (stream_[pid] >= 0 || streams_ == kMaxStreams || pcrPID == 0x1FFF) return;
    const TSTDSizes sizes = TSTDSizes::ForStreamType(streamType, descriptors, size);
    if (sizes.kind == TSTDSizes::kNone) return;
    if (clock_[pcrPID] < 0) {
        if (clockCount_ == kMaxStreams) return;
        clock_[pcrPID] = int16_t(clockCount_);
        clocks_[clockCount_++] = {pcrPID, 0, false};
    }
    Stream& s = streamState_[streams_];
    s = Stream();
    s.pid = pid;
    s.clock = clock_[pcrPID];
    s.sizes = sizes;
    s.rx = sizes.rxBitsPerSecond / 8 / double(kSecond);
    s.learnLeft = sizes.fromStream ? 0 : kLearnPackets;
    stream_[pid] = int16_t(streams_++);
}

TSTDModel::Record* TSTDModel::Push() {
    if (count_ == kRecords) {
        // The time base lags too far: the oldest packet is never played.
        head_ = (head_ + 1) & (kRecords - 1);
        --count_;
        ++unplayed_;
    }
    Record* r = &records_[(head_ + count_) & (kRecords - 1)];
    ++count_;
    return r;
}

void TSTDModel::PCR(uint32_t pid, int64_t clock, int64_t offset) {
    Record* r = Push();
    *r = {offset, clock, 0, clock_[pid], kClockSample, 0};
}

void TSTDModel::Packet(uint32_t pid, const uint8_t* p, int32_t payloadAt, bool start,
                       int64_t offset) {
    const int16_t index = stream_[pid];
    Stream& s = streamState_[index];
    const uint8_t* payload = p + payloadAt;
    int32_t size = payloadAt < 188 && (p[3] & 0x10) ? 188 - payloadAt : 0;
    uint8_t flags = 0;
    int64_t decode = 0;
    if (start && size >= 9 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1) {
        flags = kStart;
        int32_t header = 6;
        if (!PESHasNoOptionalHeader(payload[3])) {
            header = 9 + payload[8];
            const int32_t stamps = payload[7] >> 6;
            if (stamps >= 2 && size >= (stamps == 3 ? 19 : 14)) {
                decode = Timestamp(payload + (stamps == 3 ? 14 : 9)) * 300;
                flags |= kStamp;
            }
        }
        header = std::min(header, size);
        payload += header;
        size -= header;
    }
    if (s.learnLeft > 0 && size > 0) {
        if (s.sizes.Learn(payload, size)) {
            s.learnLeft = 0;
            s.rx = s.sizes.rxBitsPerSecond / 8 / double(kSecond);
        } else {
            --s.learnLeft;
        }
    }
    Record* r = Push();
    *r = {offset, decode, size, index, kData, flags};
}

void TSTDModel::Apply(const Record& r, int64_t t0, double ticksPerByte) {
    if (r.kind == kClockSample) {
        ProgramClock& c = clocks_[r.index];
        c.delta = r.value - t0;
        c.known = true;
        return;
    }
    Stream& s = streamState_[r.index];
    const int64_t t1 = t0 + Round(188 * ticksPerByte);
    Transport(s, r, t0, t1);
    const ProgramClock& c = clocks_[s.clock];
    // Decoding times need the program's clock.
    if (!c.known) return;
    // The packet's last byte leaves TB once the bytes before it have.
    const int64_t out = t1 + Round(s.tb / s.rx);
    if (r.flags & kStart) {
        s.open = false;
        if (r.flags & kStamp) {
            if (s.units == kUnits) {
                // Far more than a second waits: the oldest goes, its delay already reported.
                s.level = std::max(0.0, s.level - s.unit[s.head].bytes);
                s.head = (s.head + 1) % kUnits;
                --s.units;
            }
            const int64_t now = ((t0 + c.delta) % kClockModulus + kClockModulus) % kClockModulus;
            const int64_t decode = t0 + ClockStep(now, r.value);
            // A time stamp far from the program clock (a splice whose PCR comes after it, a
            // wrong stamp) places nothing: its bytes are left out of the buffer.
            if (decode < t0 - kSecond || decode > t0 + kOffClock) {
                ++s.offClock;
            } else {
                s.unit[(s.head + s.units++) % kUnits] = {decode, t0, 0};
                s.open = true;
            }
        }
    }
    Remove(s, out, r.offset);
    if (!s.open || r.bytes == 0) return;
    s.unit[(s.head + s.units - 1) % kUnits].bytes += r.bytes;
    s.level += r.bytes;
    s.worstLevel = std::max(s.worstLevel, s.level);
    if (s.level > s.sizes.bufferBytes) {
        if (!s.over)
            Report(kOverflow, s, r.offset, "%s overflow: %.0f bytes > %.0f bytes", Behind(s.sizes),
                   s.level, s.sizes.bufferBytes);
        s.over = true;
        s.level = s.sizes.bufferBytes;  // what does not fit is lost
    } else {
        s.over = false;
    }
}

void TSTDModel::Transport(Stream& s, const Record& r, int64_t t0, int64_t t1) {
    if (s.tbTime < 0) s.tbTime = s.tbEmpty = t0;
    double level = s.tb - s.rx * double(t0 - s.tbTime);
    if (level <= 0) {
        if (s.tb > 0) s.tbEmpty = s.tbTime + Round(s.tb / s.rx);
        level = 0;
        s.tbFull = false;
    } else if (!s.tbFull && t0 - s.tbEmpty > kSecond) {
        s.tbFull = true;
        Report(kEmpty, s, r.offset, "TB not empty for %.3f s", double(t0 - s.tbEmpty) / kSecond);
    }
    // The packet comes in over its length while TB leaks: it is fullest when the packet is in,
    // unless it leaks faster than the packet comes.
    double end = level + 188 - s.rx * double(t1 - t0);
    if (end <= 0) {
        end = 0;
        s.tbEmpty = t1;
        s.tbFull = false;
    }
    s.worstTB = std::max(s.worstTB, end);
    if (end > kTBBytes) {
        if (!s.tbOver) Report(kOverflow, s, r.offset, "TB overflow: %.0f bytes > 512 bytes", end);
        s.tbOver = true;
        end = kTBBytes;
    } else {
        s.tbOver = false;
    }
    s.tb = end;
    s.tbTime = t1;
}

void TSTDModel::Remove(Stream& s, int64_t upTo, int64_t offset) {
    for (; s.units > 0 && s.unit[s.head].decode <= upTo; s.head = (s.head + 1) % kUnits) {
        const Unit& u = s.unit[s.head];
        if (--s.units == 0 && s.open) {
            // Its decoding time came while its bytes still arrive: the rest of it is late.
            Report(kEmpty, s, offset,
                   "%s underflow: access unit incomplete at its decoding time (%.3f ms late)",
                   Behind(s.sizes)[0] == 'M' ? "EB" : "B", double(upTo - u.decode) / 27000);
            s.open = false;
        }
        if (u.decode - u.arrival > kSecond)
            Report(kDelay, s, offset, "access unit stays %.3f s in the buffers > 1 s",
                   double(u.decode - u.arrival) / kSecond);
        s.level = std::max(0.0, s.level - u.bytes);
    }
}

void TSTDModel::Report(int32_t violation, const Stream& s, int64_t offset, const char* format,
                       ...) {
    if (sink_ == nullptr) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sink_->Violated(violation, s.pid, offset, text);
}

void TSTDModel::Describe(int32_t i, char* text, size_t size) const {
    const Stream& s = streamState_[i];
    std::snprintf(text, size,
                  "T-STD of PID 0x%.4X (%s, leak %.0f bit/s): worst TB %.0f of 512 bytes, "
                  "worst %s %.0f of %.0f bytes (%.1f %%)%s.",
                  s.pid, s.sizes.label, s.sizes.rxBitsPerSecond, s.worstTB, Behind(s.sizes),
                  s.worstLevel, s.sizes.bufferBytes, 100 * s.worstLevel / s.sizes.bufferBytes,
                  s.offClock > 0 ? "; PES packets with time stamps off the program clock left "
                                   "out"
                                 : "");
}
