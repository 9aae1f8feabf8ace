/*
 * Runs the command-line tool through RunCli and checks the packets and tree commands on a
 * 192-byte-packet fixture, row by row and line by line. Every run yields a status, standard output
 * and standard error. Successful runs give status 0. Bad arguments, out-of-range packets or
 * offsets, and files that are not streams give status 2 with nothing on standard output. The table
 * cases also check that --table must match the section's table_id unless --force is given, and
 * that --section reaches the later sections packed into one packet.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace {

using CliRun = CliResult;

// Only forwards to RunCli, so the tests read as command lines.
CliRun Cli(const std::string& arguments) {
    return RunCli(arguments);
}

TEST(PacketsCommand, RowsFromAPacketOn) {
    TESSALY_FIXTURE(ts, "generated/g03_h264_ac3_m2ts.m2ts");
    // --from 1 skips packet 0. Offsets step by 192 (0xC0): 0xC4, 0x184, 0x244.
    const CliRun r = Cli("packets " + Quote(ts) + " --from 1 --count 3");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out,
        "0x00000000000000C4, 0x0000, , , , , 1, 1, 0, PAT, PLD, \n"
        "0x0000000000000184, 0x0100, , , , , 1, 1, 0, PMT, PLD, \n"
        // The video PES start names the picture it begins.
        "0x0000000000000244, 0x1011, 0xE0, 00:00:00.71, 00:00:01.41, , 1, 3, 0, , AF+PLD IDR, \n");
    const std::string all = Cli("packets " + Quote(ts)).out;
    // With no --count the command prints 100 rows; the refused case below shows that 101 is over
    // the limit.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 100);
}

TEST(TreeCommand, IndentedAndFlat) {
    TESSALY_FIXTURE(ts, "generated/g03_h264_ac3_m2ts.m2ts");
    const CliRun indented = Cli("tree " + Quote(ts) + " --packet 1");
    ASSERT_EQ(indented.status, 0);
    // A 192-byte packet's 4-byte prefix comes first.
    EXPECT_EQ(indented.out.rfind("Packet\n  TP_extra_header\n    copy_permission_indicator", 0),
              0u);
    EXPECT_NE(indented.out.find("\n  sync_byte"), std::string::npos);
    EXPECT_NE(indented.out.find("\n  PSI\n    pointer_field"), std::string::npos);
    // Offset 0xC4 is packet 1, the same packet --packet 1 selects, so the flat tree must equal the
    // indented one with its indents removed.
    const CliRun flat = Cli("tree " + Quote(ts) + " --offset 0xC4 --flat");
    ASSERT_EQ(flat.status, 0);
    EXPECT_NE(flat.out.find("\nPSI\npointer_field"), std::string::npos);
    std::string stripped;
    // Strips the leading spaces from each line and keeps its newline. This relies on every line,
    // the last included, ending in a newline.
    for (size_t at = 0; at < indented.out.size();) {
        const size_t end = indented.out.find('\n', at);
        const size_t text = indented.out.find_first_not_of(' ', at);
        stripped += indented.out.substr(text, end + 1 - text);
        at = end + 1;
    }
    EXPECT_EQ(flat.out, stripped);
}

TEST(BrowseCommands, BadInputIsRefused) {
    TESSALY_FIXTURE(ts, "generated/g03_h264_ac3_m2ts.m2ts");
    TESSALY_FIXTURE(notTS, "README.md");
    const std::string file = Quote(ts);
    // Each case must fail with status 2 and print nothing on standard output.
    const char* cases[] = {
        "packets {} --from 5568",  // one past the last packet
        "packets {} --count 101",  // more than one refresh
        "packets {} --from -1",
        "tree {} --packet 5568",
        "tree {} --offset 0xC5",     // not a packet start
        "tree {} --offset 1069060",  // past the end
        "tree {}",                   // neither --packet nor --offset
        "tree {} --packet 1 --offset 0xC4",
        "packets {notts}",
        "tree {notts} --packet 0",
        "packets /nonexistent/file.ts",
    };
    // Each case has at most one placeholder; it is replaced by the quoted path of the fixture it
    // names.
    for (std::string c : cases) {
        if (auto at = c.find("{notts}"); at != std::string::npos) c.replace(at, 7, Quote(notTS));
        if (auto at = c.find("{}"); at != std::string::npos) c.replace(at, 2, file);
        const CliRun r = Cli(c);
        EXPECT_EQ(r.status, 2) << c;
        EXPECT_TRUE(r.out.empty()) << c;
    }
}

// --table refuses a section of another table unless forced; --section reaches the later
// sections of a packet, each without a pointer_field of its own.
TEST(TreeCommand, TableMustMatchTheSectionAndSectionReachesLaterOnes) {
    TESSALY_FIXTURE(si, "external/tsduck-test/input/test-018.ts");
    TESSALY_FIXTURE(wrap, "external/tsduck-test/input/test-182.2.ts");
    const struct {
        std::string args;
        int status;
        std::string inOut;  // expected in standard output (status 0) or error (status 2)
    } cases[] = {
        {Quote(si) + " --packet 18 --table TDT", 2, "table_id 0x42 is not a TDT"},
        {Quote(si) + " --packet 18 --table EIT", 2, "table_id 0x42 is not an EIT"},
        {Quote(si) + " --packet 18 --table SDT", 0, "\n    SDT\n"},
        {Quote(si) + " --packet 18 --table TDT --force", 0, "\n    TDT\n"},
        {Quote(si) + " --packet 18 --force", 2, "--force goes with --table"},
        {Quote(wrap) + " --packet 0 --section 1", 0, "[22.4.2038 23:59:00]"},
        {Quote(wrap) + " --packet 0 --section 2", 0, "\n    TOT\n"},
        {Quote(wrap) + " --packet 0 --section 2 --table TOT", 0, "\n    TOT\n"},
        {Quote(wrap) + " --packet 0 --section 2 --table TDT", 2, "table_id 0x73 is not a TDT"},
        {Quote(wrap) + " --packet 0 --section 3", 2, "starts no section 3"},
        {Quote(wrap) + " --packet 0 --section 0", 2, "--section expects a number from 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = Cli("tree " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The expected text is searched for in standard output on success and in standard error on
        // refusal.
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.inOut), std::string::npos)
            << r.out << r.err;
    }
    // Section 2 starts inside the packet's payload, so its tree has no pointer_field, yet its TOT
    // time still decodes.
    const std::string later = Cli("tree " + Quote(wrap) + " --packet 0 --section 2").out;
    EXPECT_EQ(later.find("pointer_field"), std::string::npos);
    EXPECT_NE(later.find("[22.4.2038 23:59:"), std::string::npos);
}

}  // namespace
