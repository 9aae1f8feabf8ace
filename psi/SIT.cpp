/*
 * Decodes and draws the selection information section. Its order is the header, a 16-bit reserved
 * field where other tables carry an id, the version fields, the transmission info descriptor loop,
 * a service loop with a descriptor loop per entry, and CRC_32. DrawFields follows DecodeFields
 * line for line. Clear resets the reused object, including the section-level descriptor list.
 */
#include "psi/SIT.h"

#include <string>

void Tselection_information_section_class::ClearDescriptors() {
    // The section-level transmission info list first, then the lists of the counted services.
    DVBdescriptors.ClearDescriptors();
    ClearEntryDescriptors(FSIT_service, FSIT_serviceCount);
}

void Tselection_information_section_class::Clear() {
    // Entries past the count are never shown and a decode sets every field of the ones it
    // counts, so only their lists need emptying.
    ClearDescriptors();
    table_id = section_syntax_indicator = DVB_reserved_future_use_0 = ISO_reserved_0 = 0;
    section_length = DVB_reserved_future_use_1 = ISO_reserved_1 = version_number = 0;
    current_next_indicator = section_number = last_section_number = 0;
    DVB_reserved_for_future_use = transmission_info_loop_length = CRC_32 = 0;
    // DecodeFields places each new service at this count, so it must start again at 0.
    FSIT_serviceCount = 0;
}

void TMPEGTSSITPacketParserEx::DecodeFields(TBitStream4& bs) {
    Tselection_information_section_class& t = Fselection_information_section_class;
    ReadSectionHeader(bs, t.table_id, t.section_syntax_indicator, t.DVB_reserved_future_use_0,
                      t.ISO_reserved_0, t.section_length);
    // The 16 bits that ReadVersionFields reads as an id are reserved here, so they land in
    // DVB_reserved_future_use_1.
    ReadVersionFields(bs, t.DVB_reserved_future_use_1, t.ISO_reserved_1, t.version_number,
                      t.current_next_indicator, t.section_number, t.last_section_number);
    t.DVB_reserved_for_future_use = bs.ReadBitsDW(4);
    t.transmission_info_loop_length = bs.ReadBitsDW(12);
    ReadDescriptorLoop(t.transmission_info_loop_length, t.DVBdescriptors);
    // 11 is the number of bytes after section_length that sit outside both loops: 2 reserved, 3 of
    // version fields, 2 for the 4-bit reserved field and the 12-bit length, and 4 of CRC_32. A
    // section_length of 30 with a 5-byte transmission loop leaves 14.
    int32_t left = static_cast<int32_t>(t.section_length) -
                   static_cast<int32_t>(t.transmission_info_loop_length) - 11;
    while (left > 0 && t.FSIT_serviceCount < kMaxSITServices) {
        TSITServiceEntry& e = t.FSIT_service[static_cast<size_t>(t.FSIT_serviceCount)];
        e.service_id = bs.ReadBitsDW(16);
        e.DVB_reserved_future_use = bs.ReadBitsDW(1);
        e.running_status = bs.ReadBitsDW(3);
        e.service_loop_length = bs.ReadBitsDW(12);
        ReadDescriptorLoop(e.service_loop_length, e.DVBdescriptors);
        ++t.FSIT_serviceCount;
        // Each service takes 4 fixed bytes (16+1+3+12 bits) plus its loop. From 14, a service with
        // a 6-byte loop leaves 4, then one with no loop leaves 0, and the loop ends.
        left -= 4 + static_cast<int32_t>(e.service_loop_length);
    }
    // CRC_32 is read wherever the last loop left the reader.
    t.CRC_32 = bs.ReadBitsDW(32);
}

void TMPEGTSSITPacketParserEx::DrawFields(SIFieldWriter& w, FieldTree::Node table) {
    const Tselection_information_section_class& t = Fselection_information_section_class;
    w.SectionHeader(table, t.table_id, t.section_syntax_indicator, t.DVB_reserved_future_use_0,
                    t.ISO_reserved_0, t.section_length, "DVB_reserved_future_use", "ISO_reserved");
    // Drawn as 16 bits because it is reserved, even though ReadVersionFields read it in the id
    // slot.
    w.Bin(table, "DVB_reserved_future_use", t.DVB_reserved_future_use_1, 16);
    w.VersionFields(table, t.ISO_reserved_1, t.version_number, t.current_next_indicator,
                    t.section_number, t.last_section_number, "ISO_reserved");
    w.Bin(table, "DVB_reserved_for_future_use", t.DVB_reserved_for_future_use, 4);
    w.Dec(table, "transmission_info_loop_length", t.transmission_info_loop_length, 12);
    w.Descriptors(table, t.transmission_info_loop_length, t.DVBdescriptors);
    w.Entries(table, "service count", "services", "service", t.FSIT_service, t.FSIT_serviceCount,
              [&](FieldTree::Node entry, const TSITServiceEntry& e) {
                  w.Dec(entry, "service_id", e.service_id, 16);
                  w.Bin(entry, "DVB_reserved_future_use", e.DVB_reserved_future_use, 1);
                  // These use the suffix overload of Dec, which takes the width from the suffix
                  // text and adds no value note.
                  w.Dec(entry, "running_status", e.running_status, " (3 bits)");
                  w.Dec(entry, "service_loop_length", e.service_loop_length, " (12 bits)");
                  w.Descriptors(entry, e.service_loop_length, e.DVBdescriptors);
              });
    w.CRC(table, "CRC_32", t.CRC_32);
}
