// The command line as installed: its version, and the validator module found beside the program
// first, else in ../lib/tessaly/modules from the program's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Version.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

TEST(InstalledLayout, VersionIsTheBuildsVersion) {
    const CliResult r = RunCli("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("tessaly-cli ") + TessalyVersion() + "\n");
    EXPECT_NE(std::string(TessalyVersion()).find('.'), std::string::npos);
}

TEST(InstalledLayout, ValidateFindsTheModuleBesideTheProgramThenInstalled) {
    TESSALY_FIXTURE(stream, "generated/g01_h264_aac_spts.ts");
    TempDir prefix;
    const fs::path bin = fs::path(prefix.File("bin"));
    const fs::path modules = fs::path(prefix.File("lib")) / "tessaly" / "modules";
    fs::create_directories(bin);
    fs::create_directories(modules);
    const std::string program = (bin / "tessaly-cli").string();
    fs::copy_file(BinDir() + "/tessaly-cli", program);
    const std::string args = "validate " + Quote(stream);

    const CliResult none = RunProgram(program, args);
    EXPECT_EQ(none.status, 2) << "no module anywhere";
    EXPECT_NE(none.err.find((bin / "Tavrin.qvl").string()), std::string::npos) << none.err;

    fs::copy_file(TAVRIN_MODULE_PATH, modules / "Tavrin.qvl");
    const CliResult installed = RunProgram(program, args);
    // 0 or 1 is a finished validation, whatever it found; 2 a module not found or not usable.
    EXPECT_LE(installed.status, 1) << installed.err;
    EXPECT_NE(installed.out.find("Start validation at"), std::string::npos);

    // A module beside the program comes first, even when it cannot be loaded.
    WriteWholeFile((bin / "Tavrin.qvl").string(), std::vector<uint8_t>(100, 0));
    const CliResult beside = RunProgram(program, args);
    EXPECT_EQ(beside.status, 2);
    EXPECT_NE(beside.err.find((bin / "Tavrin.qvl").string()), std::string::npos) << beside.err;
}
