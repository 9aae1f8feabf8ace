/*
 * Decodes and draws the PAT from the section bytes: an eight-byte header, then four-byte program
 * entries up to the CRC. At most kPATMaxPrograms entries are stored, and FProgramsNotStored counts
 * the rest. The drawing skips over those so the CRC line still lands on its own bits.
 */
#include "psi/PAT.h"

#include <algorithm>
#include <string>

#include "core/NameTables.h"
#include "core/TextFormat.h"
#include "psi/FieldLines.h"

void TMPEGTSPATPacketParserEx::ClearSection() {
    FProgramAssociationTable = {};
    FProgramsNotStored = 0;
}

void TMPEGTSPATPacketParserEx::DecodeSection(SectionBytes s) {
    TProgramAssociationTable& t = FProgramAssociationTable;
    t.table_id = s.U8(0);
    t.section_syntax_indicator = s.U8(1) >> 7;
    // Without the syntax indicator none of the following fields are read.
    if (t.section_syntax_indicator != 1) return;
    t.zero_bit = s.U8(1) >> 6 & 1;
    t.reserved1 = s.U8(1) >> 4 & 3;
    t.section_length = s.Length12(1);
    t.transport_stream_id = s.U16(3);
    t.reserved2 = s.U8(5) >> 6;
    t.version_number = s.U8(5) >> 1 & 0x1F;
    t.current_next_indicator = s.U8(5) & 1;
    t.section_number = s.U8(6);
    t.last_section_number = s.U8(7);
    // 9 is the five header bytes after section_length plus the 4-byte CRC; for example,
    // section_length 17 gives (17 - 9) / 4 = 2 programs. Lengths below 9 give zero or a negative
    // count, which the loop treats as none.
    const int32_t announced = (static_cast<int32_t>(t.section_length) - 9) / 4;
    t.program_count = std::min(announced, kPATMaxPrograms);
    FProgramsNotStored = announced - t.program_count;
    for (int32_t i = 0; i < t.program_count; ++i) {
        const int32_t at = 8 + 4 * i;
        t.program_number[i] = s.U16(at);
        t.reserved3[i] = s.U8(at + 2) >> 5;
        t.PID[i] = s.U16(at + 2) & 0x1FFF;
    }
    // The max keeps the CRC offset at 8 when the count is negative. Otherwise the CRC follows
    // every announced entry, stored or not.
    t.CRC32 = s.U32(8 + 4 * std::max(announced, 0));
}

void TMPEGTSPATPacketParserEx::DrawSection(FieldTree& tree, FieldTree::Node table) {
    const TProgramAssociationTable& t = FProgramAssociationTable;
    auto dec = [&](FieldTree::Node parent, const char* name, uint32_t value, int bits) {
        AddDecimalLine(tree, parent, name, value, bits);
    };
    auto bin = [&](FieldTree::Node parent, const char* name, uint32_t value, int bits) {
        AddBitsLine(tree, parent, name, value, bits);
    };
    dec(table, "table_id", t.table_id, 8);
    dec(table, "section_syntax_indicator", t.section_syntax_indicator, 1);
    dec(table, "zero_bit", t.zero_bit, 1);
    bin(table, "reserved", t.reserved1, 2);
    dec(table, "section_length", t.section_length, 12);
    dec(table, "transport_stream_id", t.transport_stream_id, 16);
    bin(table, "reserved", t.reserved2, 2);
    dec(table, "version_number", t.version_number, 5);
    dec(table, "current_next_indicator", t.current_next_indicator, 1);
    dec(table, "section_number", t.section_number, 8);
    dec(table, "last_section_number", t.last_section_number, 8);
    tree.Add(table, FieldLine("program_count", std::to_string(t.program_count)));
    const FieldTree::Node programs = tree.Add(table, "Programs");
    for (int32_t i = 0; i < t.program_count; ++i) {
        const FieldTree::Node entry =
            tree.Add(programs, "Program #" + std::to_string(t.program_number[i]));
        dec(entry, "program_number", t.program_number[i], 16);
        bin(entry, "reserved", t.reserved3[i], 3);
        tree.AddField(
            entry,
            FieldLine("PID", HexStr(t.PID[i], 4) + "[" + PIDRoleName(t.program_number[i]) + "]",
                      BitsSuffix(13)),
            13);
    }
    if (FProgramsNotStored > 0) {
        tree.Add(programs,
                 "(" + std::to_string(FProgramsNotStored) + " more program entries not decoded)");
        // Moves the cursor past the 32 bits of each unstored entry, so the CRC line that follows
        // covers its own bits.
        tree.SkipBits(int64_t{FProgramsNotStored} * 32);
    }
    tree.AddField(table, FieldLine("CRC32", HexStr(t.CRC32, 8), BitsSuffix(32)), 32);
}
