/*
 * Decodes and draws the EIT: a fixed header, then an event loop of section_length - 15 bytes in
 * which each event takes 12 bytes plus its descriptor loop, then the CRC. The event record keeps a
 * fixed-size vector and a count. Clearing therefore resets the header fields, the count and the
 * descriptor lists of the counted events, and decoding overwrites entries in place.
 */
#include "psi/EIT.h"

#include <string>

#include "core/TextFormat.h"

void Tevent_information_section_class::ClearDescriptors() {
    // Empties only the first FEIT_eventCount entries, so it has to run before the count is zeroed,
    // as Clear does.
    ClearEntryDescriptors(FEIT_event, FEIT_eventCount);
}

void Tevent_information_section_class::Clear() {
    // Entries past the count are never shown and a decode sets every field of the ones it
    // counts, so only their lists need emptying.
    ClearDescriptors();
    table_id = section_syntax_indicator = reserved_future_use = reserved_0 = 0;
    section_length = service_id = reserved_1 = version_number = 0;
    current_next_indicator = section_number = last_section_number = 0;
    transport_stream_id = original_network_id = segment_last_section_number = 0;
    last_table_id = CRC_32 = 0;
    FEIT_eventCount = 0;
}

void TMPEGTSEITPacketParserEx::DecodeFields(TBitStream4& bs) {
    Tevent_information_section_class& t = Fevent_information_section_class;
    ReadSectionHeader(bs, t.table_id, t.section_syntax_indicator, t.reserved_future_use,
                      t.reserved_0, t.section_length);
    ReadVersionFields(bs, t.service_id, t.reserved_1, t.version_number, t.current_next_indicator,
                      t.section_number, t.last_section_number);
    t.transport_stream_id = bs.ReadBitsDW(16);
    t.original_network_id = bs.ReadBitsDW(16);
    t.segment_last_section_number = bs.ReadBitsDW(8);
    t.last_table_id = bs.ReadBitsDW(8);
    // The header after section_length takes 11 bytes and the CRC 4, giving 15. For example,
    // section_length 39 leaves 24 bytes, which is two events with empty descriptor loops.
    int32_t left = static_cast<int32_t>(t.section_length) - 15;
    // The cap keeps the index inside the fixed vector. A descriptors_loop_length that overstates
    // the loop drives left to zero or below and ends it.
    while (left > 0 && t.FEIT_eventCount < kMaxEITEvents) {
        TEITEventEntry& e = t.FEIT_event[static_cast<size_t>(t.FEIT_eventCount)];
        e.event_id = bs.ReadBitsDW(16);
        e.start_time = static_cast<uint64_t>(bs.Read40BitsIntInt64());
        e.duration = bs.ReadBitsDW(24);
        e.running_status = bs.ReadBitsDW(3);
        e.free_CA_mode = bs.ReadBitsDW(1);
        e.descriptors_loop_length = bs.ReadBitsDW(12);
        ReadDescriptorLoop(e.descriptors_loop_length, e.DVBdescriptors);
        ++t.FEIT_eventCount;
        // The 12 fixed bytes are 2 for the id, 5 for the start time, 3 for the duration, and 2 for
        // the status, CA mode and loop length.
        left -= 12 + static_cast<int32_t>(e.descriptors_loop_length);
    }
    // Read at wherever the bit stream stands after the last decoded event.
    t.CRC_32 = bs.ReadBitsDW(32);
}

void TMPEGTSEITPacketParserEx::DrawFields(SIFieldWriter& w, FieldTree::Node table) {
    const Tevent_information_section_class& t = Fevent_information_section_class;
    w.SectionHeader(table, t.table_id, t.section_syntax_indicator, t.reserved_future_use,
                    t.reserved_0, t.section_length, "reserved_future_use", "reserved", " (1 bit)");
    w.Dec(table, "service_id", t.service_id, 16);
    w.VersionFields(table, t.reserved_1, t.version_number, t.current_next_indicator,
                    t.section_number, t.last_section_number);
    w.Dec(table, "transport_stream_id", t.transport_stream_id, 16);
    w.Dec(table, "original_network_id", t.original_network_id, 16);
    w.Dec(table, "segment_last_section_number", t.segment_last_section_number, 8);
    w.Dec(table, "last_table_id", t.last_table_id, 8);
    // Hands the events and their count to w.Entries. The callback draws one event's fields in
    // decode order, with the duration shown both as its raw number and formatted.
    w.Entries(table, "events count", "events", "event", t.FEIT_event, t.FEIT_eventCount,
              [&](FieldTree::Node entry, const TEITEventEntry& e) {
                  w.Dec(entry, "event_id", e.event_id, 16);
                  w.UTCTime(entry, "start_time", e.start_time);
                  w.Tree().AddField(
                      entry,
                      FieldLine("duration",
                                std::to_string(e.duration) + " [" + DurationToStr(e.duration) + "]",
                                BitsSuffix(24)),
                      24);
                  w.Dec(entry, "running_status", e.running_status, 3);
                  w.Dec(entry, "free_CA_mode", e.free_CA_mode, 1);
                  w.Dec(entry, "descriptors_loop_length", e.descriptors_loop_length, 12);
                  w.Descriptors(entry, e.descriptors_loop_length, e.DVBdescriptors);
              });
    w.CRC(table, "CRC_32", t.CRC_32);
}
