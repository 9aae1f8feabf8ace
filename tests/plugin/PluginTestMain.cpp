// Settings go to a fresh folder per test process, set before the first QSettings use; the
// widget application lets the settings dialog run on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "tessaly-plugin-test-XXXXXX").string();
    const char* folder = ::mkdtemp(pattern.data());
    if (folder == nullptr) return 2;
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}
