/*
 * Resolves the fixture and program folders from build-time macros or the environment, moves whole
 * files as raw bytes, and gives each TempDir its own mkdtemp folder, removed recursively on
 * destruction.
 */
#include "tests/support/Fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::string FixturesDir() {
    // An unset or empty variable falls back to the build-time folder.
    if (const char* env = std::getenv("TESSALY_FIXTURES"); env && *env) return env;
    return TESSALY_FIXTURES_DIR;
}

std::string FixturePath(const std::string& relative) {
    const fs::path path = fs::path(FixturesDir()) / relative;
    std::error_code ec;
    // Filesystem errors count as absent, which gives the empty string that TESSALY_FIXTURE skips
    // on.
    return fs::exists(path, ec) ? path.string() : std::string();
}

std::string BinDir() {
    return TESSALY_BIN_DIR;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as no bytes.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tessaly-test-XXXXXX").string();
    // When mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}
