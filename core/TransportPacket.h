/*
 * Declares the 188-byte packet size and plain structs that hold each header and adaptation-field
 * value widened to 32 or 64 bits. It also declares a parser that keeps pointers into the caller's
 * buffer instead of copying the packet.
 */
#pragma once
#include <cstdint>

#include "platform/Result.h"

inline constexpr int kTransportPacketSize = 188;

struct TAdaptionField {
    uint32_t adaptation_field_length;
    uint32_t discontinuity_indicator;
    uint32_t random_access_indicator;
    uint32_t elementary_stream_priority_indicator;
    uint32_t PCR_flag;
    uint32_t OPCR_flag;
    uint32_t splicing_point_flag;
    uint32_t transport_private_data_flag;
    uint32_t adaption_field_extension_flag;
    // 33-bit clock base; its 6 reserved bits go to reserved1, and the 9-bit extension follows.
    int64_t program_clock_reference_base;
    uint32_t reserved1;
    uint32_t program_clock_reference_extension;
    int64_t original_program_clock_reference_base;
    uint32_t reserved2;
    uint32_t original_program_clock_reference_extension;
    // Signed, because the byte is read as int8_t: 0xFF becomes -1.
    int32_t splice_countdown;
    uint32_t transport_private_data_length;
    // Holds at most 180 bytes, while transport_private_data_length keeps the declared length,
    // which may be larger.
    uint8_t private_data_byte[180];
    uint32_t adaption_field_extension_length;
    uint32_t ltw_flag;
    uint32_t piecewise_rate_flag;
    uint32_t seamless_splice_flag;
    uint32_t reserved3;
    uint32_t ltw_valid_flag;
    uint32_t ltw_offset;
    uint32_t reserved4;
    uint32_t piecewise_rate;
    uint32_t splice_type;
    int64_t DTS_next_AU;
    uint32_t marker_bit_1;
    uint32_t marker_bit_2;
    uint32_t marker_bit_3;
    uint8_t reserved5[180];
    uint8_t suffing_byte[184];
};

// The decoded header of one transport packet; a plain value, copied whole by its users.
struct TTransportStreamProgram {
    uint32_t sync_byte;
    uint32_t transport_error_indicator;
    uint32_t payload_unit_start_indicator;
    uint32_t transport_priority;
    uint32_t PID;
    uint32_t transport_scrambling_control;
    uint32_t adaptation_field_control;
    uint32_t continuity_counter;
    TAdaptionField AF;
};

// Decodes the first 188 bytes at a sync byte in place; allocates nothing.
class TMPEGTSBasePacketParser {
  public:
    TMPEGTSBasePacketParser();
    virtual ~TMPEGTSBasePacketParser() = default;

    virtual HRESULT ParseData(const uint8_t* Data, int32_t Size);

    const uint8_t* Data() const { return FData; }
    const TTransportStreamProgram& TransportStreamProgram() const {
        return FTransportStreamProgram;
    }
    // Points into the buffer given to ParseData, so it is valid only while that buffer lives. It
    // is null when the packet carries no payload.
    const uint8_t* Payload() const { return FPayload; }
    int32_t PayloadSize() const { return FPayloadSize; }

  private:
    const uint8_t* FData = nullptr;
    TTransportStreamProgram FTransportStreamProgram;
    const uint8_t* FPayload = nullptr;
    int32_t FPayloadSize = 0;
};

// The 13-bit PID of the packet at Data, or -1 when fewer than 4 bytes are given.
int32_t TSPacketPID(const uint8_t* Data, int32_t Size);
