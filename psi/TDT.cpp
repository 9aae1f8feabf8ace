/*
 * Decodes and draws the time and date section: the common header, then a 40-bit UTC_time that is
 * kept raw and formatted only when drawn, with DrawFields showing the fields in decode order.
 */
#include "psi/TDT.h"

void TMPEGTSTDTPacketParserEx::DecodeFields(TBitStream4& bs) {
    Ttime_date_section& t = Ftime_date_section;
    ReadSectionHeader(bs, t.table_id, t.section_syntax_indicator, t.reserved_future_use, t.reserved,
                      t.section_length);
    t.UTC_time = static_cast<uint64_t>(bs.Read40BitsIntInt64());
}

void TMPEGTSTDTPacketParserEx::DrawFields(SIFieldWriter& w, FieldTree::Node table) {
    const Ttime_date_section& t = Ftime_date_section;
    w.SectionHeader(table, t.table_id, t.section_syntax_indicator, t.reserved_future_use,
                    t.reserved, t.section_length);
    w.UTCTime(table, "UTC_time", t.UTC_time);
}
