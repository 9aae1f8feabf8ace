#pragma once
// DVB descriptors (tags 0x40 to 0x7F) and user-defined descriptors (0x80 to 0xFE).
//
// TDVBdescriptors is the descriptor list of the DVB tables (NIT, BAT, SDT, EIT, TOT, SIT): its
// interface (ParseDescriptors, TreeViewUpdateDescriptors, ClearDescriptors, GetDescriptor,
// GetDescriptorsType) is described in descriptors/DescriptorList.h. Usage in a table parser:
//
//     TDVBdescriptors descriptors;                       // one per loop, owned by the section
//     descriptors.ParseDescriptors(loopStart, loopLength);
//     ...
//     const FieldTree::Node node = tree.Add(parent, "descriptors");
//     descriptors.TreeViewUpdateDescriptors(tree, node);
//
// Per descriptor there is also a Parse_<name> / TreeView_Update_<name> pair (the names of the
// list below): Parse_ decodes the descriptor whose tag is the bit reader's next byte as that
// kind, reading no further than the reader's data, and moves the reader past it; TreeView_Update_
// adds its group node and lines.
#include <cstdint>

#include "core/BitStream4.h"
#include "core/FieldTree.h"
#include "descriptors/DescriptorLayout.h"
#include "descriptors/DescriptorList.h"

class TDVBdescriptors : public TDescriptorList {
  public:
    TDVBdescriptors() : TDescriptorList("TDVBdescriptors") {}
};

#define TESSALY_DVB_DESCRIPTORS(X)                   \
    X(0x40, network_name_descriptor)                 \
    X(0x41, service_list_descriptor)                 \
    X(0x42, stuffing_descriptor)                     \
    X(0x43, satellite_delivery_system_descriptor)    \
    X(0x44, cable_delivery_system_descriptor)        \
    X(0x45, VBI_data_descriptor)                     \
    X(0x46, VBI_teletext_descriptor)                 \
    X(0x47, bouquet_name_descriptor)                 \
    X(0x48, service_descriptor)                      \
    X(0x49, country_availability_descriptor)         \
    X(0x4A, linkage_descriptor)                      \
    X(0x4B, NVOD_reference_descriptor)               \
    X(0x4C, time_shifted_service_descriptor)         \
    X(0x4D, short_event_descriptor)                  \
    X(0x4E, extended_event_descriptor)               \
    X(0x4F, time_shifted_event_descriptor)           \
    X(0x50, component_descriptor)                    \
    X(0x51, mosaic_descriptor)                       \
    X(0x52, stream_identifier_descriptor)            \
    X(0x53, CA_identifier_descriptor)                \
    X(0x54, content_descriptor)                      \
    X(0x55, parental_rating_descriptor)              \
    X(0x56, teletext_descriptor)                     \
    X(0x57, telephone_descriptor)                    \
    X(0x58, local_time_offset_descriptor)            \
    X(0x59, subtitling_descriptor)                   \
    X(0x5A, terrestrial_delivery_system_descriptor)  \
    X(0x5B, multilingual_network_name_descriptor)    \
    X(0x5C, multilingual_bouquet_name_descriptor)    \
    X(0x5D, multilingual_service_name_descriptor)    \
    X(0x5E, multilingual_component_descriptor)       \
    X(0x5F, private_data_specifier_descriptor)       \
    X(0x60, service_move_descriptor)                 \
    X(0x61, short_smoothing_buffer_descriptor)       \
    X(0x62, frequency_list_descriptor)               \
    X(0x63, partial_transport_stream_descriptor)     \
    X(0x64, data_broadcast_descriptor)               \
    X(0x65, scrambling_descriptor)                   \
    X(0x66, data_broadcast_id_descriptor)            \
    X(0x67, transport_stream_descriptor)             \
    X(0x68, DSNG_descriptor)                         \
    X(0x69, PDC_descriptor)                          \
    X(0x6A, AC_3_descriptor)                         \
    X(0x6B, ancillary_data_descriptor)               \
    X(0x6C, cell_list_descriptor)                    \
    X(0x6D, cell_frequency_link_descriptor)          \
    X(0x6E, announcement_support_descriptor)         \
    X(0x6F, application_signalling_descriptor)       \
    X(0x70, adaptation_field_data_descriptor)        \
    X(0x71, service_identifier_descriptor)           \
    X(0x72, service_availability_descriptor)         \
    X(0x73, default_authority_descriptor)            \
    X(0x74, related_content_descriptor)              \
    X(0x75, TVA_id_descriptor)                       \
    X(0x76, content_identifier_descriptor)           \
    X(0x77, time_slice_fec_identifier_descriptor)    \
    X(0x78, ECM_repetition_rate_descriptor)          \
    X(0x79, S2_satellite_delivery_system_descriptor) \
    X(0x7A, enhanced_AC_3_descriptor)                \
    X(0x7B, DTS_descriptor)                          \
    X(0x7C, AAC_descriptor)                          \
    X(0x7D, XAIT_location_descriptor)                \
    X(0x7E, FTA_content_management_descriptor)       \
    X(0x7F, extension_descriptor)                    \
    X(0x80, user_defined)

// Decodes the descriptor at the reader's next byte with the layout of `tag` (the extension
// descriptor picks its supplementary audio form by itself); `routine` names it in messages.
bool ParseDVBDescriptor(uint32_t tag, TBitStream4& BitStream, TDescriptorRecord& record,
                        const char* routine);
// The supplementary audio form of the extension descriptor, whatever its tag extension.
bool Parse_supplementary_audio_descriptor(TBitStream4& BitStream, TDescriptorRecord& record);

#define TESSALY_DVB_ROUTINES(tag, name)                                           \
    inline bool Parse_##name(TBitStream4& BitStream, TDescriptorRecord& record) { \
        return ParseDVBDescriptor(tag, BitStream, record, "Parse_" #name);        \
    }                                                                             \
    TESSALY_TREEVIEW_ROUTINE(name)
TESSALY_DVB_DESCRIPTORS(TESSALY_DVB_ROUTINES)
#undef TESSALY_DVB_ROUTINES

TESSALY_TREEVIEW_ROUTINE(supplementary_audio_descriptor)
