/*
 * Checks the audio elementary-stream parsers and codec recognition against headers built bit by
 * bit. The helpers turn chosen field values into ADTS, LOAS, MPEG audio, AC-3 and E-AC-3 headers
 * with EsBitWriter. Those headers either go through ParseAll, which runs a whole stream through a
 * fresh EsParser in one call, or go straight to ParseMpegAudioHeader and ParseAc3Frame. Results
 * are read from EsFormat fields and from the EsSummary text. The recognition tests parse no
 * frames: EsCodecFromPmt maps a stream type plus descriptor bytes, and EsCodecFromPayload maps a
 * PES stream id plus the start of the payload.
 */
#include <gtest/gtest.h>

#include "es/EsParser.h"
#include "es/EsRecognition.h"
#include "es/MpegAudio.h"
#include "tests/es/EsBitWriter.h"
#include "tests/es/RecordingSink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Passes the stream's size for both length arguments of the single Parse call and returns the
// format the parser settled on; the sink may be null.
EsFormat ParseAll(EsCodec codec, const Bytes& stream, RecordingSink* sink = nullptr) {
    EsParser parser(codec);
    parser.Parse(stream.data(), static_cast<int32_t>(stream.size()),
                 static_cast<int32_t>(stream.size()), sink);
    return parser.Format();
}

// ADTS header without CRC: syncword 0xFFF, ID 0, layer 0, protection_absent 1, then the profile as
// ADTS codes it (object type minus one, so 1 is LC), the sampling index and the 3-bit channel
// configuration.
Bytes Adts(uint32_t profile, uint32_t rateIndex, uint32_t channels, uint32_t length = 7) {
    EsBitWriter w;
    w.U(0xFFF, 12).U(0, 1).U(0, 2).U(1, 1).U(profile, 2).U(rateIndex, 4).U(0, 1).U(channels, 3);
    // This finishes the 56 bits, 7 bytes: four zero flag bits, the 13-bit frame_length counting
    // the header, buffer fullness 0x7FF and zero extra raw data blocks.
    w.U(0, 4).U(length, 13).U(0x7FF, 11).U(0, 2);
    Bytes b = w.Bytes();
    // Zero padding up to frame_length, so the default 7 leaves a bare header and 20 gives a
    // 20-byte frame.
    b.resize(length, 0);
    return b;
}

// LOAS frame: an 11-bit sync 0x2B7 and a 13-bit byte count, then an AudioMuxElement; with sameMux
// the element is a single set bit and carries no configuration.
Bytes Loas(uint32_t objectType, uint32_t rateIndex, uint32_t channels, bool sameMux = false) {
    EsBitWriter body;
    body.U(sameMux, 1);
    if (!sameMux) {
        body.U(0, 1).U(1, 1).U(0, 6).U(0, 4).U(0, 3);  // version 0, one program, one layer
        // AudioSpecificConfig: object type, sampling index and channel configuration in 5, 4 and 4
        // bits.
        body.U(objectType, 5).U(rateIndex, 4).U(channels, 4);
        if (objectType == 5) body.U(3, 4).U(2, 5);  // SBR to 48 kHz, then AAC LC
        body.U(0, 3).U(0xFF, 8).U(0, 1).U(0, 1);    // frame length type, buffer fullness
    }
    // The 13-bit count is the payload length in whole bytes after the three-byte header, so the
    // body is zero-padded to a byte boundary first.
    body.AlignZero();
    const Bytes payload = body.Bytes();
    EsBitWriter w;
    w.U(0x2B7, 11).U(payload.size(), 13);
    Bytes b = w.Bytes();
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

TEST(Aac, EverySampleRateIndexInAdtsAndLatm) {
    // Indexes 13 to 15 are reserved and expected to give a rate of 0.
    static constexpr uint32_t kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                            16000, 12000, 11025, 8000,  7350,  0,     0,     0};
    for (uint32_t index = 0; index < 16; ++index) {
        SCOPED_TRACE(index);
        // Profile 1 in ADTS and object type 2 in LATM both mean AAC-LC, since ADTS codes it one
        // lower.
        const EsFormat adts = ParseAll(EsCodec::AacAdts, Adts(1, index, 2));
        EXPECT_EQ(adts.sampleRate, kRates[index]);
        const EsFormat latm = ParseAll(EsCodec::AacLatm, Loas(2, index, 2));
        // LATM results are checked only for the 13 defined indexes.
        if (index < 13) {
            EXPECT_EQ(latm.sampleRate, kRates[index]);
            EXPECT_EQ(latm.channels, 2);
        }
    }
}

TEST(Aac, ProfilesAndChannels) {
    struct Case {
        const char* name;
        EsCodec codec;
        Bytes stream;
        std::string summary;
    };
    // The same-mux frame comes before any configuration and so says nothing; the following frame
    // configures 48 kHz mono, and that is what the summary must show.
    const Bytes sameMuxFirst = [] {
        Bytes b = Loas(2, 3, 2, true);
        const Bytes config = Loas(2, 3, 1);
        b.insert(b.end(), config.begin(), config.end());
        return b;
    }();
    // Channel configuration 6 is 5.1, six channels, and 7 is 7.1, eight; index 3 is 48 kHz and 4
    // is 44.1 kHz. Loas(5, 6, 2) codes a 24 kHz core with a 48 kHz SBR extension, and the summary
    // gives 48 kHz.
    const Case cases[] = {
        {"ADTS LC stereo", EsCodec::AacAdts, Adts(1, 3, 2), "AAC-LC 48 kHz stereo"},
        {"ADTS Main mono", EsCodec::AacAdts, Adts(0, 4, 1), "AAC-Main 44.1 kHz mono"},
        {"ADTS 5.1", EsCodec::AacAdts, Adts(1, 3, 6), "AAC-LC 48 kHz 6 channels"},
        {"ADTS 7.1", EsCodec::AacAdts, Adts(1, 3, 7), "AAC-LC 48 kHz 8 channels"},
        {"two frames in a row", EsCodec::AacAdts,
         [] {
             // Each frame states frame_length 20 and is padded to 20 bytes, so the second header
             // sits at byte 20.
             Bytes b = Adts(1, 6, 2, 20);
             const Bytes second = Adts(1, 6, 2, 20);
             b.insert(b.end(), second.begin(), second.end());
             return b;
         }(),
         "AAC-LC 24 kHz stereo"},
        {"LATM LC", EsCodec::AacLatm, Loas(2, 3, 2), "AAC-LC (LATM) 48 kHz stereo"},
        {"LATM HE-AAC at the SBR rate", EsCodec::AacLatm, Loas(5, 6, 2),
         "HE-AAC (LATM) 48 kHz stereo"},
        {"LATM: the configuration comes in the second frame", EsCodec::AacLatm, sameMuxFirst,
         "AAC-LC (LATM) 48 kHz mono"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EsSummary(ParseAll(c.codec, c.stream)), c.summary);
    }
}

Bytes MpegAudio(uint32_t version, uint32_t layer, uint32_t rateIndex, uint32_t rateCode,
                uint32_t mode) {
    EsBitWriter w;
    // MPEG audio header: 11 sync bits, version ID (3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved),
    // the layer as 4 minus layer, protection bit 1 for no CRC, the bitrate index and the sampling
    // code.
    w.U(0x7FF, 11).U(version, 2).U(4 - layer, 2).U(1, 1).U(rateIndex, 4).U(rateCode, 2);
    w.U(0, 2).U(mode, 2).U(0, 2).U(0, 2).U(0, 2);
    return w.Bytes();
}

TEST(MpegAudio, HeadersOfEveryVersionAndSampleRate) {
    struct Case {
        uint32_t version, layer, rateIndex, rateCode, mode;
        uint32_t sampleRate, kbps;
        int32_t channels;
        int32_t length;
    };
    const Case cases[] = {
        {3, 2, 8, 1, 0, 48000, 128, 2, 384}, {3, 2, 8, 0, 3, 44100, 128, 1, 417},
        {3, 2, 8, 2, 1, 32000, 128, 2, 576}, {3, 3, 9, 1, 1, 48000, 128, 2, 384},
        {3, 1, 4, 1, 0, 48000, 128, 2, 128}, {2, 3, 8, 1, 0, 24000, 64, 2, 192},
        {2, 2, 8, 0, 0, 22050, 64, 2, 417},  {2, 3, 8, 2, 0, 16000, 64, 2, 288},
        {0, 3, 8, 1, 0, 12000, 64, 2, 384},  {0, 3, 8, 0, 0, 11025, 64, 2, 417},
        {0, 3, 8, 2, 3, 8000, 64, 1, 576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << "/" << c.layer << "/" << c.rateCode);
        const Bytes header = MpegAudio(c.version, c.layer, c.rateIndex, c.rateCode, c.mode);
        EsFormat f;
        EsBits bits;
        // The header is given as 4 bytes, and the returned value is checked against the frame
        // length in bytes.
        EXPECT_EQ(ParseMpegAudioHeader(header.data(), 4, 0, f, nullptr, bits), c.length);
        EXPECT_EQ(f.sampleRate, c.sampleRate);
        EXPECT_EQ(f.bitRate, c.kbps * 1000);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.layer, c.layer);
    }
    // Reserved values are no header.
    for (const Bytes& bad : {MpegAudio(1, 2, 8, 1, 0), MpegAudio(3, 2, 15, 1, 0),
                             MpegAudio(3, 2, 8, 3, 0), Bytes{0xFF, 0xF9, 0x00}}) {
        // The bad inputs are version 1, bitrate index 15, sampling code 3, and three bytes, one
        // short of a header; each must return 0 and leave the codec Unknown.
        EsFormat f;
        EsBits bits;
        EXPECT_EQ(
            ParseMpegAudioHeader(bad.data(), static_cast<int32_t>(bad.size()), 0, f, nullptr, bits),
            0);
        EXPECT_EQ(f.codec, EsCodec::Unknown);
    }
}

Bytes Ac3(uint32_t fscod, uint32_t frmsizecod, uint32_t acmod, bool lfe) {
    EsBitWriter w;
    // AC-3 syncinfo (sync 0x0B77, a zero CRC word, fscod, frmsizecod), then the start of the BSI:
    // bsid 8, bsmod 0 and acmod.
    w.U(0x0B77, 16).U(0, 16).U(fscod, 2).U(frmsizecod, 6).U(8, 5).U(0, 3).U(acmod, 3);
    // The 2-bit mix levels and surround mode are written only for the acmod values that carry
    // them, so the LFE bit lands at its place: cmixlev with three front channels, surmixlev with
    // surrounds, dsurmod for 2/0.
    if ((acmod & 1) && acmod != 1) w.U(0, 2);
    if (acmod & 4) w.U(0, 2);
    if (acmod == 2) w.U(0, 2);
    // lfeon and a dialnorm of 27, then zero-padding to 16 bytes.
    w.U(lfe, 1).U(27, 5).AlignZero();
    Bytes b = w.Bytes();
    b.resize(16, 0);
    return b;
}

Bytes Eac3(uint32_t frmsiz, uint32_t fscod, uint32_t blocks, uint32_t acmod, bool lfe) {
    EsBitWriter w;
    // E-AC-3: sync, strmtyp 0, substreamid 0, frmsiz as the frame's 16-bit word count minus one,
    // and fscod.
    w.U(0x0B77, 16).U(0, 2).U(0, 3).U(frmsiz, 11).U(fscod, 2);
    w.U(blocks, 2);  // numblkscod, or fscod2 at half rate
    // bsid 16 marks the E-AC-3 syntax; dialnorm 24 follows.
    w.U(acmod, 3).U(lfe, 1).U(16, 5).U(24, 5).AlignZero();
    Bytes b = w.Bytes();
    b.resize(16, 0);
    return b;
}

TEST(Ac3, SyncFramesOfBothSyntaxes) {
    struct Case {
        const char* name;
        Bytes frame;
        EsCodec codec;
        uint32_t sampleRate, bitRate;
        int32_t channels, length;
        std::string summary;
    };
    // AC-3 frmsizecod 30 at 48 kHz is 448 kb/s, so 448000 × 1536 / 8 / 48000 = 1792 bytes; at 44.1
    // kHz the odd code 21 adds one word, 418 words or 836 bytes. E-AC-3 frmsiz 767 is 768 words,
    // 1536 bytes, which is 384 kb/s for six blocks at 48 kHz; fscod 3 with fscod2 0 is 24 kHz,
    // where 768 bytes give 96 kb/s. acmod 0, dual mono, counts as two channels.
    const Case cases[] = {
        {"48 kHz 5.1 448", Ac3(0, 30, 7, true), EsCodec::Ac3, 48000, 448000, 6, 1792,
         "AC-3 48 kHz 5.1 448 kb/s"},
        {"44.1 kHz stereo 192 odd", Ac3(1, 21, 2, false), EsCodec::Ac3, 44100, 192000, 2, 836,
         "AC-3 44.1 kHz stereo 192 kb/s"},
        {"32 kHz mono 96", Ac3(2, 12, 1, false), EsCodec::Ac3, 32000, 96000, 1, 576,
         "AC-3 32 kHz mono 96 kb/s"},
        {"dual mono", Ac3(0, 20, 0, false), EsCodec::Ac3, 48000, 192000, 2, 768,
         "AC-3 48 kHz stereo 192 kb/s"},
        {"3/1", Ac3(0, 20, 5, false), EsCodec::Ac3, 48000, 192000, 4, 768,
         "AC-3 48 kHz 4 channels 192 kb/s"},
        {"E-AC-3 5.1 384", Eac3(767, 0, 3, 7, true), EsCodec::Eac3, 48000, 384000, 6, 1536,
         "E-AC-3 48 kHz 5.1 384 kb/s"},
        {"E-AC-3 half rate", Eac3(383, 3, 0, 2, false), EsCodec::Eac3, 24000, 96000, 2, 768,
         "E-AC-3 24 kHz stereo 96 kb/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EsFormat f;
        EsBits bits;
        RecordingSink sink;
        EXPECT_EQ(
            ParseAc3Frame(c.frame.data(), static_cast<int32_t>(c.frame.size()), 0, f, &sink, bits),
            c.length);
        EXPECT_EQ(f.codec, c.codec);
        EXPECT_EQ(f.sampleRate, c.sampleRate);
        EXPECT_EQ(f.bitRate, c.bitRate);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(EsSummary(f), c.summary);
        EXPECT_EQ(sink.depth, 0);
        // The PMT may say AC-3 while the frames are E-AC-3: the frames win.
        EXPECT_EQ(ParseAll(EsCodec::Ac3, c.frame).codec, c.codec);
    }
}

TEST(EsRecognition, StreamTypesAndDescriptors) {
    struct Case {
        const char* name;
        uint32_t streamType;
        Bytes descriptors;
        EsCodec codec;
        std::string summary;
    };
    // Stream type 0x06 is resolved by its descriptors: 0x6A AC-3, 0x7A E-AC-3, 0x59 subtitling,
    // 0x56 teletext, a 0x05 registration of KLVA, and for type 0x15 a 0x26 metadata descriptor
    // naming ID3. A 0x59 claiming 0x20 bytes with one present gives private data.
    const Case cases[] = {
        {"MPEG-2 video", 0x02, {}, EsCodec::Mpeg2Video, ""},
        {"H.264", 0x1B, {}, EsCodec::H264, ""},
        {"HEVC", 0x24, {}, EsCodec::H265, ""},
        {"ADTS", 0x0F, {}, EsCodec::AacAdts, ""},
        {"LATM", 0x11, {}, EsCodec::AacLatm, ""},
        {"ATSC AC-3", 0x81, {}, EsCodec::Ac3, ""},
        {"DVB AC-3", 0x06, {0x6A, 0x01, 0x00}, EsCodec::Ac3, ""},
        {"DVB E-AC-3", 0x06, {0x7A, 0x01, 0x00}, EsCodec::Eac3, ""},
        {"subtitles",
         0x06,
         {0x0A, 0x04, 'f', 'r', 'a', 0, 0x59, 0x08, 'f', 'r', 'a', 0x10, 0, 1, 0, 1},
         EsCodec::DvbSubtitle,
         "DVB subtitles"},
        {"teletext", 0x06, {0x56, 0x05, 'i', 't', 'a', 0x09, 0x00}, EsCodec::Teletext, "Teletext"},
        {"SCTE-35", 0x86, {}, EsCodec::Scte35, "SCTE-35 splice information"},
        {"KLV by registration",
         0x06,
         {0x05, 0x04, 'K', 'L', 'V', 'A'},
         EsCodec::Klv,
         "KLV metadata"},
        {"ID3 in PES",
         0x15,
         {0x26, 0x0D, 0xFF, 0xFF, 0xFF, 'I', 'D', '3', ' ', 0xFF, 'I', 'D', '3', ' ', 0x00, 0x0F,
          0x00},
         EsCodec::Id3,
         "ID3 metadata"},
        {"private PES", 0x06, {}, EsCodec::PrivateData, "private data"},
        {"private sections", 0x05, {}, EsCodec::PrivateData, "private data"},
        {"a lying descriptor length",
         0x06,
         {0x59, 0x20, 0x00},
         EsCodec::PrivateData,
         "private data"},
        {"unknown type", 0x42, {}, EsCodec::Unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EsCodec codec = EsCodecFromPmt(c.streamType, c.descriptors.data(),
                                             static_cast<int32_t>(c.descriptors.size()));
        EXPECT_EQ(codec, c.codec);
        // A parser that has seen no data gives an empty summary for audio and video codecs and a
        // fixed text for the data codecs.
        EXPECT_EQ(EsSummary(EsParser(codec).Format()), c.summary);
    }
}

TEST(EsRecognition, PayloadsWithoutAPmt) {
    struct Case {
        uint32_t streamId;
        Bytes payload;
        EsCodec codec;
    };
    // Stream ids 0xE0 video, 0xC0 audio, 0xBD private_stream_1 and 0xBE padding. The payloads open
    // with access unit delimiters of H.264 (type 9) and HEVC (0x46, type 35), an MPEG-2 sequence
    // header 0xB3, MPEG audio sync FF FD, ADTS FF F1, LOAS 56 E0 whose top 11 bits are 0x2B7, AC-3
    // with bsid 8 in byte 5, and a DVB subtitle data_identifier 0x20 with a 0x0F segment sync. The
    // padding-stream id gives Unknown even with an MPEG-2 start code.
    const Case cases[] = {
        {0xE0, {0, 0, 0, 1, 0x09, 0xF0}, EsCodec::H264},
        {0xE0, {0, 0, 0, 1, 0x46, 0x01, 0x50}, EsCodec::H265},
        {0xE0, {0, 0, 1, 0xB3, 0x2D, 0x02}, EsCodec::Mpeg2Video},
        {0xC0, {0xFF, 0xFD, 0x84, 0x00}, EsCodec::MpegAudio},
        {0xC0, {0xFF, 0xF1, 0x50, 0x80}, EsCodec::AacAdts},
        {0xC0, {0x56, 0xE0, 0x20, 0x00}, EsCodec::AacLatm},
        {0xBD, {0x0B, 0x77, 0, 0, 0x10, 0x40, 0}, EsCodec::Ac3},
        {0xBD, {0x20, 0x00, 0x0F, 0x10}, EsCodec::DvbSubtitle},
        {0xE0, {0x12, 0x34}, EsCodec::Unknown},
        {0xBD, {0x0B, 0x77, 0x00, 0x00}, EsCodec::Unknown},  // too short to tell AC-3 from E-AC-3
        {0xBE, {0, 0, 1, 0xB3}, EsCodec::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EsCodecFromPayload(c.streamId, c.payload.data(),
                                     static_cast<int32_t>(c.payload.size())),
                  c.codec);
}

}  // namespace
