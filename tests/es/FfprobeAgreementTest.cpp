#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "analysis/StreamScan.h"
#include "tests/support/Fixtures.h"

// The formats the overview scan finds agree with ffprobe's view of the same files, field by
// field, for every PID whose codec both know. ffprobe runs here, on all files at once.
namespace {

const char* const kFiles[] = {
    "generated/g01_h264_aac_spts.ts",
    "generated/g03_h264_ac3_m2ts.m2ts",
    "generated/g05_mpeg1_mp3_opus.ts",
    "generated/g06_radio_latm_mp2.ts",
    "generated/g09_h264_ac3_dvb.ts",
    "generated/g11_hevc10_eac3_51.ts",
    "generated/g12_mpeg2_interlaced_ac3.ts",
    "generated/gst_h264_aac_scte35.ts",
    "external/androidx-media/sample_ac3.ts",
    "external/androidx-media/sample_h262_mpeg_audio.ts",
    "external/androidx-media/sample_h264.ts",
    "external/androidx-media/sample_latm.ts",
    "external/androidx-media/sample_scte35.ts",
    "external/androidx-media/sample_with_sdt.ts",
    "external/androidx-media/sample_ait.ts",
    "external/androidx-media/sample_dts_hd_across_pes.ts",
    "generated/d2_misaligned_truncated.ts",
    "generated/g09_h264_ac3_atsc.ts",
    "external/tsduck-test/input/test-018.ts",
    "external/tsduck-test/input/test-145.ts",
    "external/tsduck-test/input/test-097.ts",
    "external/tsduck-test/derived/test-171/test-171.11.ts",
    "external/tsduck-test/derived/test-171/test-171.1.ts",
};

bool HaveFfprobe() {
    return std::system("ffprobe -version > /dev/null 2>&1") == 0;
}

struct Pipe {
    std::string path;
    FILE* out = nullptr;
};

std::string ReadAll(FILE* f) {
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

// What ffprobe calls the profile of each of our formats, where it names one.
std::string FfprobeProfile(const EsFormat& f) {
    const std::string p = EsProfileName(f);
    if (f.codec == EsCodec::Mpeg2Video && f.profile == 8) return "4:2:2";
    return p;
}

void Compare(const nlohmann::json& stream, const PidOverview& pid) {
    const EsFormat& f = pid.format;
    const std::string codec = stream.value("codec_name", "");
    EXPECT_EQ(EsCodecName(f.codec, f.layer), codec);
    if (EsIsVideo(f.codec)) {
        EXPECT_EQ(f.width, stream.value("width", 0));
        EXPECT_EQ(f.height, stream.value("height", 0));
        EXPECT_EQ(EsPixelFormat(f), stream.value("pix_fmt", ""));
        if (f.codec != EsCodec::Mpeg1Video) {
            EXPECT_EQ(FfprobeProfile(f), stream.value("profile", ""));
            EXPECT_EQ(f.level, stream.value("level", -99));
        }
        const std::string rate = stream.value("r_frame_rate", "");
        if (f.frameRateDen) {
            EXPECT_EQ(std::to_string(f.frameRateNum) + "/" + std::to_string(f.frameRateDen), rate);
        }
    } else {
        EXPECT_EQ(std::to_string(f.sampleRate), stream.value("sample_rate", ""));
        EXPECT_EQ(f.channels, stream.value("channels", 0));
        if (f.codec == EsCodec::AacAdts || f.codec == EsCodec::AacLatm) {
            EXPECT_EQ(EsProfileName(f), stream.value("profile", ""));
        }
    }
}

TEST(FfprobeAgreement, FormatsOfEveryFixtureStream) {
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe not installed";
    // Started together, read one after another: the processes overlap.
    std::vector<Pipe> pipes;
    for (const char* file : kFiles) {
        const std::string path = FixturePath(file);
        if (path.empty()) continue;
        const std::string command =
            "ffprobe -v error -of json -show_entries "
            "stream=id,codec_name,profile,level,width,height,r_frame_rate,"
            "pix_fmt,sample_rate,channels '" +
            path + "' 2> /dev/null";  // its complaints about damaged fixtures are expected
        pipes.push_back({path, popen(command.c_str(), "r")});
    }
    if (pipes.empty()) GTEST_SKIP() << "no fixture found";
    int compared = 0;
    for (Pipe& pipe : pipes) {
        SCOPED_TRACE(pipe.path);
        ASSERT_NE(pipe.out, nullptr);
        const std::string text = ReadAll(pipe.out);
        EXPECT_EQ(pclose(pipe.out), 0);
        const auto probe = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(probe.is_discarded()) << text;
        StreamOverview overview;
        ASSERT_EQ(ScanStreamFile(pipe.path, {}, overview).status, RunStatus::Ok);
        for (const auto& stream : probe["streams"]) {
            const uint32_t pidNumber = std::stoul(stream.value("id", "0x0"), nullptr, 16);
            const PidOverview* pid = overview.FindPid(pidNumber);
            if (pid == nullptr) continue;  // a PMT names it, but no packet of it is in the file
            SCOPED_TRACE(pidNumber);
            // Where ffprobe read the parameters of a codec parsed here, so must the scan; what
            // the scan knows only from the PMT (no header found) is not compared.
            const std::string codec = stream.value("codec_name", "");
            const bool detailed =
                stream.value("width", 0) > 0 || !stream.value("sample_rate", "").empty();
            const bool parsedHere = codec == "h264" || codec == "hevc" || codec == "mpeg1video" ||
                                    codec == "mpeg2video" || codec == "aac" ||
                                    codec == "aac_latm" || codec == "ac3" || codec == "eac3" ||
                                    codec == "mp2";
            const EsFormat& f = pid->format;
            const bool bare = EsIsVideo(f.codec) ? f.width == 0 : f.sampleRate == 0;
            if (detailed && parsedHere) {
                EXPECT_FALSE(bare) << codec;
            }
            if (bare || (!EsIsVideo(f.codec) && !EsIsAudio(f.codec))) continue;
            Compare(stream, *pid);
            ++compared;
        }
    }
    EXPECT_GT(compared, 15);
}

}  // namespace
