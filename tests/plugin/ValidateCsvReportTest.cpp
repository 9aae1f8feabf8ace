// tessaly-cli validate --report x.csv: a message holding commas and quotes reads back whole.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/TavrinTestSupport.h"
#include "tests/support/CliRunner.h"
#include "tests/support/CsvReader.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

TEST(ValidateCsvReport, MessageWithCommaReadsBackAsFiveFields) {
    ClearVantorSettings();
    TempDir dir;
    // "Loading File: " names the file, so its name puts a comma and quotes in a message.
    const std::string stream = dir.File("take 1, \"final\".ts");
    WriteWholeFile(stream, MakeStream(40));
    const std::string report = dir.File("x.csv");
    const CliResult run = RunCli("validate " + Quote(stream) + " --report " + Quote(report));
    // 1: the module found defects in the stream; the report is written either way.
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
    const auto rows = ReadCsvWithPython(report);
    if (!rows) GTEST_SKIP() << "python3 not installed: rows not read back";
    ASSERT_GE(rows->size(), 3u);
    EXPECT_EQ((*rows)[0], (std::vector<std::string>{"#", "Module", "Stream", "Type", "Message"}));
    bool named = false;
    for (const auto& row : *rows) {
        ASSERT_EQ(row.size(), 5u);
        if (row[4] == "[102] Loading File: " + stream) named = true;
    }
    EXPECT_TRUE(named);
}
