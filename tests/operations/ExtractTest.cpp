/*
 * Checks the PID extraction, demultiplexing and single-PID payload runs against the bytes of an
 * independent reference filter, across 188, 192 and 204-byte layouts and a misaligned, truncated
 * stream. Each test writes into a TempDir, makes one Run* call and reads the files back, comparing
 * bytes and the RunResult's status, counts and messages. Further tests cover refusals and the
 * safety of outputs: existing files, the input under another name, a full device, a missing folder
 * and cancellation. In each of these cases no partial file is left. The last two tests drive
 * TMPEGTSDemultiplexer directly through its data callback, to see which PIDs it delivers and that
 * PES starts carry a PTS.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <set>

#include "operations/ExtractPIDs.h"
#include "operations/MPEGTSDemultiplexer.h"
#include "operations/PESExtraction.h"
#include "tests/operations/ReferenceFilter.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The fixtures of every packet layout: 188, 192 (m2ts), junk before and a partial packet after.
struct Input {
    const char* fixture;
    // PIDs kept for this fixture; the same set drives the reference filter, so a PID absent from
    // the file adds nothing to either side, but at least one must be present since the expected
    // output is asserted non-empty.
    std::set<int> pids;
};
const Input kInputs[] = {
    {"generated/g01_h264_aac_spts.ts", {0x0000, 0x0100}},
    {"generated/g03_h264_ac3_m2ts.m2ts", {0x0000, 0x1011, 0x1FFF}},
    {"generated/d2_misaligned_truncated.ts", {0x0101, 0x0011}},
};

// g01 with 16 bytes after every packet: a 204-byte stream.
std::string Make204(const TempDir& dir) {
    const std::string source = FixturePath("generated/g01_h264_aac_spts.ts");
    // An empty path means the fixture is not available; callers then leave the 204-byte case out
    // rather than fail.
    if (source.empty()) return {};
    const Bytes in = ReadWholeFile(source);
    Bytes out;
    // Only whole 188-byte packets are copied and a shorter remainder is dropped, so a 1000-byte
    // input gives 5 packets and 5 × 204 = 1020 output bytes.
    for (size_t i = 0; i + 188 <= in.size(); i += 188) {
        out.insert(out.end(), in.begin() + long(i), in.begin() + long(i) + 188);
        // The 16 filler bytes all hold the packet index modulo 256, so packet 3 is followed by
        // sixteen 0x03 bytes and neighbouring trailers differ.
        out.insert(out.end(), 16, static_cast<uint8_t>(i / 188));
    }
    const std::string path = dir.File("g01_204.ts");
    WriteWholeFile(path, out);
    return path;
}

// The set is already ascending and free of duplicates; this only converts it to the uint16_t list
// the run takes.
std::vector<uint16_t> PidList(const std::set<int>& pids) {
    return {pids.begin(), pids.end()};
}

}  // namespace

TEST(ExtractPIDs, MatchesAnIndependentFilterOnEveryLayout) {
    TempDir dir;
    std::vector<std::pair<std::string, std::set<int>>> inputs;
    for (const Input& in : kInputs) {
        const std::string path = FixturePath(in.fixture);
        if (!path.empty()) inputs.emplace_back(path, in.pids);
    }
    const std::string p204 = Make204(dir);
    // The generated 204-byte stream joins the fixtures, selecting PIDs 0x0000 and 0x0101 of g01.
    if (!p204.empty()) inputs.emplace_back(p204, std::set<int>{0x0000, 0x0101});
    if (inputs.empty()) GTEST_SKIP() << "fixtures not found";

    for (const auto& [path, pids] : inputs) {
        // Every run writes the same out.ts, which is unlinked at the end of the loop body because,
        // without overwrite, an existing output makes the run fail with OutputFailed.
        const std::string out = dir.File("out.ts");
        const RunResult r = RunExtractPIDs(path, PidList(pids), out);
        ASSERT_EQ(r.status, RunStatus::Ok) << path << ": " << r.message;
        const Bytes expected = reference::ExtractPids(ReadWholeFile(path), pids);
        // An empty expectation would let the byte comparison pass with an empty output, so each
        // input must contain at least one selected PID.
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(ReadWholeFile(out) == expected) << path;
        // The reported count must match the reference length as well as the file contents.
        EXPECT_EQ(r.bytesWritten, int64_t(expected.size()));
        ::unlink(out.c_str());
    }
}

TEST(ExtractPIDs, LastPacketOfA192FileIsKept) {
    TESSALY_FIXTURE(path, "generated/g03_h264_ac3_m2ts.m2ts");
    TempDir dir;
    const Bytes in = ReadWholeFile(path);
    // In the 192-byte layout the 4-byte prefix comes before each packet, so the file's last 188
    // bytes are the last packet's transport bytes; selecting their PID guarantees that packet is
    // in the selection.
    const int lastPid = reference::Pid(in.data() + in.size() - 188);
    ASSERT_EQ(RunExtractPIDs(path, {uint16_t(lastPid)}, dir.File("o.ts")).status, RunStatus::Ok);
    const Bytes out = ReadWholeFile(dir.File("o.ts"));
    ASSERT_GE(out.size(), 188u);
    // The output's tail must equal that packet, so the final unit is written even though no
    // further prefix follows it.
    EXPECT_TRUE(Bytes(out.end() - 188, out.end()) == Bytes(in.end() - 188, in.end()));
}

TEST(Demultiplex, PESAndESFilesMatchAnIndependentFilter) {
    TempDir dir;
    std::vector<std::string> inputs;
    for (const Input& in : kInputs)
        if (!FixturePath(in.fixture).empty()) inputs.push_back(FixturePath(in.fixture));
    if (const std::string p = Make204(dir); !p.empty()) inputs.push_back(p);
    if (inputs.empty()) GTEST_SKIP() << "fixtures not found";

    for (const std::string& path : inputs) {
        for (const PayloadKind kind : {PayloadKind::PES, PayloadKind::ES}) {
            // A fresh folder per input and kind, since PES and ES runs write the same per-PID
            // names derived from movie.ts.
            TempDir outDir;
            const std::string base = outDir.File("movie.ts");
            const RunResult r = RunDemultiplex(path, kind, base);
            ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
            // The reference maps each PID to its payload bytes, ES when the second argument is
            // true; its size is the number of files the run must report.
            const auto expected = reference::Payloads(ReadWholeFile(path), kind == PayloadKind::ES);
            EXPECT_EQ(r.filesWritten, int(expected.size())) << path;
            for (const auto& [pid, bytes] : expected) {
                // Each file is located by the naming rule checked in OutputFileNames, not by
                // listing the folder.
                const std::string file = DemuxOutputFileName(base, uint16_t(pid));
                ASSERT_TRUE(FileExists(file)) << file;
                EXPECT_TRUE(ReadWholeFile(file) == bytes) << path << " PID " << pid;
            }
            EXPECT_FALSE(FileExists(base));  // the base name itself is never written
        }
    }
}

TEST(Demultiplex, OutputFileNames) {
    // From these cases: a final extension on the file name is replaced by ".$" plus the PID as
    // four uppercase hex digits, a name without one gets it appended, and a dot in a folder name
    // is not taken for an extension.
    EXPECT_EQ(DemuxOutputFileName("/out/movie.ts", 0x0100), "/out/movie.$0100");
    EXPECT_EQ(DemuxOutputFileName("/out/movie", 0x1FFF), "/out/movie.$1FFF");
    EXPECT_EQ(DemuxOutputFileName("/out.d/movie", 0x00AB), "/out.d/movie.$00AB");
}

TEST(ExtractPIDPayload, ESOfOnePIDEqualsTheDemultiplexedFile) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    TempDir dir;
    const auto expected = reference::Payloads(ReadWholeFile(path), true);
    const RunResult r = RunExtractPIDPayload(path, 0x0101, PayloadKind::ES, dir.File("a.es"));
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    // at() throws if the reference found no payload for 0x0101, so a missing PID fails the test
    // instead of comparing with an empty vector.
    EXPECT_TRUE(ReadWholeFile(dir.File("a.es")) == expected.at(0x0101));
}

TEST(ExtractPIDPayload, RefusalsLeaveNoFile) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    TempDir dir;
    const std::string out = dir.File("x.es");
    struct Case {
        uint16_t pid;
        const char* message;
    };
    // Each refused PID has its own message: 0x0000 is the PAT, 0x1FFF the null PID, and 0x0777
    // expects the message for a PID without ES or not in the stream; none may leave the output
    // file behind.
    for (const Case c :
         {Case{0x0000, "PAT does not contain ES."},
          Case{0x1FFF, "Null packets does not contain ES."},
          Case{0x0777, "Selected PID does not contain ES or PID is not found in stream."}}) {
        const RunResult r = RunExtractPIDPayload(path, c.pid, PayloadKind::PES, out);
        EXPECT_EQ(r.status, RunStatus::BadInput);
        EXPECT_EQ(r.message, c.message);
        EXPECT_FALSE(FileExists(out));
    }
}

TEST(ExtractPIDPayload, CountsPayloadStartsThatAreNoClearPESHeader) {
    // PID 0x100: a clear PES start, two scrambled starts, one start without the start code, and
    // continuation packets; PID 0x101 only clear starts.
    const std::vector<uint8_t> pes = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0x00, 0x00, 0xAA};
    std::vector<uint8_t> stream;
    // The 10-byte pes has start code 00 00 01, stream id 0xE0, a zero length field, flag bytes
    // 0x80 0x00 with no optional fields, a header data length of 0 and one payload byte 0xAA.
    const auto add = [&](uint16_t pid, bool start, uint8_t scrambling, std::vector<uint8_t> body) {
        std::vector<uint8_t> p = MakePacket({pid, start, 0, std::move(body)});
        // The scrambling value goes into the top two bits of byte 3, the
        // transport_scrambling_control field; a value of 2 sets 0x80.
        p[3] = static_cast<uint8_t>(p[3] | scrambling << 6);
        stream.insert(stream.end(), p.begin(), p.end());
    };
    // i = 0 is a clear start, i = 1 and 2 are scrambled and i = 3 carries 12 34 without a start
    // code, so PID 0x100 counts 2 and 1; each start is followed by one continuation packet, and
    // PID 0x101 gets four clear starts.
    for (int i = 0; i < 4; ++i) {
        add(0x100, true, i == 1 || i == 2 ? 2 : 0, i == 3 ? std::vector<uint8_t>{0x12, 0x34} : pes);
        add(0x100, false, 0, {0x55});
        add(0x101, true, 0, pes);
    }
    TempDir dir;
    const std::string input = dir.File("starts.ts");
    WriteWholeFile(input, stream);

    RunResult r = RunExtractPIDPayload(input, 0x100, PayloadKind::ES, dir.File("one.es"));
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    EXPECT_EQ(r.scrambledStarts, 2);
    EXPECT_EQ(r.startsWithoutStartCode, 1);
    // The note gives both counts and says these packets were still handled as if they began with
    // PES headers.
    EXPECT_EQ(PayloadStartNote(r),
              "2 payload-start packets were scrambled and 1 had no PES start code (00 00 01); "
              "they were written as if they began with a PES header.");

    // Demultiplexing every PID reports the same totals, because only PID 0x100 has unusual starts.
    r = RunDemultiplex(input, PayloadKind::ES, dir.File("all.ts"));
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    EXPECT_EQ(r.scrambledStarts, 2);
    EXPECT_EQ(r.startsWithoutStartCode, 1);
    // PES output keeps the payloads whole: nothing to tell.
    r = RunExtractPIDPayload(input, 0x100, PayloadKind::PES, dir.File("one.pes"));
    EXPECT_EQ(PayloadStartNote(r), "");
    // PID 0x101 had only clear starts, so its ES note is empty as well.
    r = RunExtractPIDPayload(input, 0x101, PayloadKind::ES, dir.File("two.es"));
    EXPECT_EQ(PayloadStartNote(r), "");
}

TEST(OutputSafety, ExistingOutputsAndTheInputAreProtected) {
    TESSALY_FIXTURE(fixture, "generated/g01_h264_aac_spts.ts");
    TempDir dir;
    const std::string input = dir.File("in.ts");
    // Copying into the temporary folder puts the input on the same file system as the hard links
    // made below, which link() requires.
    WriteWholeFile(input, ReadWholeFile(fixture));
    const Bytes original = ReadWholeFile(input);
    const std::string existing = dir.File("existing.ts");
    WriteWholeFile(existing, {1, 2, 3});

    // Without overwrite an existing output is refused and its three bytes stay as they were.
    RunResult r = RunExtractPIDs(input, {0x100}, existing);
    EXPECT_EQ(r.status, RunStatus::OutputFailed);
    EXPECT_EQ(ReadWholeFile(existing), (Bytes{1, 2, 3}));

    RunOptions force;
    force.overwrite = true;
    const std::string link = dir.File("link.ts");
    // The hard link is a second name for the input file; with overwrite set, both the input path
    // and the link must still be refused with BadInput.
    ASSERT_EQ(::link(input.c_str(), link.c_str()), 0);
    for (const std::string& target : {input, link}) {
        r = RunExtractPIDs(input, {0x100}, target, force);
        EXPECT_EQ(r.status, RunStatus::BadInput) << target;
    }
    // A demultiplexed file that would land on the input (in.$0100 named like an output).
    const std::string lookalike = dir.File("in.$0100");
    ASSERT_EQ(::link(input.c_str(), lookalike.c_str()), 0);
    // With base in.ts, PID 0x0100's output name is in.$0100, which is the input itself through the
    // link; the run must fail and leave the input bytes unchanged.
    r = RunDemultiplex(lookalike, PayloadKind::PES, dir.File("in.ts"), force);
    EXPECT_EQ(r.status, RunStatus::OutputFailed);
    EXPECT_TRUE(ReadWholeFile(input) == original);

    // With overwrite an ordinary existing file is replaced: the result grows beyond its three
    // bytes.
    r = RunExtractPIDs(input, {0x100}, existing, force);
    EXPECT_EQ(r.status, RunStatus::Ok) << r.message;
    EXPECT_GT(ReadWholeFile(existing).size(), 3u);
}

TEST(OutputSafety, WriteErrorsAndCancelRemoveThePartialOutput) {
    TESSALY_FIXTURE(input, "generated/g01_h264_aac_spts.ts");
    TempDir dir;
    RunOptions force;
    force.overwrite = true;
    // Writes to /dev/full fail with ENOSPC, whose system text must reach the message; overwrite is
    // needed because the device already exists.
    RunResult r = RunExtractPIDs(input, {0x100}, "/dev/full", force);
    EXPECT_EQ(r.status, RunStatus::OutputFailed);
    EXPECT_NE(r.message.find("No space left on device"), std::string::npos) << r.message;
    // The device must still be present after the failed run's cleanup.
    EXPECT_TRUE(FileExists("/dev/full") || access("/dev/full", F_OK) == 0);

    // A missing parent folder fails the run before any output exists.
    r = RunExtractPIDs(input, {0x100}, dir.Path() + "/no/such/folder/out.ts");
    EXPECT_EQ(r.status, RunStatus::OutputFailed);

    std::atomic<bool> cancel{false};
    std::vector<double> progress;
    RunOptions options;
    options.cancel = &cancel;
    // The callback raises the cancel flag on the second progress report; the flag is never
    // lowered, so the later RunDemultiplex starts with it already set.
    options.progress = [&](double f) {
        progress.push_back(f);
        if (progress.size() == 2) cancel = true;
    };
    const std::string out = dir.File("cancelled.ts");
    r = RunExtractPIDs(input, {0x100}, out, options);
    EXPECT_EQ(r.status, RunStatus::Cancelled);
    // A cancelled run must remove the file it had begun.
    EXPECT_FALSE(FileExists(out));
    r = RunDemultiplex(input, PayloadKind::ES, dir.File("d.ts"), options);
    EXPECT_EQ(r.status, RunStatus::Cancelled);
    // d.$0100 is the demultiplexed name for PID 0x0100 with base d.ts.
    EXPECT_FALSE(FileExists(dir.File("d.$0100")));

    progress.clear();
    // Without a cancel flag the same run completes; progress must end at exactly 1.0 and never
    // decrease.
    options.cancel = nullptr;
    ASSERT_EQ(RunExtractPIDs(input, {0x100}, out, options).status, RunStatus::Ok);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(OutputSafety, NotATransportStreamIsRefused) {
    TempDir dir;
    const std::string input = dir.File("text.ts");
    // 5000 'a' bytes hold no 0x47 sync byte, so no packet layout can be found.
    WriteWholeFile(input, Bytes(5000, 'a'));
    EXPECT_EQ(RunExtractPIDs(input, {0x100}, dir.File("o.ts")).status, RunStatus::BadInput);
    EXPECT_EQ(RunDemultiplex(input, PayloadKind::PES, dir.File("o.ts")).status,
              RunStatus::BadInput);
    // A missing input and an empty input are bad input as well, and none of the four refusals may
    // create o.ts.
    EXPECT_EQ(RunExtractPIDs(dir.File("missing.ts"), {0x100}, dir.File("o.ts")).status,
              RunStatus::BadInput);
    WriteWholeFile(dir.File("empty.ts"), {});
    EXPECT_EQ(RunExtractPIDs(dir.File("empty.ts"), {0x100}, dir.File("o.ts")).status,
              RunStatus::BadInput);
    EXPECT_FALSE(FileExists(dir.File("o.ts")));
}

TEST(Demultiplex, CallbackDeliveryCarriesThePTSOfEachPESStart) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    const Bytes file = ReadWholeFile(path);
    TMPEGTSDemultiplexer demux;
    std::map<int, Bytes> got;
    int withPTS = 0;
    demux.SetCallbacks(
        nullptr,
        [&](const uint8_t* d, int32_t n, int32_t pid, int64_t pts) {
            got[pid].insert(got[pid].end(), d, d + n);
            if (pts >= 0) ++withPTS;
            // PTS is a 33-bit field, so any value passed on must stay below 2^33.
            EXPECT_LT(pts, int64_t{1} << 33);
            return true;
        },
        false);
    reference::ForEachPacket(file,
                             [&](const uint8_t* p, size_t n) { demux.AddPacket(p, int32_t(n)); });
    EXPECT_TRUE(demux.Close());
    const auto expected = reference::Payloads(file, true);
    for (const auto& [pid, bytes] : expected) EXPECT_TRUE(got[pid] == bytes) << pid;
    // More than 100 deliveries with a PTS show timestamps arrive throughout the file, not just at
    // its start.
    EXPECT_GT(withPTS, 100);
}

namespace {

// Which PIDs a demultiplexing writes: those whose first payload unit start is a PES start code
// or scrambled, from that start on; a start too short to tell waits for the next one.
TEST(Demultiplex, OnlyPIDsThatCarryPESFromTheirFirstStart) {
    const auto packet = [](uint16_t pid, bool start, std::vector<uint8_t> payload,
                           bool scrambled = false) {
        std::vector<uint8_t> p = MakePacket(PacketFields{pid, start, 0, payload});
        // 0x80 in byte 3 is a transport_scrambling_control of 2.
        if (scrambled) p[3] |= 0x80;
        return p;
    };
    const Bytes pes = {0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0, 0xAA};
    std::vector<Bytes> packets = {
        packet(0x100, false, {0x11}),             // the tail of a PES begun before: dropped
        packet(0x100, true, pes),                 // video: PES from here
        packet(0x200, true, {0x00, 0x42, 0xF0}),  // sections
        packet(0x300, true, {0x5A, 0x5A}, true),  // scrambled: taken as PES
        packet(0x1FFF, false, {}),                // null packets
        packet(0x400, false, {0x01}),             // never starts a payload unit
    };
    // PID 0x500: a start whose payload is 2 bytes cannot tell; the next start decides.
    Bytes shortStart = packet(0x500, true, {});
    // 0x30 sets adaptation_field_control to adaptation field followed by payload, with continuity
    // counter 0.
    shortStart[3] = 0x30;  // adaptation field then payload
    // 188 minus the 4-byte header, the length byte and 181 adaptation bytes leaves 2 payload
    // bytes.
    shortStart[4] = 181;   // leaves 2 payload bytes
    shortStart[5] = 0x00;
    // The flags byte is zero and the rest of the adaptation field, up to offset 185, is 0xFF
    // stuffing.
    std::fill(shortStart.begin() + 6, shortStart.begin() + 186, 0xFF);
    // The two payload bytes 00 00 could begin a 00 00 01 start code but are too few to tell.
    shortStart[186] = 0;
    shortStart[187] = 0;
    packets.push_back(shortStart);
    packets.push_back(packet(0x500, true, pes));

    TMPEGTSDemultiplexer demux;
    std::map<int, Bytes> got;
    demux.SetCallbacks(
        nullptr,
        [&](const uint8_t* d, int32_t n, int32_t pid, int64_t) {
            got[pid].insert(got[pid].end(), d, d + n);
            return true;
        },
        true);
    for (const Bytes& p : packets) ASSERT_TRUE(demux.AddPacket(p.data(), 188));
    ASSERT_TRUE(demux.Close());
    // Only 0x100, 0x300 and 0x500 are delivered.
    EXPECT_EQ(got.size(), 3u);
    ASSERT_TRUE(got.count(0x100));
    EXPECT_TRUE(Bytes(got[0x100].begin(), got[0x100].begin() + 10) == pes);
    EXPECT_EQ(got[0x100].size(), 184u);  // the one PES packet, not the tail before it
    EXPECT_TRUE(got.count(0x300));
    ASSERT_TRUE(got.count(0x500));
    // 184 bytes is the payload of the second 0x500 start alone; the short start's 2 bytes are not
    // delivered.
    EXPECT_EQ(got[0x500].size(), 184u);
    // 0x0500 is not listed because its second start settled it as PES.
    EXPECT_EQ(LeftOutPIDsNote(demux.Classifier()),
              "PIDs left out: 0x0200 (no PES start code: sections or other data); 0x0400 (no "
              "payload unit start in the file); 0x1FFF (null packets).");
}

}  // namespace
