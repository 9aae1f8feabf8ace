#pragma once
#include <cstdint>

// Packet type codes shared by the PID filter and the packet builders.
inline constexpr int kMaxPacketLength = 212;

// The packet length of a packet type code (1..5), or 0 for any other code.
int PacketLengthOfType(int TSPacketType);
// The packet type code of a packet length, or 0 for any other length.
int PacketTypeOfLength(int PacketLength);

struct Tadaptation_field {
    uint8_t adaptation_field_length;
    uint8_t discontinuity_indicator;
    uint8_t random_access_indicator;
    uint8_t elementary_stream_priority_indicator;
    uint8_t PCR_flag;
    uint8_t OPCR_flag;
    uint8_t splicing_point_flag;
    uint8_t transport_private_data_flag;
    uint8_t adaptation_field_extension_flag;
    uint64_t program_clock_reference_base;
    uint8_t reserved0;
    uint16_t program_clock_reference_extension;
    uint64_t original_program_clock_reference_base;
    uint8_t reserved1;
    uint16_t original_program_clock_reference_extension;
    uint8_t splice_countdown;
    uint8_t transport_private_data_length;
    uint8_t private_data_byte[256];
    uint8_t adaptation_field_extension_length;
    uint8_t ltw_flag;
    uint8_t piecewise_rate_flag;
    uint8_t seamless_splice_flag;
    uint8_t reserved2;
    uint8_t ltw_valid_flag;
    uint16_t ltw_offset;
    uint8_t reserved3;
    uint32_t piecewise_rate;  // 22 bits
    uint8_t splice_type;
    uint8_t DTS_next_AU_32_30;
    uint8_t marker_bit0;
    uint16_t DTS_next_AU_29_15;
    uint8_t marker_bit1;
    uint16_t DTS_next_AU_14_0;
    uint8_t marker_bit2;
    uint8_t reserved4[256];
    uint8_t stuffing_byte[256];
};

struct Ttransport_packet {
    uint8_t sync_byte;
    uint8_t transport_error_indicator;
    uint8_t payload_unit_start_indicator;
    uint8_t transport_priority;
    uint16_t PID;
    uint8_t transport_scrambling_control;
    uint8_t adaptation_field_control;
    uint8_t continuity_counter;
    Tadaptation_field adaptation_field;
    uint8_t data_byte[256];
};

struct Tprogram_association_section {
    uint8_t table_id;
    uint8_t section_syntax_indicator;
    uint8_t ZeroBit;
    uint8_t reserved0;
    uint16_t section_length;
    uint16_t transport_stream_id;
    uint8_t reserved1;
    uint8_t version_number;
    uint8_t current_next_indicator;
    uint8_t section_number;
    uint8_t last_section_number;
    int32_t programs_count;
    uint16_t program_number[256];
    uint8_t reserved2[256];
    uint16_t PID[256];
    uint32_t CRC_32;
};

// Builds one transport packet from its record. Bytes beyond the 188 transport bytes (the trailer
// of longer packet lengths) stay 0xFF.
class Ttransport_packet_class {
  public:
    explicit Ttransport_packet_class(int TSPacketType);
    virtual ~Ttransport_packet_class() = default;

    // The inverse of BuildPacket; refuses a size other than the packet length.
    virtual bool SetData(const uint8_t* Data, int32_t Size);
    bool GetData(const uint8_t*& Data, int32_t& Size) const;
    virtual bool BuildPacket();
    bool Increment_continuity_counter();

    Ttransport_packet* transport_packet() { return &Ftransport_packet; }
    int32_t PayloadOffset() const { return FPayloadOffset; }
    int TSPacketType() const { return FTSPacketType; }
    int TSPacketLen() const { return FTSPacketLen; }

  protected:
    int FTSPacketType = 1;
    int FTSPacketLen = 188;
    uint8_t FData[kMaxPacketLength];
    Ttransport_packet Ftransport_packet{};
    int32_t FPayloadOffset = 4;
};

// A packet that starts a PSI section: the payload begins with pointer_field.
class Tpsi_transport_packet_class : public Ttransport_packet_class {
  public:
    using Ttransport_packet_class::Ttransport_packet_class;
    bool SetData(const uint8_t* Data, int32_t Size) override;
    bool BuildPacket() override;

    uint8_t pointer_field() const { return Fpointer_field; }
    void set_pointer_field(uint8_t value) { Fpointer_field = value; }

  protected:
    uint8_t Fpointer_field = 0;
};

// A packet carrying one whole PAT section with its CRC_32.
class Tprogram_association_section_class : public Tpsi_transport_packet_class {
  public:
    using Tpsi_transport_packet_class::Tpsi_transport_packet_class;
    bool SetData(const uint8_t* Data, int32_t Size) override;
    // Refuses a section that would not fit in the packet.
    bool BuildPacket() override;

    Tprogram_association_section* program_association_section() {
        return &Fprogram_association_section;
    }

  private:
    Tprogram_association_section Fprogram_association_section{};
};
