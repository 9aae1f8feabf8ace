/*
 * Decodes PES packet headers, pack headers and system headers from raw bytes into the plain
 * structs of PES.h, and turns time stamps into 90 kHz ticks and seconds. ParsePES reads the fixed
 * six bytes, then each optional field in the order its flag bits give, checking the remaining
 * length before every read. The pack-header field hands its bytes to ParsePackHeader, which in
 * turn hands a following system header to ParseSystemHeader. The time-stamp getters rely on the
 * PTS_read and DTS_read marks, which ParsePES sets only after the bytes were read.
 */
#include "pes/PES.h"

#include <cstring>

#include "platform/DebugOut.h"

namespace {

// The 5-byte layout shared by PTS and DTS: a 4-bit prefix, then 3 + 15 + 15 bits each
// followed by a marker bit.
void ReadTimeStamp(const uint8_t* b, uint32_t& prefix, uint32_t& high, uint32_t& marker1,
                   uint32_t& middle, uint32_t& marker2, uint32_t& low, uint32_t& marker3) {
    // Example: b[0] = 0x21 gives prefix 2, high 0 and marker1 1; each 15-bit part takes a whole
    // byte and the top seven bits of the next, so middle = b[1] * 128 + (b[2] >> 1).
    prefix = b[0] >> 4;
    high = b[0] >> 1 & 7;
    marker1 = b[0] & 1;
    middle = uint32_t(b[1]) << 7 | b[2] >> 1;
    marker2 = b[2] & 1;
    low = uint32_t(b[3]) << 7 | b[4] >> 1;
    marker3 = b[4] & 1;
}

// The 6-byte layout shared by ESCR and SCR: 2 bits, then 3 + 15 + 15 bits of base and a
// 9-bit extension, each followed by a marker bit.
void ReadClockReference(const uint8_t* b, uint32_t& prefix, uint32_t& high, uint32_t& marker1,
                        uint32_t& middle, uint32_t& marker2, uint32_t& low, uint32_t& marker3,
                        uint32_t& extension, uint32_t& marker4) {
    // Unlike the time stamp, the 15-bit parts straddle three bytes: middle takes the low 2 bits of
    // b[0], all of b[1] and the top 5 bits of b[2], so 2 + 8 + 5 = 15.
    prefix = b[0] >> 6;
    high = b[0] >> 3 & 7;
    marker1 = b[0] >> 2 & 1;
    middle = uint32_t(b[0] & 3) << 13 | uint32_t(b[1]) << 5 | b[2] >> 3;
    marker2 = b[2] >> 2 & 1;
    low = uint32_t(b[2] & 3) << 13 | uint32_t(b[3]) << 5 | b[4] >> 3;
    marker3 = b[4] >> 2 & 1;
    extension = uint32_t(b[4] & 3) << 7 | b[5] >> 1;
    marker4 = b[5] & 1;
}

int64_t TimeStampValue(uint32_t high, uint32_t middle, uint32_t low) {
    // Joins the 3 + 15 + 15 bits into one 33-bit count; splitting high into bit 2 and bits 1..0
    // gives the same as high << 30. Example: high 5 with middle and low 0 gives 4294967296 +
    // 1073741824 = 5368709120, which GetPTSSeconds turns into about 59652.32 seconds.
    return int64_t(high >> 2 & 1) << 32 | int64_t(high & 3) << 30 | int64_t(middle) << 15 | low;
}

uint32_t Be16(const uint8_t* b) {
    return uint32_t(b[0]) << 8 | b[1];
}

// Reads of the program stream map that may lie beyond the given bytes give 0.
uint32_t Be16At(const uint8_t* data, int64_t length, int64_t at) {
    // Example: with length 10, a read at 8 covers bytes 8 and 9 and succeeds, while one at 9 would
    // need byte 10 and gives 0.
    return at >= 0 && at + 2 <= length ? Be16(data + at) : 0;
}

// Reads the map's version fields and three lengths, and finds the CRC by stepping over the
// stream-info and elementary-stream-map bytes whose lengths it read; the entries themselves are
// not decoded. Offsets count from the packet start, so d is the whole packet.
void ParseProgramStreamMap(const uint8_t* d, int32_t length, TPES_packet& pes) {
    Tprogram_stream_map& m = pes.fprogram_stream_map;
    m.packet_start_code_prefix = pes.packet_start_code_prefix;
    m.map_stream_id = pes.stream_id;
    m.program_stream_map_length = pes.PES_packet_length;
    // Under eight bytes only the copied start code, stream_id and length are filled; the rest
    // stays as ParsePES's reset left it.
    if (length < 8) return;
    m.current_next_indicator = d[6] >> 7;
    m.reserved_0 = d[6] >> 5 & 3;
    m.program_stream_map_version = d[6] & 0x1F;
    m.reserved_1 = d[7] >> 1;
    m.marker_bit = d[7] & 1;
    m.program_stream_info_length = Be16At(d, length, 8);
    // Example: program_stream_info_length 6 puts elementary_stream_map_length at byte 16; with
    // that length 20 the CRC starts at 16 + 2 + 20 = 38. The int64_t sums cannot overflow.
    const int64_t esMapAt = 10 + int64_t{m.program_stream_info_length};
    m.elementary_stream_map_length = Be16At(d, length, esMapAt);
    const int64_t crcAt = esMapAt + 2 + m.elementary_stream_map_length;
    // The CRC is put together from two 16-bit reads, so a CRC cut short by length gives 0 in its
    // missing half.
    m.CRC_32 = Be16At(d, length, crcAt) << 16 | Be16At(d, length, crcAt + 2);
}

}  // namespace

// Fills PES from one packet and returns true when every field its flags announce was present. It
// returns false on null Data, fewer than six bytes, or an optional field cut off by Length; fields
// read before the cut stay in PES. PES_packet_length and PES_header_data_length are stored as
// read, and reads are bounded by Length.
bool ParsePES(const uint8_t* Data, int32_t Length, TPES_packet& PES) {
    try {
        // Reset first so every field a flag leaves out reads 0, including PTS_read and DTS_read.
        PES = TPES_packet{};
        if (Data == nullptr) return false;
        const uint8_t* d = Data;
        int32_t pos = 0;
        // Bytes left after pos; each optional field asks for its full size before any of it is
        // read.
        auto need = [&](int32_t n) { return Length - pos >= n; };
        if (!need(6)) return false;
        PES.packet_start_code_prefix = uint32_t(d[0]) << 16 | uint32_t(d[1]) << 8 | d[2];
        PES.stream_id = d[3];
        PES.PES_packet_length = Be16(d + 4);
        pos = 6;
        // Checked before PESHasNoOptionalHeader, which also lists 0xBC; in the other order the map
        // would never be parsed.
        if (PES.stream_id == 0xBC) {
            ParseProgramStreamMap(d, Length, PES);
            return true;
        }
        // These packets end after the six-byte start, and that counts as success.
        if (PESHasNoOptionalHeader(PES.stream_id)) return true;

        if (!need(3)) return false;
        PES.reserved_1 = d[6] >> 6;
        PES.PES_scrambling_control = d[6] >> 4 & 3;
        PES.PES_priority = d[6] >> 3 & 1;
        PES.data_alignment_indicator = d[6] >> 2 & 1;
        PES.copyright = d[6] >> 1 & 1;
        PES.original_or_copy = d[6] & 1;
        PES.PTS_DTS_flags = d[7] >> 6;
        PES.ESCR_flag = d[7] >> 5 & 1;
        PES.ES_rate_flag = d[7] >> 4 & 1;
        PES.DSM_trick_mode_flag = d[7] >> 3 & 1;
        PES.additional_copy_info_flag = d[7] >> 2 & 1;
        PES.PES_CRC_flag = d[7] >> 1 & 1;
        PES.PES_extension_flag = d[7] & 1;
        PES.PES_header_data_length = d[8];
        pos = 9;

        // Flags 2 mean PTS only and flags 3 mean PTS then DTS; flags 1 reads nothing, so PTS_read
        // and DTS_read stay 0.
        if (PES.PTS_DTS_flags >= 2) {
            const bool withDTS = PES.PTS_DTS_flags == 3;
            // With a DTS, all ten bytes are asked for before the PTS is read, so a cut DTS also
            // leaves PTS_read at 0.
            if (!need(withDTS ? 10 : 5)) return false;
            ReadTimeStamp(d + pos, PES.reserved_2, PES.PTS_32_30, PES.marker_bit_1, PES.PTS_29_15,
                          PES.marker_bit_2, PES.PTS_14_0, PES.marker_bit_3);
            PES.PTS_read = 1;
            pos += 5;
            if (withDTS) {
                ReadTimeStamp(d + pos, PES.reserved_3, PES.DTS_32_30, PES.marker_bit_4,
                              PES.DTS_29_15, PES.marker_bit_5, PES.DTS_14_0, PES.marker_bit_6);
                PES.DTS_read = 1;
                pos += 5;
            }
        }
        if (PES.ESCR_flag) {
            if (!need(6)) return false;
            ReadClockReference(d + pos, PES.reserved_4, PES.ESCR_base_32_30, PES.marker_bit_7,
                               PES.ESCR_base_29_15, PES.marker_bit_8, PES.ESCR_base_14_0,
                               PES.marker_bit_9, PES.ESCR_extension, PES.marker_bit_10);
            pos += 6;
        }
        if (PES.ES_rate_flag) {
            if (!need(3)) return false;
            const uint8_t* b = d + pos;
            PES.marker_bit_11 = b[0] >> 7;
            // ES_rate is 22 bits: the low 7 of b[0], all of b[1] and the top 7 of b[2].
            PES.ES_rate = uint32_t(b[0] & 0x7F) << 15 | uint32_t(b[1]) << 7 | b[2] >> 1;
            PES.marker_bit_12 = b[2] & 1;
            pos += 3;
        }
        if (PES.DSM_trick_mode_flag) {
            if (!need(1)) return false;
            const uint8_t b = d[pos++];
            PES.trick_mode_control = b >> 5;
            // The top three bits pick how the low five are split; values 5 to 7 keep all five as
            // reserved_6.
            switch (PES.trick_mode_control) {
                case 0:
                case 3:
                    PES.field_id = b >> 3 & 3;
                    PES.intra_slice_refresh = b >> 2 & 1;
                    PES.frequency_truncation = b & 3;
                    break;
                case 1:
                case 4:
                    PES.rep_cntrl = b & 0x1F;
                    break;
                case 2:
                    PES.field_id = b >> 3 & 3;
                    PES.reserved_5 = b & 7;
                    break;
                default:
                    PES.reserved_6 = b & 0x1F;
                    break;
            }
        }
        if (PES.additional_copy_info_flag) {
            if (!need(1)) return false;
            PES.marker_bit_13 = d[pos] >> 7;
            PES.additional_copy_info = d[pos] & 0x7F;
            pos += 1;
        }
        if (PES.PES_CRC_flag) {
            if (!need(2)) return false;
            PES.previous_PES_packet_CRC = Be16(d + pos);
            pos += 2;
        }
        // Without the extension flag the header ends here.
        if (!PES.PES_extension_flag) return true;
        if (!need(1)) return false;
        const uint8_t ext = d[pos++];
        PES.PES_private_data_flag = ext >> 7;
        PES.pack_header_field_flag = ext >> 6 & 1;
        PES.program_packet_sequence_counter_flag = ext >> 5 & 1;
        PES.P_STD_buffer_flag = ext >> 4 & 1;
        PES.reserved_7 = ext >> 1 & 7;
        PES.PES_extension_flag_2 = ext & 1;
        if (PES.PES_private_data_flag) {
            if (!need(16)) return false;
            // Private data is always 16 bytes, the size of PES_private_data.
            std::memcpy(PES.PES_private_data, d + pos, 16);
            pos += 16;
        }
        if (PES.pack_header_field_flag) {
            if (!need(1)) return false;
            PES.pack_field_length = d[pos++];
            // The pack header gets exactly pack_field_length bytes, so it reads no further than
            // this field; its result is not checked, and pos advances by the field length either
            // way.
            if (!need(static_cast<int32_t>(PES.pack_field_length))) return false;
            ParsePackHeader(d + pos, static_cast<int32_t>(PES.pack_field_length), PES.pack_header);
            pos += static_cast<int32_t>(PES.pack_field_length);
        }
        if (PES.program_packet_sequence_counter_flag) {
            if (!need(2)) return false;
            PES.marker_bit_14 = d[pos] >> 7;
            PES.program_packet_sequence_counter = d[pos] & 0x7F;
            PES.marker_bit_15 = d[pos + 1] >> 7;
            PES.MPEG1_MPEG2_identifier = d[pos + 1] >> 6 & 1;
            PES.original_stuff_length = d[pos + 1] & 0x3F;
            pos += 2;
        }
        if (PES.P_STD_buffer_flag) {
            if (!need(2)) return false;
            PES.reserved_8 = d[pos] >> 6;
            PES.P_STD_buffer_scale = d[pos] >> 5 & 1;
            // P_STD_buffer_size is 13 bits: the low 5 of the first byte and all of the second.
            PES.P_STD_buffer_size = uint32_t(d[pos] & 0x1F) << 8 | d[pos + 1];
            pos += 2;
        }
        if (!PES.PES_extension_flag_2) return true;
        if (!need(1)) return false;
        PES.marker_bit_16 = d[pos] >> 7;
        // Seven bits, so at most 127 bytes, which fits the 128 of reserved_PES_extension_field.
        PES.PES_extension_field_length = d[pos] & 0x7F;
        pos += 1;
        if (!need(static_cast<int32_t>(PES.PES_extension_field_length))) return false;
        std::memcpy(PES.reserved_PES_extension_field, d + pos, PES.PES_extension_field_length);
        return true;
    } catch (...) {
        DebugOut("kvz: Error in ParsePES call...");
        return false;
    }
}

// Decodes a 14-byte pack header, its stuffing bytes, and a system header placed directly after
// them. On null Data or fewer than 14 bytes it returns false before Header is reset, so Header
// keeps what it held.
bool ParsePackHeader(const uint8_t* Data, int32_t Length, Tpack_header& Header) {
    try {
        if (Data == nullptr || Length < 14) return false;
        Header = Tpack_header{};
        const uint8_t* d = Data;
        Header.pack_start_code = uint32_t(Be16(d)) << 16 | Be16(d + 2);
        ReadClockReference(d + 4, Header.reserved_1, Header.system_clock_reference_base_32_30,
                           Header.marker_bit_1, Header.system_clock_reference_base_29_15,
                           Header.marker_bit_2, Header.system_clock_reference_base_14_0,
                           Header.marker_bit_3, Header.system_clock_reference_extension,
                           Header.marker_bit_4);
        // program_mux_rate is 22 bits: 8 + 8 + the top 6 of d[12]. Example: d[10] 0, d[11] 1 and
        // d[12] 0x04 give 64 + 1 = 65.
        Header.program_mux_rate = uint32_t(d[10]) << 14 | uint32_t(d[11]) << 6 | d[12] >> 2;
        Header.marker_bit_5 = d[12] >> 1 & 1;
        Header.marker_bit_6 = d[12] & 1;
        Header.reserved_2 = d[13] >> 3;
        Header.pack_stuffing_length = d[13] & 7;
        // pack_stuffing_length has three bits, so there are at most 7 bytes, the size of
        // stuffing_byte.
        const int32_t stuffingEnd = 14 + static_cast<int32_t>(Header.pack_stuffing_length);
        if (Length < stuffingEnd) return false;
        std::memcpy(Header.stuffing_byte, d + 14, Header.pack_stuffing_length);
        const uint8_t* next = d + stuffingEnd;
        // A system header is parsed only when its start code 00 00 01 BB sits right after the
        // stuffing; if that parse fails, this call still returns true.
        if (Length - stuffingEnd >= 4 && next[0] == 0 && next[1] == 0 && next[2] == 1 &&
            next[3] == 0xBB) {
            ParseSystemHeader(next, Length - stuffingEnd, Header.system_header);
        }
        return true;
    } catch (...) {
        DebugOut("kvz: Error in ParsePackHeader call...");
        return false;
    }
}

// Decodes the 12 fixed bytes of a system header and then its 3-byte buffer entries; it returns
// false only on null Data, fewer than 12 bytes or an exception.
bool ParseSystemHeader(const uint8_t* Data, int32_t Length, Tsystem_header& Header) {
    try {
        if (Data == nullptr || Length < 12) return false;
        Header = Tsystem_header{};
        const uint8_t* d = Data;
        Header.system_header_start_code = uint32_t(Be16(d)) << 16 | Be16(d + 2);
        Header.header_length = Be16(d + 4);
        Header.marker_bit_1 = d[6] >> 7;
        Header.rate_bound = uint32_t(d[6] & 0x7F) << 15 | uint32_t(d[7]) << 7 | d[8] >> 1;
        Header.marker_bit_2 = d[8] & 1;
        Header.audio_bound = d[9] >> 2;
        Header.fixed_flag = d[9] >> 1 & 1;
        Header.CSPS_flag = d[9] & 1;
        Header.system_audio_lock_flag = d[10] >> 7;
        Header.system_video_lock_flag = d[10] >> 6 & 1;
        Header.marker_bit_3 = d[10] >> 5 & 1;
        Header.video_bound = d[10] & 0x1F;
        Header.packet_rate_restriction_flag = d[11] >> 7;
        Header.reserved_bits = d[11] & 0x7F;
        // Entries run while the next byte has its top bit set; they stop at the end of the
        // given bytes and at the table's capacity.
        for (int32_t at = 12; at + 3 <= Length && (d[at] & 0x80) &&
                              Header.PSTD_buffer_params_count < kSystemHeaderMaxParams;
             at += 3) {
            // Example: Length 18 leaves room for entries at 12 and 15 only; at 18 the loop stops
            // even if the next byte would start another entry.
            TPSTD_buffer_params& e = Header.PSTD_buffer_params[Header.PSTD_buffer_params_count++];
            e.stream_id = d[at];
            e.fixed_bits = d[at + 1] >> 6;
            e.P_STD_buffer_bound_scale = d[at + 1] >> 5 & 1;
            // The low 5 bits of the second byte and all of the third make the 13-bit bound.
            e.P_STD_buffer_size_bound = uint32_t(d[at + 1] & 0x1F) << 8 | d[at + 2];
        }
        return true;
    } catch (...) {
        DebugOut("kvz: Error in ParseSystemHeader call...");
        return false;
    }
}

// Needs both the flag and PTS_read: flags 2 and 3 pass the bit test, and PTS_read is 0 when the
// bytes were cut. Ticks is left untouched on false.
bool GetPTSTicks(const TPES_packet& PES, int64_t& Ticks) {
    if (!(PES.PTS_DTS_flags & 2) || !PES.PTS_read) return false;
    Ticks = TimeStampValue(PES.PTS_32_30, PES.PTS_29_15, PES.PTS_14_0);
    return true;
}

bool GetPTSSeconds(const TPES_packet& PES, double& Seconds) {
    int64_t ticks = 0;
    if (!GetPTSTicks(PES, ticks)) return false;
    // 90000 ticks per second; for example, 900000 ticks give 10.0 seconds.
    Seconds = static_cast<double>(ticks) / 90000.0;
    return true;
}

bool GetDTSSeconds(const TPES_packet& PES, double& Seconds) {
    // Flags 1 passes the bit test, but ParsePES never sets DTS_read for it, so only flags 3 with
    // the bytes read yields a value.
    if (!(PES.PTS_DTS_flags & 1) || !PES.DTS_read) return false;
    Seconds =
        static_cast<double>(TimeStampValue(PES.DTS_32_30, PES.DTS_29_15, PES.DTS_14_0)) / 90000.0;
    return true;
}

// Tells whether a slice of at least one byte lies wholly within the block. Example: a block at 100
// of length 50 ends at 150; a slice at 140 of length 10 fits, length 11 does not, and a
// zero-length slice always gives false.
bool IsInsideBlock(int64_t BlockStart, int64_t SliceStart, int64_t BlockLength,
                   int64_t SliceLength) {
    return SliceLength >= 1 && SliceStart >= BlockStart &&
           SliceStart + SliceLength <= BlockStart + BlockLength;
}
