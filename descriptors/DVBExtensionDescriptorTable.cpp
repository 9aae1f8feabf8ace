// Layouts of the DVB extension descriptors (tag 0x7F), one per descriptor_tag_extension. An
// extension without a row here is shown in the generic form: its tag extension and selector bytes.
#include "descriptors/DescriptorTables.h"

using namespace layout;

namespace {

// The tables are laid out by hand to show their nesting.
// clang-format off

// The channel fields of the S2X satellite delivery system descriptor, for its master channel
// and each bonded channel.
#define S2X_CHANNEL                                                                        \
    F("frequency", 32), F("orbital_position", 16), F("west_east_flag", 1),                 \
    F("polarization", 2), F("multiple_input_stream_flag", 1),                              \
    Bits("reserved_zero_future_use", 1), F("roll_off", 3),                                 \
    Bits("reserved_zero_future_use", 4), F("symbol_rate", 28),                             \
    If("multiple_input_stream_flag", Test::Eq, 1), F("input_stream_identifier", 8), End()

// The tuning fields of a C2 data slice.
#define C2_TUNING                                                                          \
    F("plp_id", 8), F("data_slice_id", 8), F("C2_System_tuning_frequency", 32),            \
    F("C2_System_tuning_frequency_type", 2), F("active_OFDM_symbol_duration", 3),          \
    F("guard_interval", 3)

// Region codes below the depth a region entry gives.
#define REGION_CODES                                                                       \
    If("region_depth", Test::In, Values({2, 3})), F("secondary_region_code", 8), End(),    \
    If("region_depth", Test::Eq, 3), F("tertiary_region_code", 16), End()

// An extension whose syntax is not decoded here: named, with its selector bytes.
#define SELECTOR_BYTES(extension, name)                                                    \
    Descriptor(extension, name " (extension_descriptor)", 0, name),                        \
    F("descriptor_tag_extension", 8), Dump("selector_byte")

// Each row's tag is the descriptor_tag_extension; its group text names the extension.
constexpr Step kExtensions[] = {
    Descriptor(0x00, "image_icon_descriptor (extension_descriptor)", 0, "image_icon_descriptor"),
    F("descriptor_tag_extension", 8), F("descriptor_number", 4),
    F("last_descriptor_number", 4), Bits("reserved_future_use", 5), F("icon_id", 3),
    If("descriptor_number", Test::Eq, 0),
        F("icon_transport_mode", 2), F("position_flag", 1),
        If("position_flag", Test::Eq, 1),
            F("coordinate_system", 3), Bits("reserved_future_use", 2),
            F("icon_horizontal_origin", 12), F("icon_vertical_origin", 12),
        End(),
        If("position_flag", Test::Eq, 0), Bits("reserved_future_use", 5), End(),
        F("icon_type_length", 8), Dump("icon_type_char", "icon_type_length"),
        If("icon_transport_mode", Test::Eq, 0),
            F("icon_data_length", 8), Dump("icon_data_byte", "icon_data_length"),
        End(),
        If("icon_transport_mode", Test::Eq, 1),
            F("url_length", 8), Dump("url_char", "url_length"),
        End(),
    End(),
    If("descriptor_number", Test::Ne, 0),
        F("icon_data_length", 8), Dump("icon_data_byte", "icon_data_length"),
    End(),

    SELECTOR_BYTES(0x01, "cpcm_delivery_signalling_descriptor"),

    Descriptor(0x02, "CP_descriptor (extension_descriptor)", 0, "CP_descriptor"),
    F("descriptor_tag_extension", 8), F("CP_system_id", 16), Bits("reserved", 3),
    Hex("CP_PID", 13), Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(0x03, "CP_identifier_descriptor (extension_descriptor)", 0,
               "CP_identifier_descriptor"),
    F("descriptor_tag_extension", 8),
    Loop("CP_system_ids", "CP_system_id #"), F("CP_system_id", 16), End(),

    Descriptor(0x04, "T2_delivery_system_descriptor (extension_descriptor)", 0,
               "T2_delivery_system_descriptor"),
    F("descriptor_tag_extension", 8), F("plp_id", 8), F("T2_system_id", 16),
    If("descriptor_length", Test::Gt, 4),
        F("SISO_MISO", 2), F("bandwidth", 4), Bits("reserved_future_use", 2),
        F("guard_interval", 3), F("transmission_mode", 3), F("other_frequency_flag", 1),
        F("tfs_flag", 1),
        Loop("cells", "cell #"),
            F("cell_id", 16),
            If("tfs_flag", Test::Eq, 1),
                F("frequency_loop_length", 8),
                Loop("centre_frequencies", "centre_frequency #", "frequency_loop_length"),
                    F("centre_frequency", 32),
                End(),
            End(),
            If("tfs_flag", Test::Eq, 0), F("centre_frequency", 32), End(),
            F("subcell_info_loop_length", 8),
            Loop("subcells", "subcell #", "subcell_info_loop_length"),
                F("cell_id_extension", 8), F("transposer_frequency", 32),
            End(),
        End(),
    End(),

    Descriptor(0x06, "supplementary_audio_descriptor (extension_descriptor)", 0,
               "supplementary_audio_descriptor"),
    F("descriptor_tag_extension", 8),
    If("descriptor_length", Test::Gt, 1),
        F("mix_type", 1), F("editorial_classification", 5), F("reserved", 1),
        F("language_code_present", 1),
        If("language_code_present", Test::Eq, 1), Lang(), End(),
        Dump("private_data_byte", nullptr, kShowIfAny),
    End(),

    SELECTOR_BYTES(0x05, "SH_delivery_system_descriptor"),

    Descriptor(0x07, "network_change_notify_descriptor (extension_descriptor)", 0,
               "network_change_notify_descriptor"),
    F("descriptor_tag_extension", 8),
    Loop("cells", "cell #"),
        F("cell_id", 16), F("loop_length", 8),
        Loop("changes", "change #", "loop_length"),
            F("network_change_id", 8), F("network_change_version", 8),
            F("start_time_of_change", 40, Form::UTCTime), Hex("change_duration", 24),
            F("receiver_category", 3), F("invariant_ts_present", 1), F("change_type", 4),
            F("message_id", 8),
            If("invariant_ts_present", Test::Eq, 1),
                F("invariant_ts_tsid", 16), F("invariant_ts_onid", 16),
            End(),
        End(),
    End(),

    Descriptor(0x08, "message_descriptor (extension_descriptor)", 0, "message_descriptor"),
    F("descriptor_tag_extension", 8), F("message_id", 8), Lang(), Text("text_char"),

    Descriptor(0x09, "target_region_descriptor (extension_descriptor)", 0,
               "target_region_descriptor"),
    F("descriptor_tag_extension", 8), Lang("country_code"),
    Loop("regions", "region #"),
        Bits("reserved", 5), F("country_code_flag", 1), F("region_depth", 2),
        If("country_code_flag", Test::Eq, 1), Lang("country_code"), End(),
        If("region_depth", Test::In, Values({1, 2, 3})), F("primary_region_code", 8), End(),
        REGION_CODES,
    End(),

    Descriptor(0x0A, "target_region_name_descriptor (extension_descriptor)", 0,
               "target_region_name_descriptor"),
    F("descriptor_tag_extension", 8), Lang("country_code"), Lang(),
    Loop("regions", "region #"),
        F("region_depth", 2), F("region_name_length", 6), Text("region_name", "region_name_length"),
        F("primary_region_code", 8), REGION_CODES,
    End(),

    Descriptor(0x0B, "service_relocated_descriptor (extension_descriptor)", 0,
               "service_relocated_descriptor"),
    F("descriptor_tag_extension", 8), F("old_original_network_id", 16),
    F("old_transport_stream_id", 16), F("old_service_id", 16),

    Descriptor(0x0C, "XAIT_PID_descriptor (extension_descriptor)", 0, "XAIT_PID_descriptor"),
    F("descriptor_tag_extension", 8), Bits("reserved", 3), Hex("xait_PID", 13),

    Descriptor(0x0D, "C2_delivery_system_descriptor (extension_descriptor)", 0,
               "C2_delivery_system_descriptor"),
    F("descriptor_tag_extension", 8), C2_TUNING,

    SELECTOR_BYTES(0x0E, "DTS_HD_audio_stream_descriptor"),

    Descriptor(0x0F, "DTS_Neural_descriptor (extension_descriptor)", 0, "DTS_Neural_descriptor"),
    F("descriptor_tag_extension", 8), F("config_id", 8),
    Dump("additional_info", nullptr, kShowIfAny),

    Descriptor(0x10, "video_depth_range_descriptor (extension_descriptor)", 0,
               "video_depth_range_descriptor"),
    F("descriptor_tag_extension", 8),
    Loop("ranges", "range #"),
        F("range_type", 8), F("range_length", 8),
        If("range_type", Test::Eq, 0),
            F("video_max_disparity_hint", 12), F("video_min_disparity_hint", 12),
        End(),
        If("range_type", Test::Ne, 0), Dump("range_selector_byte", "range_length"), End(),
    End(),

    Descriptor(0x11, "T2MI_descriptor (extension_descriptor)", 0, "T2MI_descriptor"),
    F("descriptor_tag_extension", 8), Bits("reserved_zero_future_use", 5),
    F("t2mi_stream_id", 3), Bits("reserved_zero_future_use", 5),
    F("num_t2mi_streams_minus_one", 3), Bits("reserved_zero_future_use", 7),
    F("pcr_iscr_common_clock_flag", 1), Dump("reserved_zero_future_use", nullptr, kShowIfAny),

    Descriptor(0x13, "URI_linkage_descriptor (extension_descriptor)", 0, "URI_linkage_descriptor"),
    F("descriptor_tag_extension", 8), F("uri_linkage_type", 8), F("uri_length", 8),
    Dump("uri_char", "uri_length"),
    If("uri_linkage_type", Test::In, Values({0, 1})), F("min_polling_interval", 16), End(),
    Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(0x14, "CI_ancillary_data_descriptor (extension_descriptor)", 0,
               "CI_ancillary_data_descriptor"),
    F("descriptor_tag_extension", 8), Dump("ancillary_data_byte"),

    Descriptor(0x15, "AC-4_descriptor (extension_descriptor)", 0, "AC_4_descriptor"),
    F("descriptor_tag_extension", 8), F("ac4_config_flag", 1), F("ac4_toc_flag", 1),
    Bits("reserved_zero_future_use", 6),
    If("ac4_config_flag", Test::Eq, 1),
        F("ac4_dialog_enhancement_enabled", 1), F("ac4_channel_mode", 2),
        Bits("reserved_zero_future_use", 5),
    End(),
    If("ac4_toc_flag", Test::Eq, 1), F("ac4_toc_len", 8), Dump("ac4_dsi_byte", "ac4_toc_len"), End(),
    Dump("additional_info_byte", nullptr, kShowIfAny),

    Descriptor(0x16, "C2_bundle_delivery_system_descriptor (extension_descriptor)", 0,
               "C2_bundle_delivery_system_descriptor"),
    F("descriptor_tag_extension", 8),
    Loop("plps", "plp #"),
        C2_TUNING, F("master_channel", 1), Bits("reserved_zero_future_use", 7),
    End(),

    Descriptor(0x17, "S2X_satellite_delivery_system_descriptor (extension_descriptor)", 0,
               "S2X_satellite_delivery_system_descriptor"),
    F("descriptor_tag_extension", 8), F("receiver_profiles", 5),
    Bits("reserved_zero_future_use", 3), F("S2X_mode", 2), F("scrambling_sequence_selector", 1),
    Bits("reserved_zero_future_use", 3), F("TS_GS_S2X_mode", 2),
    If("scrambling_sequence_selector", Test::Eq, 1),
        Bits("reserved_zero_future_use", 6), F("scrambling_sequence_index", 18),
    End(),
    S2X_CHANNEL,
    If("S2X_mode", Test::Eq, 2), F("timeslice_number", 8), End(),
    If("S2X_mode", Test::Eq, 3),
        F("num_channel_bonds_minus_one", 1), Bits("reserved_zero_future_use", 7),
        Loop("channel_bonds", "channel_bond #"), S2X_CHANNEL, End(),
    End(),
    Dump("reserved_future_use", nullptr, kShowIfAny),

    Descriptor(0x18, "protection_message_descriptor (extension_descriptor)", 0,
               "protection_message_descriptor"),
    F("descriptor_tag_extension", 8), Bits("reserved_future_use", 4), F("component_count", 4),
    Loop("component_tags", "component_tag #", "component_count"), Hex("component_tag"), End(),

    Descriptor(0x19, "audio_preselection_descriptor (extension_descriptor)", 0,
               "audio_preselection_descriptor"),
    F("descriptor_tag_extension", 8), F("num_preselections", 5),
    Bits("reserved_zero_future_use", 3),
    CountedLoop("preselections", "preselection #", "num_preselections"),
        F("preselection_id", 5), F("audio_rendering_indication", 3), F("audio_description", 1),
        F("spoken_subtitles", 1), F("dialogue_enhancement", 1), F("interactivity_enabled", 1),
        F("language_code_present", 1), F("text_label_present", 1),
        F("multi_stream_info_present", 1), F("future_extension", 1),
        If("language_code_present", Test::Eq, 1), Lang(), End(),
        If("text_label_present", Test::Eq, 1), F("message_id", 8), End(),
        If("multi_stream_info_present", Test::Eq, 1),
            F("num_aux_components", 3), Bits("reserved_zero_future_use", 5),
            Loop("aux_components", "aux_component #", "num_aux_components"),
                Hex("component_tag"),
            End(),
        End(),
        If("future_extension", Test::Eq, 1),
            Bits("reserved_zero_future_use", 3), F("future_extension_length", 5),
            Dump("future_extension_byte", "future_extension_length"),
        End(),
    End(),

    Descriptor(0x20, "TTML_subtitling_descriptor (extension_descriptor)", 0,
               "TTML_subtitling_descriptor"),
    F("descriptor_tag_extension", 8), Lang(), F("subtitle_purpose", 6), F("TTS_suitability", 2),
    F("essential_font_usage_flag", 1), F("qualifier_present_flag", 1),
    Bits("reserved_zero_future_use", 2), F("dvb_ttml_profile_count", 4),
    CountedLoop("dvb_ttml_profiles", "dvb_ttml_profile #", "dvb_ttml_profile_count"),
        F("dvb_ttml_profile", 8),
    End(),
    If("qualifier_present_flag", Test::Eq, 1), Hex("qualifier", 32), End(),
    If("essential_font_usage_flag", Test::Eq, 1),
        F("font_count", 8),
        CountedLoop("essential_fonts", "essential_font #", "font_count"),
            Bits("reserved_zero_future_use", 1), F("essential_font_id", 7),
        End(),
    End(),
    F("text_length", 8), Dump("service_name", "text_length"),
    Dump("reserved_zero_future_use", nullptr, kShowIfAny),

    Descriptor(0x21, "DTS_UHD_descriptor (extension_descriptor)", 0, "DTS_UHD_descriptor"),
    F("descriptor_tag_extension", 8), F("DecoderProfileCode", 6), F("FrameDurationCode", 2),
    F("MaxPayloadCode", 3), Bits("reserved_zero_future_use", 2), F("StreamIndex", 3),
    Dump("codec_selector_byte", nullptr, kShowIfAny),

    SELECTOR_BYTES(0x22, "service_prominence_descriptor"),
    SELECTOR_BYTES(0x23, "vvc_subpictures_descriptor"),
    SELECTOR_BYTES(0x24, "S2Xv2_satellite_delivery_system_descriptor"),

    TableEnd(),
};

constexpr uint8_t kSupplementaryAudioExtension = 6;

// clang-format on
}  // namespace

// Returns the layout row whose tag equals `extension`, the descriptor_tag_extension byte that
// follows an extension descriptor's length. The row's steps decode that byte again as their first
// field after the shared tag and length.
const Step* DVBExtensionLayout(uint32_t extension) {
    // The index over kExtensions is built once, on the first call, and every later call reuses it;
    // a function-local static is initialised only once even when first reached from several
    // threads.
    static const LayoutIndex index(kExtensions);
    // Lookup is by the row's Descriptor tag, so SELECTOR_BYTES rows are found the same way as rows
    // whose syntax is decoded.
    return index.Find(extension);
}

// Returns the row with extension 6 without reading any tag extension from the data, so a caller
// can decode bytes in the supplementary audio form whatever their descriptor_tag_extension says.
const Step* SupplementaryAudioLayout() {
    return DVBExtensionLayout(kSupplementaryAudioExtension);
}
