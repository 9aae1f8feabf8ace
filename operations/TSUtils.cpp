/*
 * Serializes and parses transport packets through three layers of record classes.
 * Ttransport_packet_class writes the 4-byte header and the adaptation field from its record into
 * FData, Tpsi_transport_packet_class adds pointer_field at the payload start, and
 * Tprogram_association_section_class writes a whole PAT section with its CRC after that. Each
 * BuildPacket first calls its base, which resets the packet to 0xFF and sets the FPayloadOffset
 * that the derived layers write from. SetData runs the other way, from bytes back into the
 * records, again base first. ByteWriter and ByteReader keep every field access within the 188
 * transport bytes.
 */
#include "operations/TSUtils.h"

#include <algorithm>
#include <cstring>

#include "core/TransportPacket.h"
#include "operations/MPEG_CRC.h"
#include "platform/DebugOut.h"

namespace {

// Packet lengths indexed by type code; index 0 is unused so that a code indexes directly, for
// example code 5 gives 192.
constexpr int kTypeLengths[] = {0, 188, 204, 196, 212, 192};

// Appends bytes to a window of the packet, never past its end.
class ByteWriter {
  public:
    // Put writes only below end_ but always advances pos_, so Pos() reports where the field would
    // end even when bytes past the window were dropped.
    ByteWriter(uint8_t* data, int pos, int end) : data_(data), pos_(pos), end_(end) {}
    void Put(uint32_t byte) {
        if (pos_ < end_) data_[pos_] = static_cast<uint8_t>(byte);
        ++pos_;
    }
    // A clock field: 33-bit base, six reserved bits as ones, 9-bit extension.
    void PutClock(uint64_t base, uint32_t extension) {
        // Put keeps only the low 8 bits, so these shifts take bits 32..25, 24..17, 16..9 and 8..1
        // of the base.
        Put(static_cast<uint32_t>(base >> 25));
        Put(static_cast<uint32_t>(base >> 17));
        Put(static_cast<uint32_t>(base >> 9));
        Put(static_cast<uint32_t>(base >> 1));
        // Base bit 0 goes to the top of this byte, 0x7E sets the six reserved bits, and extension
        // bit 8 goes to the bottom; for example, base 1 with extension 0 is written as 00 00 00 00
        // FE 00.
        Put(static_cast<uint32_t>((base & 1) << 7 | 0x7E | (extension >> 8 & 1)));
        Put(extension);
    }
    int Pos() const { return pos_; }

  private:
    uint8_t* data_;
    int pos_;
    int end_;
};

// Reads bytes of a window; bytes past its end read as 0.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, int pos, int end) : data_(data), pos_(pos), end_(end) {}
    // Reading past end_ still advances pos_, so Pos() can exceed end_.
    uint32_t Get() { return pos_ < end_ ? data_[pos_++] : (++pos_, 0u); }
    int Pos() const { return pos_; }

  private:
    const uint8_t* data_;
    int pos_;
    int end_;
};

void WriteAdaptationField(const Tadaptation_field& af, uint8_t* data) {
    // The field is the length byte at offset 4 plus that many bytes, so it ends before 5 + length,
    // capped at 188; for example, length 7 covers bytes 4..11.
    const int end = std::min(5 + int{af.adaptation_field_length}, kTransportPacketSize);
    ByteWriter w(data, 4, end);
    w.Put(af.adaptation_field_length);
    // A length of 0 is a lone length byte with no flags byte after it.
    if (af.adaptation_field_length == 0) return;
    w.Put((af.discontinuity_indicator & 1) << 7 | (af.random_access_indicator & 1) << 6 |
          (af.elementary_stream_priority_indicator & 1) << 5 | (af.PCR_flag & 1) << 4 |
          (af.OPCR_flag & 1) << 3 | (af.splicing_point_flag & 1) << 2 |
          (af.transport_private_data_flag & 1) << 1 | (af.adaptation_field_extension_flag & 1));
    if (af.PCR_flag)
        w.PutClock(af.program_clock_reference_base, af.program_clock_reference_extension);
    if (af.OPCR_flag)
        w.PutClock(af.original_program_clock_reference_base,
                   af.original_program_clock_reference_extension);
    if (af.splicing_point_flag) w.Put(af.splice_countdown);
    if (af.transport_private_data_flag) {
        w.Put(af.transport_private_data_length);
        // Private bytes that fall past the window are dropped by Put.
        for (int i = 0; i < af.transport_private_data_length; ++i) w.Put(af.private_data_byte[i]);
    }
    if (af.adaptation_field_extension_flag) {
        w.Put(af.adaptation_field_extension_length);
        // Counted from just after the extension length byte, so the extension bytes left unwritten
        // are padded with 0xFF below.
        const int extensionEnd = w.Pos() + af.adaptation_field_extension_length;
        w.Put((af.ltw_flag & 1) << 7 | (af.piecewise_rate_flag & 1) << 6 |
              (af.seamless_splice_flag & 1) << 5 | 0x1F);
        if (af.ltw_flag) {
            w.Put((af.ltw_valid_flag & 1) << 7 | (af.ltw_offset >> 8 & 0x7F));
            w.Put(af.ltw_offset);
        }
        if (af.piecewise_rate_flag) {
            // 0xC0 sets the two reserved bits above the 22-bit rate.
            w.Put(0xC0 | (af.piecewise_rate >> 16 & 0x3F));
            w.Put(af.piecewise_rate >> 8);
            w.Put(af.piecewise_rate);
        }
        if (af.seamless_splice_flag) {
            // Each DTS part is followed by a marker bit set to 1: bits 32..30 share this byte with
            // splice_type, and each 15-bit part spans two bytes.
            w.Put((af.splice_type & 0x0F) << 4 | (af.DTS_next_AU_32_30 & 7) << 1 | 1);
            w.Put(af.DTS_next_AU_29_15 >> 7);
            w.Put((af.DTS_next_AU_29_15 & 0x7F) << 1 | 1);
            w.Put(af.DTS_next_AU_14_0 >> 7);
            w.Put((af.DTS_next_AU_14_0 & 0x7F) << 1 | 1);
        }
        while (w.Pos() < extensionEnd) w.Put(0xFF);
    }
    // Stuffing up to the stated length is already 0xFF.
}

// The builder's record of an adaptation field, from the packet decoder's.
void CopyAdaptationField(const TAdaptionField& in, Tadaptation_field& af) {
    // Cleared first, so members the decoder does not supply, such as the marker bits, reserved4
    // and stuffing_byte, read 0.
    af = Tadaptation_field{};
    af.adaptation_field_length = static_cast<uint8_t>(in.adaptation_field_length);
    af.discontinuity_indicator = static_cast<uint8_t>(in.discontinuity_indicator);
    af.random_access_indicator = static_cast<uint8_t>(in.random_access_indicator);
    af.elementary_stream_priority_indicator =
        static_cast<uint8_t>(in.elementary_stream_priority_indicator);
    af.PCR_flag = static_cast<uint8_t>(in.PCR_flag);
    af.OPCR_flag = static_cast<uint8_t>(in.OPCR_flag);
    af.splicing_point_flag = static_cast<uint8_t>(in.splicing_point_flag);
    af.transport_private_data_flag = static_cast<uint8_t>(in.transport_private_data_flag);
    af.adaptation_field_extension_flag = static_cast<uint8_t>(in.adaption_field_extension_flag);
    af.program_clock_reference_base = static_cast<uint64_t>(in.program_clock_reference_base);
    // The decoder's reserved fields are numbered one higher than the builder's.
    af.reserved0 = static_cast<uint8_t>(in.reserved1);
    af.program_clock_reference_extension =
        static_cast<uint16_t>(in.program_clock_reference_extension);
    af.original_program_clock_reference_base =
        static_cast<uint64_t>(in.original_program_clock_reference_base);
    af.reserved1 = static_cast<uint8_t>(in.reserved2);
    af.original_program_clock_reference_extension =
        static_cast<uint16_t>(in.original_program_clock_reference_extension);
    af.splice_countdown = static_cast<uint8_t>(in.splice_countdown);
    af.transport_private_data_length = static_cast<uint8_t>(in.transport_private_data_length);
    std::memcpy(af.private_data_byte, in.private_data_byte, sizeof in.private_data_byte);
    af.adaptation_field_extension_length = static_cast<uint8_t>(in.adaption_field_extension_length);
    af.ltw_flag = static_cast<uint8_t>(in.ltw_flag);
    af.piecewise_rate_flag = static_cast<uint8_t>(in.piecewise_rate_flag);
    af.seamless_splice_flag = static_cast<uint8_t>(in.seamless_splice_flag);
    af.reserved2 = static_cast<uint8_t>(in.reserved3);
    af.ltw_valid_flag = static_cast<uint8_t>(in.ltw_valid_flag);
    af.ltw_offset = static_cast<uint16_t>(in.ltw_offset);
    af.reserved3 = static_cast<uint8_t>(in.reserved4);
    af.piecewise_rate = in.piecewise_rate;
    af.splice_type = static_cast<uint8_t>(in.splice_type);
    // DTS_next_AU is split into 3, 15 and 15 bits, the way WriteAdaptationField puts them; for
    // example, (1 << 30) | (1 << 15) | 1 gives 1, 1 and 1.
    af.DTS_next_AU_32_30 = static_cast<uint8_t>(in.DTS_next_AU >> 30 & 7);
    af.DTS_next_AU_29_15 = static_cast<uint16_t>(in.DTS_next_AU >> 15 & 0x7FFF);
    af.DTS_next_AU_14_0 = static_cast<uint16_t>(in.DTS_next_AU & 0x7FFF);
}

// Byte 3 of the header: scrambling control, adaptation field control and continuity counter.
uint8_t HeaderByte3(const Ttransport_packet& t) {
    // Bits 7..6 hold scrambling control, bits 5..4 adaptation field control, and bits 3..0 the
    // continuity counter.
    return static_cast<uint8_t>((t.transport_scrambling_control & 3) << 6 |
                                (t.adaptation_field_control & 3) << 4 |
                                (t.continuity_counter & 0x0F));
}

// Where the payload starts: after the header and, when present, the adaptation field.
int32_t PayloadOffsetOf(const Ttransport_packet& t) {
    // Bit 1 of adaptation_field_control, set for values 2 and 3, means an adaptation field is
    // present.
    if (!(t.adaptation_field_control & 2)) return 4;
    // For example, length 7 puts the payload at 12, while a length of 183 or more gives 188, a
    // packet with no payload.
    return std::min(5 + int{t.adaptation_field.adaptation_field_length}, kTransportPacketSize);
}

}  // namespace

int PacketLengthOfType(int TSPacketType) {
    // Codes outside 1..5 give 0, which the constructors test to reject a code.
    return TSPacketType >= 1 && TSPacketType <= 5 ? kTypeLengths[TSPacketType] : 0;
}

// The inverse of PacketLengthOfType; for example, 204 gives 2.
int PacketTypeOfLength(int PacketLength) {
    for (int code = 1; code <= 5; ++code)
        if (kTypeLengths[code] == PacketLength) return code;
    return 0;
}

Ttransport_packet_class::Ttransport_packet_class(int TSPacketType) {
    FTSPacketType = PacketLengthOfType(TSPacketType) ? TSPacketType : 1;
    FTSPacketLen = PacketLengthOfType(FTSPacketType);
    // The whole buffer starts as 0xFF, trailer included.
    std::memset(FData, 0xFF, sizeof FData);
}

bool Ttransport_packet_class::GetData(const uint8_t*& Data, int32_t& Size) const {
    // Data points into FData, so its bytes change with the next BuildPacket or SetData; Size is
    // the full length of the type, trailer included.
    Data = FData;
    Size = FTSPacketLen;
    return true;
}

bool Ttransport_packet_class::BuildPacket() {
    try {
        const Ttransport_packet& t = Ftransport_packet;
        // Reset to 0xFF over the packet length, so any byte no layer writes, including the trailer
        // beyond 188, is stuffing.
        std::memset(FData, 0xFF, static_cast<size_t>(FTSPacketLen));
        FData[0] = t.sync_byte;
        FData[1] = static_cast<uint8_t>((t.transport_error_indicator & 1) << 7 |
                                        (t.payload_unit_start_indicator & 1) << 6 |
                                        (t.transport_priority & 1) << 5 | (t.PID >> 8 & 0x1F));
        // Byte 1 carries the top 5 bits of the 13-bit PID, and byte 2 carries the low 8.
        FData[2] = static_cast<uint8_t>(t.PID);
        FData[3] = HeaderByte3(t);
        if (t.adaptation_field_control & 2) WriteAdaptationField(t.adaptation_field, FData);
        // The derived layers write their payload from FPayloadOffset, so it must be set here
        // before they run.
        FPayloadOffset = PayloadOffsetOf(t);
        return true;
    } catch (...) {
        DebugOut("kvz: Error in Ttransport_packet_class.BuildPacket call...");
        return false;
    }
}

bool Ttransport_packet_class::SetData(const uint8_t* Data, int32_t Size) {
    // Only a unit of exactly this type's length is accepted; for example, a type-5 object refuses
    // a 188-byte unit.
    if (Data == nullptr || Size != FTSPacketLen) return false;
    TMPEGTSBasePacketParser parser;
    if (parser.ParseData(Data, Size) != S_OK) return false;
    // FData takes the whole unit, trailer included, so GetData returns it unchanged until the next
    // BuildPacket.
    std::memcpy(FData, Data, static_cast<size_t>(Size));
    const TTransportStreamProgram& h = parser.TransportStreamProgram();
    Ttransport_packet& t = Ftransport_packet;
    t.sync_byte = static_cast<uint8_t>(h.sync_byte);
    t.transport_error_indicator = static_cast<uint8_t>(h.transport_error_indicator);
    t.payload_unit_start_indicator = static_cast<uint8_t>(h.payload_unit_start_indicator);
    t.transport_priority = static_cast<uint8_t>(h.transport_priority);
    t.PID = static_cast<uint16_t>(h.PID);
    t.transport_scrambling_control = static_cast<uint8_t>(h.transport_scrambling_control);
    t.adaptation_field_control = static_cast<uint8_t>(h.adaptation_field_control);
    t.continuity_counter = static_cast<uint8_t>(h.continuity_counter);
    CopyAdaptationField(h.AF, t.adaptation_field);
    FPayloadOffset = PayloadOffsetOf(t);
    // Only transport bytes are copied into data_byte, which is zeroed first so that bytes past the
    // payload read 0.
    const int payloadSize = kTransportPacketSize - FPayloadOffset;
    std::memset(t.data_byte, 0, sizeof t.data_byte);
    std::memcpy(t.data_byte, Data + FPayloadOffset, static_cast<size_t>(payloadSize));
    return true;
}

bool Ttransport_packet_class::Increment_continuity_counter() {
    Ttransport_packet& t = Ftransport_packet;
    // Wraps from 15 to 0. Only byte 3 is rewritten, so a built PAT keeps a valid CRC, because the
    // CRC covers the section and not the header.
    t.continuity_counter = static_cast<uint8_t>((t.continuity_counter + 1) % 16);
    FData[3] = HeaderByte3(t);
    return true;
}

bool Tpsi_transport_packet_class::BuildPacket() {
    if (!Ttransport_packet_class::BuildPacket()) return false;
    // Refused when the adaptation field fills the packet, which leaves no byte for pointer_field.
    if (FPayloadOffset >= kTransportPacketSize) return false;
    // The section starts pointer_field bytes after this byte, and the skipped bytes stay 0xFF.
    FData[FPayloadOffset] = Fpointer_field;
    return true;
}

bool Tpsi_transport_packet_class::SetData(const uint8_t* Data, int32_t Size) {
    if (!Ttransport_packet_class::SetData(Data, Size)) return false;
    // A packet with no payload gets a pointer_field of 0.
    Fpointer_field = FPayloadOffset < kTransportPacketSize ? FData[FPayloadOffset] : 0;
    return true;
}

bool Tprogram_association_section_class::BuildPacket() {
    try {
        if (!Tpsi_transport_packet_class::BuildPacket()) return false;
        Tprogram_association_section& s = Fprogram_association_section;
        // programs_count is clamped to the 256 entries of the arrays.
        const int count = std::clamp(s.programs_count, 0, 256);
        // Counts the 5 bytes after the length field, 4 bytes per program and 4 bytes of CRC; for
        // example, one program gives 13.
        s.section_length = static_cast<uint16_t>(4 * count + 9);
        // The offset is past the payload offset, the pointer_field byte and the bytes it skips;
        // for example, a payload-only packet with pointer 0 gives 5.
        const int start = FPayloadOffset + 1 + Fpointer_field;
        // The whole section (3 header bytes + section_length) must lie in the transport bytes.
        if (start + 3 + s.section_length > kTransportPacketSize) {
            DebugOut(
                "kvz: Error in Tprogram_association_section_class.BuildPacket - section does not "
                "fit.");
            return false;
        }
        // With start 5 the fit check admits at most 42 programs: 5 + 3 + 4 * 42 + 9 = 185, while
        // 43 programs give 189.
        ByteWriter w(FData, start, kTransportPacketSize);
        w.Put(s.table_id);
        // The reserved bits are written as fixed ones, and 0x30 also writes ZeroBit as 0, so the
        // record's ZeroBit and reserved0 are not read; 0xC0 and 0xE0 below work the same way.
        w.Put((s.section_syntax_indicator & 1) << 7 | 0x30 | (s.section_length >> 8 & 0x0F));
        w.Put(s.section_length);
        w.Put(s.transport_stream_id >> 8);
        w.Put(s.transport_stream_id);
        w.Put(0xC0 | (s.version_number & 0x1F) << 1 | (s.current_next_indicator & 1));
        w.Put(s.section_number);
        w.Put(s.last_section_number);
        for (int i = 0; i < count; ++i) {
            w.Put(s.program_number[i] >> 8);
            w.Put(s.program_number[i]);
            w.Put(0xE0 | (s.PID[i] >> 8 & 0x1F));
            w.Put(s.PID[i]);
        }
        // The CRC covers table_id through the last entry and is also stored in the record.
        s.CRC_32 = MPEGCRC32(FData + start, w.Pos() - start);
        w.Put(s.CRC_32 >> 24);
        w.Put(s.CRC_32 >> 16);
        w.Put(s.CRC_32 >> 8);
        w.Put(s.CRC_32);
        return true;
    } catch (...) {
        DebugOut("kvz: Error in Tprogram_association_section_class.BuildPacket call...");
        return false;
    }
}

bool Tprogram_association_section_class::SetData(const uint8_t* Data, int32_t Size) {
    if (!Tpsi_transport_packet_class::SetData(Data, Size)) return false;
    Tprogram_association_section& s = Fprogram_association_section;
    // The record is cleared so that entries beyond programs_count read 0.
    s = Tprogram_association_section{};
    const int start = FPayloadOffset + 1 + Fpointer_field;
    // Bytes past the 188 transport bytes read as 0, so a section that runs off the packet yields
    // zero fields rather than trailer bytes.
    ByteReader r(FData, start, kTransportPacketSize);
    s.table_id = static_cast<uint8_t>(r.Get());
    const uint32_t b1 = r.Get();
    s.section_syntax_indicator = b1 >> 7;
    s.ZeroBit = b1 >> 6 & 1;
    s.reserved0 = b1 >> 4 & 3;
    s.section_length = static_cast<uint16_t>((b1 & 0x0F) << 8 | r.Get());
    s.transport_stream_id = static_cast<uint16_t>(r.Get() << 8);
    s.transport_stream_id = static_cast<uint16_t>(s.transport_stream_id | r.Get());
    const uint32_t b5 = r.Get();
    s.reserved1 = static_cast<uint8_t>(b5 >> 6);
    s.version_number = b5 >> 1 & 0x1F;
    s.current_next_indicator = b5 & 1;
    s.section_number = static_cast<uint8_t>(r.Get());
    s.last_section_number = static_cast<uint8_t>(r.Get());
    // Only the entries whose bytes lie in this packet are read.
    const int declared = s.section_length >= 9 ? (s.section_length - 9) / 4 : 0;
    // Leaves 4 bytes for the CRC; for example, with a section at 5 the entries start at 13, and
    // (188 - 13 - 4) / 4 gives 42.
    const int room = std::max(0, (kTransportPacketSize - r.Pos() - 4) / 4);
    // For example, a section_length of 13 declares one entry, so one entry is read.
    s.programs_count = std::min({declared, room, 256});
    for (int i = 0; i < s.programs_count; ++i) {
        const uint32_t hi = r.Get();
        s.program_number[i] = static_cast<uint16_t>(hi << 8 | r.Get());
        const uint32_t p = r.Get();
        s.reserved2[i] = static_cast<uint8_t>(p >> 5);
        s.PID[i] = static_cast<uint16_t>((p & 0x1F) << 8 | r.Get());
    }
    // The CRC is read from the 4 bytes after the last entry read.
    s.CRC_32 = r.Get() << 24;
    s.CRC_32 |= r.Get() << 16;
    s.CRC_32 |= r.Get() << 8;
    s.CRC_32 |= r.Get();
    return true;
}
