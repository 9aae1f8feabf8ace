#include "es/EsParser.h"

#include <cstring>

#include "es/MpegAudio.h"
#include "es/MpegVideo.h"

namespace {

// The next 00 00 01 at or after `from` whose first byte lies before `limit`; -1 when none.
int32_t NextStartCode(const uint8_t* data, int32_t from, int32_t limit, int32_t total) {
    for (int32_t at = from; at < limit && at + 3 <= total;) {
        const void* zero = std::memchr(data + at, 0, static_cast<size_t>(limit - at));
        if (zero == nullptr) return -1;
        at = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - data);
        if (at + 3 > total) return -1;
        if (data[at + 1] == 0 && data[at + 2] == 1) return at;
        ++at;
    }
    return -1;
}

// The start of a codec's sync word: the first byte exactly, the second under a mask, and for
// MPEG audio a third whose bitrate index is not the forbidden 15 (so that runs of 0xFF stuffing
// are passed over here rather than by the parser).
struct SyncPattern {
    uint8_t first, mask, second;
    bool bitrateByte;
};

SyncPattern SyncOf(EsCodec codec) {
    switch (codec) {
        case EsCodec::MpegAudio:
            return {0xFF, 0xE0, 0xE0, true};
        case EsCodec::AacAdts:
            return {0xFF, 0xF6, 0xF0, false};
        case EsCodec::AacLatm:
            return {0x56, 0xE0, 0xE0, false};
        default:
            return {0x0B, 0xFF, 0x77, false};
    }
}

// The first place at or after `at` (before `size`; the bytes it tests before `total`) where
// the pattern begins; -1 when none does.
int32_t FindSync(const uint8_t* data, int32_t at, int32_t size, int32_t total, SyncPattern sync) {
    const int32_t need = sync.bitrateByte ? 3 : 2;
    for (; at < size && at + need <= total; ++at) {
        if (data[at] != sync.first || (data[at + 1] & sync.mask) != sync.second) continue;
        if (sync.bitrateByte && (data[at + 2] & 0xF0) == 0xF0) continue;
        return at;
    }
    return -1;
}

// Most frames or units read from one packet's worth of payload.
constexpr int32_t kMaxUnits = 64;

}  // namespace

void EsParser::Reset(EsCodec codec) {
    codec_ = codec;
    format_ = EsFormat();
    picture_ = EsPicture();
    // Only the state the codec uses: a parser serving many streams resets it often.
    if (codec == EsCodec::H264) h264_.Clear();
    if (codec == EsCodec::H265) h265_ = H265State();
    known_ = false;
    switch (codec) {
        case EsCodec::DvbSubtitle:
        case EsCodec::Teletext:
        case EsCodec::Scte35:
        case EsCodec::Klv:
        case EsCodec::Id3:
        case EsCodec::PrivateData:
            format_.codec = codec;
            known_ = true;
            break;
        default:
            break;
    }
}

int32_t EsParser::Parse(const uint8_t* data, int32_t size, int32_t total, EsFieldSink* sink) {
    picture_ = EsPicture();
    if (data == nullptr || size <= 0 || total < size) return 0;
    if (EsIsVideo(codec_)) return ParseVideo(data, size, total, sink);
    if (EsIsAudio(codec_)) return ParseAudio(data, size, total, sink);
    return 0;
}

int32_t EsParser::ParseVideo(const uint8_t* data, int32_t size, int32_t total, EsFieldSink* sink) {
    int32_t count = 0;
    int32_t at = NextStartCode(data, 0, size, total);
    while (at >= 0 && count < kMaxUnits) {
        const int32_t next = NextStartCode(data, at + 3, total, total);
        const int32_t end = next < 0 ? total : next;
        const int32_t body = at + 3;
        EsFormat read = format_;
        bool parsed = false;
        if (codec_ == EsCodec::H264) {
            parsed = ParseH264Nal(data + body, end - body, body, h264_, read, picture_, sink,
                                  bits_) >= 0;
        } else if (codec_ == EsCodec::H265) {
            parsed = ParseH265Nal(data + body, end - body, body, h265_, read, picture_, sink,
                                  bits_) >= 0;
        } else {
            parsed = ParseMpegVideoUnit(data + at, end - at, at, read, picture_, sink, bits_);
        }
        if (parsed) ++count;
        if (read.codec != EsCodec::Unknown && !(read == format_)) {
            format_ = read;
            known_ = format_.width > 0;
        }
        if (next < 0 || next >= size) break;
        at = next;
    }
    return count;
}

int32_t EsParser::ParseAudio(const uint8_t* data, int32_t size, int32_t total, EsFieldSink* sink) {
    if (codec_ != EsCodec::MpegAudio && codec_ != EsCodec::AacAdts && codec_ != EsCodec::AacLatm &&
        codec_ != EsCodec::Ac3 && codec_ != EsCodec::Eac3)
        return 0;
    const SyncPattern sync = SyncOf(codec_);
    int32_t count = 0;
    int32_t misses = 0;
    for (int32_t at = 0; at < size && count < kMaxUnits;) {
        // Not aligned on a frame: on to the next possible sync word.
        at = FindSync(data, at, size, total, sync);
        if (at < 0) break;
        const uint8_t* frame = data + at;
        const int32_t left = total - at;
        EsFormat read = format_;
        int32_t length = 0;
        if (codec_ == EsCodec::MpegAudio) {
            length = ParseMpegAudioHeader(frame, left, at, read, sink, bits_);
        } else if (codec_ == EsCodec::AacAdts) {
            length = ParseAdtsHeader(frame, left, at, read, sink, bits_);
        } else if (codec_ == EsCodec::AacLatm) {
            length = ParseLoasFrame(frame, left, at, read, sink, bits_);
        } else {
            length = ParseAc3Frame(frame, left, at, read, sink, bits_);
        }
        if (length <= 0) {
            if (++misses > 4096) break;
            ++at;
            continue;
        }
        ++count;
        if (read.codec != EsCodec::Unknown) {
            // AC-3 and E-AC-3 share their PMT types and descriptors; the frame tells which.
            if (read.codec == EsCodec::Eac3 || read.codec == EsCodec::Ac3) codec_ = read.codec;
            if (read.codec == EsCodec::AacLatm || read.codec == EsCodec::AacAdts)
                read.codec = codec_;
            format_ = read;
            known_ = format_.sampleRate > 0;
        }
        at += length;
    }
    return count;
}
