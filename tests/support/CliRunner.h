#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/Fixtures.h"

// Runs tessaly-cli with `args` (already quoted for the shell); captures status and both streams.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::string& path) {
    const auto bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs `program` (a path) with `args` (already quoted for the shell).
inline CliResult RunProgram(const std::string& program, const std::string& args) {
    TempDir dir;
    const std::string command = "'" + program + "' " + args + " >'" + dir.File("out") + "' 2>'" +
                                dir.File("err") + "' </dev/null";
    const int raw = std::system(command.c_str());
    CliResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadText(dir.File("out"));
    r.err = ReadText(dir.File("err"));
    return r;
}

inline CliResult RunCli(const std::string& args) {
    return RunProgram(BinDir() + "/tessaly-cli", args);
}

inline std::string Quote(const std::string& s) {
    return "'" + s + "'";
}
