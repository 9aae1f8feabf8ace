/*
 * Runs each DVB SI parser. DecodeSection points the bit reader at the section and calls the
 * table's DecodeFields. DrawSection wraps the tree in an SIFieldWriter for DrawFields and then
 * adds the overrun note. ReadDescriptorLoop limits each descriptor loop to the bytes left in the
 * section.
 */
#include "psi/SIParser.h"

#include <algorithm>
#include <string>

void TSIParser::DecodeSection(SectionBytes Section) {
    // This is reset for each section, so the note only ever reports an overrun of the section
    // being drawn.
    FLoopOverrun = 0;
    FBitStream.SetData(Section.data, Section.size);
    DecodeFields(FBitStream);
}

void TSIParser::DrawSection(FieldTree& TreeView, FieldTree::Node TableNode) {
    SIFieldWriter writer(TreeView);
    DrawFields(writer, TableNode);
    if (FLoopOverrun > 0) {
        TreeView.Add(TableNode, "(a descriptor loop runs " + std::to_string(FLoopOverrun) +
                                    " bytes past the end of the section)");
    }
}

void TSIParser::ReadDescriptorLoop(uint32_t length, TDVBdescriptors& list) {
    if (length == 0) return;
    // Clamped at 0, so a reader already past the end hands no bytes to the descriptor parser.
    const int32_t left = std::max(FBitStream.DataSizeLeft(), 0);
    const int32_t inside = std::min(static_cast<int32_t>(length), left);
    if (inside > 0) list.ParseDescriptors(FBitStream.NextByte(), inside);
    // Only the first overrun is kept: with 6 bytes left, a 10-byte loop parses 6 and records 4.
    if (inside < static_cast<int32_t>(length) && FLoopOverrun == 0) {
        FLoopOverrun = static_cast<int32_t>(length) - inside;
    }
    // A loop that runs past the end leaves the reader at the end, where it reads zeros.
    FBitStream.DumpAlignedBytes(inside);
}
