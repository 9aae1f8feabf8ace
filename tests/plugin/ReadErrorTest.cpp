// The validation worker over a file with a bad stretch: the run ends there with one Error that
// names the offset and the system's reason, and the progress still reaches 100.
#include <gtest/gtest.h>

#include <thread>

#include "plugin/MPEG2TSValidationThread.h"
#include "plugin/ValidationSettings.h"
#include "tests/plugin/TavrinTestSupport.h"
#include "tests/support/Fixtures.h"
#include "validation/ReportCollector.h"

namespace {

using Clock = TMPEG2TSValidationThread::Clock;

bool WaitFor(const TMPEG2TSValidationThread& worker, int32_t status) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (worker.GetVGThreadStatus() != status) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Plays the file to its end with a read failing at `badOffset` (-1: none).
std::vector<Delivered> Play(const std::string& path, int64_t badOffset) {
    TReportCollector sink;
    TValidationSettingList list;
    list.SetVantorReport(&sink);
    std::vector<Delivered> delivered;
    {
        TMPEG2TSValidationThread worker;
        worker.SetValidationSettingList(&list);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        EXPECT_EQ(worker.LoadFile(path, deadline), S_OK);
        EXPECT_TRUE(WaitFor(worker, kStatusLoaded));
        File::InjectReadFailure(badOffset);
        EXPECT_EQ(worker.Play(deadline), S_OK);
        double progress = 0;
        while (worker.GetProgress(progress) == S_OK && progress < 100.0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        File::InjectReadFailure(-1);
        EXPECT_EQ(progress, 100.0);
    }
    delivered = Parse(sink.TakeNew());
    return delivered;
}

}  // namespace

TEST(ValidationReadError, EndsTheRunWithOneErrorNamingTheOffset) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    const std::vector<Delivered> clean = Play(path, -1);
    EXPECT_FALSE(HasCheck(clean, kReadErrorCheck));
    EXPECT_TRUE(HasCheck(clean, 700));  // the end-of-file summary

    const std::vector<Delivered> broken = Play(path, 300000);
    const std::vector<Delivered> errors = OfCheck(broken, kReadErrorCheck);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].type, kReportError);
    EXPECT_EQ(errors[0].text,
              "Read error at offset 0x0000000000049000: Input/output error. The rest of the file "
              "was not examined.");
    EXPECT_FALSE(HasCheck(broken, 700));  // no summary for a file not read to its end
    // The packets before the bad stretch were examined as in the clean run.
    EXPECT_TRUE(HasCheck(broken, 201));
}
