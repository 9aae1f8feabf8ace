// What a person sees when an output cannot be written: one clear line and status 3; the
// internal trail only with --debug or TESSALY_DEBUG=1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "tests/support/CliRunner.h"

namespace {

// A sample from the source tree, so these tests need no fixture lookup.
const std::string kSample = TESSALY_SOURCE_DIR "/samples/g01_h264_aac_spts.ts";

// /dev/full is a character device on which every write fails with "No space left on device".
bool HasDevFull() {
    struct stat st {};
    return ::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
}

size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(FailureMessages, AFullDiskIsOneLineAndStatus3) {
    if (!HasDevFull()) GTEST_SKIP() << "no /dev/full here";
    struct Case {
        const char* command;
        const char* args;
    };
    for (const Case c : {Case{"extract-pids", "--pid 0x100"},
                         Case{"extract-program", "--program 1"}, Case{"dump", ""}}) {
        SCOPED_TRACE(c.command);
        // --force stops an existing output from being refused before the write is tried.
        const std::string args =
            std::string(c.command) + " " + Quote(kSample) + " " + c.args + " --force -o /dev/full";
        // Standard error must be exactly this single line when debug output is off.
        const std::string line = "tessaly-cli " + std::string(c.command) +
                                 ": cannot write '/dev/full': No space left on device\n";
        const CliResult plain = RunCli(args);
        EXPECT_EQ(plain.status, 3);
        EXPECT_EQ(plain.err, line);

        // Asked for, the internal lines come first and the clear line stays the last.
        for (const std::string& debug : {"--debug " + args, args + " --debug"}) {
            const CliResult traced = RunCli(debug);
            EXPECT_EQ(traced.status, 3);
            EXPECT_NE(traced.err.find("kvz: Error in TOutput."), std::string::npos) << traced.err;
            EXPECT_GT(Lines(traced.err), 1u);
            // Checks the suffix, so the clear line must come after every internal line.
            EXPECT_TRUE(traced.err.size() >= line.size() &&
                        traced.err.compare(traced.err.size() - line.size(), line.size(), line) == 0)
                << traced.err;
        }
        // env sets TESSALY_DEBUG only for the child it starts.
        const CliResult environment =
            RunProgram("/usr/bin/env", "TESSALY_DEBUG=1 '" + BinDir() + "/tessaly-cli' " + args);
        EXPECT_EQ(environment.status, 3);
        EXPECT_NE(environment.err.find("kvz: Error in TOutput."), std::string::npos);
    }
}

TEST(FailureMessages, DebugIsDocumentedWithTheStatuses) {
    const CliResult help = RunCli("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--debug"), std::string::npos);
    EXPECT_NE(help.out.find("3 an output could not be written"), std::string::npos);
    // --debug alone is no command.
    EXPECT_EQ(RunCli("--debug").status, 2);
}

}  // namespace
