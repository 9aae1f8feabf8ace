/*
 * Decodes and draws the PMT from the section bytes: a twelve-byte header, the program-info
 * descriptor loop, one entry per elementary stream with its own descriptor loop, then the CRC.
 * Each stream becomes a TProgram owned by program_list. A local helper keeps every descriptor loop
 * within the bytes before the CRC and reports when it cut one. The parser records cuts in
 * FProgramInfoCut and FStreamsCut (by stream index) so the drawing can add a note. Drawing moves
 * the cursor past each loop by its declared length, whatever the descriptors used.
 */
#include "psi/PMT.h"

#include <algorithm>
#include <string>

#include "core/NameTables.h"
#include "core/TextFormat.h"
#include "platform/DebugOut.h"
#include "psi/FieldLines.h"

namespace {

// Decodes a descriptor loop of `length` bytes at `at`, keeping to the bytes before the CRC_32.
// Returns true when the length ran past them and the loop was cut.
bool DecodeLoop(SectionBytes s, int32_t at, uint32_t length, Tdescriptors& list) {
    // For example, with size 30, at 12 and length 20, held is 14 (30 - 4 - 12) and a cut is
    // reported. An offset already at or past the CRC gives 0, so nothing is parsed.
    const int64_t held = std::clamp<int64_t>(int64_t{s.size} - 4 - at, 0, length);
    if (held > 0) list.ParseDescriptors(s.data + at, static_cast<int32_t>(held));
    return held < length;
}

constexpr const char* kLoopCut =
    "(the loop length runs past the section: only its bytes are decoded)";

}  // namespace

// Turns an exception while clearing into E_FAIL. The programs are owned through unique_ptr, so
// clearing the list frees them.
HRESULT TProgramMapTable::ClearProgramList() {
    try {
        program_list.clear();
        return S_OK;
    } catch (...) {
        DebugOut("kvz: Error in TProgramMapTable.ClearProgramList call...");
        return E_FAIL;
    }
}

TProgram* TProgramMapTable::GetProgram(int32_t Index) const {
    // An index out of range gives nullptr rather than an exception.
    if (Index < 0 || Index >= ProgramsCount()) return nullptr;
    return program_list[static_cast<size_t>(Index)].get();
}

void TMPEGTSPMTPacketParserEx::ClearSection() {
    TProgramMapTable& t = FProgramMapTable;
    t.Fdescriptors.ClearDescriptors();
    t.ClearProgramList();
    t.table_id = t.section_syntax_indicator = t.zero_bit = t.reserved1 = t.section_length = 0;
    t.program_number = t.reserved2 = t.version_number = t.current_next_indicator = 0;
    t.section_number = t.last_section_number = t.reserved3 = t.PCR_PID = t.reserved4 = 0;
    t.program_info_length = t.CRC_32 = 0;
    FProgramInfoCut = false;
    // Has to be emptied here because decoding only ever appends to it.
    FStreamsCut.clear();
}

void TMPEGTSPMTPacketParserEx::DecodeSection(SectionBytes s) {
    TProgramMapTable& t = FProgramMapTable;
    t.table_id = s.U8(0);
    t.section_syntax_indicator = s.U8(1) >> 7;
    t.zero_bit = s.U8(1) >> 6 & 1;
    t.reserved1 = s.U8(1) >> 4 & 3;
    t.section_length = s.Length12(1);
    t.program_number = s.U16(3);
    t.reserved2 = s.U8(5) >> 6;
    t.version_number = s.U8(5) >> 1 & 0x1F;
    t.current_next_indicator = s.U8(5) & 1;
    t.section_number = s.U8(6);
    t.last_section_number = s.U8(7);
    t.reserved3 = s.U8(8) >> 5;
    t.PCR_PID = s.U16(8) & 0x1FFF;
    t.reserved4 = s.U8(10) >> 4;
    t.program_info_length = s.Length12(10);
    // A zero length parses nothing and leaves FProgramInfoCut unchanged.
    if (t.program_info_length != 0)
        FProgramInfoCut = DecodeLoop(s, 12, t.program_info_length, t.Fdescriptors);

    int32_t at = 12 + static_cast<int32_t>(t.program_info_length);
    // 13 is the nine header bytes after section_length plus the 4-byte CRC. For example,
    // section_length 36 with program_info_length 6 leaves 17 bytes: one stream of 5 fixed bytes
    // plus 12 descriptor bytes.
    int32_t left =
        static_cast<int32_t>(t.section_length) - static_cast<int32_t>(t.program_info_length) - 13;
    while (left > 0) {
        auto program = std::make_unique<TProgram>();
        program->stream_type = s.U8(at);
        program->reserved1 = s.U8(at + 1) >> 5;
        program->elementary_PID = s.U16(at + 1) & 0x1FFF;
        program->reserved2 = s.U8(at + 3) >> 4;
        program->ES_info_length = s.Length12(at + 3);
        if (program->ES_info_length != 0 &&
            DecodeLoop(s, at + 5, program->ES_info_length, program->Fdescriptors))
            FStreamsCut.push_back(t.ProgramsCount());
        // Advances by the declared ES_info_length even when its loop was cut, keeping the walk
        // aligned with the declared layout.
        const int32_t advance = static_cast<int32_t>(program->ES_info_length) + 5;
        t.program_list.push_back(std::move(program));
        at += advance;
        left -= advance;
    }
    // After the last stream; a stream loop that lied would put it past the section.
    t.CRC_32 = s.U32(std::min(at, s.size - 4));
}

void TMPEGTSPMTPacketParserEx::DrawSection(FieldTree& tree, FieldTree::Node table) {
    const TProgramMapTable& t = FProgramMapTable;
    auto dec = [&](FieldTree::Node parent, const char* name, uint32_t value, int bits) {
        AddDecimalLine(tree, parent, name, value, bits);
    };
    auto bin = [&](FieldTree::Node parent, const char* name, uint32_t value, int bits) {
        AddBitsLine(tree, parent, name, value, bits);
    };
    auto pid = [&](FieldTree::Node parent, const char* name, uint32_t value) {
        tree.AddField(parent, FieldLine(name, HexStr(value, 4), BitsSuffix(13)), 13);
    };
    auto descriptors = [&](FieldTree::Node parent, const Tdescriptors& list, uint32_t length,
                           bool cut) {
        const FieldTree::Node node = tree.Add(parent, "descriptors");
        // The loop's start is saved so the cursor can be set to start plus the declared length
        // afterwards; for example, a length of 6 moves it 48 bits on.
        const int64_t loop = tree.Cursor();
        list.TreeViewUpdateDescriptors(tree, node);
        if (cut) tree.Add(node, kLoopCut);
        tree.SetCursor(loop + int64_t{length} * 8);
    };
    dec(table, "table_id", t.table_id, 8);
    dec(table, "section_syntax_indicator", t.section_syntax_indicator, 1);
    dec(table, "zero_bit", t.zero_bit, 1);
    bin(table, "reserved", t.reserved1, 2);
    dec(table, "section_length", t.section_length, 12);
    dec(table, "program_number", t.program_number, 16);
    bin(table, "reserved", t.reserved2, 2);
    dec(table, "version_number", t.version_number, 5);
    dec(table, "current_next_indicator", t.current_next_indicator, 1);
    dec(table, "section_number", t.section_number, 8);
    tree.AddField(
        table, FieldLine("last_section_number", std::to_string(t.last_section_number), " (8 bits)"),
        8);
    bin(table, "reserved", t.reserved3, 3);
    pid(table, "PCR_PID", t.PCR_PID);
    bin(table, "reserved", t.reserved4, 4);
    dec(table, "program_info_length", t.program_info_length, 12);
    if (t.program_info_length != 0)
        descriptors(table, t.Fdescriptors, t.program_info_length, FProgramInfoCut);
    tree.Add(table, FieldLine("streams count", std::to_string(t.ProgramsCount())));
    for (int32_t i = 0; i < t.ProgramsCount(); ++i) {
        // GetProgram cannot return nullptr here, since i stays below ProgramsCount.
        const TProgram& p = *t.GetProgram(i);
        const FieldTree::Node stream = tree.Add(table, "Stream # " + std::to_string(i));
        tree.AddField(stream,
                      FieldLine("stream_type",
                                std::to_string(p.stream_type) + " " + StreamTypeName(p.stream_type),
                                BitsSuffix(8)),
                      8);
        dec(stream, "reserved", p.reserved1, 3);
        pid(stream, "elementary_PID", p.elementary_PID);
        dec(stream, "reserved", p.reserved2, 4);
        dec(stream, "ES_info_length", p.ES_info_length, 12);
        if (p.ES_info_length != 0) {
            // FStreamsCut holds indices into program_list, so a match on i marks this stream's
            // loop as cut.
            const bool cut =
                std::find(FStreamsCut.begin(), FStreamsCut.end(), i) != FStreamsCut.end();
            descriptors(stream, p.Fdescriptors, p.ES_info_length, cut);
        }
    }
    // After the last stream; a stream loop that lied would put it past the section.
    tree.SetCursor(std::min<int64_t>(tree.Cursor(), (int64_t{t.section_length} - 1) * 8));
    tree.AddField(table, FieldLine("CRC_32", HexStr(t.CRC_32, 8), BitsSuffix(32)), 32);
}
