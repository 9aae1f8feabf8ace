// A full disk under every operation that writes: the run fails with the system's reason, and no
// partial output stays behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "operations/ExtractPIDs.h"
#include "operations/ExtractProgram.h"
#include "operations/PESExtraction.h"
#include "operations/StreamTextDump.h"
#include "tests/support/Fixtures.h"

namespace {

const std::string kSample = TESSALY_SOURCE_DIR "/samples/g01_h264_aac_spts.ts";

// The disk fills up after `writes` successful writes while this lives.
struct FullDisk {
    explicit FullDisk(int writes) { File::InjectWriteFailure(writes); }
    ~FullDisk() { File::InjectWriteFailure(-1); }
};

struct Operation {
    const char* name;
    std::function<RunResult(const std::string& out)> run;
};

const Operation kOperations[] = {
    {"extract-pids",
     [](const std::string& out) {
         return RunExtractPIDs(kSample, {0x100, 0x101}, out);
     }},
    {"extract-program", [](const std::string& out) { return RunExtractProgram(kSample, 1, out); }},
    {"PES of a PID",
     [](const std::string& out) {
         return RunExtractPIDPayload(kSample, 0x100, PayloadKind::PES, out);
     }},
    {"demux to ES",
     [](const std::string& out) { return RunDemultiplex(kSample, PayloadKind::ES, out); }},
    {"demux to PES",
     [](const std::string& out) { return RunDemultiplex(kSample, PayloadKind::PES, out); }},
    {"text dump", [](const std::string& out) { return RunStreamTextDump(kSample, out); }},
};

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(OutputFaults, AFullDiskFailsTheRunAndRemovesThePartialOutput) {
    for (const Operation& operation : kOperations) {
        // At the first write; a demultiplexer's first output (of the sample's two PES PIDs) may
        // be whole when the second fails.
        const bool demux = std::string(operation.name).rfind("demux", 0) == 0;
        for (int writes : demux ? std::vector<int>{0, 1} : std::vector<int>{0}) {
            SCOPED_TRACE(std::string(operation.name) + " after " + std::to_string(writes));
            TempDir dir;
            RunResult result;
            {
                FullDisk full(writes);
                result = operation.run(dir.File("out"));
            }
            EXPECT_EQ(result.status, RunStatus::OutputFailed);
            EXPECT_NE(result.message.find("No space left on device"), std::string::npos)
                << result.message;
            EXPECT_NE(result.message.find("; the partial output"), std::string::npos)
                << result.message;
            EXPECT_TRUE(FilesIn(dir.Path()).empty());
        }
    }
    // With room on the disk the same runs succeed: the failures above were the disk's.
    for (const Operation& operation : kOperations) {
        TempDir dir;
        EXPECT_EQ(operation.run(dir.File("out")).status, RunStatus::Ok) << operation.name;
        EXPECT_FALSE(FilesIn(dir.Path()).empty());
    }
}

}  // namespace
