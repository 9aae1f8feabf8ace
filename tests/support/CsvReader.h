#pragma once
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

// A CSV file as Python's csv module reads it: rows of fields. Nothing when python3 is missing
// or cannot read the file.
inline std::optional<std::vector<std::vector<std::string>>> ReadCsvWithPython(
    const std::string& path) {
    if (std::system("python3 -c 'import csv' > /dev/null 2>&1") != 0) return std::nullopt;
    TempDir dir;
    // Fields come back separated by 0x1F, rows by 0x1E: neither occurs in the reports.
    const std::string script =
        "import csv,sys\n"
        "rows=csv.reader(open(sys.argv[1],newline='',encoding='utf-8'))\n"
        "open(sys.argv[2],'w',encoding='utf-8',newline='').write("
        "'\\x1e'.join('\\x1f'.join(r) for r in rows))\n";
    WriteWholeFile(dir.File("read.py"), std::vector<uint8_t>(script.begin(), script.end()));
    const std::string command = "python3 '" + dir.File("read.py") + "' '" + path + "' '" +
                                dir.File("out") + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    const auto bytes = ReadWholeFile(dir.File("out"));
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    for (const uint8_t b : bytes) {
        if (b == 0x1E) {
            rows.emplace_back(1);
        } else if (b == 0x1F) {
            rows.back().emplace_back();
        } else {
            rows.back().back() += static_cast<char>(b);
        }
    }
    return rows;
}
