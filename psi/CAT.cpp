/*
 * Decodes and draws the CAT directly from the section bytes: an eight-byte header, then a
 * descriptor loop up to the CRC, then the CRC at section_length - 1. DecodeSection fills a fixed
 * array of at most kCATMaxDescriptors descriptor records and sets FLoopStop when the array is
 * full. DrawSection shows CA descriptors (tag 0x09) field by field and passes any other tag to the
 * common descriptor drawing. ClearSection resets both the record and the note.
 */
#include "psi/CAT.h"

#include <algorithm>
#include <string>

#include "core/TextFormat.h"
#include "descriptors/DescriptorList.h"
#include "psi/FieldLines.h"

namespace {
constexpr uint32_t kCADescriptorTag = 0x09;
}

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
    // Joins the 16 bits of bytes 3-4 and the two top bits of byte 5 into one 18-bit value, drawn
    // as a single bit string.
    t.reserved2 = s.U16(3) << 2 | s.U8(5) >> 6;
    t.version_number = s.U8(5) >> 1 & 0x1F;
    t.current_next_indicator = s.U8(5) & 1;
    t.section_number = s.U8(6);
    t.last_section_number = s.U8(7);

    // The loop ends before the CRC; the section holds section_length + 3 bytes.
    int32_t at = 8;
    // 9 is the five header bytes after the section_length field plus the 4-byte CRC, and the min
    // keeps the loop inside the bytes actually held. For example, section_length 20 gives 11 loop
    // bytes from offset 8, with the CRC at offsets 19-22.
    int32_t left = std::min(static_cast<int32_t>(t.section_length) - 9, s.size - at);
    while (left > 0) {
        // The capacity is checked before a slot is taken, so CA_descriptors_count never exceeds
        // the array size.
        if (t.CA_descriptors_count == kCATMaxDescriptors) {
            FLoopStop = "(more than 256 descriptors: the rest are not decoded)";
            break;
        }
        TDescriptorRecord& record = t.CA_descriptor[t.CA_descriptors_count++];
        const int32_t advance = DecodeLoopDescriptor(s.data + at, left, record);
        // A non-positive advance means no progress could be made, so the loop stops rather than
        // spinning.
        if (advance <= 0) break;
        at += advance;
        left -= advance;
    }
    // The CRC closes the section, wherever a descriptor_length that lies ended the loop.
    t.CRC_32 = s.U32(static_cast<int32_t>(t.section_length) - 1);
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
    line(table, "section_number", std::to_string(t.section_number), " (8 bits)", 8);
    line(table, "last_section_number", std::to_string(t.last_section_number), " (8 bits)", 8);

    // CA descriptors keep the table's own form; any other descriptor shows as in every loop.
    const FieldTree::Node loop = tree.Add(table, "CA_descriptors");
    // Counts only CA descriptors: a loop of CA, other, CA shows "#0" and "#1", with the other tag
    // drawn between them.
    int32_t caIndex = 0;
    for (int32_t i = 0; i < t.CA_descriptors_count; ++i) {
        const TDescriptorRecord& d = t.CA_descriptor[i];
        if (d.descriptor_tag != kCADescriptorTag) {
            DrawDescriptor(d, tree, loop);
            continue;
        }
        const FieldTree::Node entry = tree.Add(loop, "CA_descriptor #" + std::to_string(caIndex++));
        dec(entry, "descriptor_tag", d.descriptor_tag, 8);
        dec(entry, "descriptor_length", d.descriptor_length, 8);
        // Fields past a short descriptor_length are not there, and are not shown.
        if (const auto v = DescriptorField(d, "CA_system_ID")) dec(entry, "CA_system_ID", *v, 16);
        if (const auto v = DescriptorField(d, "reserved"))
            bin(entry, "reserved", static_cast<uint32_t>(*v), 3);
        if (const auto v = DescriptorField(d, "CA_PID")) dec(entry, "CA_PID", *v, 13);
        // CA_system_ID and CA_PID with their reserved bits take 4 bytes. A descriptor_length of 7
        // therefore leaves 3 private bytes, drawn as 24 bits.
        if (d.descriptor_length > 4) {
            std::string bytes;
            if (const auto data = DescriptorString(d, "private_data_byte")) {
                for (uint8_t b : *data) bytes += ByteToHexStr(b) + " ";
            }
            tree.AddField(entry, FieldLine("private_data_byte", bytes),
                          (int64_t{d.descriptor_length} - 4) * 8);
        }
        if (const char* note = TruncationNote(d)) tree.Add(entry, note);
    }
    if (FLoopStop) tree.Add(loop, FLoopStop);
    // The last four bytes, also when the loop stopped before them.
    tree.SetCursor((int64_t{t.section_length} - 1) * 8);
    line(table, "CRC_32", HexStr(t.CRC_32, 8).substr(2), " (32 bits)", 32);
}
