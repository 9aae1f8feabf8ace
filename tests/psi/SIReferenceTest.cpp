// The service information parsers against the reference tables printed by another analyser
// for the same sections: ids, versions, loops, service and event fields, dates and times.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "core/TextFormat.h"
#include "psi/BAT.h"
#include "psi/DIT.h"
#include "psi/EIT.h"
#include "psi/NIT.h"
#include "psi/RST.h"
#include "psi/SDT.h"
#include "psi/SIT.h"
#include "psi/TDT.h"
#include "psi/TOT.h"
#include "tests/psi/ReferenceXML.h"
#include "tests/psi/SITestSupport.h"

namespace {

// Formats ids the way the reference spells them by passing the digit count straight to HexStr: 4
// digits for the 16-bit ids and 2 for last_table_id.
std::string Hex(uint32_t value, int digits) {
    return HexStr(value, digits);
}
// Any nonzero field value counts as "true", so a flag kept as raw bits still compares equal to the
// reference's boolean.
std::string Bool(uint32_t value) {
    return value ? "true" : "false";
}
std::string RunningStatus(uint32_t value) {
    // running_status is a 3-bit field. Values 0 to 5 get the reference's names, and 6 or 7 fall
    // back to decimal digits, so 7 becomes "7".
    static const char* const names[] = {"undefined", "not-running", "starting",
                                        "pausing",   "running",     "off-air"};
    return value < 6 ? names[value] : std::to_string(value);
}

// "2017-09-12 14:27:12" as the trees show it: "12.9.2017 14:27:12".
std::string TreeDate(const std::string& reference) {
    // The %d conversions drop leading zeros, so "2017-09-12" gives day 12 and month 9. Text that
    // does not split into four fields, an empty attribute for one, comes back unchanged and is
    // compared as it is. rest takes at most 15 characters of the time.
    int y = 0, mo = 0, d = 0;
    char rest[16] = {};
    if (std::sscanf(reference.c_str(), "%d-%d-%d %15s", &y, &mo, &d, rest) != 4) return reference;
    return std::to_string(d) + "." + std::to_string(mo) + "." + std::to_string(y) + " " + rest;
}

// Only these child kinds are paired one by one with our loop entries. Any other child the
// reference prints under a table is left out of both the count and the comparison.
bool IsEntry(const std::string& name) {
    return name == "transport_stream" || name == "service" || name == "event";
}

// Lays the section out on `pid` and parses it. A parser that does not reach Decoded fails the test
// without stopping it. The parser itself is returned, so a caller can read its decoded fields in
// the same expression.
template <class Parser>
Parser& Decode(Parser& parser, const std::vector<uint8_t>& section, uint16_t pid) {
    ParseSection(parser, section, pid);
    EXPECT_EQ(parser.State(), TSectionParser::SectionState::Decoded);
    return parser;
}

// The section decoded by its parser, described in the reference's terms. `current` is false for
// a section that is not yet in force (the reference leaves those out).
struct Decoded {
    // Table name, attributes, and one child per loop entry in the order the section carries them.
    Element table;
    bool current = true;
    std::string key;  // sections with the same key belong to one table
};

// Chooses a branch by the table_id byte, so `s` must hold at least one byte. Each branch builds
// its own parser and reads every field before the branch ends. Table ids with no branch give
// nullopt, and the test skips those sections.
std::optional<Decoded> DecodeForReference(const std::vector<uint8_t>& s) {
    Decoded out;
    Element& t = out.table;
    const uint8_t tid = s[0];
    // Appends a named child and returns its attribute map for immediate assignment. The reference
    // holds only until the next push_back, because the vector may reallocate, so each call fills
    // its map at once.
    auto child = [&](const char* name) -> std::map<std::string, std::string>& {
        t.children.push_back(Element{name, {}, {}});
        return t.children.back().attrs;
    };
    if (tid == 0x40 || tid == 0x41 || tid == 0x4A) {
        // Both parsers live in this branch's scope, outside the conditional, so that the section
        // `x` refers to outlives the statement that picks it.
        TMPEGTSNITPacketParserEx nit;
        TMPEGTSBATPacketParserEx bat;
        const TTransportStreamLoopSection& x =
            tid == 0x4A ? Decode(bat, s, 0x0011).Section() : Decode(nit, s, 0x0010).Section();
        t.name = tid == 0x4A ? "BAT" : "NIT";
        t.attrs = {{"version", std::to_string(x.version_number)},
                   {tid == 0x4A ? "bouquet_id" : "network_id", Hex(x.network_or_bouquet_id, 4)}};
        // 0x40 marks the actual network and 0x41 another one. The BAT has no such attribute, so
        // none is added for it.
        if (tid != 0x4A) t.attrs["actual"] = Bool(tid == 0x40);
        for (int32_t i = 0; i < x.FTransport_streamCount; ++i) {
            const auto& e = x.FTransport_stream[static_cast<size_t>(i)];
            child("transport_stream") = {{"transport_stream_id", Hex(e.transport_stream_id, 4)},
                                         {"original_network_id", Hex(e.original_network_id, 4)}};
        }
        // A section with current_next_indicator 0 is marked here and dropped by the test, because
        // the reference only prints tables in force.
        out.current = x.current_next_indicator != 0;
        // The key is table_id/id, for example "64/12289" for an actual NIT of network 0x3001. The
        // test merges consecutive sections that share a key into one table.
        out.key = std::to_string(tid) + "/" + std::to_string(x.network_or_bouquet_id);
    } else if (tid == 0x42 || tid == 0x46) {
        TMPEGTSSDTPacketParserEx parser;
        const auto& x = Decode(parser, s, 0x0011).Fservice_description_section_class;
        t.name = "SDT";
        t.attrs = {{"version", std::to_string(x.version_number)},
                   {"transport_stream_id", Hex(x.transport_stream_id, 4)},
                   {"original_network_id", Hex(x.original_network_id, 4)},
                   {"actual", Bool(tid == 0x42)}};
        for (int32_t i = 0; i < x.FSDT_serviceCount; ++i) {
            const auto& e = x.FSDT_service[static_cast<size_t>(i)];
            child("service") = {{"service_id", Hex(e.service_id, 4)},
                                {"EIT_schedule", Bool(e.EIT_schedule_flag)},
                                {"EIT_present_following", Bool(e.EIT_present_following_flag)},
                                {"CA_mode", Bool(e.free_CA_mode)},
                                {"running_status", RunningStatus(e.running_status)}};
        }
        out.current = x.current_next_indicator != 0;
        // SDT sections merge by table_id and transport_stream_id.
        out.key = std::to_string(tid) + "/" + std::to_string(x.transport_stream_id);
    } else if (tid >= 0x4E && tid <= 0x6F) {
        TMPEGTSEITPacketParserEx parser;
        const auto& x = Decode(parser, s, 0x0012).Fevent_information_section_class;
        t.name = "EIT";
        // Table ids 0x4E and 0x4F are present/following ("pf"), and schedule ids print their low
        // nibble, so 0x61 gives "1". Only 0x4E and 0x50 to 0x5F are marked actual.
        t.attrs = {{"version", std::to_string(x.version_number)},
                   {"service_id", Hex(x.service_id, 4)},
                   {"transport_stream_id", Hex(x.transport_stream_id, 4)},
                   {"original_network_id", Hex(x.original_network_id, 4)},
                   {"last_table_id", Hex(x.last_table_id, 2)},
                   {"actual", Bool(tid == 0x4E || (tid >= 0x50 && tid <= 0x5F))},
                   {"type", tid <= 0x4F ? "pf" : std::to_string(tid & 0x0F)}};
        for (int32_t i = 0; i < x.FEIT_eventCount; ++i) {
            const auto& e = x.FEIT_event[static_cast<size_t>(i)];
            child("event") = {{"event_id", Hex(e.event_id, 4)},
                              {"start_time", MJDUTCToStr(e.start_time)},
                              {"duration", DurationToStr(e.duration)},
                              {"running_status", RunningStatus(e.running_status)},
                              {"CA_mode", Bool(e.free_CA_mode)}};
        }
        out.current = x.current_next_indicator != 0;
        // The EIT key holds only table_id and service_id.
        out.key = std::to_string(tid) + "/" + std::to_string(x.service_id);
    } else if (tid == 0x70) {
        // TDT and TOT sections keep current true and get an empty key, so each one forms a table
        // of its own.
        TMPEGTSTDTPacketParserEx parser;
        t.name = "TDT";
        t.attrs = {
            {"UTC_time", MJDUTCToStr(Decode(parser, s, 0x0014).Ftime_date_section.UTC_time)}};
    } else if (tid == 0x73) {
        TMPEGTSTOTPacketParserEx parser;
        t.name = "TOT";
        t.attrs = {{"UTC_time",
                    MJDUTCToStr(Decode(parser, s, 0x0014).Ftime_offset_section_class.UTC_time)}};
    } else if (tid == 0x71) {
        // The RST has no version and no key. Every section is its own table, with one child per
        // 9-byte event.
        TMPEGTSRSTPacketParserEx parser;
        const auto& x = Decode(parser, s, 0x0013).Frunning_status_section_class;
        t.name = "RST";
        for (int32_t i = 0; i < x.FRST_eventCount; ++i) {
            const auto& e = x.FRST_event[static_cast<size_t>(i)];
            child("event") = {{"transport_stream_id", Hex(e.transport_stream_id, 4)},
                              {"original_network_id", Hex(e.original_network_id, 4)},
                              {"service_id", Hex(e.service_id, 4)},
                              {"event_id", Hex(e.event_id, 4)},
                              {"running_status", RunningStatus(e.running_status)}};
        }
    } else if (tid == 0x7E) {
        TMPEGTSDITPacketParserEx parser;
        t.name = "discontinuity_information_table";
        t.attrs = {
            {"transition",
             Bool(Decode(parser, s, 0x001E).Fdiscontinuity_information_section.transition_flag)}};
    } else if (tid == 0x7F) {
        TMPEGTSSITPacketParserEx parser;
        const auto& x = Decode(parser, s, 0x001F).Fselection_information_section_class;
        t.name = "selection_information_table";
        t.attrs = {{"version", std::to_string(x.version_number)}};
        for (int32_t i = 0; i < x.FSIT_serviceCount; ++i) {
            const auto& e = x.FSIT_service[static_cast<size_t>(i)];
            child("service") = {{"service_id", Hex(e.service_id, 4)},
                                {"running_status", RunningStatus(e.running_status)}};
        }
        // The SIT gets no key, so two SIT sections in a row are compared as separate tables.
        out.current = x.current_next_indicator != 0;
    } else {
        // For example, a PAT section (table_id 0) ends here and is not compared.
        return std::nullopt;
    }
    return out;
}

// Checks each of our attributes against the reference attribute of the same name. Attributes that
// only the reference has go unchecked. ASSERT_NE returns from this helper only, so a missing name
// stops checking this element while the test goes on. Dates from the reference are rewritten by
// TreeDate before comparing.
void ExpectAttributesAgree(const std::map<std::string, std::string>& ours,
                           const std::map<std::string, std::string>& reference,
                           const std::string& where) {
    for (const auto& [name, value] : ours) {
        const auto found = reference.find(name);
        ASSERT_NE(found, reference.end()) << where << ": no " << name << " in the reference";
        const bool isDate = name == "UTC_time" || name == "start_time";
        EXPECT_EQ(value, isDate ? TreeDate(found->second) : found->second) << where << " " << name;
    }
}

// For each pack, decodes the compiled sections, merges them into tables, and compares the tables
// in order with the reference's SI tables. Counts, names and attributes must agree, and loop
// entries are paired by position.
TEST(SIReference, PacksAgreeWithTheirReferenceTables) {
    const std::string packs = FixturePath("external/tsduck-test/si-packs");
    // A missing fixture directory skips the test instead of failing it.
    if (packs.empty()) GTEST_SKIP() << "fixture not found: si-packs";
    int tablesCompared = 0;
    for (const auto& dir : std::filesystem::directory_iterator(packs)) {
        const std::string name = dir.path().filename().string();
        const std::string compiled = dir.path() / (name + ".compile.bin");
        const std::string tables = dir.path() / (name + ".tstables.xml");
        // A directory without both files is passed over and adds nothing to tablesCompared.
        if (!std::filesystem::exists(compiled) || !std::filesystem::exists(tables)) continue;
        // Our sections, consecutive sections of one table merged as the reference shows them.
        std::vector<Element> ours;
        std::string lastKey;
        // SplitSections cuts a truncated last section at the end of the file rather than dropping
        // it.
        for (const auto& section : SplitSections(ReadWholeFile(compiled))) {
            auto decoded = DecodeForReference(section);
            // Dropped sections leave lastKey alone, so sections of one table on either side of a
            // not-yet-current section still merge.
            if (!decoded || !decoded->current) continue;
            // An empty key never merges, even when two TDT or RST sections follow each other.
            if (!decoded->key.empty() && decoded->key == lastKey) {
                auto& into = ours.back().children;
                into.insert(into.end(), decoded->table.children.begin(),
                            decoded->table.children.end());
                continue;
            }
            lastKey = decoded->key;
            ours.push_back(std::move(decoded->table));
        }
        std::vector<Element> reference;
        for (auto& e : ReadReferenceXML(tables)) {
            // Only the kinds DecodeForReference produces are kept, so the positions of our tables
            // and of the reference tables line up.
            static const std::set<std::string> kinds{"NIT",
                                                     "BAT",
                                                     "SDT",
                                                     "EIT",
                                                     "TDT",
                                                     "TOT",
                                                     "RST",
                                                     "discontinuity_information_table",
                                                     "selection_information_table"};
            if (kinds.count(e.name)) reference.push_back(std::move(e));
        }
        // Tables are paired by index, so a count mismatch would misalign every later pair. It ends
        // the test at once.
        ASSERT_EQ(ours.size(), reference.size()) << name;
        for (size_t i = 0; i < ours.size(); ++i) {
            const std::string where = name + " table " + std::to_string(i) + " " + ours[i].name;
            ASSERT_EQ(ours[i].name, reference[i].name) << where;
            ExpectAttributesAgree(ours[i].attrs, reference[i].attrs, where);
            std::vector<const Element*> entries;
            for (const auto& c : reference[i].children) {
                if (IsEntry(c.name)) entries.push_back(&c);
            }
            // The entry counts must match before ours[i].children[k] can be paired with
            // entries[k].
            ASSERT_EQ(ours[i].children.size(), entries.size()) << where;
            for (size_t k = 0; k < entries.size(); ++k) {
                ExpectAttributesAgree(ours[i].children[k].attrs, entries[k]->attrs,
                                      where + " entry " + std::to_string(k));
            }
            // Counts pairs whose checks ran, whether or not an EXPECT inside them failed.
            ++tablesCompared;
        }
    }
    // test-005, 015, 037, 053, 055, 067, 115 and 134 hold tables of these kinds.
    EXPECT_GE(tablesCompared, 17);
}

}  // namespace
