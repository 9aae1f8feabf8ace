/*
 * Decodes and draws the running status section. DecodeFields fills Frunning_status_section_class
 * from the bit reader, and DrawFields lays out the same fields in the same order. The section
 * carries no CRC, so every byte after section_length belongs to the event loop, and each event
 * takes 9 bytes.
 */
#include "psi/RST.h"

#include <string>

void TMPEGTSRSTPacketParserEx::ClearSection() {
    // Entries past the count are never shown, so the header and the count are enough.
    Trunning_status_section_class& t = Frunning_status_section_class;
    t.table_id = t.section_syntax_indicator = t.reserved_future_use_0 = t.reserved = 0;
    t.section_length = 0;
    // DecodeFields appends at the current count, so the count has to be back at 0 before a decode.
    t.FRST_eventCount = 0;
}

void TMPEGTSRSTPacketParserEx::DecodeFields(TBitStream4& bs) {
    Trunning_status_section_class& t = Frunning_status_section_class;
    ReadSectionHeader(bs, t.table_id, t.section_syntax_indicator, t.reserved_future_use_0,
                      t.reserved, t.section_length);
    // Each entry is 16+16+16+16+5+3 = 72 bits, or 9 bytes. A section_length of 20 starts entries
    // with 20, 11 and 2 bytes left, giving 3 entries, and the last of them is partial. The
    // kMaxRSTEvents cap keeps the index inside FRST_event.
    for (int32_t left = static_cast<int32_t>(t.section_length);
         left > 0 && t.FRST_eventCount < kMaxRSTEvents; left -= 9) {
        TRSTEventEntry& e = t.FRST_event[static_cast<size_t>(t.FRST_eventCount++)];
        e.transport_stream_id = bs.ReadBitsDW(16);
        e.original_network_id = bs.ReadBitsDW(16);
        e.service_id = bs.ReadBitsDW(16);
        e.event_id = bs.ReadBitsDW(16);
        e.reserved_future_use = bs.ReadBitsDW(5);
        e.running_status = bs.ReadBitsDW(3);
    }
}

void TMPEGTSRSTPacketParserEx::DrawFields(SIFieldWriter& w, FieldTree::Node table) {
    const Trunning_status_section_class& t = Frunning_status_section_class;
    w.SectionHeader(table, t.table_id, t.section_syntax_indicator, t.reserved_future_use_0,
                    t.reserved, t.section_length);
    // Entries draws the count line and the "events" group, then one "event #i" group for each of
    // the first FRST_eventCount entries.
    w.Entries(table, "event count", "events", "event", t.FRST_event, t.FRST_eventCount,
              [&](FieldTree::Node entry, const TRSTEventEntry& e) {
                  w.Dec(entry, "transport_stream_id", e.transport_stream_id, 16);
                  w.Dec(entry, "original_network_id", e.original_network_id, 16);
                  w.Dec(entry, "service_id", e.service_id, 16);
                  w.Dec(entry, "event_id", e.event_id, 16);
                  w.Bin(entry, "reserved_future_use", e.reserved_future_use, 5);
                  w.Dec(entry, "running_status", e.running_status, 3);
              });
}
