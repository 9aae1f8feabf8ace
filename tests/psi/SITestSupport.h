#pragma once
// Sections laid out in packets for the service information parser tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/StreamFile.h"

// The sections of a file of whole sections back to back (a compiled table file).
inline std::vector<std::vector<uint8_t>> SplitSections(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> sections;
    for (size_t at = 0; at + 3 <= bytes.size();) {
        const size_t size = 3 + ((bytes[at + 1] & 0x0Fu) << 8 | bytes[at + 2]);
        const size_t end = std::min(bytes.size(), at + size);
        sections.emplace_back(bytes.begin() + static_cast<long>(at),
                              bytes.begin() + static_cast<long>(end));
        at = end;
    }
    return sections;
}

// The section in packets of `pid`: pointer_field 0 in the first, 184 payload bytes each.
inline std::vector<std::vector<uint8_t>> SectionPackets(std::vector<uint8_t> section, uint16_t pid,
                                                        uint8_t cc = 0) {
    section.insert(section.begin(), 0x00);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at < section.size(); at += 184) {
        const size_t end = std::min(section.size(), at + 184);
        packets.push_back(MakePacket(
            PacketFields{pid, at == 0, static_cast<uint8_t>(cc++ & 15),
                         std::vector<uint8_t>(section.begin() + static_cast<long>(at),
                                              section.begin() + static_cast<long>(end))}));
    }
    return packets;
}

template <class Parser>
std::string TreeText(Parser& parser, const char* indent = "  ") {
    FieldTree tree;
    EXPECT_EQ(parser.UpdateTreeViewNode(tree, FieldTree::kTop), S_OK);
    return tree.ToText(indent);
}

// Parses the first of the given packets, the later ones lying in the file after it.
template <class Parser>
HRESULT ParsePackets(Parser& parser, const std::vector<std::vector<uint8_t>>& packets) {
    StreamFile file(LayPackets(packets));
    const std::vector<uint8_t> first = file.Packet(0);
    return parser.ParseData(first.data(), 188, file.Stream(), file.Offset(0));
}

// Lays the section out on `pid` and parses it from its first packet.
template <class Parser>
void ParseSection(Parser& parser, const std::vector<uint8_t>& section, uint16_t pid) {
    EXPECT_EQ(ParsePackets(parser, SectionPackets(section, pid)), S_OK);
}

// Section bytes written field by field, big-endian.
class SectionWriter {
  public:
    SectionWriter& U8(uint32_t v) { return Put(v, 1); }
    SectionWriter& U16(uint32_t v) { return Put(v, 2); }
    SectionWriter& U24(uint32_t v) { return Put(v, 3); }
    SectionWriter& U32(uint32_t v) { return Put(v, 4); }
    SectionWriter& U40(uint64_t v) { return Put(v, 5); }
    SectionWriter& Bytes(const std::vector<uint8_t>& v) {
        bytes_.insert(bytes_.end(), v.begin(), v.end());
        return *this;
    }
    // table_id and a header whose section_length counts the body written after it; `flags`
    // are the top 4 bits of byte 1.
    static SectionWriter Header(uint8_t table_id, uint8_t flags = 0xF) {
        SectionWriter w;
        w.U8(table_id).U16(static_cast<uint32_t>(flags) << 12);
        return w;
    }
    // The bytes with section_length set to what follows it (or to `length` when given).
    std::vector<uint8_t> Done(int length = -1) const {
        std::vector<uint8_t> out = bytes_;
        const int n = length >= 0 ? length : static_cast<int>(out.size()) - 3;
        out[1] = static_cast<uint8_t>((out[1] & 0xF0) | (n >> 8 & 0x0F));
        out[2] = static_cast<uint8_t>(n);
        return out;
    }

  private:
    SectionWriter& Put(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// A network_name_descriptor naming `name`: 2 + name bytes.
inline std::vector<uint8_t> NetworkName(const std::string& name) {
    std::vector<uint8_t> d(2 + name.size());
    d[0] = 0x40;
    d[1] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), d.begin() + 2);
    return d;
}

// The tree text with what lies under each "descriptors" node left out: the descriptors' own
// lines are not these tables' business.
inline std::string WithoutDescriptorContents(const std::string& text) {
    std::string out;
    size_t hideDeeperThan = std::string::npos;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const size_t indent = line.find_first_not_of(' ');
        if (hideDeeperThan != std::string::npos && indent > hideDeeperThan) continue;
        hideDeeperThan = line.compare(indent, std::string::npos, "descriptors") == 0
                             ? indent
                             : std::string::npos;
        out += line + "\n";
    }
    return out;
}
