/*
 * Reads and draws the DIT: the common section header, then one transition flag and seven reserved
 * bits. Nothing follows them, so no loop or CRC is read. Decoding and drawing use the same field
 * order.
 */
#include "psi/DIT.h"

void TMPEGTSDITPacketParserEx::DecodeFields(TBitStream4& bs) {
    Tdiscontinuity_information_section& t = Fdiscontinuity_information_section;
    ReadSectionHeader(bs, t.table_id, t.section_syntax_indicator, t.reserved_future_use_0,
                      t.reserved, t.section_length);
    t.transition_flag = bs.ReadBitsDW(1);
    t.reserved_future_use_1 = bs.ReadBitsDW(7);
}

void TMPEGTSDITPacketParserEx::DrawFields(SIFieldWriter& w, FieldTree::Node table) {
    const Tdiscontinuity_information_section& t = Fdiscontinuity_information_section;
    w.SectionHeader(table, t.table_id, t.section_syntax_indicator, t.reserved_future_use_0,
                    t.reserved, t.section_length);
    w.Dec(table, "transition_flag", t.transition_flag, 1);
    w.Bin(table, "reserved_future_use", t.reserved_future_use_1, 7);
}
