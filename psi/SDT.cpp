/*
 * Decodes and draws the service description section. DecodeFields reads the header, the version
 * fields and original_network_id, then the service loop, where each entry has its own descriptor
 * loop, and last CRC_32; DrawFields writes the same fields in the same order. The section object
 * is reused, so Clear empties the descriptor lists and zeroes the header and the count.
 */
#include "psi/SDT.h"

#include <string>

void Tservice_description_section_class::ClearDescriptors() {
    // Only the first FSDT_serviceCount entries can hold descriptors from the last decode.
    ClearEntryDescriptors(FSDT_service, FSDT_serviceCount);
}

void Tservice_description_section_class::Clear() {
    // Entries past the count are never shown and a decode sets every field of the ones it
    // counts, so only their lists need emptying.
    ClearDescriptors();
    table_id = section_syntax_indicator = reserved_future_use_0 = reserved_0 = 0;
    section_length = transport_stream_id = reserved_1 = version_number = 0;
    current_next_indicator = section_number = last_section_number = 0;
    original_network_id = reserved_future_use_1 = CRC_32 = 0;
    // DecodeFields places each new service at this count, so it must start again at 0.
    FSDT_serviceCount = 0;
}

void TMPEGTSSDTPacketParserEx::DecodeFields(TBitStream4& bs) {
    Tservice_description_section_class& t = Fservice_description_section_class;
    ReadSectionHeader(bs, t.table_id, t.section_syntax_indicator, t.reserved_future_use_0,
                      t.reserved_0, t.section_length);
    ReadVersionFields(bs, t.transport_stream_id, t.reserved_1, t.version_number,
                      t.current_next_indicator, t.section_number, t.last_section_number);
    t.original_network_id = bs.ReadBitsDW(16);
    t.reserved_future_use_1 = bs.ReadBitsDW(8);
    // 12 is the number of bytes after section_length that are not the loop: transport_stream_id 2,
    // the version fields 3, original_network_id 2, reserved_future_use 1 and CRC_32 4.
    int32_t left = static_cast<int32_t>(t.section_length) - 12;
    while (left > 0 && t.FSDT_serviceCount < kMaxSDTServices) {
        TSDTServiceEntry& e = t.FSDT_service[static_cast<size_t>(t.FSDT_serviceCount)];
        e.service_id = bs.ReadBitsDW(16);
        e.reserved_future_use = bs.ReadBitsDW(6);
        e.EIT_schedule_flag = bs.ReadBitsDW(1);
        e.EIT_present_following_flag = bs.ReadBitsDW(1);
        e.running_status = bs.ReadBitsDW(3);
        e.free_CA_mode = bs.ReadBitsDW(1);
        e.descriptors_loop_length = bs.ReadBitsDW(12);
        // A loop length of 0 leaves the list as it is, so the list still holds whatever Clear left
        // in it.
        ReadDescriptorLoop(e.descriptors_loop_length, e.DVBdescriptors);
        ++t.FSDT_serviceCount;
        // Each service takes 5 fixed bytes plus its loop. A section_length of 40 leaves 28;
        // services with 10- and 13-byte loops take 15 and 18, leaving -5, so the loop stops after
        // 2 services.
        left -= 5 + static_cast<int32_t>(e.descriptors_loop_length);
    }
    // CRC_32 is read wherever the service loop left the reader, not from the section's last four
    // bytes.
    t.CRC_32 = bs.ReadBitsDW(32);
}

void TMPEGTSSDTPacketParserEx::DrawFields(SIFieldWriter& w, FieldTree::Node table) {
    const Tservice_description_section_class& t = Fservice_description_section_class;
    w.SectionHeader(table, t.table_id, t.section_syntax_indicator, t.reserved_future_use_0,
                    t.reserved_0, t.section_length);
    w.Dec(table, "transport_stream_id", t.transport_stream_id, 16);
    w.VersionFields(table, t.reserved_1, t.version_number, t.current_next_indicator,
                    t.section_number, t.last_section_number);
    w.Dec(table, "original_network_id", t.original_network_id, 16);
    w.Bin(table, "reserved_future_use", t.reserved_future_use_1, 8);
    w.Entries(table, "services count", "services", "service", t.FSDT_service, t.FSDT_serviceCount,
              [&](FieldTree::Node entry, const TSDTServiceEntry& e) {
                  w.Dec(entry, "service_id", e.service_id, 16);
                  w.Bin(entry, "reserved_future_use", e.reserved_future_use, 6);
                  w.Dec(entry, "EIT_schedule_flag", e.EIT_schedule_flag, 1);
                  w.Dec(entry, "EIT_present_following_flag", e.EIT_present_following_flag, 1);
                  w.Dec(entry, "running_status", e.running_status, 3);
                  w.Dec(entry, "free_CA_mode", e.free_CA_mode, 1);
                  w.Dec(entry, "descriptors_loop_length", e.descriptors_loop_length, 12);
                  // Descriptors sets the tree's cursor to the end of the whole loop, so the next
                  // service's lines begin at its own bits.
                  w.Descriptors(entry, e.descriptors_loop_length, e.DVBdescriptors);
              });
    w.CRC(table, "CRC_32", t.CRC_32);
}
