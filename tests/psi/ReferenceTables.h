/*
 * Reads a reference analyser's text table dump into RefTable records and checks a parsed PMT
 * against one of them. ReadReferenceTables walks the file line by line as a small state machine. A
 * table header sets the kind and PID, a section line opens a new RefTable, and later program,
 * stream and descriptor lines fill it through a pointer to whichever descriptor loop is current.
 * ComparePMT checks the header values, the program information loop and each stream in file order.
 * It hands every loop to CompareDescriptors, which matches tag, length and any recorded field
 * checks.
 */
#pragma once
// The PMT and CAT sections of a reference analyser's text tables (*.tables.txt,
// *.tstables.txt), and their comparison with ours.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "psi/PMT.h"

// One field value expected inside a descriptor; occurrence counts earlier fields of the same name
// in that descriptor, so a second language entry in one descriptor has occurrence 1.
struct RefCheck {
    std::string field;
    uint64_t value;
    int occurrence;
};
struct RefDescriptor {
    int tag;
    uint32_t length;
    std::vector<RefCheck> checks;
};
struct RefStream {
    uint32_t type, pid;
    std::vector<RefDescriptor> descriptors;
};
struct RefTable {
    std::string kind;  // "PMT" or "CAT"
    // pcr keeps 0x1FFF when the program line says none, the same value the reader stores for that
    // case.
    uint32_t pid = 0, version = 0, program = 0, pcr = 0x1FFF;
    std::vector<RefDescriptor> info;  // program information, or the CAT's loop
    std::vector<RefStream> streams;
};

// One entry per PMT or CAT section, in the order of the file.
inline std::vector<RefTable> ReadReferenceTables(const std::string& path) {
    std::ifstream in(path);
    const std::regex head(R"(^\* ([^,]+), TID .*PID 0x([0-9A-F]+))");
    const std::regex version(R"(^  Version: (\d+))");
    const std::regex section(R"(^  - Section \d+:)");
    const std::regex program(R"(Program: 0x([0-9A-F]+) .*PCR PID: (?:0x([0-9A-F]+)|none))");
    const std::regex stream(R"(Elementary stream: type 0x([0-9A-F]+) .*PID: 0x([0-9A-F]+))");
    const std::regex descriptor(R"(- Descriptor \d+: .*\(0x([0-9A-F]+), \d+\), (\d+) bytes)");
    const std::regex language(R"(Language: (\w\w\w), Type: 0x([0-9A-F]+))");
    const std::regex hexField(R"((Component tag|Component type|Format identifier): 0x([0-9A-F]+))");
    const std::regex pages(R"(Composition page: 0x([0-9A-F]+) .*Ancillary page: 0x([0-9A-F]+))");
    // Only fields whose reference text names them unambiguously for these tags are checked.
    const std::vector<int> checked = {0x05, 0x0A, 0x50, 0x52, 0x59, 0x6A};

    std::vector<RefTable> tables;
    std::string kind;
    uint32_t pid = 0, tableVersion = 0;
    RefTable* table = nullptr;
    // The descriptor loop that new descriptor lines join: the table's info loop after a section
    // line, the last stream's loop after a stream line. It is set whenever table is, so it is
    // non-null past the !table check.
    std::vector<RefDescriptor>* loop = nullptr;
    // Per-descriptor count of each field name, cleared at every descriptor line; it supplies
    // RefCheck::occurrence.
    std::map<std::string, int> seen;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        // Reads capture group i of the last match as hexadecimal.
        auto hex = [&](int i) { return static_cast<uint32_t>(std::stoul(m[i], nullptr, 16)); };
        auto add = [&](const std::string& field, uint64_t value) {
            // Field checks are recorded only when the current descriptor's tag is in checked;
            // other descriptors keep just their tag and length.
            if (std::find(checked.begin(), checked.end(), loop->back().tag) != checked.end())
                loop->back().checks.push_back({field, value, seen[field]++});
        };
        if (std::regex_search(line, m, head)) {
            // Any other table kind empties kind, so its lines are skipped until the next header;
            // clearing table also skips field lines until the next section line.
            kind = m[1] == "PMT" || m[1] == "CAT" ? m[1].str() : "";
            pid = hex(2);
            table = nullptr;
        } else if (kind.empty()) {
            continue;
        } else if (std::regex_search(line, m, version)) {
            tableVersion = static_cast<uint32_t>(std::stoul(m[1]));
        } else if (std::regex_search(line, m, section)) {
            // Each section gets its own entry with the kind, PID and version last seen, so a table
            // split over several sections yields several entries.
            table = &tables.emplace_back();
            table->kind = kind;
            table->pid = pid;
            table->version = tableVersion;
            loop = &table->info;
        } else if (!table) {
            continue;
        } else if (std::regex_search(line, m, program)) {
            table->program = hex(1);
            table->pcr = m[2].matched ? hex(2) : 0x1FFF;
        } else if (std::regex_search(line, m, stream)) {
            table->streams.push_back({hex(1), hex(2), {}});
            loop = &table->streams.back().descriptors;
        } else if (std::regex_search(line, m, descriptor)) {
            loop->push_back(
                {static_cast<int>(hex(1)), static_cast<uint32_t>(std::stoul(m[2])), {}});
            seen.clear();
        } else if (loop->empty()) {
            continue;
        } else if (std::regex_search(line, m, language)) {
            const std::string code = m[1];
            add("ISO_639_language_code",
                static_cast<uint64_t>(code[0]) << 16 | code[1] << 8 | code[2]);
            // Tag 0x59 names its type field subtitling_type; every other checked tag with a
            // language line gets audio_type.
            add(loop->back().tag == 0x59 ? "subtitling_type" : "audio_type", hex(2));
        } else if (std::regex_search(line, m, pages)) {
            add("composition_page_id", hex(1));
            add("ancillary_page_id", hex(2));
        } else if (std::regex_search(line, m, hexField)) {
            const std::string name = m[1] == "Component tag"    ? "component_tag"
                                     : m[1] == "Component type" ? "component_type"
                                                                : "format_identifier";
            add(name, hex(2));
        }
    }
    return tables;
}

// ASSERT_EQ on the count returns from this function only, so a count mismatch skips the
// per-descriptor checks while the caller goes on. Descriptors are matched by position, and each
// recorded check looks the field up in our record by name and occurrence.
inline void CompareDescriptors(const Tdescriptors& list, const std::vector<RefDescriptor>& want) {
    // Every descriptor of the loop is kept, whatever its tag.
    ASSERT_EQ(list.DescriptorsCount(), static_cast<int32_t>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        const TDescriptorRecord& d = *list.GetDescriptor(static_cast<int32_t>(i));
        EXPECT_EQ(static_cast<int>(d.descriptor_tag), want[i].tag) << i;
        EXPECT_EQ(d.descriptor_length, want[i].length) << i;
        for (const RefCheck& c : want[i].checks)
            EXPECT_EQ(DescriptorField(d, c.field, c.occurrence), c.value) << c.field;
    }
}

inline void ComparePMT(const TProgramMapTable& t, const RefTable& want) {
    EXPECT_EQ(t.version_number, want.version);
    EXPECT_EQ(t.program_number, want.program);
    EXPECT_EQ(t.PCR_PID, want.pcr);
    CompareDescriptors(t.Fdescriptors, want.info);
    ASSERT_EQ(t.ProgramsCount(), static_cast<int32_t>(want.streams.size()));
    // Streams are compared index by index in the order of the reference file.
    for (int32_t s = 0; s < t.ProgramsCount(); ++s) {
        const TProgram& p = *t.GetProgram(s);
        const RefStream& w = want.streams[static_cast<size_t>(s)];
        EXPECT_EQ(p.stream_type, w.type) << s;
        EXPECT_EQ(p.elementary_PID, w.pid) << s;
        CompareDescriptors(p.Fdescriptors, w.descriptors);
    }
}
