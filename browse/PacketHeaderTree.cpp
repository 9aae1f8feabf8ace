/*
 * Builds the detail tree's lines for a transport packet's header: an optional 4-byte prefix group,
 * the eight header fields, then the adaptation field with its PCR, OPCR, splice, private-data and
 * extension parts as its flags select. The Lines helper adds one field line under a parent node
 * over the bits at the tree's cursor, so lines must be added in the order their bits lie in the
 * packet. Derived lines cover bits already shown rather than new ones.
 */
#include "browse/PacketHeaderTree.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/TextFormat.h"

namespace {

// Each line covers the next bits of the packet at the tree's cursor.
struct Lines {
    FieldTree& tree;
    FieldTree::Node parent;

    void Add(const char* name, const std::string& value, std::string_view suffix, int bits) {
        tree.AddField(parent, FieldLine(name, value, suffix), bits);
    }
    void Dec(const char* name, int64_t value, int bits) {
        Add(name, std::to_string(value), BitsSuffix(bits), bits);
    }
    void Bin(const char* name, uint32_t value, int bits) {
        Add(name, IntToBinStr(value, bits), BitsSuffix(bits), bits);
    }
    // A value made of the `bits` bits just shown, over their bytes.
    void Derived(const char* name, const std::string& value, int bits) {
        tree.AddOverLastBits(parent, FieldLine(name, value, {}), bits);
    }
    // The clock the 48 bits just shown (base, reserved, extension) make.
    void Time(const char* name, int64_t base) {
        Derived(name, SecondsToTimeStr(static_cast<double>(base) / 90000.0), 48);
    }
};

void AddAdaptationField(FieldTree& tree, FieldTree::Node packet, const TAdaptionField& af) {
    Lines l{tree, tree.Add(packet, "adaptation_field")};
    // The field starts at byte 4 of the packet and never runs past its end.
    const int64_t start = tree.Cursor();
    // The field's bits run from its length byte over the bytes it counts, e.g. length 7 gives
    // start + 64 bits, capped at the 184 bytes after the 4-byte header. Whatever lies between the
    // last shown field and this end becomes the stuffing line: with length 7 and only the flags
    // byte shown the cursor is at start + 16, so (64 - 16) / 8 = 6 bytes.
    const int64_t end =
        std::min(start + 8 + 8 * int64_t{af.adaptation_field_length}, start + (188 - 4) * 8);
    l.Dec("adaptation_field_length", af.adaptation_field_length, 8);
    l.Dec("discontinuity_indicator", af.discontinuity_indicator, 1);
    l.Dec("random_access_indicator", af.random_access_indicator, 1);
    l.Dec("elementary_stream_priority_indicator", af.elementary_stream_priority_indicator, 1);
    l.Dec("PCR_flag", af.PCR_flag, 1);
    l.Dec("OPCR_flag", af.OPCR_flag, 1);
    l.Dec("splicing_point_flag", af.splicing_point_flag, 1);
    l.Dec("transport_private_data_flag", af.transport_private_data_flag, 1);
    l.Dec("adaption_field_extension_flag", af.adaption_field_extension_flag, 1);
    if (af.PCR_flag) {
        l.Dec("program_clock_reference_base", af.program_clock_reference_base, 33);
        l.Bin("reserved", af.reserved1, 6);
        l.Add("program_clock_reference_extension",
              std::to_string(af.program_clock_reference_extension), " (9 bits)", 9);
        // Only the 33-bit base counts, at 90 kHz: a base of 900000 shows as 10 seconds; the
        // extension is left out of the clock.
        l.Time("program_clock_reference", af.program_clock_reference_base);
    }
    if (af.OPCR_flag) {
        l.Dec("original_program_clock_reference_base", af.original_program_clock_reference_base,
              33);
        l.Bin("reserved", af.reserved2, 6);
        l.Dec("original_program_clock_reference_extension",
              af.original_program_clock_reference_extension, 9);
        l.Time("original_program_clock_reference", af.original_program_clock_reference_base);
    }
    if (af.splicing_point_flag) l.Dec("splice_countdown", af.splice_countdown, 8);
    if (af.transport_private_data_flag) {
        l.Dec("transport_private_data_length", af.transport_private_data_length, 8);
        // The cursor moves past the private bytes without a line, so the following fields still
        // line up with their bits.
        tree.SkipBits(int64_t{af.transport_private_data_length} * 8);  // the bytes are not shown
    }
    if (af.adaption_field_extension_flag) {
        // Taken before the length line is added, while the cursor is on the length byte, so the
        // end is that byte plus the counted bytes. Fields that fall short of it leave the cursor
        // moved up to it, but never past the adaptation field's end.
        const int64_t extensionEnd =
            tree.Cursor() + 8 + 8 * int64_t{af.adaption_field_extension_length};
        l.Dec("adaption_field_extension_length", af.adaption_field_extension_length, 8);
        l.Dec("ltw_flag", af.ltw_flag, 1);
        l.Dec("piecewise_rate_flag", af.piecewise_rate_flag, 1);
        l.Dec("seamless_splice_flag", af.seamless_splice_flag, 1);
        l.Bin("reserved", af.reserved3, 5);
        if (af.ltw_flag) {
            l.Dec("ltw_valid_flag", af.ltw_valid_flag, 1);
            l.Dec("ltw_offset", af.ltw_offset, 15);
        }
        if (af.piecewise_rate_flag) {
            l.Bin("reserved", af.reserved4, 2);
            l.Dec("piecewise_rate", af.piecewise_rate, 22);
        }
        if (af.seamless_splice_flag) {
            l.Dec("splice_type", af.splice_type, 4);
            l.Dec("DTS_next_AU", af.DTS_next_AU, 33);
            l.Add("3 marker bits", {}, " (3 bits)", 3);
        }
        // Reserved bytes the extension's length leaves after its fields are not shown.
        if (tree.Cursor() < extensionEnd) tree.SetCursor(std::min(extensionEnd, end));
    }
    // What the length leaves after the fields is stuffing, shown with its size.
    if (const int64_t stuffing = (end - tree.Cursor()) / 8; stuffing > 0)
        l.Add("stuffing_bytes", std::to_string(stuffing) + (stuffing == 1 ? " byte" : " bytes"), {},
              static_cast<int>(stuffing * 8));
}

// The 4 bytes before a packet of a 192-byte stream: the copy permission and the arrival time
// in 27 MHz ticks of the recorder's clock.
void AddExtraHeader(FieldTree& tree, FieldTree::Node packet, const uint8_t* prefix) {
    Lines l{tree, tree.Add(packet, "TP_extra_header")};
    // The prefix is read big-endian: the top 2 bits are the copy permission, and the mask keeps
    // the low 30 bits as ticks.
    const uint32_t word = uint32_t(prefix[0]) << 24 | uint32_t(prefix[1]) << 16 |
                          uint32_t(prefix[2]) << 8 | prefix[3];
    const uint32_t ticks = word & 0x3FFFFFFF;
    l.Dec("copy_permission_indicator", word >> 30, 2);
    l.Dec("arrival_time_stamp", ticks, 30);
    char seconds[32];
    // A 27 MHz clock: 27,000,000 ticks show as "1.000000 s".
    std::snprintf(seconds, sizeof seconds, "%.6f s", ticks / 27e6);
    l.Derived("arrival_time", seconds, 30);
}

}  // namespace

FieldTree::Node AddPacketHeaderTree(FieldTree& tree, const TTransportStreamProgram& h,
                                    const uint8_t* prefix) {
    const FieldTree::Node packet = tree.Add(FieldTree::kTop, "Packet");
    // The prefix group goes first because its 32 bits come before the header's at the cursor.
    if (prefix != nullptr) AddExtraHeader(tree, packet, prefix);
    Lines l{tree, packet};
    l.Add("sync_byte", HexStr(h.sync_byte, 2), BitsSuffix(8), 8);
    l.Dec("transport_error_indicator", h.transport_error_indicator, 1);
    l.Dec("payload_unit_start_indicator", h.payload_unit_start_indicator, 1);
    l.Dec("transport_priority", h.transport_priority, 1);
    l.Add("PID", HexStr(h.PID, 4), BitsSuffix(13), 13);
    l.Dec("transport_scrambling_control", h.transport_scrambling_control, 2);
    l.Dec("adaptation_field_control", h.adaptation_field_control, 2);
    l.Dec("continuity_counter", h.continuity_counter, 4);
    // Bit 2 of adaptation_field_control (values 2 and 3) means the header is followed by an
    // adaptation field.
    if (h.adaptation_field_control & 2) AddAdaptationField(tree, packet, h.AF);
    return packet;
}
