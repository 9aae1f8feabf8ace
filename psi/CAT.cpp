#include "psi/CAT.h"

#include <string>

#include "core/TextFormat.h"
#include "descriptors/MPEGDescriptors.h"
#include "psi/FieldLines.h"

void TMPEGTSCATPacketParserEx::ClearSection() {
    FConditionalAccessTable = {};
    FLoopStop = nullptr;
}

void TMPEGTSCATPacketParserEx::DecodeSection(SectionBytes s) {
    TConditionalAccessTable& t = FConditionalAccessTable;
    t.table_id = s.U8(0);
    t.section_syntax_indicator = s.U8(1) >> 7;
    t.zero_bit = s.U8(1) >> 6 & 1;
    t.reserved1 = s.U8(1) >> 4 & 3;
    t.section_length = s.Length12(1);
    t.reserved2 = s.U16(3) << 2 | s.U8(5) >> 6;
    t.version_number = s.U8(5) >> 1 & 0x1F;
    t.current_next_indicator = s.U8(5) & 1;
    t.section_number = s.U8(6);
    t.last_section_number = s.U8(7);

    // The loop ends before the CRC; the section holds section_length + 3 bytes.
    int32_t at = 8;
    int32_t left = static_cast<int32_t>(t.section_length) - 9;
    while (left > 0) {
        if (t.CA_descriptors_count == kCATMaxDescriptors) {
            FLoopStop = "(more than 256 CA descriptors: the rest are not decoded)";
            return;
        }
        TDescriptorRecord& record = t.CA_descriptor[t.CA_descriptors_count];
        if (!s.Has(at, left) || !Parse_CA_descriptor(s.data + at, left, record)) {
            record = {};
            return;  // the CRC stays unread, as the loop never reached it
        }
        const int32_t advance = static_cast<int32_t>(record.descriptor_length) + 2;
        at += advance;
        left -= advance;
        ++t.CA_descriptors_count;
    }
    t.CRC_32 = s.U32(at);
}

void TMPEGTSCATPacketParserEx::DrawSection(FieldTree& tree, FieldTree::Node table) {
    const TConditionalAccessTable& t = FConditionalAccessTable;
    auto line = [&](FieldTree::Node parent, const char* name, const std::string& value,
                    const char* suffix,
                    int bits) { tree.AddField(parent, FieldLine(name, value, suffix), bits); };
    auto dec = [&](FieldTree::Node parent, const char* name, uint64_t value, int bits) {
        AddDecimalLine(tree, parent, name, value, bits);
    };
    auto bin = [&](FieldTree::Node parent, const char* name, uint32_t value, int bits) {
        AddBitsLine(tree, parent, name, value, bits);
    };
    dec(table, "table_id", t.table_id, 8);
    dec(table, "section_syntax_indicator", t.section_syntax_indicator, 1);
    dec(table, "zero_bit", t.zero_bit, 1);
    bin(table, "reserved1", t.reserved1, 2);
    dec(table, "section_length", t.section_length, 12);
    bin(table, "reserved2", t.reserved2, 18);
    dec(table, "version_number", t.version_number, 5);
    dec(table, "current_next_indicator", t.current_next_indicator, 1);
    line(table, "section_number", std::to_string(t.section_number), " (8 bit)", 8);
    line(table, "last_section_number", std::to_string(t.last_section_number), " (8 bit)", 8);

    const FieldTree::Node loop = tree.Add(table, "CA_descriptors");
    for (int32_t i = 0; i < t.CA_descriptors_count; ++i) {
        const TDescriptorRecord& d = t.CA_descriptor[i];
        const FieldTree::Node entry = tree.Add(loop, "CA_descriptor #" + std::to_string(i));
        dec(entry, "descriptor_tag", d.descriptor_tag, 8);
        dec(entry, "descriptor_length", d.descriptor_length, 8);
        dec(entry, "CA_system_ID", DescriptorField(d, "CA_system_ID").value_or(0), 16);
        bin(entry, "reserved", static_cast<uint32_t>(DescriptorField(d, "reserved").value_or(0)),
            3);
        dec(entry, "CA_PID", DescriptorField(d, "CA_PID").value_or(0), 13);
        if (d.descriptor_length > 4) {
            std::string bytes;
            if (const auto data = DescriptorString(d, "private_data_byte")) {
                for (uint8_t b : *data) bytes += ByteToHexStr(b) + " ";
            }
            tree.AddField(entry, FieldLine("private_data_byte", bytes),
                          (int64_t{d.descriptor_length} - 4) * 8);
        }
    }
    if (FLoopStop) tree.Add(loop, FLoopStop);
    // The last four bytes, also when the loop stopped before them.
    tree.SetCursor((int64_t{t.section_length} - 1) * 8);
    line(table, "CRC_32", HexStr(t.CRC_32, 8).substr(2), " (32 bit)", 32);
}
