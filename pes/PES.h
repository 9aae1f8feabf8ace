/*
 * Plain structs that mirror the PES header, pack header, system header and program stream map
 * field by field, with each value right-aligned in its own member, plus the functions of PES.cpp
 * that fill and read them. A TPES_packet nests a Tpack_header, which nests a Tsystem_header, so
 * one packet value carries every header decoded from it.
 */
#pragma once
#include <cstdint>

#include "pes/PESStreamId.h"

// One 3-byte entry of a system header: a stream_id with its top bit set, two fixed bits, a scale
// bit and a 13-bit size bound.
struct TPSTD_buffer_params {
    uint32_t stream_id;
    uint32_t fixed_bits;
    uint32_t P_STD_buffer_bound_scale;
    uint32_t P_STD_buffer_size_bound;
};

// Capacity of the entry table; ParseSystemHeader stops adding entries once it is full.
inline constexpr int32_t kSystemHeaderMaxParams = 256;

struct Tsystem_header {
    uint32_t system_header_start_code;
    uint32_t header_length;
    uint32_t marker_bit_1;
    uint32_t rate_bound;
    uint32_t marker_bit_2;
    uint32_t audio_bound;
    uint32_t fixed_flag;
    uint32_t CSPS_flag;
    uint32_t system_audio_lock_flag;
    uint32_t system_video_lock_flag;
    uint32_t marker_bit_3;
    uint32_t video_bound;
    uint32_t packet_rate_restriction_flag;
    uint32_t reserved_bits;
    // How many PSTD_buffer_params entries were filled; the rest stay zero.
    int32_t PSTD_buffer_params_count;
    TPSTD_buffer_params PSTD_buffer_params[kSystemHeaderMaxParams];
};

struct Tpack_header {
    uint32_t pack_start_code;
    uint32_t reserved_1;
    uint32_t system_clock_reference_base_32_30;
    uint32_t marker_bit_1;
    uint32_t system_clock_reference_base_29_15;
    uint32_t marker_bit_2;
    uint32_t system_clock_reference_base_14_0;
    uint32_t marker_bit_3;
    uint32_t system_clock_reference_extension;
    uint32_t marker_bit_4;
    uint32_t program_mux_rate;
    uint32_t marker_bit_5;
    uint32_t marker_bit_6;
    uint32_t reserved_2;
    uint32_t pack_stuffing_length;
    // Seven because pack_stuffing_length has three bits.
    uint8_t stuffing_byte[7];
    // All zero unless a system header start code follows the stuffing.
    Tsystem_header system_header;
};

// Holds only the map's fixed fields, two lengths and the CRC; the info and entry bytes are not
// kept.
struct Tprogram_stream_map {
    uint32_t packet_start_code_prefix;
    uint32_t map_stream_id;
    uint32_t program_stream_map_length;
    uint32_t current_next_indicator;
    uint32_t reserved_0;
    uint32_t program_stream_map_version;
    uint32_t reserved_1;
    uint32_t marker_bit;
    uint32_t program_stream_info_length;
    uint32_t elementary_stream_map_length;
    uint32_t CRC_32;
};

// The decoded header of a PES packet; a plain value the caller owns and may copy.
struct TPES_packet {
    uint32_t packet_start_code_prefix;
    uint32_t stream_id;
    uint32_t PES_packet_length;
    uint32_t reserved_1;
    uint32_t PES_scrambling_control;
    uint32_t PES_priority;
    uint32_t data_alignment_indicator;
    uint32_t copyright;
    uint32_t original_or_copy;
    uint32_t PTS_DTS_flags;
    uint32_t ESCR_flag;
    uint32_t ES_rate_flag;
    uint32_t DSM_trick_mode_flag;
    uint32_t additional_copy_info_flag;
    uint32_t PES_CRC_flag;
    uint32_t PES_extension_flag;
    uint32_t PES_header_data_length;
    uint32_t reserved_2;
    uint32_t PTS_32_30;
    uint32_t marker_bit_1;
    uint32_t PTS_29_15;
    uint32_t marker_bit_2;
    uint32_t PTS_14_0;
    uint32_t marker_bit_3;
    uint32_t reserved_3;
    uint32_t DTS_32_30;
    uint32_t marker_bit_4;
    uint32_t DTS_29_15;
    uint32_t marker_bit_5;
    uint32_t DTS_14_0;
    uint32_t marker_bit_6;
    uint32_t reserved_4;
    uint32_t ESCR_base_32_30;
    uint32_t marker_bit_7;
    uint32_t ESCR_base_29_15;
    uint32_t marker_bit_8;
    uint32_t ESCR_base_14_0;
    uint32_t marker_bit_9;
    uint32_t ESCR_extension;
    uint32_t marker_bit_10;
    uint32_t marker_bit_11;
    uint32_t ES_rate;
    uint32_t marker_bit_12;
    uint32_t trick_mode_control;
    uint32_t field_id;
    uint32_t intra_slice_refresh;
    uint32_t frequency_truncation;
    uint32_t rep_cntrl;
    uint32_t reserved_5;
    uint32_t reserved_6;
    uint32_t marker_bit_13;
    uint32_t additional_copy_info;
    uint32_t previous_PES_packet_CRC;
    uint32_t PES_private_data_flag;
    uint32_t pack_header_field_flag;
    uint32_t program_packet_sequence_counter_flag;
    uint32_t P_STD_buffer_flag;
    uint32_t reserved_7;
    uint32_t PES_extension_flag_2;
    // Filled only when PES_private_data_flag is set.
    uint8_t PES_private_data[16];
    uint32_t pack_field_length;
    // Decoded from the pack_field_length bytes of the extension field.
    Tpack_header pack_header;
    uint32_t marker_bit_14;
    uint32_t program_packet_sequence_counter;
    uint32_t marker_bit_15;
    uint32_t MPEG1_MPEG2_identifier;
    uint32_t original_stuff_length;
    uint32_t reserved_8;
    uint32_t P_STD_buffer_scale;
    uint32_t P_STD_buffer_size;
    uint32_t marker_bit_16;
    uint32_t PES_extension_field_length;
    // Holds the first PES_extension_field_length bytes; that length is at most 127.
    uint8_t reserved_PES_extension_field[128];
    // Filled only for stream_id 0xBC; for every other stream it stays zero.
    Tprogram_stream_map fprogram_stream_map;
    // Whether the PTS and DTS blocks were actually read: the flags alone may promise a time
    // stamp that the bytes never delivered (a cut header, or the forbidden flags value 1).
    uint32_t PTS_read;
    uint32_t DTS_read;
};

// Returns false on null, fewer than six bytes, or a field its flags announce that Length cuts off.
bool ParsePES(const uint8_t* Data, int32_t Length, TPES_packet& PES);
bool ParsePackHeader(const uint8_t* Data, int32_t Length, Tpack_header& Header);
bool ParseSystemHeader(const uint8_t* Data, int32_t Length, Tsystem_header& Header);

// True, with the time stamp, only when the PES header carried it and it was read.
bool GetPTSSeconds(const TPES_packet& PES, double& Seconds);
bool GetDTSSeconds(const TPES_packet& PES, double& Seconds);
// The raw 33-bit PTS at 90000 ticks per second, under the same conditions as GetPTSSeconds.
bool GetPTSTicks(const TPES_packet& PES, int64_t& Ticks);

// Offsets and lengths are in the same unit; true only for a slice of length at least one that lies
// wholly inside the block.
bool IsInsideBlock(int64_t BlockStart, int64_t SliceStart, int64_t BlockLength,
                   int64_t SliceLength);

// stream_ids whose PES packets carry no optional header.
