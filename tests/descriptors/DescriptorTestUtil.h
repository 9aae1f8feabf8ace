#pragma once
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include "core/FieldTree.h"
#include "core/TextFormat.h"

#include "tests/support/Fixtures.h"

// Bytes from hexadecimal text; blanks are ignored.
inline std::vector<uint8_t> Bytes(std::string_view hex) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        const int v =
            std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10);
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

// The lines of a tree, each without its indentation.
inline std::vector<std::string> Lines(const FieldTree& tree) {
    std::vector<std::string> out;
    std::string text = tree.ToText("");
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

// The sections carried on `pid` in a file of 188-byte packets, gathered by payload_unit_start and
// pointer_field (enough for the small reference packs; no continuity checks).
inline std::vector<std::vector<uint8_t>> SectionsOnPid(const std::string& path, uint16_t pid) {
    const std::vector<uint8_t> file = ReadWholeFile(path);
    std::vector<uint8_t> pending;
    std::vector<std::vector<uint8_t>> sections;
    auto flush = [&] {
        // Split the gathered bytes into complete sections; 0xFF is stuffing.
        size_t at = 0;
        while (at + 3 <= pending.size() && pending[at] != 0xFF) {
            const size_t size = 3 + ((pending[at + 1] & 0x0F) << 8 | pending[at + 2]);
            if (at + size > pending.size()) break;
            sections.emplace_back(pending.begin() + at, pending.begin() + at + size);
            at += size;
        }
        pending.erase(pending.begin(), pending.begin() + at);
    };
    for (size_t p = 0; p + 188 <= file.size(); p += 188) {
        const uint8_t* pkt = &file[p];
        if (pkt[0] != 0x47 || ((pkt[1] & 0x1F) << 8 | pkt[2]) != pid) continue;
        size_t at = 4;
        if (pkt[3] & 0x20) at += 1 + pkt[4];
        if (!(pkt[3] & 0x10) || at >= 188) continue;
        if (pkt[1] & 0x40) {
            const size_t pointer = pkt[at];
            pending.insert(pending.end(), pkt + at + 1,
                           pkt + std::min<size_t>(188, at + 1 + pointer));
            flush();
            pending.clear();
            at += 1 + pointer;
        }
        if (at < 188) pending.insert(pending.end(), pkt + at, pkt + 188);
        flush();
    }
    return sections;
}

// A tree line with the name padding taken out: "name : value suffix".
inline std::string Unpadded(const std::string& line) {
    const size_t colon = line.find(" : ");
    if (colon == std::string::npos) return line;
    size_t end = colon;
    while (end > 0 && line[end - 1] == ' ') --end;
    return line.substr(0, end) + line.substr(colon);
}

// The tree's lines without name padding (and without indentation).
inline std::vector<std::string> UnpaddedLines(const FieldTree& tree) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(tree)) out.push_back(Unpadded(line));
    return out;
}

// Whether `wanted` occur in `lines` in this order (other lines may lie between them).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) {
            std::string all;
            for (const auto& l : lines) all += "  | " + l + "\n";
            return ::testing::AssertionFailure() << "missing in order: \"" << w << "\"\n" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}
