/*
 * Recognizes splice_info_sections in payloads and decodes or draws them through one SpliceWalk,
 * which gets no tree for decoding and the caller's tree for drawing. The parser keeps its own copy
 * of the section bytes, so a later draw reads that copy.
 */
#include "psi/SCTE35.h"

#include <algorithm>

#include "operations/MPEG_CRC.h"
#include "psi/SpliceWalk.h"

bool StartsSpliceInfoSection(const uint8_t* payload, int32_t size) {
    if (payload == nullptr || size < 1) return false;
    // payload[0] is the pointer_field, so the section starts right after the bytes it skips; with
    // a pointer of 0, table_id is payload[1].
    const int32_t at = 1 + payload[0];
    if (at + 4 > size || payload[at] != kSpliceInfoTableId || (payload[at + 1] & 0xC0) != 0 ||
        payload[at + 3] != 0)
        return false;
    // section_length is the low 12 bits of the next two bytes, plus the 3 header bytes: a
    // section_length of 17 makes a 20-byte section.
    const int32_t length = 3 + ((payload[at + 1] & 0x0F) << 8 | payload[at + 2]);
    // The MPEG CRC over a whole section, CRC_32 included, comes to 0 when it is correct; a section
    // that runs past the payload is accepted without the check.
    return at + length > size || MPEGCRC32(payload + at, length) == 0;
}

TSpliceCue DecodeSpliceInfo(SectionBytes section) {
    TSpliceCue cue;
    SpliceWalk(section, cue, nullptr).Section(-1);
    return cue;
}

TSpliceCue DrawSpliceInfo(SectionBytes section, FieldTree& tree, FieldTree::Node table) {
    TSpliceCue cue;
    SpliceWalk(section, cue, &tree).Section(table);
    return cue;
}

void TMPEGTSSCTE35PacketParserEx::ClearSection() {
    FCue = {};
    FSize = 0;
}

void TMPEGTSSCTE35PacketParserEx::DecodeSection(SectionBytes s) {
    // Sizes are clamped to 0 at the low end and to FBytes' 4098 bytes at the high end.
    FSize = std::clamp<int32_t>(s.size, 0, static_cast<int32_t>(FBytes.size()));
    if (FSize > 0) std::copy_n(s.data, FSize, FBytes.begin());
    FCue = DecodeSpliceInfo(SectionBytes{FBytes.data(), FSize});
}

void TMPEGTSSCTE35PacketParserEx::DrawSection(FieldTree& tree, FieldTree::Node table) {
    tree.SetCursor(0);
    DrawSpliceInfo(SectionBytes{FBytes.data(), FSize}, tree, table);
}
