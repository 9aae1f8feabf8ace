/*
 * Decodes one 188-byte MPEG transport stream packet held in the caller's buffer. ParseData reads
 * the four header bytes, passes the adaptation field to ParseAdaptationField when one is
 * signalled, and records where the payload starts and how long it is. All decoded values live in
 * the parser's TTransportStreamProgram, which is zeroed after each passed sync-byte check, so a
 * field the packet lacks reads as 0. TSPacketPID reads just the PID, without a parser.
 */
#include "core/TransportPacket.h"

#include <algorithm>
#include <cstring>

namespace {

// The six-byte clock layout shared by PCR and OPCR.
void ReadClock(const uint8_t* b, int64_t& base, uint32_t& reserved, uint32_t& extension) {
    // The base is 33 bits: the top bit of b[0], the rest of b[0] through b[3], and the top bit of
    // b[4]. Then come 6 reserved bits and a 9-bit extension made of the low bit of b[4] and all of
    // b[5].
    base = (int64_t{b[0]} >> 7) << 32 | int64_t{b[0] & 0x7F} << 25 | int64_t{b[1]} << 17 |
           int64_t{b[2]} << 9 | int64_t{b[3]} << 1 | int64_t{b[4]} >> 7;
    reserved = (b[4] >> 1) & 0x3F;
    extension = uint32_t(b[4] & 1) << 8 | b[5];
}

// Decodes the adaptation field after its length byte. Every field is read only when it lies
// wholly before `end` (the end of the adaptation field, never past the packet); a field that
// would not fit stops the decode there.
void ParseAdaptationField(const uint8_t* data, int end, TAdaptionField& af) {
    // q and end are both absolute packet offsets: 4 is the length byte and 5 is the flags byte.
    int q = 5;
    if (q >= end) return;
    const uint8_t flags = data[q++];
    af.discontinuity_indicator = flags >> 7 & 1;
    af.random_access_indicator = flags >> 6 & 1;
    af.elementary_stream_priority_indicator = flags >> 5 & 1;
    af.PCR_flag = flags >> 4 & 1;
    af.OPCR_flag = flags >> 3 & 1;
    af.splicing_point_flag = flags >> 2 & 1;
    af.transport_private_data_flag = flags >> 1 & 1;
    af.adaption_field_extension_flag = flags & 1;

    if (af.PCR_flag) {
        if (q + 6 > end) return;
        ReadClock(data + q, af.program_clock_reference_base, af.reserved1,
                  af.program_clock_reference_extension);
        q += 6;
    }
    if (af.OPCR_flag) {
        if (q + 6 > end) return;
        ReadClock(data + q, af.original_program_clock_reference_base, af.reserved2,
                  af.original_program_clock_reference_extension);
        q += 6;
    }
    if (af.splicing_point_flag) {
        if (q + 1 > end) return;
        af.splice_countdown = static_cast<int8_t>(data[q]);
        q += 1;
    }
    if (af.transport_private_data_flag) {
        if (q + 1 > end) return;
        af.transport_private_data_length = data[q];
        const int copied = std::min<int>({static_cast<int>(af.transport_private_data_length),
                                          end - (q + 1), int(sizeof af.private_data_byte)});
        std::memcpy(af.private_data_byte, data + q + 1, static_cast<size_t>(copied));
        // q moves by the declared length even when fewer bytes were copied, so a truncated private
        // block makes the next bounds check fail and stops the decode.
        q += 1 + static_cast<int>(af.transport_private_data_length);
    }
    if (af.adaption_field_extension_flag) {
        if (q + 2 > end) return;
        af.adaption_field_extension_length = data[q];
        const uint8_t ext = data[q + 1];
        af.ltw_flag = ext >> 7 & 1;
        af.piecewise_rate_flag = ext >> 6 & 1;
        af.seamless_splice_flag = ext >> 5 & 1;
        af.reserved3 = ext & 0x1F;
        // r walks the optional extension fields, and each one is checked against end.
        int r = q + 2;
        if (af.ltw_flag) {
            if (r + 2 > end) return;
            af.ltw_valid_flag = data[r] >> 7;
            af.ltw_offset = uint32_t(data[r] & 0x7F) << 8 | data[r + 1];
            r += 2;
        }
        if (af.piecewise_rate_flag) {
            if (r + 3 > end) return;
            af.reserved4 = data[r] >> 6;
            af.piecewise_rate =
                uint32_t(data[r] & 0x3F) << 16 | uint32_t(data[r + 1]) << 8 | data[r + 2];
            r += 3;
        }
        if (af.seamless_splice_flag) {
            if (r + 5 > end) return;
            const uint8_t* c = data + r;
            af.splice_type = c[0] >> 4;
            // The 33 bits are gathered as 3+8+7+8+7, skipping the low bit of c[0], c[2] and c[4].
            // The marker_bit fields keep the zero from the reset in ParseData.
            af.DTS_next_AU = int64_t{(c[0] >> 1) & 7} << 30 | int64_t{c[1]} << 22 |
                             int64_t{c[2] >> 1} << 15 | int64_t{c[3]} << 7 | int64_t{c[4] >> 1};
        }
    }
}

}  // namespace

TMPEGTSBasePacketParser::TMPEGTSBasePacketParser() : FTransportStreamProgram{} {}

// Size is not consulted: Data must point at a whole 188-byte packet, because the adaptation field
// is read up to the packet's end.
HRESULT TMPEGTSBasePacketParser::ParseData(const uint8_t* Data, int32_t /*Size*/) {
    FData = Data;
    // FData is set before the check. After E_FAIL, Data() shows the rejected buffer, while the
    // header and payload still describe the previously parsed packet.
    if (Data == nullptr || Data[0] != 0x47) return E_FAIL;

    TTransportStreamProgram& p = FTransportStreamProgram;
    p = TTransportStreamProgram{};
    p.sync_byte = Data[0];
    p.transport_error_indicator = Data[1] >> 7 & 1;
    p.payload_unit_start_indicator = Data[1] >> 6 & 1;
    p.transport_priority = Data[1] >> 5 & 1;
    p.PID = uint32_t(Data[1] & 0x1F) << 8 | Data[2];
    p.transport_scrambling_control = Data[3] >> 6 & 3;
    p.adaptation_field_control = Data[3] >> 4 & 3;
    p.continuity_counter = Data[3] & 0x0F;

    int payloadOffset = 4;
    // Example: control 3 with length 7 gives payload offset 12 and 176 payload bytes. Length 0
    // gives offset 5 and no field decode.
    if (p.adaptation_field_control & 2) {
        p.AF.adaptation_field_length = Data[4];
        // A length above 183 would put the payload outside the packet: clamp to its end.
        payloadOffset = std::min<int>(5 + static_cast<int>(Data[4]), kTransportPacketSize);
        if (p.AF.adaptation_field_length > 0) ParseAdaptationField(Data, payloadOffset, p.AF);
    }
    // Bit 0 means a payload follows. Control 2 (adaptation field alone) leaves Payload() null and
    // PayloadSize() 0.
    if (p.adaptation_field_control & 1) {
        FPayload = Data + payloadOffset;
        FPayloadSize = kTransportPacketSize - payloadOffset;
    } else {
        FPayload = nullptr;
        FPayloadSize = 0;
    }
    return S_OK;
}

// Reads bytes 1 and 2 without checking the sync byte. For example, 0x47 0x41 0x00 gives PID 256.
int32_t TSPacketPID(const uint8_t* Data, int32_t Size) {
    if (Data == nullptr || Size < 4) return -1;
    return (Data[1] & 0x1F) << 8 | Data[2];
}
