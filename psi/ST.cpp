/*
 * Decodes and draws a stuffing section: only its header fields are read, and its bytes appear as a
 * single data_byte label.
 */
#include "psi/ST.h"

void TMPEGTSSTPacketParserEx::ClearSection() {
    Tstuffing_section& t = Fstuffing_section;
    // data_byte is left untouched because it is never filled or drawn.
    t.table_id = t.section_syntax_indicator = t.reserved_future_use = t.reserved = 0;
    t.section_length = 0;
}

void TMPEGTSSTPacketParserEx::DecodeFields(TBitStream4& bs) {
    Tstuffing_section& t = Fstuffing_section;
    ReadSectionHeader(bs, t.table_id, t.section_syntax_indicator, t.reserved_future_use, t.reserved,
                      t.section_length);
}

void TMPEGTSSTPacketParserEx::DrawFields(SIFieldWriter& w, FieldTree::Node table) {
    const Tstuffing_section& t = Fstuffing_section;
    w.SectionHeader(table, t.table_id, t.section_syntax_indicator, t.reserved_future_use,
                    t.reserved, t.section_length);
    w.Label(table, "data_byte");
}
