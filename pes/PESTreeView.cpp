/*
 * Turns a decoded TPES_packet into display lines under one FieldTree node, one line per header
 * field in the bit order ParsePES reads them. Each line claims the next bits at the tree's cursor,
 * so the order and widths here must match the header layout, or every later line points at the
 * wrong bits. PESLines wraps the tree and the parent node. The time lines lay a seconds reading
 * over the 40 bits just shown, and the pack header is stepped over as one group rather than
 * decoded.
 */
#include "pes/PESTreeView.h"

#include <algorithm>
#include <string>

#include "core/TextFormat.h"
#include "platform/DebugOut.h"

namespace {

// Column width for field names, passed to every FieldLine.
constexpr int kPESNameWidth = 34;

class PESLines {
  public:
    PESLines(FieldTree& tree, FieldTree::Node parent) : tree_(tree), parent_(parent) {}

    // A line covering the next `bits` bits of the header at the tree's cursor.
    void Text(const char* name, const std::string& value, std::string_view suffix, int64_t bits) {
        tree_.AddField(parent_, FieldLine(name, value, suffix, kPESNameWidth), bits);
    }
    void Dec(const char* name, uint32_t value, int bits) {
        // The width text and the bits claimed come from the same number, so they cannot disagree.
        Text(name, std::to_string(value), BitsSuffix(bits), bits);
    }
    // A few lines carry their own width texts.
    void Dec(const char* name, uint32_t value, const char* suffix) {
        // The bits claimed are what SuffixBits takes from that text, so the text must state the
        // field's true width.
        Text(name, std::to_string(value), suffix, SuffixBits(suffix));
    }
    void Bytes(const char* name, const uint8_t* data, uint32_t count,
               std::string_view suffix = {}) {
        std::string hex;
        for (uint32_t i = 0; i < count; ++i) hex += ByteToHexStr(data[i]) + " ";
        // Each byte is shown as hex followed by a space and claims 8 bits; 16 bytes, for example,
        // claim 128.
        Text(name, hex, suffix, int64_t{count} * 8);
    }
    // The time the 40 bits just shown (reserved bits and a 33-bit stamp) make.
    void Time(const char* name, double seconds) {
        // 4 reserved + 3 + 1 + 15 + 1 + 15 + 1 = 40, the size of one PTS or DTS block; the line
        // lies over bits already claimed and claims no new ones.
        tree_.AddOverLastBits(parent_,
                              FieldLine(name, SecondsToTimeStr(seconds), {}, kPESNameWidth), 40);
    }
    // A group for bytes that are not decoded: they are stepped over.
    void Skipped(const char* text, int64_t bytes) {
        // The group records the source bits it spans, and SkipBits then moves the cursor past them
        // so the next line starts after the skipped bytes.
        tree_.Add(parent_, text, tree_.SourceBits(tree_.Cursor(), bytes * 8));
        tree_.SkipBits(bytes * 8);
    }

  private:
    FieldTree& tree_;
    FieldTree::Node parent_;
};

// Seven lines totalling 40 bits, in the order ReadTimeStamp decodes them; prefix names the three
// stamp parts, e.g. "PTS_32_30".
void AddTimeStamp(PESLines& l, const char* prefix, uint32_t reserved, uint32_t high, uint32_t m1,
                  uint32_t middle, uint32_t m2, uint32_t low, uint32_t m3) {
    const std::string p = prefix;
    l.Dec("reserved", reserved, 4);
    l.Dec((p + "_32_30").c_str(), high, 3);
    l.Dec("marker_bit", m1, 1);
    l.Dec((p + "_29_15").c_str(), middle, 15);
    l.Dec("marker_bit", m2, 1);
    l.Dec((p + "_14_0").c_str(), low, 15);
    l.Dec("marker_bit", m3, 1);
}

// Follows the same split by trick_mode_control as ParsePES: values 0 and 3, 1 and 4, 2, and the
// reserved rest each take the five bits after the 3-bit control.
void AddTrickMode(PESLines& l, const TPES_packet& r) {
    l.Dec("trick_mode_control", r.trick_mode_control, 3);
    switch (r.trick_mode_control) {
        case 0:
        case 3:
            l.Dec("field_id", r.field_id, 2);
            l.Dec("intra_slice_refresh", r.intra_slice_refresh, 1);
            if (r.trick_mode_control == 0) {
                l.Dec("frequency_truncation", r.frequency_truncation, 2);
            } else {
                l.Dec("frequency_truncation", r.frequency_truncation, " (2bit)");
            }
            break;
        case 1:
        case 4:
            l.Dec("rep_cntrl", r.rep_cntrl, 5);
            break;
        case 2:
            l.Dec("field_id", r.field_id, 2);
            l.Dec("reserved", r.reserved_5, 3);
            break;
        default:
            l.Dec("reserved", r.reserved_6, 5);
            break;
    }
}

// Lines in the order ParsePES reads the extension byte and its optional parts; the first six
// lines, 1 + 1 + 1 + 1 + 3 + 1 bits, make up that one byte.
void AddExtension(PESLines& l, const TPES_packet& r) {
    l.Dec("PES_private_data_flag", r.PES_private_data_flag, 1);
    l.Dec("pack_header_field_flag", r.pack_header_field_flag, 1);
    l.Dec("program_packet_sequence_counter_flag", r.program_packet_sequence_counter_flag, 1);
    l.Dec("P_STD_buffer_flag", r.P_STD_buffer_flag, 1);
    l.Dec("reserved", r.reserved_7, 3);
    l.Dec("PES_extension_flag_2", r.PES_extension_flag_2, " (1 bit)");
    if (r.PES_private_data_flag) l.Bytes("PES_private_data", r.PES_private_data, 16, " (128 bits)");
    if (r.pack_header_field_flag) {
        l.Dec("pack_field_length", r.pack_field_length, 8);
        // The pack header's bytes are shown as one undecoded group of pack_field_length bytes,
        // even though ParsePES decoded them into pack_header.
        l.Skipped("pack_header", r.pack_field_length);
    }
    if (r.program_packet_sequence_counter_flag) {
        l.Dec("marker_bit", r.marker_bit_14, 1);
        l.Dec("program_packet_sequence_counter", r.program_packet_sequence_counter, 7);
        l.Dec("marker_bit", r.marker_bit_15, 1);
        l.Dec("MPEG1_MPEG2_identifier", r.MPEG1_MPEG2_identifier, 1);
        l.Dec("original_stuff_length", r.original_stuff_length, 6);
    }
    if (r.P_STD_buffer_flag) {
        l.Dec("reserved", r.reserved_8, 2);
        l.Dec("P_STD_buffer_scale", r.P_STD_buffer_scale, 1);
        l.Dec("P_STD_buffer_size", r.P_STD_buffer_size, 13);
    }
    if (r.PES_extension_flag_2) {
        l.Dec("marker_bit", r.marker_bit_16, 1);
        l.Dec("PES_extension_field_length", r.PES_extension_field_length, 7);
        // Capped at the buffer's 128 bytes; a length read from 7 bits is at most 127 anyway.
        l.Bytes("reserved_PES_extension_field", r.reserved_PES_extension_field,
                std::min<uint32_t>(r.PES_extension_field_length,
                                   sizeof r.reserved_PES_extension_field));
    }
}

}  // namespace

// Chooses lines from r's flags alone, so fields the bytes cut off still get lines with their reset
// value 0; only the PTS and DTS seconds lines wait for the data to have been read. Returns false
// only when an exception reaches here.
bool UpdatePESTreeView(FieldTree& TreeView, FieldTree::Node TreeViewNode, const TPES_packet& r) {
    try {
        PESLines l(TreeView, TreeViewNode);
        l.Text("packet_start_code_prefix", HexStr(r.packet_start_code_prefix, 6), BitsSuffix(24),
               24);
        l.Text("stream_id", HexStr(r.stream_id, 1), BitsSuffix(8), 8);
        l.Dec("PES_packet_length", r.PES_packet_length, 16);
        // Same stream_id test as ParsePES, so these packets get only the three start lines; a
        // program stream map's fields are not shown.
        if (PESHasNoOptionalHeader(r.stream_id)) return true;

        l.Dec("reserved", r.reserved_1, 2);
        l.Dec("PES_scrambling_control", r.PES_scrambling_control, 2);
        l.Dec("PES_priority", r.PES_priority, 1);
        l.Dec("data_alignment_indicator", r.data_alignment_indicator, 1);
        l.Dec("copyright", r.copyright, 1);
        l.Dec("original_or_copy", r.original_or_copy, 1);
        l.Dec("PTS_DTS_flags", r.PTS_DTS_flags, 2);
        l.Dec("ESCR_flag", r.ESCR_flag, 1);
        l.Dec("ES_rate_flag", r.ES_rate_flag, 1);
        l.Dec("DSM_trick_mode_flag", r.DSM_trick_mode_flag, 1);
        l.Dec("additional_copy_info_flag", r.additional_copy_info_flag, 1);
        l.Dec("PES_CRC_flag", r.PES_CRC_flag, 1);
        l.Dec("PES_extension_flag", r.PES_extension_flag, 1);
        l.Dec("PES_header_data_length", r.PES_header_data_length, 8);

        double seconds = 0;
        // Flags 2 or 3 show a PTS, and flags 3 adds a DTS; flags 1 shows neither, as ParsePES read
        // neither.
        if (r.PTS_DTS_flags >= 2) {
            AddTimeStamp(l, "PTS", r.reserved_2, r.PTS_32_30, r.marker_bit_1, r.PTS_29_15,
                         r.marker_bit_2, r.PTS_14_0, r.marker_bit_3);
            // GetPTSSeconds fails when the PTS bytes were cut, so no time line is laid over zeros.
            if (GetPTSSeconds(r, seconds)) l.Time("PTS", seconds);
        }
        if (r.PTS_DTS_flags == 3) {
            AddTimeStamp(l, "DTS", r.reserved_3, r.DTS_32_30, r.marker_bit_4, r.DTS_29_15,
                         r.marker_bit_5, r.DTS_14_0, r.marker_bit_6);
            if (GetDTSSeconds(r, seconds)) l.Time("DTS", seconds);
        }
        if (r.ESCR_flag) {
            l.Dec("reserved", r.reserved_4, 2);
            l.Dec("ESCR_base_32_30", r.ESCR_base_32_30, 3);
            l.Dec("marker_bit", r.marker_bit_7, 1);
            l.Dec("ESCR_base_29_15", r.ESCR_base_29_15, 15);
            l.Dec("marker_bit", r.marker_bit_8, 1);
            l.Dec("ESCR_base_14_0", r.ESCR_base_14_0, 15);
            l.Dec("marker_bit", r.marker_bit_9, 1);
            l.Dec("ESCR_extension", r.ESCR_extension, 9);
            l.Dec("marker_bit", r.marker_bit_10, 1);
        }
        if (r.ES_rate_flag) {
            l.Dec("marker_bit", r.marker_bit_11, 1);
            l.Dec("ES_rate", r.ES_rate, " (22 bits)");
            l.Dec("marker_bit", r.marker_bit_12, 1);
        }
        if (r.DSM_trick_mode_flag) AddTrickMode(l, r);
        if (r.additional_copy_info_flag) {
            l.Dec("marker_bit", r.marker_bit_13, 1);
            l.Dec("additional_copy_info", r.additional_copy_info, 7);
        }
        if (r.PES_CRC_flag) l.Dec("previous_PES_packet_CRC", r.previous_PES_packet_CRC, 16);
        if (r.PES_extension_flag) AddExtension(l, r);
        return true;
    } catch (...) {
        DebugOut("kvz: Error in UpdatePESTreeView call...");
        return false;
    }
}
