// Layouts of the DVB descriptors (tags 0x40 to 0x7F) and of user-defined descriptors.
#include "descriptors/DescriptorTables.h"

using namespace layout;

namespace {

// The tables are laid out by hand to show their nesting.
// clang-format off

constexpr uint32_t kVBIFieldServices = Values({1, 2, 4, 5, 6, 7});

// A language followed by teletext_type, magazine number and page number. It is expanded inside the
// loops of both VBI_teletext_descriptor (0x46) and teletext_descriptor (0x56), so editing it
// changes both layouts at once. It expands to a bare comma-separated list of steps, so it fits
// only where more Step entries may follow in the array.
#define TELETEXT_ENTRY                                                                 \
    Lang(), F("teletext_type", 5), F("teletext_magazine_number", 3),                  \
        F("teletext_page_number", 8)
// The original_network_id, transport_stream_id and service_id trio, used by mosaic_descriptor
// (0x51) and announcement_support_descriptor (0x6E). linkage_descriptor and
// NVOD_reference_descriptor list the same three fields with transport_stream_id first, so they
// spell them out and cannot share this macro without changing their field order.
#define SERVICE_TRIPLET                                                                 \
    F("original_network_id", 16), F("transport_stream_id", 16), F("service_id", 16)

// Every layout the index can find sits in this one flat array. Each layout runs from its
// Descriptor entry to the next Descriptor entry, and TableEnd closes the last one. Entries are
// kept in tag order from 0x40 through 0x7F, followed by the 0x80 user_defined entry that
// DVBDescriptorLayout hands out for every higher tag. Each Loop and each condition group is closed
// by its own End, so nested groups close in reverse order of opening. Both data_service_id tests
// in VBI_data_descriptor use kVBIFieldServices, so editing that set moves an id between the looped
// fields and the reserved dump.
constexpr Step kLayouts[] = {
    Descriptor(0x40, "network_name_descriptor"),
    Text("network_name"),

    Descriptor(0x41, "service_list_descriptor"),
    Loop("services", "service #"), F("service_id", 16), F("service_type", 8), End(),

    Descriptor(0x42, "stuffing_descriptor"),
    Dump("stuffing"),

    Descriptor(0x43, "satellite_delivery_system_descriptor"),
    F("frequency", 32), F("orbital_position", 16), F("west_east_flag", 1), F("polarization", 2),
    F("roll_off", 2), F("modulation_system", 1), F("modulation_type", 2), F("symbol_rate", 28),
    F("FEC_inner", 4),

    Descriptor(0x44, "cable_delivery_system_descriptor"),
    F("frequency", 32), Bits("reserved_future_use", 12), F("FEC_outer", 4), F("modulation", 8),
    F("symbol_rate", 28), F("FEC_inner", 4),

    Descriptor(0x45, "VBI_data_descriptor"),
    Loop("VBI_data_descriptors", "VBI_data_descriptor #"),
        F("data_service_id", 8), F("data_service_descriptor_length", 8),
        If("data_service_id", Test::In, kVBIFieldServices),
            Loop("data_service_descriptors", "data_service_descriptor #",
                 "data_service_descriptor_length"),
                Bits("reserved", 2), F("field_parity", 1, Form::Dec, " (1 bit)"),
                F("line_offset", 5),
            End(),
        End(),
        If("data_service_id", Test::NotIn, kVBIFieldServices),
            Dump("reserved", "data_service_descriptor_length", kAtGroup),
        End(),
    End(),

    Descriptor(0x46, "VBI_teletext_descriptor"),
    Loop("VBI_teletext_descriptors", "VBI_teletext_descriptor #"), TELETEXT_ENTRY, End(),

    Descriptor(0x47, "bouquet_name_descriptor"),
    Text("name"),

    Descriptor(0x48, "service_descriptor"),
    F("service_type", 8), F("service_provider_name_length", 8),
    Text("service_provider_name", "service_provider_name_length"), F("service_name_length", 8),
    Text("service_name", "service_name_length"),

    Descriptor(0x49, "country_availability_descriptor"),
    F("country_availability_flag", 1), Bits("reserved_future_use", 7),
    Loop("country_codes", "country_code #"), F("country_code", 24, Form::Country), End(),

    Descriptor(0x4A, "linkage_descriptor"),
    F("transport_stream_id", 16), F("original_network_id", 16), F("service_id", 16),
    F("linkage_type", 8),
    If("linkage_type", Test::Eq, 8),
        F("hand_over_type", 4), Bits("reserved_future_use", 3), F("origin_type", 1),
        If("hand_over_type", Test::In, Values({1, 2, 3})), F("network_id", 16), End(),
        If("origin_type", Test::Eq, 0), F("initial_service_id", 16), End(),
    End(),
    // Event linkage, and extended event linkage with its loop of target events.
    If("linkage_type", Test::Eq, 0x0D),
        F("target_event_id", 16), F("target_listed", 1), F("event_simulcast", 1),
        Bits("reserved", 6),
    End(),
    If("linkage_type", Test::In,
       Values({0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,
               0x1C, 0x1D, 0x1E, 0x1F})),
        F("loop_length", 8),
        Loop("extended_event_linkages", "extended_event_linkage #", "loop_length"),
            F("target_event_id", 16), F("target_listed", 1), F("event_simulcast", 1),
            F("link_type", 2), F("target_id_type", 2), F("original_network_id_flag", 1),
            F("service_id_flag", 1),
            If("target_id_type", Test::Eq, 3), F("user_defined_id", 16), End(),
            If("target_id_type", Test::Eq, 1), F("target_transport_stream_id", 16), End(),
            If("target_id_type", Test::Ne, 3),
                If("original_network_id_flag", Test::Eq, 1),
                    F("target_original_network_id", 16),
                End(),
                If("service_id_flag", Test::Eq, 1), F("target_service_id", 16), End(),
            End(),
        End(),
    End(),
    Dump("private_data_byte"),

    Descriptor(0x4B, "NVOD_reference_descriptor"),
    Loop("NVOD_reference_descriptors", "NVOD_reference_descriptor #"),
        F("transport_stream_id", 16), F("original_network_id", 16), F("service_id", 16),
    End(),

    Descriptor(0x4C, "time_shifted_service_descriptor"),
    F("reference_service_id", 16),

    Descriptor(0x4D, "short_event_descriptor"),
    Lang(), F("event_name_length", 8), Text("event_name", "event_name_length"),
    F("text_length", 8), Text("text", "text_length"),

    Descriptor(0x4E, "extended_event_descriptor"),
    F("descriptor_number", 4), F("last_descriptor_number", 4), Lang(), F("length_of_items", 8),
    Loop("items", "item #", "length_of_items"),
        F("item_description_length", 8), Text("item_description_char", "item_description_length"),
        F("item_length", 8), Text("item_char", "item_length"),
    End(),
    F("text_length", 8), Text("text_char", "text_length"),

    Descriptor(0x4F, "time_shifted_event_descriptor"),
    F("reference_service_id", 16), F("reference_event_id", 16),

    Descriptor(0x50, "component_descriptor"),
    Bits("reserved_future_use", 4), F("stream_content", 4), F("component_type", 8),
    F("component_tag", 8), Lang(), Text("text_char"),

    Descriptor(0x51, "mosaic_descriptor"),
    F("mosaic_entry_point", 1), F("number_of_horizontal_elementary_cells", 3),
    Bits("reserved_future_use", 1), F("number_of_vertical_elementary_cells", 3),
    Loop("mosaic_descriptors", "mosaic_descriptor #"),
        F("logical_cell_id", 6), Bits("reserved_future_use", 7),
        F("logical_cell_presentation_info", 3), F("elementary_cell_field_length", 8),
        Loop("elementary_cell_fields", "elementary_cell_field #", "elementary_cell_field_length"),
            Bits("reserved_future_use", 2), F("elementary_cell_id", 6),
        End(),
        F("cell_linkage_info", 8),
        If("cell_linkage_info", Test::Eq, 1), F("bouquet_id", 16), End(),
        If("cell_linkage_info", Test::In, Values({2, 3, 4})), SERVICE_TRIPLET, End(),
        If("cell_linkage_info", Test::Eq, 4), F("event_id", 16), End(),
    End(),

    Descriptor(0x52, "stream_identifier_descriptor"),
    Hex("component_tag"),

    Descriptor(0x53, "CA_identifier_descriptor"),
    Loop("CA_system_ids", "CA_system_id #"), F("CA_system_id", 16), End(),

    Descriptor(0x54, "content_descriptor"),
    Loop("contents", "content #"),
        F("content_nibble_level_1", 4), F("content_nibble_level_2", 4), F("user_nibble_0", 4),
        F("user_nibble_1", 4),
    End(),

    Descriptor(0x55, "parental_rating_descriptor"),
    Loop("parental_ratings", "parental_rating #"), Lang("country_code"), F("rating", 8), End(),

    Descriptor(0x56, "teletext_descriptor"),
    Loop("teletext_descriptors", "teletext_descriptor #"), TELETEXT_ENTRY, End(),

    Descriptor(0x57, "telephone_descriptor"),
    Bits("reserved_future_use", 2), F("foreign_availability", 1), F("connection_type", 5),
    Bits("reserved_future_use", 1), F("country_prefix_length", 2),
    F("international_area_code_length", 3), F("operator_code_length", 2),
    Bits("reserved_future_use", 1), F("national_area_code_length", 3), F("core_number_length", 4),
    Dump("country_prefix", "country_prefix_length"),
    Dump("international_area_code", "international_area_code_length"),
    Dump("operator_code", "operator_code_length"),
    Dump("national_area_code", "national_area_code_length"),
    Dump("core_number", "core_number_length"),

    Descriptor(0x58, "local_time_offset_descriptor"),
    Loop("local_time_offset_descriptors", "local_time_offset_descriptor #"),
        Lang("country_code"), F("country_region_id", 6), Bits("reserved", 1),
        F("local_time_offset_polarity", 1), F("local_time_offset", 16),
        F("time_of_change", 40, Form::UTCTime), F("next_time_offset", 16),
    End(),

    Descriptor(0x59, "subtitling_descriptor"),
    Loop("subtitling_descriptors", "subtitling_descriptor #"),
        Lang(), F("subtitling_type", 8), F("composition_page_id", 16), F("ancillary_page_id", 16),
    End(),

    Descriptor(0x5A, "terrestrial_delivery_system_descriptor"),
    F("centre_frequency", 32), F("bandwidth", 3), F("priority", 1),
    F("Time_Slicing_indicator", 1), F("MPE_FEC_indicator", 1), Bits("reserved_future_use", 2),
    F("constellation", 2), F("hierarchy_information", 3), F("code_rate_HP_stream", 3),
    F("code_rate_LP_stream", 3), F("guard_interval", 2), F("transmission_mode", 2),
    F("other_frequency_flag", 1), Bits("reserved_future_use", 32),

    Descriptor(0x5B, "multilingual_network_name_descriptor"),
    Loop("multilingual_network_name_descriptors", "multilingual_network_name_descriptor #"),
        Lang(), F("network_name_length", 8), Text("char", "network_name_length"),
    End(),

    Descriptor(0x5C, "multilingual_bouquet_name_descriptor"),
    Loop("bouquet_names", "bouquet_name #"),
        Lang(), F("bouquet_name_length", 8), Text("name", "bouquet_name_length"),
    End(),

    Descriptor(0x5D, "multilingual_service_name_descriptor"),
    Loop("multilingual_service_name_descriptors", "multilingual_service_name_descriptor #"),
        Lang(), F("service_provider_name_length", 8),
        Text("service_provider_name", "service_provider_name_length"),
        F("service_name_length", 8), Text("service_name", "service_name_length"),
    End(),

    Descriptor(0x5E, "multilingual_component_descriptor"),
    Hex("component_tag"),
    Loop("multilingual_component_descriptors", "multilingual_component_descriptor #"),
        Lang(), F("text_description_length", 8), Text("text_char", "text_description_length"),
    End(),

    Descriptor(0x5F, "private_data_specifier_descriptor"),
    F("private_data_specifier", 32),

    Descriptor(0x60, "service_move_descriptor"),
    F("new_original_network_id", 16), F("new_transport_stream_id", 16), F("new_service_id", 16),

    Descriptor(0x61, "short_smoothing_buffer_descriptor"),
    F("sb_size", 2), F("sb_leak_rate", 6), Dump("DVB_reserved"),

    Descriptor(0x62, "frequency_list_descriptor"),
    Bits("reserved_future_use", 6), F("coding_type", 2),
    Loop("centre_frequencies", "centre_frequency #"), F("centre_frequency", 32), End(),

    Descriptor(0x63, "partial_transport_stream_descriptor"),
    Bits("DVB_reserved_future_use", 2), F("peak_rate", 22), Bits("DVB_reserved_future_use", 2),
    F("minimum_overall_smoothing_rate", 22), Bits("DVB_reserved_future_use", 2),
    F("maximum_overall_smoothing_buffer", 14),

    Descriptor(0x64, "data_broadcast_descriptor"),
    F("data_broadcast_id", 16), F("component_tag", 8), F("selector_length", 8),
    Dump("selector", "selector_length"), Lang(), F("text_length", 8),
    Text("text_char", "text_length"),

    Descriptor(0x65, "scrambling_descriptor"),
    F("scrambling_mode", 8),

    Descriptor(0x66, "data_broadcast_id_descriptor"),
    F("data_broadcast_id", 16), Dump("id_selector"),

    Descriptor(0x67, "transport_stream_descriptor"),
    Dump("transport_stream_descriptor"),

    Descriptor(0x68, "DSNG_descriptor"),
    Dump("data"),

    Descriptor(0x69, "PDC_descriptor"),
    Bits("reserved_future_use", 4), F("programme_identification_label", 20, Form::PIL),

    Descriptor(0x6A, "AC_3_descriptor"),
    F("component_type_flag", 1), F("bsid_flag", 1), F("mainid_flag", 1), F("asvc_flag", 1),
    Bits("reserved_flags", 4),
    If("component_type_flag", Test::Eq, 1), F("component_type", 8), End(),
    If("bsid_flag", Test::Eq, 1), F("bsid", 8), End(),
    If("mainid_flag", Test::Eq, 1), F("mainid", 8), End(),
    If("asvc_flag", Test::Eq, 1), F("asvc", 8), End(),
    Dump("additional_info"),

    Descriptor(0x6B, "ancillary_data_descriptor"),
    F("ancillary_data_identifier", 8),

    Descriptor(0x6C, "cell_list_descriptor"),
    Loop("cells", "cell #"),
        F("cell_id", 16), F("cell_latitude", 16), F("cell_longitude", 16),
        F("cell_extent_of_latitude", 12), F("cell_extent_of_longitude", 12),
        F("subcell_info_loop_length", 8),
        Loop("subcells", "subcell #", "subcell_info_loop_length"),
            F("cell_id_extension", 8), F("subcell_latitude", 16), F("subcell_longitude", 16),
            F("subcell_extent_of_latitude", 12), F("subcell_extent_of_longitude", 12),
        End(),
    End(),

    Descriptor(0x6D, "cell_frequency_link_descriptor"),
    Loop("cells", "cell #"),
        F("cell_id", 16), F("frequency", 32), F("subcell_info_loop_length", 8),
        Loop("cell_infos", "cell_info #", "subcell_info_loop_length"),
            F("cell_id_extension", 8), F("transposer_frequency", 32),
        End(),
    End(),

    Descriptor(0x6E, "announcement_support_descriptor"),
    F("announcement_support_indicator", 16),
    Loop("announcements", "announcement #"),
        F("announcement_type", 4), Bits("reserved_future_use", 1), F("reference_type", 3),
        If("reference_type", Test::In, Values({1, 2, 3})),
            SERVICE_TRIPLET, F("component_tag", 8),
        End(),
    End(),

    Descriptor(0x6F, "application_signalling_descriptor"),
    Loop("applications", "application #"),
        Bits("reserved_future_use", 1), F("application_type", 15), Bits("reserved_future_use", 3),
        F("AIT_version_number", 5),
    End(),

    Descriptor(0x70, "adaptation_field_data_descriptor"),
    F("adaptation_field_data_identifier", 8),

    Descriptor(0x71, "service_identifier_descriptor"), Dump("data"),
    Descriptor(0x72, "service_availability_descriptor"),
    F("availability_flag", 1), Bits("reserved", 7),
    Loop("cell_ids", "cell_id #"), F("cell_id", 16), End(),

    Descriptor(0x73, "default_authority_descriptor"), Dump("data"),
    Descriptor(0x74, "related_content_descriptor"), Dump("data"),

    Descriptor(0x75, "TVA_id_descriptor"),
    Loop("TVA_ids", "TVA_id #"), F("TVA_id", 16), Bits("reserved", 5), F("running_status", 3), End(),

    Descriptor(0x76, "content_identifier_descriptor"),
    Loop("crids", "crid #"),
        F("crid_type", 6), F("crid_location", 2),
        If("crid_location", Test::Eq, 0), F("crid_length", 8), Dump("crid_byte", "crid_length"), End(),
        If("crid_location", Test::Eq, 1), F("crid_ref", 16), End(),
    End(),

    Descriptor(0x77, "time_slice_fec_identifier_descriptor"),
    F("time_slicing", 1), F("mpe_fec", 2), Bits("reserved_for_future_use", 2), F("frame_size", 3),
    F("max_burst_duration", 8), F("max_average_rate", 4), F("time_slice_fec_id", 4),
    Dump("id_selector_byte", nullptr, kShowIfAny),

    Descriptor(0x78, "ECM_repetition_rate_descriptor"),
    F("CA_system_ID", 16), F("ECM_repetition_rate", 16),
    Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(0x79, "S2_satellite_delivery_system_descriptor"),
    If("descriptor_length", Test::Ne, 0),
        F("scrambling_sequence_selector", 1), F("multiple_input_stream_flag", 1),
        F("backwards_compatibility_indicator", 1), F("reserved_future_use", 5),
        If("scrambling_sequence_selector", Test::Eq, 1),
            F("Reserved", 6), F("scrambling_sequence_index", 18),
        End(),
        If("multiple_input_stream_flag", Test::Eq, 1), F("input_stream_identifier", 8), End(),
    End(),

    Descriptor(0x7A, "enhanced_AC_3_descriptor"),
    F("component_type_flag", 1), F("bsid_flag", 1), F("mainid_flag", 1), F("asvc_flag", 1),
    F("mixinfoexists", 1), F("substream1_flag", 1), F("substream2_flag", 1),
    F("substream3_flag", 1),
    If("component_type_flag", Test::Eq, 1), F("component_type", 8), End(),
    If("bsid_flag", Test::Eq, 1), F("bsid", 8), End(),
    If("mainid_flag", Test::Eq, 1), F("mainid", 8), End(),
    If("asvc_flag", Test::Eq, 1), F("asvc", 8), End(),
    If("substream1_flag", Test::Eq, 1), F("substream1", 8), End(),
    If("substream2_flag", Test::Eq, 1), F("substream2", 8), End(),
    If("substream3_flag", Test::Eq, 1), F("substream3", 8), End(),
    Dump("additional_info_byte", nullptr, kShowIfAny),

    Descriptor(0x7B, "DTS_audio_stream_descriptor", 0, "DTS_descriptor"),
    F("sample_rate_code", 4), F("bit_rate_code", 6), F("nblks", 7), F("fsize", 14),
    F("surround_mode", 6), F("lfe_flag", 1), F("extended_surround_flag", 2),
    Dump("additional_info_byte", nullptr, kShowIfAny),

    Descriptor(0x7C, "AAC_descriptor"),
    F("profile_and_level", 8),
    If("descriptor_length", Test::Gt, 1),
        F("AAC_type_flag", 1), F("reserved", 7),
        If("AAC_type_flag", Test::Eq, 1), F("AAC_type", 8), End(),
        Dump("additional_info_byte", nullptr, kShowIfAny),
    End(),

    Descriptor(0x7D, "XAIT_location_descriptor"),
    F("xait_original_network_id", 16), F("xait_service_id", 16), F("xait_version_number", 5),
    F("xait_update_policy", 3),

    Descriptor(0x7E, "FTA_content_management_descriptor"),
    F("reserved_future_use", 4), F("do_not_scramble", 1),
    F("control_remote_access_over_internet", 2), F("do_not_apply_revocation", 1),

    Descriptor(0x7F, "extension_descriptor"),
    F("descriptor_tag_extension", 8), Dump("selector_byte"),

    Descriptor(0x80, "user_defined", 0, "user_defined"),
    Dump("data"),

    TableEnd(),
};

// clang-format on
}  // namespace

// Finds the layout for a descriptor tag. Tags 0x40 to 0x7F each look up their own entry, and tags
// 0x80 to 0xFE all share the user_defined entry. Anything else yields nullptr without touching the
// index. Example: 0x4D finds short_event_descriptor, 0xA3 and 0xFE both find user_defined, and
// 0x3F, 0xFF and 0x100 give nullptr.
const Step* DVBDescriptorLayout(uint32_t tag) {
    // The range check comes before the index is built or consulted. A tag outside the table's
    // range, 0xFF included, therefore costs nothing and returns nullptr, which ParseWith turns
    // into false.
    if (tag < 0x40 || tag > 0xFE) return nullptr;
    // A function-local static: the index is built from kLayouts once, on the first call that
    // passes the range check. C++ makes that first construction thread-safe, and later calls reuse
    // the same index.
    static const LayoutIndex index(kLayouts);
    // Every tag from 0x80 up is folded to 0x80, the single user_defined entry. Adding a layout for
    // one tag in that range would therefore also need a change here, not just a new table entry.
    return index.Find(tag < 0x80 ? tag : 0x80);
}

// Chooses the layout for a descriptor whose bytes start at data: data[0] is the tag, data[1] is
// descriptor_length and data[2] is the tag extension. DVBExtensionLayout is consulted only for tag
// 0x7F with more than two bytes left and a nonzero length; otherwise, or when it returns nullptr,
// DVBDescriptorLayout(tag) decides. Example: bytes 7F 05 04 try DVBExtensionLayout(0x04), while 7F
// 00, a null data, or a two-byte remainder go straight to the generic extension_descriptor entry.
const Step* DVBDescriptorLayoutFor(uint32_t tag, const uint8_t* data, int32_t bytesLeft) {
    // The tag extension is the descriptor's first byte after descriptor_length.
    const bool extended = tag == 0x7F && data != nullptr && bytesLeft > 2 && data[1] > 0;
    // bytesLeft > 2 keeps data[2] inside the buffer, and data[1] > 0 keeps it inside this
    // descriptor rather than in the next one.
    const Step* form = extended ? DVBExtensionLayout(data[2]) : nullptr;
    // An extension tag without its own layout still falls back to the 0x7F entry, which shows
    // descriptor_tag_extension and the remaining selector bytes.
    return form ? form : DVBDescriptorLayout(tag);
}
