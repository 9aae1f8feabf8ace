// A bad stretch of the input (EIO) in the middle of a whole-file pass: the pass ends with a
// message naming where and why, and leaves no partial output behind.
#include <gtest/gtest.h>

#include <functional>

#include "analysis/StreamScan.h"
#include "operations/ExtractPIDs.h"
#include "operations/ExtractProgram.h"
#include "operations/PESExtraction.h"
#include "operations/StreamTextDump.h"
#include "tests/support/Fixtures.h"

namespace {

struct ReadFailure {
    explicit ReadFailure(int64_t offset) { File::InjectReadFailure(offset); }
    ~ReadFailure() { File::InjectReadFailure(-1); }
};

}  // namespace

TEST(ReadErrors, EveryWholeFilePassEndsWithTheOffsetAndTheReason) {
    TESSALY_FIXTURE(input, "generated/g01_h264_aac_spts.ts");
    TempDir dir;
    const std::string out = dir.File("out.ts");
    struct Pass {
        const char* name;
        std::function<RunResult()> run;
        std::vector<std::string> outputs;
    };
    const std::vector<Pass> passes = {
        {"extract-pids",
         [&] {
             return RunExtractPIDs(input, {0x100, 0x101}, out);
         },
         {out}},
        {"extract-program", [&] { return RunExtractProgram(input, 1, out); }, {out}},
        {"demux",
         [&] { return RunDemultiplex(input, PayloadKind::ES, out); },
         {dir.File("out.$0100"), dir.File("out.$0101")}},
        {"dump", [&] { return RunStreamTextDump(input, out); }, {out}},
        {"stats",
         [&] {
             StreamOverview overview;
             return ScanStreamFile(input, {}, overview);
         },
         {}},
    };
    // 300000 lies in the middle of the file, in the 4 KiB piece that starts at 299008.
    ReadFailure failure(300000);
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        const RunResult r = pass.run();
        EXPECT_EQ(r.status, RunStatus::BadInput);
        EXPECT_EQ(r.message,
                  "cannot read the input at offset 299008 (0x49000): Input/output error");
        for (const std::string& path : pass.outputs) EXPECT_FALSE(FileExists(path)) << path;
    }
}
