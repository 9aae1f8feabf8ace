/*
 * Decodes and draws the time offset section: the header, a 40-bit UTC_time, a 12-bit descriptor
 * loop length with its descriptors, and CRC_32. Clear zeros every field and empties the descriptor
 * list, so a new decode shows no leftover values.
 */
#include "psi/TOT.h"

void Ttime_offset_section_class::Clear() {
    ClearDescriptors();
    table_id = section_syntax_indicator = reserved_future_use = reserved_0 = 0;
    section_length = reserved_1 = descriptors_loop_length = CRC_32 = 0;
    UTC_time = 0;
}

void TMPEGTSTOTPacketParserEx::DecodeFields(TBitStream4& bs) {
    Ttime_offset_section_class& t = Ftime_offset_section_class;
    ReadSectionHeader(bs, t.table_id, t.section_syntax_indicator, t.reserved_future_use,
                      t.reserved_0, t.section_length);
    // Stored raw; DrawFields formats it through UTCTime.
    t.UTC_time = static_cast<uint64_t>(bs.Read40BitsIntInt64());
    t.reserved_1 = bs.ReadBitsDW(4);
    t.descriptors_loop_length = bs.ReadBitsDW(12);
    // Fills DVBdescriptors from the loop whose length was just read, before the CRC that follows
    // the loop.
    ReadDescriptorLoop(t.descriptors_loop_length, t.DVBdescriptors);
    t.CRC_32 = bs.ReadBitsDW(32);
}

void TMPEGTSTOTPacketParserEx::DrawFields(SIFieldWriter& w, FieldTree::Node table) {
    const Ttime_offset_section_class& t = Ftime_offset_section_class;
    w.SectionHeader(table, t.table_id, t.section_syntax_indicator, t.reserved_future_use,
                    t.reserved_0, t.section_length);
    w.UTCTime(table, "UTC_time", t.UTC_time);
    w.Bin(table, "reserved_1", t.reserved_1, 4);
    w.Dec(table, "descriptors_loop_length", t.descriptors_loop_length, 12);
    w.Descriptors(table, t.descriptors_loop_length, t.DVBdescriptors);
    // Unlike the other tables, the TOT shows its CRC in decimal.
    w.Dec(table, "CRC_32", t.CRC_32, " (32 bits)");
}
