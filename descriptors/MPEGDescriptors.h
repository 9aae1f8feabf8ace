#pragma once
// Systems descriptors of ISO/IEC 13818-1 (tags 2 to 63 but 22 and 59 to 62), with the DSM-CC
// descriptors of ISO/IEC 13818-6 that program map sections carry.
//
// Tdescriptors is the descriptor list of program map sections: it decodes these tags and hands
// DVB (0x40 to 0x7F) and user-defined (0x80 to 0xFE) tags to the DVB layouts, so a PMT loop shows
// both families. Its interface is described in descriptors/DescriptorList.h.
//
// Per descriptor there is also a Parse_<name> / TreeView_Update_<name> pair: Parse_ takes the
// bytes from the descriptor's tag and the number of bytes left in the loop and decodes them as
// that kind whatever the tag. It fails when the fixed fields run past the descriptor_length or
// the loop, or (registration, CA, ISO 639 language, copyright, FMC) when the descriptor_length
// runs past the loop; a list keeps such a descriptor with the fields that fit.
#include <cstdint>

#include "core/FieldTree.h"
#include "descriptors/AVCNames.h"
#include "descriptors/DescriptorLayout.h"
#include "descriptors/DescriptorList.h"

class Tdescriptors : public TDescriptorList {
  public:
    Tdescriptors() : TDescriptorList("Tdescriptors") {}
};

#define TESSALY_SYSTEMS_DESCRIPTORS(X)                \
    X(2, video_stream_descriptor)                     \
    X(3, audio_stream_descriptor)                     \
    X(4, hierarchy_descriptor)                        \
    X(5, registration_descriptor)                     \
    X(6, data_stream_alignment_descriptor)            \
    X(7, target_background_grid_descriptor)           \
    X(8, video_window_descriptor)                     \
    X(9, CA_descriptor)                               \
    X(10, ISO_639_language_descriptor)                \
    X(11, system_clock_descriptor)                    \
    X(12, multiplex_buffer_utilization_descriptor)    \
    X(13, copyright_descriptor)                       \
    X(14, maximum_bitrate_descriptor)                 \
    X(15, private_data_indicator_descriptor)          \
    X(16, smoothing_buffer_descriptor)                \
    X(17, STD_descriptor)                             \
    X(18, ibp_descriptor)                             \
    X(19, carousel_identifier_descriptor)             \
    X(20, association_tag_descriptor)                 \
    X(21, deferred_association_tags_descriptor)       \
    X(23, NPT_reference_descriptor)                   \
    X(24, NPT_endpoint_descriptor)                    \
    X(25, stream_mode_descriptor)                     \
    X(26, stream_event_descriptor)                    \
    X(27, MPEG_4_video_descriptor)                    \
    X(28, MPEG_4_audio_descriptor)                    \
    X(29, IOD_descriptor)                             \
    X(30, SL_descriptor)                              \
    X(31, FMC_descriptor)                             \
    X(32, External_ES_ID_descriptor)                  \
    X(33, Muxcode_descriptor)                         \
    X(34, FmxBufferSize_descriptor)                   \
    X(35, MultiplexBuffer_descriptor)                 \
    X(36, content_labeling_descriptor)                \
    X(37, metadata_pointer_descriptor)                \
    X(38, metadata_descriptor)                        \
    X(39, metadata_STD_descriptor)                    \
    X(40, AVC_video_descriptor)                       \
    X(41, IPMP_descriptor)                            \
    X(42, AVC_timing_and_HRD_descriptor)              \
    X(43, MPEG_2_AAC_audio_descriptor)                \
    X(44, FlexMuxTiming_descriptor)                   \
    X(45, MPEG_4_text_descriptor)                     \
    X(46, MPEG_4_audio_extension_descriptor)          \
    X(47, auxiliary_video_stream_descriptor)          \
    X(48, SVC_extension_descriptor)                   \
    X(49, MVC_extension_descriptor)                   \
    X(50, J2K_video_descriptor)                       \
    X(51, MVC_operation_point_descriptor)             \
    X(52, MPEG2_stereoscopic_video_format_descriptor) \
    X(53, Stereoscopic_program_info_descriptor)       \
    X(54, Stereoscopic_video_info_descriptor)         \
    X(55, transport_profile_descriptor)               \
    X(56, HEVC_video_descriptor)                      \
    X(57, VVC_video_descriptor)                       \
    X(58, EVC_video_descriptor)                       \
    X(63, Extension_descriptor)

// Decodes the descriptor at `Data` with the layout of systems tag `tag`; `routine` names it in
// messages.
bool ParseSystemsDescriptor(uint32_t tag, const uint8_t* Data, int32_t BytesLeft,
                            TDescriptorRecord& record, const char* routine);

#define TESSALY_SYSTEMS_ROUTINES(tag, name)                                                       \
    inline bool Parse_##name(const uint8_t* Data, int32_t BytesLeft, TDescriptorRecord& record) { \
        return ParseSystemsDescriptor(tag, Data, BytesLeft, record, "Parse_" #name);              \
    }                                                                                             \
    TESSALY_TREEVIEW_ROUTINE(name)
TESSALY_SYSTEMS_DESCRIPTORS(TESSALY_SYSTEMS_ROUTINES)
#undef TESSALY_SYSTEMS_ROUTINES
