/*
 * Runs the command-line tool's operation commands on generated fixtures and checks their exit
 * statuses, their standard error text and the files they leave. The output of extract-pids is
 * compared byte for byte with what the engine function writes for the same PIDs. In the cases
 * shown, bad arguments or input end with status 2, and an output that exists or cannot be written
 * ends with status 3. A refused run leaves no new output file.
 */
#include <gtest/gtest.h>

#include "operations/ExtractPIDs.h"
#include "operations/MPEGTSDemultiplexer.h"
#include "platform/File.h"
#include "tests/support/CliRunner.h"

TEST(ExtractPidsCommand, WritesWhatTheEngineWritesAndChecksItsArguments) {
    TESSALY_FIXTURE(input, "generated/g03_h264_ac3_m2ts.m2ts");
    TempDir dir;
    const std::string out = dir.File("out.ts");
    // Two PIDs, one of them 0, go to a single output file.
    CliResult r = RunCli("extract-pids " + Quote(input) + " --pid 0x1011 --pid 0 -o " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress bar when standard error is not a terminal
    // The engine, called directly on the same input and PIDs, must produce the same bytes as the
    // command.
    ASSERT_EQ(RunExtractPIDs(input, {0x1011, 0}, dir.File("engine.ts")).status, RunStatus::Ok);
    EXPECT_TRUE(ReadWholeFile(out) == ReadWholeFile(dir.File("engine.ts")));

    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    // Each case holds the arguments, the expected status and a text that standard error must
    // contain. The help case's empty text is found in any output.
    const Case cases[] = {
        {"extract-pids --help", 0, ""},
        {"extract-pids " + Quote(input) + " --pid 0x100", 2, "needs -o OUT"},
        {"extract-pids " + Quote(input) + " -o " + Quote(dir.File("n.ts")), 2,
         "needs at least one --pid"},
        {"extract-pids " + Quote(input) + " --pid 0x2000 -o " + Quote(dir.File("n.ts")), 2,
         "'0x2000' is not a PID"},
        {"extract-pids " + Quote(input) + " --pid 1 -o " + Quote(out), 3,
         "already exists (use --force"},
        {"extract-pids " + Quote(input) + " --pid 1 --force -o " + Quote(input), 2,
         "is the input file"},
        {"extract-pids " + Quote(input) + " --pid 0x1011 --force -o /dev/full", 3,
         "No space left on device"},
        {"extract-pids " + Quote(dir.File("missing.ts")) + " --pid 1 -o " + Quote(dir.File("n.ts")),
         2, "cannot open"},
    };
    // The cases run in order. The "already exists" case depends on out.ts written at the start,
    // and the --force case names the input itself as its output.
    for (const Case& c : cases) {
        r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    EXPECT_NE(RunCli("extract-pids --help").out.find("usage: tessaly-cli extract-pids"),
              std::string::npos);
    // None of the refused runs that named n.ts leaves it behind.
    EXPECT_FALSE(FileExists(dir.File("n.ts")));
}

TEST(DemuxCommand, OneFilePerPIDOrOnePID) {
    TESSALY_FIXTURE(input, "generated/g01_h264_aac_spts.ts");
    TempDir dir;
    const std::string base = dir.File("movie.ts");
    // With --es and no --pid, each PID carrying PES gets its own file, named from base by
    // DemuxOutputFileName.
    CliResult r = RunCli("demux " + Quote(input) + " --es -o " + Quote(base));
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the PIDs that carry PES get a file; one line names the PIDs left out and why.
    EXPECT_EQ(r.err,
              "demux: PIDs left out: 0x0000, 0x0011, 0x1000 (no PES start code: sections or "
              "other data).\n");
    for (uint16_t pid : {0x0100, 0x0101})
        EXPECT_TRUE(FileExists(DemuxOutputFileName(base, pid))) << pid;
    // 0x1FFF, the MPEG-TS null packet PID, gets no file either.
    for (uint16_t pid : {0x0000, 0x0011, 0x1000, 0x1FFF})
        EXPECT_FALSE(FileExists(DemuxOutputFileName(base, pid))) << pid;
    // The base name itself is not written when the output goes per PID.
    EXPECT_FALSE(FileExists(base));
    // Existing per-PID files are not replaced without --force, and nothing new is left behind.
    r = RunCli("demux " + Quote(input) + " --es -o " + Quote(base));
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
    EXPECT_EQ(RunCli("demux " + Quote(input) + " --es --force -o " + Quote(base)).status, 0);

    const std::string one = dir.File("audio.es");
    // Demuxing only 0x101 into one file gives the same bytes as that PID's file from the full run.
    r = RunCli("demux " + Quote(input) + " --es --pid 0x101 -o " + Quote(one));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // every payload start of the audio is a clear PES header
    EXPECT_TRUE(ReadWholeFile(one) == ReadWholeFile(DemuxOutputFileName(base, 0x101)));

    // --pes together with --es is refused as a usage error.
    r = RunCli("demux " + Quote(input) + " --pes --es -o " + Quote(one));
    EXPECT_EQ(r.status, 2);
    // Asking for PES from the PMT PID fails with status 2 and creates no file.
    r = RunCli("demux " + Quote(input) + " --pes --pid 0x1000 -o " + Quote(dir.File("pmt.pes")));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("PMT does not contain ES."), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(dir.File("pmt.pes")));
}

TEST(ExtractProgramCommand, ProgramNumbersAndMissingPMT) {
    TESSALY_FIXTURE(input, "generated/g06_radio_latm_mp2.ts");
    TempDir dir;
    const std::string out = dir.File("p.ts");
    // Program 201 exists in the fixture, so this run must succeed.
    CliResult r = RunCli("extract-program " + Quote(input) + " --program 201 -o " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(out));
    struct Case {
        std::string program;
        std::string message;
    };
    // 0 and 65536 are outside the accepted program numbers, and text is refused. 7 is a valid
    // number with no PMT in this file. Each case ends with status 2.
    for (const Case& c :
         {Case{"0", "0 is out of range."}, Case{"65536", "65536 is out of range."},
          Case{"abc", "abc is invalid program number."}, Case{"7", "PMT not found."}}) {
        r = RunCli("extract-program " + Quote(input) + " --program " + c.program + " -o " +
                   Quote(dir.File("x.ts")));
        EXPECT_EQ(r.status, 2) << c.program;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(FileExists(dir.File("x.ts")));
}

TEST(DumpCommand, OneLinePerPacket) {
    TESSALY_FIXTURE(input, "generated/g01_h264_aac_spts.ts");
    TempDir dir;
    const std::string out = dir.File("dump.txt");
    CliResult r = RunCli("dump " + Quote(input) + " -o " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadText(out);
    // rfind at position 0 only tests whether the text starts with the prefix.
    EXPECT_EQ(text.rfind("Offset: 0x0000000000000000; PID: 0x", 0), 0u);
    size_t lines = 0;
    // Lines are counted by their CRLF endings, stepping past each two-byte terminator.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    // One line is expected per 188-byte packet of the input.
    EXPECT_EQ(lines, ReadWholeFile(input).size() / 188);
    // A second run into the existing file is refused with 3, and a run without -o is a usage error
    // with 2.
    EXPECT_EQ(RunCli("dump " + Quote(input) + " -o " + Quote(out)).status, 3);
    EXPECT_EQ(RunCli("dump " + Quote(input)).status, 2);
}
