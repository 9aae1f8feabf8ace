/*
 * Reads the headers of MPEG audio, ADTS and LOAS/LATM AAC, and AC-3 or E-AC-3 frames. Each parser
 * first checks the sync bits and rejects reserved codes straight from the raw bytes, before the
 * EsBits reader is started. It then reads the fields by name for the sink, fills EsFormat from the
 * lookup tables, and returns the frame length so the caller can step to the next frame. The LOAS
 * parser reads its AudioSpecificConfig into a copy and commits it only when the reads were not
 * truncated.
 */
#include "es/MpegAudio.h"

#include <algorithm>
#include <iterator>

namespace {

// Kilobits per second by [MPEG-1 or not][layer - 1][bitrate_index].
constexpr uint16_t kMpegAudioRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
// These are the MPEG-1 rates by sampling_frequency. MPEG-2 and MPEG-2.5 derive theirs by shifting.
constexpr uint32_t kMpegAudioSampleRates[3] = {44100, 48000, 32000};
constexpr const char* kModes[] = {"stereo", "joint stereo", "dual channel", "single channel"};

// Indexed by sampling_frequency_index 0 to 12. AacSampleRate returns 0 for any other index.
constexpr uint32_t kAacSampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                          22050, 16000, 12000, 11025, 8000,  7350};

// Channels of an AAC channel_configuration (0: given in the stream's own element).
int32_t AacChannels(uint32_t configuration) {
    // Masking by 15 maps any configuration value into the table. Configuration 0 and the reserved
    // values give 0 channels.
    static constexpr int32_t kChannels[] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 0, 0};
    return kChannels[configuration & 15];
}

// AC-3 kilobits per second by frmsizecod / 2.
constexpr uint16_t kAc3Rates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                    192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint32_t kAc3SampleRates[3] = {48000, 44100, 32000};
// acmod 0 (dual mono, "1+1") counts as two channels. The LFE channel is added separately.
constexpr int32_t kAcmodChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr const char* kAcmods[8] = {"1+1", "1/0", "2/0", "3/0", "2/1", "3/1", "2/2", "3/2"};

// AudioSpecificConfig: object type, sampling frequency, channels (SBR/PS signalled explicitly
// give the output rate).
void AudioSpecificConfig(EsBits& b, EsFormat& format) {
    EsHeaderScope scope(b, "AudioSpecificConfig");
    uint32_t type = b.U("audioObjectType", 5);
    // Type 31 is an escape: the real type is 32 plus the next 6 bits.
    if (type == 31) type = 32 + b.U("audioObjectTypeExt", 6);
    const uint32_t index = b.U("samplingFrequencyIndex", 4);
    // Index 15 means the frequency follows explicitly in 24 bits instead of coming from the table.
    uint32_t rate = index == 15 ? b.U("samplingFrequency", 24) : AacSampleRate(index);
    const uint32_t channels = b.U("channelConfiguration", 4);
    // For SBR (5) and PS (29), a nonzero extension rate replaces the core rate as the output rate.
    // For example, a 24000 Hz core with extension index 3 reports 48000 Hz.
    if (type == 5 || type == 29) {
        const uint32_t ext = b.U("extensionSamplingFrequencyIndex", 4);
        const uint32_t extRate =
            ext == 15 ? b.U("extensionSamplingFrequency", 24) : AacSampleRate(ext);
        if (extRate) rate = extRate;
    }
    if (b.Truncated()) return;
    // Only LOAS frames reach this function, so the codec is always recorded as LATM AAC.
    format.codec = EsCodec::AacLatm;
    format.profile = static_cast<int32_t>(type);
    format.sampleRate = rate;
    format.channels = AacChannels(channels);
    // Parametric stereo rides on a mono core (explicitly with type 29, possibly with SBR alone):
    // decoders output two channels.
    if ((type == 5 || type == 29) && channels == 1) format.channels = 2;
    EsNote(b.Sink(), "object type %u, %u Hz, %d channels", type, rate, format.channels);
}

// Two bits give the byte count less one, then the value takes that many bytes. For example,
// bytesForValue 1 reads a 16-bit value.
uint32_t LatmValue(EsBits& b) {
    const uint32_t bytes = b.U("bytesForValue", 2);
    return b.U("valueTmp", static_cast<int>(8 * (bytes + 1)));
}

}  // namespace

uint32_t AacSampleRate(uint32_t index) {
    return index < 13 ? kAacSampleRates[index] : 0;
}

int32_t ParseMpegAudioHeader(const uint8_t* frame, int32_t size, int64_t blockByte,
                             EsFormat& format, EsFieldSink* sink, EsBits& b) {
    // The first eleven bits must all be set to form the frame sync.
    if (frame == nullptr || size < 4 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0) return 0;
    const uint32_t version = (frame[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const uint32_t layerBits = (frame[1] >> 1) & 3;
    const uint32_t rateIndex = frame[2] >> 4, rateCode = (frame[2] >> 2) & 3;
    // Reserved version, layer, bitrate and sampling codes are rejected before any field is read,
    // so the format stays untouched.
    if (version == 1 || layerBits == 0 || rateIndex == 15 || rateCode == 3) return 0;
    b.Start(frame, 4, blockByte, false, sink);
    EsHeaderScope scope(b, "MPEG audio frame header");
    b.U("syncword", 11);
    b.U("ID", 2);
    b.U("layer", 2);
    b.U("protection_bit", 1);
    b.U("bitrate_index", 4);
    b.U("sampling_frequency", 2);
    const uint32_t padding = b.U("padding_bit", 1);
    b.U("private_bit", 1);
    const uint32_t mode = b.U("mode", 2, kModes[(frame[3] >> 6) & 3]);
    b.U("mode_extension", 2);
    b.U("copyright", 1);
    b.U("original_copy", 1);
    b.U("emphasis", 2);
    // Layer bits 3, 2 and 1 mean layers I, II and III.
    const uint32_t layer = 4 - layerBits;
    // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it, so 44100 becomes 22050 and then
    // 11025.
    const uint32_t rate = kMpegAudioSampleRates[rateCode] >> (version == 3   ? 0
                                                              : version == 2 ? 1
                                                                             : 2);
    const uint32_t kbps = kMpegAudioRates[version == 3 ? 0 : 1][layer - 1][rateIndex];
    format.codec = EsCodec::MpegAudio;
    format.layer = layer;
    format.sampleRate = rate;
    format.channels = mode == 3 ? 1 : 2;
    format.bitRate = kbps * 1000;
    EsNote(sink, "layer %u, %u kb/s, %u Hz, %s", layer, kbps, rate, kModes[mode]);
    // A free-format frame reports only the 4 header bytes, so the caller advances just past the
    // header.
    if (kbps == 0) return 4;  // free format: the length is not in the header
    if (layer == 1) return static_cast<int32_t>((12 * kbps * 1000 / rate + padding) * 4);
    const uint32_t samples = layer == 3 && version != 3 ? 576 : 1152;
    // MPEG-1 layer III at 128 kb/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, plus the
    // padding byte when it is set.
    return static_cast<int32_t>(samples / 8 * kbps * 1000 / rate + padding);
}

int32_t ParseAdtsHeader(const uint8_t* frame, int32_t size, int64_t blockByte, EsFormat& format,
                        EsFieldSink* sink, EsBits& b) {
    // The mask checks the 12 sync bits and a zero layer. ID and protection_absent may take either
    // value.
    if (frame == nullptr || size < 7 || frame[0] != 0xFF || (frame[1] & 0xF6) != 0xF0) return 0;
    b.Start(frame, 7, blockByte, false, sink);
    EsHeaderScope scope(b, "adts_fixed_header");
    b.U("syncword", 12);
    b.U("ID", 1);
    b.U("layer", 2);
    b.U("protection_absent", 1);
    const uint32_t profile = b.U("profile_ObjectType", 2);
    const uint32_t index = b.U("sampling_frequency_index", 4);
    b.U("private_bit", 1);
    const uint32_t channels = b.U("channel_configuration", 3);
    b.U("original_copy", 1);
    b.U("home", 1);
    b.U("copyright_identification_bit", 1);
    b.U("copyright_identification_start", 1);
    const uint32_t length = b.U("aac_frame_length", 13);
    b.U("adts_buffer_fullness", 11);
    b.U("number_of_raw_data_blocks_in_frame", 2);
    const uint32_t rate = AacSampleRate(index);
    // A reserved index returns 0 before the format is written.
    if (rate == 0) {
        EsNote(sink, "(sampling_frequency_index %u is reserved)", index);
        return 0;
    }
    format.codec = EsCodec::AacAdts;
    // The 2-bit profile is one less than the object type, so profile 1 reports type 2.
    format.profile = static_cast<int32_t>(profile + 1);  // as an audio object type
    format.sampleRate = rate;
    format.channels = AacChannels(channels);
    EsNote(sink, "%u Hz, %d channels, frame %u bytes", rate, format.channels, length);
    // Lengths below the 7-byte fixed header are raised to 7, so the caller always moves forward.
    return length >= 7 ? static_cast<int32_t>(length) : 7;
}

int32_t ParseLoasFrame(const uint8_t* frame, int32_t size, int64_t blockByte, EsFormat& format,
                       EsFieldSink* sink, EsBits& b) {
    // The 11-bit LOAS sync is byte 0x56 followed by the top three bits of the next byte set.
    if (frame == nullptr || size < 3 || frame[0] != 0x56 || (frame[1] & 0xE0) != 0xE0) return 0;
    // The 13-bit audioMuxLengthBytes counts the bytes after the 3-byte header. For example, bytes
    // E1 00 give 3 + 256 = 259.
    const int32_t length = 3 + (((frame[1] & 0x1F) << 8) | frame[2]);
    b.Start(frame, std::min(size, length), blockByte, false, sink);
    EsHeaderScope scope(b, "AudioSyncStream");
    b.U("syncword", 11);
    b.U("audioMuxLengthBytes", 13);
    // A frame that reuses the earlier configuration returns its length without touching the
    // format.
    if (b.Flag("useSameStreamMux")) return length;  // the configuration came in an earlier frame
    EsHeaderScope config(b, "StreamMuxConfig");
    const uint32_t version = b.U("audioMuxVersion", 1);
    const uint32_t versionA = version ? b.U("audioMuxVersionA", 1) : 0;
    if (versionA) {
        EsNote(sink, "(audioMuxVersionA 1: not read)");
        return length;
    }
    // Only audioMuxVersion 1 carries taraBufferFullness here and ascLen below, each as a
    // LatmValue.
    if (version) LatmValue(b);  // taraBufferFullness
    b.U("allStreamsSameTimeFraming", 1);
    b.U("numSubFrames", 6);
    b.U("numProgram", 4);
    b.U("numLayer", 3);
    if (version) LatmValue(b);  // ascLen
    EsFormat read = format;
    AudioSpecificConfig(b, read);
    if (!b.Truncated()) format = read;
    return length;
}

int32_t ParseAc3Frame(const uint8_t* frame, int32_t size, int64_t blockByte, EsFormat& format,
                      EsFieldSink* sink, EsBits& b) {
    if (frame == nullptr || size < 8 || frame[0] != 0x0B || frame[1] != 0x77) return 0;
    // bsid sits in the top five bits of byte 5 in both the AC-3 and the E-AC-3 syntax, so one
    // check chooses the parser.
    const uint32_t bsid = frame[5] >> 3;
    if (bsid > 16) return 0;
    if (bsid <= 10) {
        const uint32_t fscod = frame[4] >> 6, frmsizecod = frame[4] & 0x3F;
        // fscod 3 is reserved. Codes 38 and above lie beyond the 19 rates, which use two codes
        // each.
        if (fscod == 3 || frmsizecod >= 38) return 0;
        b.Start(frame, std::min(size, 16), blockByte, false, sink);
        EsHeaderScope scope(b, "AC-3 syncinfo and bsi");
        b.U("syncword", 16);
        b.U("crc1", 16);
        b.U("fscod", 2);
        b.U("frmsizecod", 6);
        b.U("bsid", 5);
        b.U("bsmod", 3);
        const uint32_t acmod = b.U("acmod", 3, kAcmods[frame[6] >> 5]);
        // cmixlev is present when there are three front channels (odd acmod other than mono).
        // surmixlev is present when surround channels exist. dsurmod is present only for 2/0.
        if ((acmod & 1) && acmod != 1) b.U("cmixlev", 2);
        if (acmod & 4) b.U("surmixlev", 2);
        if (acmod == 2) b.U("dsurmod", 2);
        const bool lfe = b.Flag("lfeon");
        const uint32_t dialnorm = b.U("dialnorm", 5);
        if (b.Truncated()) return 0;
        const uint32_t rate = kAc3SampleRates[fscod];
        const uint32_t kbps = kAc3Rates[frmsizecod >> 1];
        format.codec = EsCodec::Ac3;
        format.sampleRate = rate;
        format.channels = kAcmodChannels[acmod] + (lfe ? 1 : 0);
        format.lfe = lfe;
        // A dialnorm of 0 is reported as 31.
        format.dialnorm = dialnorm ? static_cast<int32_t>(dialnorm) : 31;
        format.bitRate = kbps * 1000;
        EsNote(sink, "%u kb/s, %u Hz, %s%s, dialogue level -%d dB", kbps, rate, kAcmods[acmod],
               lfe ? " + LFE" : "", format.dialnorm);
        // Words per frame: 48 kHz and 32 kHz are exact; 44.1 kHz adds a word on odd codes.
        const uint32_t words = fscod == 0   ? kbps * 2
                               : fscod == 2 ? kbps * 3
                                            : kbps * 320 / 147 + (frmsizecod & 1);
        return static_cast<int32_t>(words * 2);
    }
    b.Start(frame, std::min(size, 16), blockByte, false, sink);
    EsHeaderScope scope(b, "E-AC-3 syncinfo and bsi");
    b.U("syncword", 16);
    b.U("strmtyp", 2);
    b.U("substreamid", 3);
    const uint32_t frmsiz = b.U("frmsiz", 11);
    const uint32_t fscod = b.U("fscod", 2);
    uint32_t rate = 0, blocks = 6;
    // fscod 3 selects a half rate from fscod2 with a fixed six blocks. A reserved fscod2 leaves
    // the rate at 0, and the frame is rejected.
    if (fscod == 3) {
        const uint32_t fscod2 = b.U("fscod2", 2);
        rate = fscod2 < 3 ? kAc3SampleRates[fscod2] / 2 : 0;
    } else {
        static constexpr uint32_t kBlocks[4] = {1, 2, 3, 6};
        blocks = kBlocks[b.U("numblkscod", 2)];
        rate = kAc3SampleRates[fscod];
    }
    const uint32_t acmod = b.U("acmod", 3);
    const bool lfe = b.Flag("lfeon");
    b.U("bsid", 5);
    const uint32_t dialnorm = b.U("dialnorm", 5);
    if (b.Truncated() || rate == 0) return 0;
    // frmsiz is the frame's word count less one.
    const uint32_t bytes = (frmsiz + 1) * 2;
    format.codec = EsCodec::Eac3;
    format.sampleRate = rate;
    format.channels = kAcmodChannels[acmod] + (lfe ? 1 : 0);
    format.lfe = lfe;
    format.dialnorm = dialnorm ? static_cast<int32_t>(dialnorm) : 31;
    // The bit rate is the frame's bits times the frames per second, which is rate / (blocks *
    // 256). For example, 1536 bytes at 48000 Hz with 6 blocks gives 384000 b/s. The 64-bit product
    // avoids overflow.
    format.bitRate = static_cast<uint32_t>(uint64_t{bytes} * 8 * rate / (blocks * 256));
    EsNote(sink, "%u b/s, %u Hz, %s%s, dialogue level -%d dB", format.bitRate, rate, kAcmods[acmod],
           lfe ? " + LFE" : "", format.dialnorm);
    return static_cast<int32_t>(bytes);
}
