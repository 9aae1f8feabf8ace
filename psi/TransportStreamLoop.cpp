/*
 * Decodes and draws a section laid out as a header, a 16-bit id, a first descriptor loop, then a
 * loop of transport stream entries, each with its own descriptors. FNames supplies the labels
 * drawn for the id and the first descriptor length. Entries go into a fixed array, and
 * FTransport_streamCount says how many are filled. DecodeFields fills FSection in bit order, and
 * DrawFields shows the same fields in the same order from the stored values.
 */
#include "psi/TransportStreamLoop.h"

#include <string>

// Empties the section's own descriptor list, then the entries' lists, given the entry array and
// its current count.
void TTransportStreamLoopSection::ClearDescriptors() {
    DVBdescriptors.ClearDescriptors();
    ClearEntryDescriptors(FTransport_stream, FTransport_streamCount);
}

void TTransportStreamLoopSection::Clear() {
    // Entries past the count are never shown and a decode sets every field of the ones it
    // counts, so only their lists need emptying.
    ClearDescriptors();
    table_id = section_syntax_indicator = reserved_future_use_0 = reserved_0 = 0;
    section_length = network_or_bouquet_id = reserved_1 = version_number = 0;
    current_next_indicator = section_number = last_section_number = 0;
    reserved_future_use_1 = descriptors_length = reserved_future_use = 0;
    transport_stream_loop_length = CRC_32 = 0;
    // Reset last, after ClearDescriptors has used the count.
    FTransport_streamCount = 0;
}

void TTransportStreamLoopParser::DecodeFields(TBitStream4& bs) {
    TTransportStreamLoopSection& t = FSection;
    ReadSectionHeader(bs, t.table_id, t.section_syntax_indicator, t.reserved_future_use_0,
                      t.reserved_0, t.section_length);
    ReadVersionFields(bs, t.network_or_bouquet_id, t.reserved_1, t.version_number,
                      t.current_next_indicator, t.section_number, t.last_section_number);
    t.reserved_future_use_1 = bs.ReadBitsDW(4);
    t.descriptors_length = bs.ReadBitsDW(12);
    ReadDescriptorLoop(t.descriptors_length, t.DVBdescriptors);
    t.reserved_future_use = bs.ReadBitsDW(4);
    t.transport_stream_loop_length = bs.ReadBitsDW(12);
    // Counts down in bytes, and each entry takes 6 fixed bytes plus its descriptors. Example: a
    // loop length of 20 with entries of 4 and 2 descriptor bytes leaves 20-10-8 = 2 after two
    // entries, which is still above 0, so a third entry is read.
    int32_t left = static_cast<int32_t>(t.transport_stream_loop_length);
    // The loop also stops when the fixed array is full at kMaxTransportStreams entries.
    while (left > 0 && t.FTransport_streamCount < kMaxTransportStreams) {
        TTransportStreamEntry& e =
            t.FTransport_stream[static_cast<size_t>(t.FTransport_streamCount)];
        e.transport_stream_id = bs.ReadBitsDW(16);
        e.original_network_id = bs.ReadBitsDW(16);
        e.reserved_future_use = bs.ReadBitsDW(4);
        e.transport_descriptors_length = bs.ReadBitsDW(12);
        ReadDescriptorLoop(e.transport_descriptors_length, e.DVBdescriptors);
        ++t.FTransport_streamCount;
        left -= 6 + static_cast<int32_t>(e.transport_descriptors_length);
    }
    t.CRC_32 = bs.ReadBitsDW(32);
}

void TTransportStreamLoopParser::DrawFields(SIFieldWriter& w, FieldTree::Node table) {
    const TTransportStreamLoopSection& t = FSection;
    w.SectionHeader(table, t.table_id, t.section_syntax_indicator, t.reserved_future_use_0,
                    t.reserved_0, t.section_length);
    w.Dec(table, FNames.idName, t.network_or_bouquet_id, 16);
    w.VersionFields(table, t.reserved_1, t.version_number, t.current_next_indicator,
                    t.section_number, t.last_section_number);
    w.Bin(table, "reserved_future_use", t.reserved_future_use_1, 4);
    w.Dec(table, FNames.descriptorsLengthName, t.descriptors_length, 12);
    w.Descriptors(table, t.descriptors_length, t.DVBdescriptors);
    w.Bin(table, "reserved_future_use", t.reserved_future_use, 4);
    w.Dec(table, "transport_stream_loop_length", t.transport_stream_loop_length, 12);
    // Draws the first FTransport_streamCount entries, calling the lambda with each entry's node to
    // show its fields in decode order.
    w.Entries(table, "transport stream count", "transport_streams", "transport_stream",
              t.FTransport_stream, t.FTransport_streamCount,
              [&](FieldTree::Node entry, const TTransportStreamEntry& e) {
                  w.Dec(entry, "transport_stream_id", e.transport_stream_id, 16);
                  w.Dec(entry, "original_network_id", e.original_network_id, 16);
                  w.Bin(entry, "reserved_future_use", e.reserved_future_use, 4);
                  w.Dec(entry, "transport_descriptors_length", e.transport_descriptors_length, 12);
                  w.Descriptors(entry, e.transport_descriptors_length, e.DVBdescriptors);
              });
    w.CRC(table, "CRC_32", t.CRC_32);
}
