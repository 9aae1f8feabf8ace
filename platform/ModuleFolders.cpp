/*
 * Finds where validator modules live: the running program's folder, read from the kernel's link,
 * and the install folder derived from it by a relative path set at build time. The two collapse
 * into one entry when they normalise to the same text.
 */
#include "platform/ModuleFolders.h"

#include <filesystem>
#include <system_error>

#ifndef TESSALY_MODULES_FROM_BINDIR
#define TESSALY_MODULES_FROM_BINDIR "../lib/tessaly/modules"
#endif

namespace fs = std::filesystem;

namespace {

std::string WithSlash(const fs::path& folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

}  // namespace

std::string ProgramFolder() {
    std::error_code ec;
    // The link holds the executable's absolute path; when it cannot be read the result is empty.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    return self.parent_path().string();
}

std::vector<std::string> ValidationModuleFolders() {
    const std::string program = ProgramFolder();
    if (program.empty()) return {};
    const fs::path installed = (fs::path(program) / TESSALY_MODULES_FROM_BINDIR).lexically_normal();
    std::vector<std::string> folders{WithSlash(program)};
    // Duplicates are skipped so each folder is searched only once.
    if (WithSlash(installed) != folders.front()) folders.push_back(WithSlash(installed));
    return folders;
}

std::string ValidationModulesFolder(const std::string& fileName) {
    const std::vector<std::string> folders = ValidationModuleFolders();
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (fs::is_regular_file(folder + fileName, ec)) return folder;
    }
    // Missing everywhere: the first folder is returned so the caller still gets a path to report.
    return folders.empty() ? std::string() : folders.front();
}
