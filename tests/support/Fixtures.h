#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Folder of the shared fixtures: $TESSALY_FIXTURES, else the one beside the source tree.
std::string FixturesDir();

// Full path of a fixture, or empty when it is absent.
std::string FixturePath(const std::string& relative);

// Folder where the build puts the programs and the plug-in.
std::string BinDir();

std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Skips the running test with a visible message when the fixture is absent.
#define TESSALY_FIXTURE(var, relative)             \
    const std::string var = FixturePath(relative); \
    if (var.empty()) GTEST_SKIP() << "fixture not found: " << (relative)
