/*
 * Each decoder object keeps one record that every successful SetData overwrites in place, so its
 * accessors show only the latest accepted packet. The PSI subclasses first let their base decode
 * the packet header and locate the section, and then fill their own record from it. Fixed arrays
 * are sized for the largest counts the decoders store. The count fields say how many leading
 * entries belong to the current section.
 */
#pragma once
// The validator's own decoder of one 188-byte transport packet and the PSI sections it starts.
#include <cstdint>

// The only packet size SetData accepts.
inline constexpr int kValidationPacketSize = 188;
// Caps on how many programs and streams one section record keeps; entries beyond these are
// dropped.
inline constexpr int kMaxPrograms = 256;
inline constexpr int kMaxStreams = 256;

struct Tadaptation_field {
    uint32_t adaptation_field_length;
    uint32_t discontinuity_indicator;
    uint32_t random_access_indicator;
    uint32_t elementary_stream_priority_indicator;
    uint32_t PCR_flag;
    uint32_t OPCR_flag;
    uint32_t splicing_point_flag;
    uint32_t transport_private_data_flag;
    uint32_t adaptation_field_extension_flag;
    // Holds the 33-bit clock base, which does not fit 32 bits.
    int64_t program_clock_reference_base;
    uint32_t reserved0;
    uint32_t program_clock_reference_extension;
    int64_t original_program_clock_reference_base;
    uint32_t reserved1;
    uint32_t original_program_clock_reference_extension;
    uint32_t splice_countdown;
    uint32_t transport_private_data_length;
    // The private data length is one byte, so at most 255 bytes are ever copied.
    uint8_t private_data_byte[256];
    uint32_t adaptation_field_extension_length;
    uint32_t ltw_flag;
    uint32_t piecewise_rate_flag;
    uint32_t seamless_splice_flag;
    uint32_t reserved2;
    uint32_t ltw_valid_flag;
    uint32_t ltw_offset;
    uint32_t reserved3;
    uint32_t piecewise_rate;
    uint32_t splice_type;
    uint32_t DTS_next_AU_32_30;
    uint32_t marker_bit0;
    uint32_t DTS_next_AU_29_15;
    uint32_t marker_bit1;
    uint32_t DTS_next_AU_14_0;
    uint32_t marker_bit2;
    // Only the bytes actually present are written; the rest stay zero, since the record is cleared
    // before each packet that could write it.
    uint8_t reserved4[256];
    uint8_t stuffing_byte[256];
};

struct Ttransport_packet {
    uint32_t sync_byte;
    uint32_t transport_error_indicator;
    uint32_t payload_unit_start_indicator;
    uint32_t transport_priority;
    uint32_t PID;
    uint32_t transport_scrambling_control;
    uint32_t adaptation_field_control;
    uint32_t continuity_counter;
    Tadaptation_field adaptation_field;
};

struct Tprogram_association_section {
    uint32_t table_id;
    uint32_t section_syntax_indicator;
    uint32_t ZeroBit;
    uint32_t reserved0;
    uint32_t section_length;
    uint32_t transport_stream_id;
    uint32_t reserved1;
    uint32_t version_number;
    uint32_t current_next_indicator;
    uint32_t section_number;
    uint32_t last_section_number;
    // Number of valid leading entries in the three program arrays; never more than kMaxPrograms.
    int32_t programs_count;
    uint32_t program_number[kMaxPrograms];
    uint32_t reserved2[kMaxPrograms];
    uint32_t PID[kMaxPrograms];
    uint32_t CRC_32;
};

struct TCA_section {
    uint32_t table_id;
    uint32_t section_syntax_indicator;
    uint32_t zero_bit;
    uint32_t reserved0;
    uint32_t section_length;
    uint32_t reserved1;
    uint32_t version_number;
    uint32_t current_next_indicator;
    uint32_t section_number;
    uint32_t last_section_number;
};

struct TTS_program_map_section {
    uint32_t table_id;
    uint32_t section_syntax_indicator;
    uint32_t zero_bit;
    uint32_t reserved0;
    uint32_t section_length;
    uint32_t program_number;
    uint32_t reserved1;
    uint32_t version_number;
    uint32_t current_next_indicator;
    uint32_t section_number;
    uint32_t last_section_number;
    uint32_t reserved2;
    uint32_t PCR_PID;
    uint32_t reserved3;
    uint32_t program_info_length;
    // Number of valid leading entries in the stream arrays; never more than kMaxStreams.
    int32_t streams_count;
    uint32_t stream_type[kMaxStreams];
    uint32_t reserved4[kMaxStreams];
    uint32_t elementary_PID[kMaxStreams];
    uint32_t reserved5[kMaxStreams];
    uint32_t ES_info_length[kMaxStreams];
    // 0 when the section's last four bytes are not in this packet.
    uint32_t CRC_32;
};

class Ttransport_packet_class {
  public:
    Ttransport_packet_class();
    // Virtual, so a decoder can be deleted through a base pointer.
    virtual ~Ttransport_packet_class() = default;
    // Decodes the packet at Data; false when Data is null or Size is not 188.
    virtual bool SetData(const uint8_t* Data, int32_t Size);

    // The returned reference sees the next SetData's changes.
    const Ttransport_packet& transport_packet() const { return Ftransport_packet; }
    // Index of the first payload byte. It can exceed 188 when the adaptation length byte is large.
    int32_t PayloadOffset() const { return FPayloadOffset; }
    // The splice type, DTS_next_AU and marker bits were inside this packet's extension.
    bool SeamlessSpliceDecoded() const { return FSeamlessSpliceDecoded; }

  protected:
    Ttransport_packet Ftransport_packet;
    // Four is the offset for a packet without an adaptation field.
    int32_t FPayloadOffset = 4;

  private:
    // Set once an adaptation field was decoded into the record, which is then cleared before
    // the next packet (clearing it for every packet would cost the common packet without one).
    bool FAdaptationFieldWritten = false;
    bool FSeamlessSpliceDecoded = false;
    void DecodeAdaptationField(const uint8_t* Data);
};

class Tpsi_transport_packet_class : public Ttransport_packet_class {
  public:
    bool SetData(const uint8_t* Data, int32_t Size) override;
    // 0 when the packet has no payload byte for it.
    uint32_t pointer_field() const { return Fpointer_field; }

  protected:
    // The section bytes held in this packet: from after the pointer field to the packet's end.
    const uint8_t* FSection = nullptr;
    // 0, with FSection null, when the pointer field sends the start past the packet or no payload
    // exists.
    int32_t FSectionSize = 0;
    uint32_t Fpointer_field = 0;
};

class Tprogram_association_section_class : public Tpsi_transport_packet_class {
  public:
    Tprogram_association_section_class();
    bool SetData(const uint8_t* Data, int32_t Size) override;
    const Tprogram_association_section& program_association_section() const {
        return Fprogram_association_section;
    }

  private:
    // Zeroed by the constructor and overwritten on each accepted packet.
    Tprogram_association_section Fprogram_association_section;
};

class TCA_section_class : public Tpsi_transport_packet_class {
  public:
    TCA_section_class();
    bool SetData(const uint8_t* Data, int32_t Size) override;
    const TCA_section& CA_section() const { return FCA_section; }

  private:
    TCA_section FCA_section;
};

class TTS_program_map_section_class : public Tpsi_transport_packet_class {
  public:
    TTS_program_map_section_class();
    bool SetData(const uint8_t* Data, int32_t Size) override;
    const TTS_program_map_section& TS_program_map_section() const {
        return FTS_program_map_section;
    }

  private:
    TTS_program_map_section FTS_program_map_section;
};
