/*
 * Records every field, group and note a parser reports, so tests can look fields up by name and
 * check nesting. Open raises depth and Close lowers it, so depth back at 0 after a parse means
 * every group was closed.
 */
#pragma once
#include <string>
#include <vector>

#include "es/EsFields.h"

// Keeps what a parser reports, to look fields up by name.
struct RecordingSink : EsFieldSink {
    struct Entry {
        std::string name;
        // bit and bits are the reported position and length, both in bits.
        int64_t value, bit, bits;
    };
    std::vector<Entry> fields;
    std::vector<std::string> groups, notes;
    int depth = 0, maxDepth = 0;

    void Open(std::string_view name, int64_t) override {
        groups.emplace_back(name);
        maxDepth = std::max(maxDepth, ++depth);
    }
    void Field(std::string_view name, int64_t value, int64_t bit, int64_t bits,
               std::string_view) override {
        fields.push_back({std::string(name), value, bit, bits});
    }
    void Note(std::string_view text) override { notes.emplace_back(text); }
    void Close() override { --depth; }

    // Returns the first field of that name; the pointer is invalid once fields grows.
    const Entry* Find(const std::string& name) const {
        for (const Entry& e : fields)
            if (e.name == name) return &e;
        return nullptr;
    }
    bool HasNoteContaining(const std::string& part) const {
        for (const std::string& n : notes)
            if (n.find(part) != std::string::npos) return true;
        return false;
    }
};
