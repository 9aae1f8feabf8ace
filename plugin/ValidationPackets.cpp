/*
 * Decodes a 188-byte MPEG-2 transport packet into plain records, one unsigned value per syntax
 * element. The base class reads the four header bytes and any adaptation field. The PSI class then
 * finds where the section starts after the pointer field. Each table class runs its own reader
 * over only those bytes. All readers clamp to this packet's bytes, so a long length field shortens
 * the record instead of reading past it. A table decoder reports false only when the header is
 * refused or the bit reader throws.
 */
#include "plugin/ValidationPackets.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/BitStream4.h"
#include "platform/DebugOut.h"

namespace {

// Points the reader at the section bytes held; with none, every field reads as 0.
void StartSection(TBitStream4& bits, const uint8_t* section, int32_t size) {
    static const uint8_t kNoSection[1] = {0};
    // The fallback gives the reader a one-byte buffer of zeros. It is used when the section is
    // null or empty, for example when the adaptation field filled the packet.
    if (Failed(bits.SetData(section, size))) bits.SetData(kNoSection, 1);
}

// Reads the shared head into a section record; `zero` names its zero bit member.
template <class Section>
void ReadSectionHead(TBitStream4& bits, Section& s, uint32_t Section::*zero) {
    s.table_id = bits.Read8BitsDW();
    s.section_syntax_indicator = bits.Read1BitDW();
    s.*zero = bits.Read1BitDW();
    s.reserved0 = bits.Read2BitsDW();
    s.section_length = bits.ReadBitsDW(12);
}

// Decodes the packet header and runs `body` over the section bytes it holds; a failure is
// written to the debug output under the class's name.
template <class Body>
bool DecodeSection(const char* className, const uint8_t* section, int32_t size, Body body) {
    try {
        // A new reader per call, so no read position carries over from the previous packet.
        TBitStream4 bits;
        StartSection(bits, section, size);
        body(bits);
        return true;
    } catch (...) {
        // The record keeps whatever fields the body wrote before the throw, so it can mix this
        // packet's values with the previous packet's.
        DebugOut(std::string("kvz: Error in ") + className + ".SetData call...");
        return false;
    }
}

}  // namespace

Ttransport_packet_class::Ttransport_packet_class() {
    std::memset(&Ftransport_packet, 0, sizeof Ftransport_packet);
}

bool Ttransport_packet_class::SetData(const uint8_t* Data, int32_t Size) {
    // A refused packet returns before anything is written, so every record still describes the
    // last accepted packet.
    if (Data == nullptr || Size != kValidationPacketSize) return false;
    Ttransport_packet& p = Ftransport_packet;
    // A field this packet cannot supply must read as absent, never as the previous packet's.
    if (FAdaptationFieldWritten) {
        std::memset(&p.adaptation_field, 0, sizeof p.adaptation_field);
        FAdaptationFieldWritten = false;
    }
    FSeamlessSpliceDecoded = false;
    p.sync_byte = Data[0];
    p.transport_error_indicator = Data[1] >> 7;
    p.payload_unit_start_indicator = (Data[1] >> 6) & 1;
    p.transport_priority = (Data[1] >> 5) & 1;
    // The PID is the low five bits of byte 1 followed by byte 2: bytes 0x41 0x00 give PUSI 1 and
    // PID 0x100 = 256.
    p.PID = (uint32_t(Data[1] & 0x1F) << 8) | Data[2];
    p.transport_scrambling_control = Data[3] >> 6;
    p.adaptation_field_control = (Data[3] >> 4) & 3;
    p.continuity_counter = Data[3] & 0x0F;
    // Without an adaptation field the payload starts right after the 4-byte header.
    FPayloadOffset = 4;
    // Bit 1 of the 2-bit control marks an adaptation field, so values 2 and 3 both decode one.
    if (p.adaptation_field_control & 2) DecodeAdaptationField(Data);
    return true;
}

void Ttransport_packet_class::DecodeAdaptationField(const uint8_t* Data) {
    Tadaptation_field& a = Ftransport_packet.adaptation_field;
    FAdaptationFieldWritten = true;
    a.adaptation_field_length = Data[4];
    // The length byte counts the bytes after itself: a length of 7 puts the payload at byte 12. A
    // length above 183 pushes the offset past 188, which the PSI decoder treats as a packet with
    // no payload.
    FPayloadOffset = 5 + static_cast<int32_t>(a.adaptation_field_length);
    // A zero length has no flags byte, so every flag stays 0 from the cleared record.
    if (a.adaptation_field_length == 0) return;
    // The field never reaches past the packet, whatever its length byte claims.
    const int end = std::min(FPayloadOffset, kValidationPacketSize);
    int pos = 5;
    // True when n more bytes fit before the field's clamped end. A flagged item that does not fit
    // is skipped and left at 0, and pos does not advance.
    const auto has = [&](int n) { return pos + n <= end; };
    const uint8_t flags = Data[pos++];
    a.discontinuity_indicator = flags >> 7;
    a.random_access_indicator = (flags >> 6) & 1;
    a.elementary_stream_priority_indicator = (flags >> 5) & 1;
    a.PCR_flag = (flags >> 4) & 1;
    a.OPCR_flag = (flags >> 3) & 1;
    a.splicing_point_flag = (flags >> 2) & 1;
    a.transport_private_data_flag = (flags >> 1) & 1;
    a.adaptation_field_extension_flag = flags & 1;

    const auto readClock = [&](int64_t& base, uint32_t& reserved, uint32_t& extension) {
        const uint8_t* c = Data + pos;
        // Builds the 33-bit base from four bytes plus the top bit of the fifth. The next six bits
        // are reserved, and the last bit plus the sixth byte form the 9-bit extension. Bytes 00 00
        // 00 01 80 05 give base 3, reserved 0 and extension 5.
        base = (int64_t{c[0]} << 25) | (int64_t{c[1]} << 17) | (int64_t{c[2]} << 9) |
               (int64_t{c[3]} << 1) | (c[4] >> 7);
        reserved = (c[4] >> 1) & 0x3F;
        extension = (uint32_t(c[4] & 1) << 8) | c[5];
        pos += 6;
    };
    if (a.PCR_flag && has(6))
        readClock(a.program_clock_reference_base, a.reserved0, a.program_clock_reference_extension);
    if (a.OPCR_flag && has(6))
        readClock(a.original_program_clock_reference_base, a.reserved1,
                  a.original_program_clock_reference_extension);
    // Stored as the raw byte value, without sign extension.
    if (a.splicing_point_flag && has(1)) a.splice_countdown = Data[pos++];
    if (a.transport_private_data_flag && has(1)) {
        a.transport_private_data_length = Data[pos++];
        // Copies at most the bytes left in the field. The stored length keeps the claimed value
        // even when fewer bytes were copied.
        const int n = std::min<int>(a.transport_private_data_length, end - pos);
        std::memcpy(a.private_data_byte, Data + pos, static_cast<size_t>(n));
        pos += n;
    }
    // Needs both the extension length byte and its flags byte.
    if (a.adaptation_field_extension_flag && has(2)) {
        a.adaptation_field_extension_length = Data[pos++];
        // The extension ends where its length byte says, but never past the adaptation field's own
        // end.
        const int extensionEnd =
            std::min<int>(pos + static_cast<int>(a.adaptation_field_extension_length), end);
        const auto hasExt = [&](int n) { return pos + n <= extensionEnd; };
        const uint8_t ext = Data[pos++];
        a.ltw_flag = ext >> 7;
        a.piecewise_rate_flag = (ext >> 6) & 1;
        a.seamless_splice_flag = (ext >> 5) & 1;
        a.reserved2 = ext & 0x1F;
        if (a.ltw_flag && hasExt(2)) {
            a.ltw_valid_flag = Data[pos] >> 7;
            a.ltw_offset = (uint32_t(Data[pos] & 0x7F) << 8) | Data[pos + 1];
            pos += 2;
        }
        if (a.piecewise_rate_flag && hasExt(3)) {
            a.reserved3 = Data[pos] >> 6;
            a.piecewise_rate =
                (uint32_t(Data[pos] & 0x3F) << 16) | (uint32_t(Data[pos + 1]) << 8) | Data[pos + 2];
            pos += 3;
        }
        if (a.seamless_splice_flag && hasExt(5)) {
            const uint8_t* s = Data + pos;
            a.splice_type = s[0] >> 4;
            a.DTS_next_AU_32_30 = (s[0] >> 1) & 7;
            a.marker_bit0 = s[0] & 1;
            a.DTS_next_AU_29_15 = (uint32_t(s[1]) << 7) | (s[2] >> 1);
            a.marker_bit1 = s[2] & 1;
            a.DTS_next_AU_14_0 = (uint32_t(s[3]) << 7) | (s[4] >> 1);
            a.marker_bit2 = s[4] & 1;
            // Tells a caller that the splice values came from this packet, since a decoded splice
            // of all zeros looks the same as an absent one.
            FSeamlessSpliceDecoded = true;
            pos += 5;
        }
        // Extension bytes left after the flagged items are kept as reserved bytes.
        if (extensionEnd > pos) {
            std::memcpy(a.reserved4, Data + pos, static_cast<size_t>(extensionEnd - pos));
            pos = extensionEnd;
        }
    }
    // Whatever remains up to the field's end counts as stuffing. At most 182 bytes remain, so the
    // copy fits the 256-byte array.
    if (end > pos) std::memcpy(a.stuffing_byte, Data + pos, static_cast<size_t>(end - pos));
}

bool Tpsi_transport_packet_class::SetData(const uint8_t* Data, int32_t Size) {
    if (!Ttransport_packet_class::SetData(Data, Size)) return false;
    // Cleared first, so a packet without a section never exposes the previous packet's section.
    FSection = nullptr;
    FSectionSize = 0;
    Fpointer_field = 0;
    // No payload byte is left, because the adaptation field filled the packet or overran it. The
    // call still succeeds, with no section.
    if (FPayloadOffset >= kValidationPacketSize) return true;
    Fpointer_field = Data[FPayloadOffset];
    // Only this packet's bytes are read: a section continuing in the next packet is cut here.
    const int32_t start = FPayloadOffset + static_cast<int32_t>(Fpointer_field) + 1;
    if (start < kValidationPacketSize) {
        FSection = Data + start;
        FSectionSize = kValidationPacketSize - start;
    }
    return true;
}

Tprogram_association_section_class::Tprogram_association_section_class() {
    std::memset(&Fprogram_association_section, 0, sizeof Fprogram_association_section);
}

bool Tprogram_association_section_class::SetData(const uint8_t* Data, int32_t Size) {
    if (!Tpsi_transport_packet_class::SetData(Data, Size)) return false;
    return DecodeSection(
        "Tprogram_association_section_class", FSection, FSectionSize, [&](TBitStream4& bits) {
            Tprogram_association_section& s = Fprogram_association_section;
            ReadSectionHead(bits, s, &Tprogram_association_section::ZeroBit);
            s.transport_stream_id = bits.Read16BitsDW();
            s.reserved1 = bits.Read2BitsDW();
            s.version_number = bits.Read5BitsDW();
            s.current_next_indicator = bits.Read1BitDW();
            s.section_number = bits.Read8BitsDW();
            s.last_section_number = bits.Read8BitsDW();
            // Programs the length announces, but only those whose four bytes this packet holds.
            const int announced = s.section_length >= 9 ? int(s.section_length - 9) / 4 : 0;
            // Eight bytes of the section come before the first program. A 183-byte section can
            // therefore hold up to 43 complete program entries.
            const int held = FSectionSize > 8 ? (FSectionSize - 8) / 4 : 0;
            s.programs_count = std::min({announced, held, kMaxPrograms});
            for (int i = 0; i < s.programs_count; ++i) {
                s.program_number[i] = bits.Read16BitsDW();
                s.reserved2[i] = bits.Read3BitsDW();
                s.PID[i] = bits.ReadBitsDW(13);
            }
            // Reads the 32 bits that follow the last program read. When the count was cut short,
            // these are not the section's trailing CRC.
            s.CRC_32 = bits.Read32BitsDW();
        });
}

TCA_section_class::TCA_section_class() {
    std::memset(&FCA_section, 0, sizeof FCA_section);
}

bool TCA_section_class::SetData(const uint8_t* Data, int32_t Size) {
    if (!Tpsi_transport_packet_class::SetData(Data, Size)) return false;
    return DecodeSection("TCA_section_class", FSection, FSectionSize, [&](TBitStream4& bits) {
        TCA_section& s = FCA_section;
        ReadSectionHead(bits, s, &TCA_section::zero_bit);
        // Covers the 18 bits before version_number. Only the section head is decoded, with no
        // descriptors or CRC.
        s.reserved1 = bits.ReadBitsDW(18);
        s.version_number = bits.Read5BitsDW();
        s.current_next_indicator = bits.Read1BitDW();
        s.section_number = bits.Read8BitsDW();
        s.last_section_number = bits.Read8BitsDW();
    });
}

TTS_program_map_section_class::TTS_program_map_section_class() {
    std::memset(&FTS_program_map_section, 0, sizeof FTS_program_map_section);
}

bool TTS_program_map_section_class::SetData(const uint8_t* Data, int32_t Size) {
    if (!Tpsi_transport_packet_class::SetData(Data, Size)) return false;
    return DecodeSection(
        "TTS_program_map_section_class", FSection, FSectionSize, [&](TBitStream4& bits) {
            TTS_program_map_section& s = FTS_program_map_section;
            ReadSectionHead(bits, s, &TTS_program_map_section::zero_bit);
            s.program_number = bits.Read16BitsDW();
            s.reserved1 = bits.Read2BitsDW();
            s.version_number = bits.Read5BitsDW();
            s.current_next_indicator = bits.Read1BitDW();
            s.section_number = bits.Read8BitsDW();
            s.last_section_number = bits.Read8BitsDW();
            s.reserved2 = bits.Read3BitsDW();
            s.PCR_PID = bits.ReadBitsDW(13);
            s.reserved3 = bits.Read4BitsDW();
            s.program_info_length = bits.ReadBitsDW(12);
            // Positions count from the byte after section_length (section byte 3).
            int64_t position = 9 + int64_t{s.program_info_length};
            s.streams_count = 0;
            // An entry is taken only while its fifth byte lies inside section_length and all five
            // of its bytes lie inside this packet.
            while (position + 4 < s.section_length && s.streams_count < kMaxStreams &&
                   3 + position + 5 <= FSectionSize) {
                const uint8_t* e = FSection + 3 + position;
                const int i = s.streams_count++;
                s.stream_type[i] = e[0];
                s.reserved4[i] = e[1] >> 5;
                s.elementary_PID[i] = (uint32_t(e[1] & 0x1F) << 8) | e[2];
                s.reserved5[i] = e[3] >> 4;
                s.ES_info_length[i] = (uint32_t(e[3] & 0x0F) << 8) | e[4];
                // Skips the entry and its ES descriptors without decoding them.
                position += 5 + int64_t{s.ES_info_length[i]};
            }
            // The CRC is taken from the last four bytes that section_length covers, read straight
            // from the buffer. For example, section_length 18 puts it at section byte 17.
            const int64_t crcAt = 3 + int64_t{s.section_length} - 4;
            s.CRC_32 = 0;
            // Stays 0 when the section continues past this packet.
            if (crcAt >= 0 && crcAt + 4 <= FSectionSize)
                s.CRC_32 = (uint32_t(FSection[crcAt]) << 24) |
                           (uint32_t(FSection[crcAt + 1]) << 16) |
                           (uint32_t(FSection[crcAt + 2]) << 8) | FSection[crcAt + 3];
        });
}
