// Layouts of the systems descriptors of ISO/IEC 13818-1 (and the DSM-CC ones of ISO/IEC 13818-6
// that program map sections carry).
#include "descriptors/DescriptorTables.h"

using namespace layout;

namespace {

// The tables are laid out by hand to show their nesting.
// clang-format off

// The application and format identification shared by the metadata descriptors.
#define METADATA_FORMATS                                                                   \
    F("metadata_application_format", 16),                                                  \
    If("metadata_application_format", Test::Eq, 0xFFFF),                                   \
        F("metadata_application_format_identifier", 32),                                   \
    End(),                                                                                 \
    F("metadata_format", 8),                                                               \
    If("metadata_format", Test::Eq, 0xFF), F("metadata_format_identifier", 32), End()

// The picture and timing information of the AVC and HEVC timing and HRD descriptors.
#define TIMING_INFO                                                                        \
    F("picture_and_timing_info_present", 1),                                               \
    If("picture_and_timing_info_present", Test::Eq, 1),                                    \
        F("90kHz_flag", 1), Bits("reserved", 7),                                           \
        If("90kHz_flag", Test::Eq, 0), F("N", 32), F("K", 32), End(),                      \
        F("num_units_in_tick", 32),                                                        \
    End()

// The temporal layer range of the HEVC video descriptor, and of the VVC and EVC ones (which
// put the reserved bits first).
#define TEMPORAL_LAYERS_HEVC                                                               \
    If("temporal_layer_subset_flag", Test::Eq, 1),                                         \
        F("temporal_id_min", 3), Bits("reserved", 5), F("temporal_id_max", 3),             \
        Bits("reserved", 5),                                                               \
    End()
// Both ids are read only when temporal_layer_subset_flag, decoded earlier in the same layout, is
// 1, and the pair takes two bytes. In the VVC and EVC layouts the bits before this add up to whole
// bytes, so each id is the low three bits of its byte. For example, 0xFA 0xFD gives reserved 31,
// temporal_id_min 2, reserved 31 and temporal_id_max 5.
#define TEMPORAL_LAYERS                                                                    \
    If("temporal_layer_subset_flag", Test::Eq, 1),                                         \
        Bits("reserved", 5), F("temporal_id_min", 3), Bits("reserved", 5),                 \
        F("temporal_id_max", 3),                                                           \
    End()

// Each layout runs from its Descriptor step to the next one. LayoutIndex keys it by the tag in
// that step's bits and stops at TableEnd, the only Descriptor step here with a null name. Tags
// without a step here (0, 1, 22, 59 to 62, and every tag above 63) get null, and a tag listed
// twice would keep its later layout. Every If and Loop is closed by its own End. An Entries(n)
// entry must span n bytes: tag 10's entry is 24 + 8 bits, so descriptor_length 8 gives two entries
// and 9 still gives two.
constexpr Step kLayouts[] = {
    Descriptor(2, "video_stream_descriptor"),
    F("multiple_frame_rate_flag", 1), F("frame_rate_code", 4), F("MPEG_1_only_flag", 1),
    F("constrained_parameter_flag", 1), F("still_picture_flag", 1),
    If("MPEG_1_only_flag", Test::Eq, 0),
        F("profile_and_level_indication", 8), F("chroma_format", 2),
        F("frame_rate_extension_flag", 1), F("reserved", 5),
    End(),

    Descriptor(3, "audio_stream_descriptor"),
    F("free_format_flag", 1), F("ID", 1), F("layer", 2), F("variable_rate_audio_indicator", 1),
    F("reserved", 3),

    Descriptor(4, "hierarchy_descriptor"),
    F("reserved", 4), F("hierarchy_type", 4), F("reserved", 2), F("hierarchy_layer_index", 6),
    F("reserved", 2), F("hierarchy_embedded_layer_index", 6), F("reserved", 2),
    F("hierarchy_channel", 6),

    Descriptor(5, "registration_descriptor", kNeedsWhole),
    F("format_identifier", 32, Form::HexWithBytes), Dump("additional_identification_info"),

    Descriptor(6, "data_stream_alignment_descriptor"),
    F("alignment_type", 8),

    Descriptor(7, "target_background_grid_descriptor"),
    F("horizontal_size", 14), F("vertical_size", 14), F("aspect_ratio_information", 4),

    Descriptor(8, "video_window_descriptor"),
    F("horizontal_offset", 14), F("vertical_offset", 14), F("window_priority", 4),

    Descriptor(9, "CA_descriptor", kNeedsWhole),
    F("CA_system_ID", 16), F("reserved", 3), Hex("CA_PID", 13),
    Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(10, "ISO_639_language_descriptor", kNeedsWhole),
    Entries(4), Lang(), F("audio_type", 8), End(),

    Descriptor(11, "system_clock_descriptor"),
    F("external_clock_reference_indicator", 1), F("reserved", 1),
    F("clock_accuracy_integer", 6), F("clock_accuracy_exponent", 3), F("reserved", 5),

    Descriptor(12, "multiplex_buffer_utilization_descriptor"),
    F("bound_valid_flag", 1), F("LTW_offset_lower_bound", 15), F("reserved", 1),
    F("LTW_offset_upper_bound", 15),

    Descriptor(13, "copyright_descriptor", kNeedsWhole),
    F("copyright_identifier", 32), Dump("additional_copyright_info"),

    Descriptor(14, "maximum_bitrate_descriptor"),
    F("reserved", 2), F("maximum_bitrate", 22),

    Descriptor(15, "private_data_indicator_descriptor"),
    F("private_data_indicator", 32),

    Descriptor(16, "smoothing_buffer_descriptor"),
    F("reserved", 2), F("sb_leak_rate", 22), F("reserved", 2), F("sb_size", 22),

    Descriptor(17, "STD_descriptor"),
    F("reserved", 7), F("leak_valid_flag", 1),

    Descriptor(18, "ibp_descriptor"),
    F("closed_gop_flag", 1), F("identical_gop_flag", 1), F("max_gop_length", 14),

    // Tags 19 to 26 are the DSM-CC descriptors of ISO/IEC 13818-6 that DVB data carousels
    // carry in program map sections.
    Descriptor(19, "carousel_identifier_descriptor"),
    F("carousel_id", 32), Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(20, "association_tag_descriptor"),
    F("association_tag", 16), F("use", 16), F("selector_byte_length", 8),
    Dump("selector_byte", "selector_byte_length"), Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(21, "deferred_association_tags_descriptor"),
    F("association_tags_loop_length", 8),
    Loop("association_tags", "association_tag #", "association_tags_loop_length"),
        F("association_tag", 16),
    End(),
    F("transport_stream_id", 16), F("program_number", 16),
    Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(23, "NPT_reference_descriptor"),
    F("post_discontinuity_indicator", 1), F("content_id", 7), Bits("reserved", 7),
    F("STC_reference", 33), Bits("reserved", 31), F("NPT_reference", 33),
    F("scale_numerator", 16), F("scale_denominator", 16),

    Descriptor(24, "NPT_endpoint_descriptor"),
    Bits("reserved", 15), F("start_NPT", 33), Bits("reserved", 31), F("stop_NPT", 33),

    Descriptor(25, "stream_mode_descriptor"),
    F("stream_mode", 8), F("reserved", 8),

    Descriptor(26, "stream_event_descriptor"),
    F("event_id", 16), Bits("reserved", 31), F("event_NPT", 33),
    Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(27, "MPEG_4_video_descriptor"),
    F("MPEG_4_visual_profile_and_level", 8),

    Descriptor(28, "MPEG_4_audio_descriptor"),
    F("MPEG_4_audio_profile_and_level", 8),

    Descriptor(29, "IOD_descriptor"),
    F("Scope_of_IOD_label", 8), F("IOD_label", 8), Label("InitialObjectDescriptor()"),

    Descriptor(30, "SL_descriptor"),
    F("ES_ID", 16),

    Descriptor(31, "FMC_descriptor", kNeedsWhole),
    Entries(3), F("ES_ID", 16), F("FlexMuxChannel", 8), End(),

    Descriptor(32, "External_ES_ID_descriptor"),
    F("External_ES_ID", 16),

    Descriptor(33, "Muxcode_descriptor"),
    Label("MuxCodeTableEntry()"),

    Descriptor(34, "FmxBufferSize_descriptor"),
    Label("DefaultFlexMuxBufferDescriptor()"), Label("FlexMuxBufferDescriptor()"),

    Descriptor(35, "MultiplexBuffer_descriptor"),
    F("MB_buffer_size", 24), F("TB_leak_rate", 24),

    Descriptor(36, "content_labeling_descriptor"),
    F("metadata_application_format", 16),
    If("metadata_application_format", Test::Eq, 0xFFFF),
        F("metadata_application_format_identifier", 32),
    End(),
    F("content_reference_id_record_flag", 1), F("content_time_base_indicator", 4),
    Bits("reserved", 3),
    If("content_reference_id_record_flag", Test::Eq, 1),
        F("content_reference_id_record_length", 8),
        Dump("content_reference_id_byte", "content_reference_id_record_length"),
    End(),
    If("content_time_base_indicator", Test::In, Values({1, 2})),
        Bits("reserved", 7), F("content_time_base_value", 33), Bits("reserved", 7),
        F("metadata_time_base_value", 33),
    End(),
    If("content_time_base_indicator", Test::Eq, 2), Bits("reserved", 1), F("contentId", 7), End(),
    If("content_time_base_indicator", Test::In, Values({3, 4, 5, 6, 7})),
        F("time_base_association_data_length", 8),
        Dump("time_base_association_data", "time_base_association_data_length"),
    End(),
    Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(37, "metadata_pointer_descriptor"),
    METADATA_FORMATS,
    F("metadata_service_id", 8), F("metadata_locator_record_flag", 1),
    F("MPEG_carriage_flags", 2), Bits("reserved", 5),
    If("metadata_locator_record_flag", Test::Eq, 1),
        F("metadata_locator_record_length", 8),
        Dump("metadata_locator_record_byte", "metadata_locator_record_length"),
    End(),
    If("MPEG_carriage_flags", Test::In, Values({0, 1, 2})), F("program_number", 16), End(),
    If("MPEG_carriage_flags", Test::Eq, 1),
        F("transport_stream_location", 16), F("transport_stream_id", 16),
    End(),
    Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(38, "metadata_descriptor"),
    METADATA_FORMATS,
    F("metadata_service_id", 8), F("decoder_config_flags", 3), F("DSM_CC_flag", 1),
    Bits("reserved", 4),
    If("DSM_CC_flag", Test::Eq, 1),
        F("service_identification_length", 8),
        Dump("service_identification_record_byte", "service_identification_length"),
    End(),
    If("decoder_config_flags", Test::Eq, 1),
        F("decoder_config_length", 8), Dump("decoder_config_byte", "decoder_config_length"),
    End(),
    If("decoder_config_flags", Test::Eq, 3),
        F("dec_config_identification_record_length", 8),
        Dump("dec_config_identification_record_byte", "dec_config_identification_record_length"),
    End(),
    If("decoder_config_flags", Test::Eq, 4), F("decoder_config_metadata_service_id", 8), End(),
    If("decoder_config_flags", Test::In, Values({5, 6})),
        F("reserved_data_length", 8), Dump("reserved", "reserved_data_length"),
    End(),
    Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(39, "metadata_STD_descriptor"),
    Bits("reserved", 2), F("metadata_input_leak_rate", 22), Bits("reserved", 2),
    F("metadata_buffer_size", 22), Bits("reserved", 2), F("metadata_output_leak_rate", 22),

    Descriptor(40, "AVC_video_descriptor"),
    F("AVC_profile", 8, Form::AVCProfile), F("constraint_set0_flag", 1),
    F("constraint_set1_flag", 1), F("constraint_set2_flag", 1), F("constraint_set3_flag", 1),
    F("constraint_set4_flag", 1), F("constraint_set5_flag", 1), F("AVC_compatible_flags", 2),
    F("AVC_level", 8, Form::AVCLevel),
    // Older streams end the descriptor after level_idc.
    If("descriptor_length", Test::Gt, 3),
        F("AVC_still_present", 1), F("AVC_24_hour_picture_flag", 1),
        F("frame_packing_SEI_not_present_flag", 1), Bits("reserved", 5),
    End(),

    Descriptor(41, "IPMP_descriptor"),
    Dump("data"),

    Descriptor(42, "AVC_timing_and_HRD_descriptor"),
    F("hrd_management_valid_flag", 1), Bits("reserved", 6), TIMING_INFO,
    F("fixed_frame_rate_flag", 1), F("temporal_poc_flag", 1),
    F("picture_to_display_conversion_flag", 1), Bits("reserved", 5),

    Descriptor(43, "MPEG_2_AAC_audio_descriptor"),
    F("MPEG_2_AAC_profile", 8), F("MPEG_2_AAC_channel_configuration", 8),
    F("MPEG_2_AAC_additional_information", 8),

    Descriptor(44, "FlexMuxTiming_descriptor"),
    F("FCR_ES_ID", 16), F("FCRResolution", 32), F("FCRLength", 8), F("FmxRateLength", 8),

    Descriptor(45, "MPEG_4_text_descriptor"),
    Dump("TextConfig"),

    Descriptor(46, "MPEG_4_audio_extension_descriptor"),
    F("ASC_flag", 1), Bits("reserved", 3), F("num_of_loops", 4),
    Loop("audioProfileLevelIndications", "audioProfileLevelIndication #", "num_of_loops"),
        F("audioProfileLevelIndication", 8),
    End(),
    If("ASC_flag", Test::Eq, 1), F("ASC_size", 8), Dump("audioSpecificConfig", "ASC_size"), End(),

    Descriptor(47, "auxiliary_video_stream_descriptor"),
    F("aux_video_codedstreamtype", 8), Dump("si_rbsp"),

    Descriptor(48, "SVC_extension_descriptor"),
    F("width", 16), F("height", 16), F("frame_rate", 16), F("average_bitrate", 16),
    F("maximum_bitrate", 16), F("dependency_id", 3), Bits("reserved", 5),
    F("quality_id_start", 4), F("quality_id_end", 4), F("temporal_id_start", 3),
    F("temporal_id_end", 3), F("no_sei_nal_unit_present", 1), Bits("reserved", 1),

    Descriptor(49, "MVC_extension_descriptor"),
    F("average_bit_rate", 16), F("maximum_bitrate", 16), F("view_association_not_present", 1),
    F("base_view_is_left_eyeview", 1), Bits("reserved", 2), F("view_order_index_min", 10),
    F("view_order_index_max", 10), F("temporal_id_start", 3), F("temporal_id_end", 3),
    F("no_sei_nal_unit_present", 1), F("no_prefix_nal_unit_present", 1),

    Descriptor(50, "J2K_video_descriptor"),
    F("extended_capability_flag", 1), F("profile_and_level", 15), F("horizontal_size", 32),
    F("vertical_size", 32), F("max_bit_rate", 32), F("max_buffer_size", 32),
    F("DEN_frame_rate", 16), F("NUM_frame_rate", 16),
    If("extended_capability_flag", Test::Eq, 1),
        F("stripe_flag", 1), F("block_flag", 1), F("mdm_flag", 1), Bits("reserved", 5),
    End(),
    If("extended_capability_flag", Test::Eq, 0), F("color_specification", 8), End(),
    F("still_mode", 1), F("interlaced_video", 1), Bits("reserved", 6),
    If("extended_capability_flag", Test::Eq, 1),
        F("colour_primaries", 8), F("transfer_characteristics", 8), F("matrix_coefficients", 8),
        F("video_full_range_flag", 1), Bits("reserved", 7),
        If("stripe_flag", Test::Eq, 1), F("strp_max_idx", 8), F("strp_height", 16), End(),
        If("block_flag", Test::Eq, 1),
            F("full_horizontal_size", 32), F("full_vertical_size", 32), F("blk_width", 16),
            F("blk_height", 16), F("max_blk_idx_h", 8), F("max_blk_idx_v", 8), F("blk_idx_h", 8),
            F("blk_idx_v", 8),
        End(),
        If("mdm_flag", Test::Eq, 1),
            F("X_c0", 16), F("Y_c0", 16), F("X_c1", 16), F("Y_c1", 16), F("X_c2", 16),
            F("Y_c2", 16), F("X_wp", 16), F("Y_wp", 16), F("L_max", 32), F("L_min", 32),
            F("MaxCLL", 16), F("MaxFALL", 16),
        End(),
    End(),
    Dump("private_data_byte", nullptr, kShowIfAny),

    Descriptor(51, "MVC_operation_point_descriptor"),
    Dump("data"),

    Descriptor(52, "MPEG2_stereoscopic_video_format_descriptor"),
    F("stereo_video_arrangement_type_present", 1),
    If("stereo_video_arrangement_type_present", Test::Eq, 1), F("arrangement_type", 7), End(),
    If("stereo_video_arrangement_type_present", Test::Eq, 0), Bits("reserved", 7), End(),

    Descriptor(53, "Stereoscopic_program_info_descriptor"),
    Bits("reserved", 5), F("stereoscopic_service_type", 3),

    Descriptor(54, "Stereoscopic_video_info_descriptor"),
    Bits("reserved", 7), F("base_video_flag", 1),
    If("base_video_flag", Test::Eq, 1), Bits("reserved", 7), F("leftview_flag", 1), End(),
    If("base_video_flag", Test::Eq, 0),
        Bits("reserved", 7), F("usable_as_2D", 1), F("horizontal_upsampling_factor", 4),
        F("vertical_upsampling_factor", 4),
    End(),

    Descriptor(55, "transport_profile_descriptor"),
    F("transport_profile", 8), Dump("private_data", nullptr, kShowIfAny),

    Descriptor(56, "HEVC_video_descriptor"),
    F("profile_space", 2), F("tier_flag", 1), F("profile_idc", 5),
    Hex("profile_compatibility_indication", 32), F("progressive_source_flag", 1),
    F("interlaced_source_flag", 1), F("non_packed_constraint_flag", 1),
    F("frame_only_constraint_flag", 1), Hex("copied_44bits", 44), F("level_idc", 8),
    F("temporal_layer_subset_flag", 1), F("HEVC_still_present_flag", 1),
    F("HEVC_24hr_picture_present_flag", 1), F("sub_pic_hrd_params_not_present_flag", 1),
    Bits("reserved", 2), F("HDR_WCG_idc", 2),
    TEMPORAL_LAYERS_HEVC,

    Descriptor(57, "VVC_video_descriptor"),
    F("profile_idc", 7), F("tier_flag", 1), F("num_sub_profiles", 8),
    CountedLoop("sub_profiles", "sub_profile #", "num_sub_profiles"),
        Hex("sub_profile_idc", 32),
    End(),
    F("progressive_source_flag", 1), F("interlaced_source_flag", 1),
    F("non_packed_constraint_flag", 1), F("frame_only_constraint_flag", 1), Bits("reserved", 4),
    F("level_idc", 8), F("temporal_layer_subset_flag", 1), F("VVC_still_present_flag", 1),
    F("VVC_24hr_picture_present_flag", 1), Bits("reserved", 5), F("HDR_WCG_idc", 2),
    Bits("reserved", 2), F("video_properties_tag", 4), TEMPORAL_LAYERS,

    Descriptor(58, "EVC_video_descriptor"),
    F("profile_idc", 8), F("level_idc", 8), Hex("toolset_idc_h", 32), Hex("toolset_idc_l", 32),
    F("progressive_source_flag", 1), F("interlaced_source_flag", 1),
    F("non_packed_constraint_flag", 1), F("frame_only_constraint_flag", 1), Bits("reserved", 1),
    F("temporal_layer_subset_flag", 1), F("EVC_still_present_flag", 1),
    F("EVC_24hr_picture_present_flag", 1), F("HDR_WCG_idc", 2), Bits("reserved", 2),
    F("video_properties_tag", 4), TEMPORAL_LAYERS,

    // The extension descriptor in its generic form; MPEGExtensionLayout has the decoded ones.
    Descriptor(63, "Extension_descriptor"),
    F("extension_descriptor_tag", 8), Dump("extension_data", nullptr, kShowIfAny),

    TableEnd(),
};

// An extension whose syntax is not decoded here: named, with its bytes.
#define EXTENSION_DATA(extension, name)                                                    \
    Descriptor(extension, name " (Extension_descriptor)", 0, name),                        \
    F("extension_descriptor_tag", 8), Dump("extension_data", nullptr, kShowIfAny)

// The extension descriptors (tag 63) by extension_descriptor_tag; the others show their bytes.
constexpr Step kExtensions[] = {
    EXTENSION_DATA(2, "ODUpdate_descriptor"),

    Descriptor(3, "HEVC_timing_and_HRD_descriptor (Extension_descriptor)", 0,
               "HEVC_timing_and_HRD_descriptor"),
    F("extension_descriptor_tag", 8), F("hrd_management_valid_flag", 1),
    F("target_schedule_idx_not_present_flag", 1),
    If("target_schedule_idx_not_present_flag", Test::Eq, 0), F("target_schedule_idx", 5), End(),
    If("target_schedule_idx_not_present_flag", Test::Eq, 1), Bits("reserved", 5), End(),
    TIMING_INFO,

    Descriptor(4, "af_extensions_descriptor (Extension_descriptor)", 0,
               "af_extensions_descriptor"),
    F("extension_descriptor_tag", 8),

    EXTENSION_DATA(5, "HEVC_operation_point_descriptor"),
    EXTENSION_DATA(6, "HEVC_hierarchy_extension_descriptor"),

    Descriptor(7, "green_extension_descriptor (Extension_descriptor)", 0,
               "green_extension_descriptor"),
    F("extension_descriptor_tag", 8), F("num_constant_backlight_voltage_time_intervals", 2),
    Bits("reserved", 6),
    CountedLoop("constant_backlight_voltage_time_intervals",
                "constant_backlight_voltage_time_interval #",
                "num_constant_backlight_voltage_time_intervals"),
        F("constant_backlight_voltage_time_interval", 16),
    End(),
    F("num_max_variations", 2), Bits("reserved", 6),
    CountedLoop("max_variations", "max_variation #", "num_max_variations"),
        F("max_variation", 16),
    End(),

    EXTENSION_DATA(8, "MPEGH_3dAudio_descriptor"),
    EXTENSION_DATA(9, "MPEGH_3dAudio_config_descriptor"),
    EXTENSION_DATA(10, "MPEGH_3dAudio_scene_descriptor"),
    EXTENSION_DATA(11, "MPEGH_3dAudio_text_label_descriptor"),
    EXTENSION_DATA(12, "MPEGH_3dAudio_multi_stream_descriptor"),
    EXTENSION_DATA(13, "MPEGH_3dAudio_DRC_loudness_descriptor"),
    EXTENSION_DATA(14, "MPEGH_3dAudio_command_descriptor"),
    EXTENSION_DATA(15, "quality_extension_descriptor"),
    EXTENSION_DATA(16, "virtual_segmentation_descriptor"),
    EXTENSION_DATA(17, "timed_metadata_extension_descriptor"),
    EXTENSION_DATA(18, "HEVC_tile_substreams_descriptor"),
    EXTENSION_DATA(19, "HEVC_subregion_descriptor"),
    EXTENSION_DATA(20, "JXS_video_descriptor"),

    Descriptor(21, "VVC_timing_and_HRD_descriptor (Extension_descriptor)", 0,
               "VVC_timing_and_HRD_descriptor"),
    F("extension_descriptor_tag", 8), F("hrd_management_valid_flag", 1), Bits("reserved", 6),
    TIMING_INFO,

    Descriptor(22, "EVC_timing_and_HRD_descriptor (Extension_descriptor)", 0,
               "EVC_timing_and_HRD_descriptor"),
    F("extension_descriptor_tag", 8), F("hrd_management_valid_flag", 1), Bits("reserved", 6),
    TIMING_INFO,

    Descriptor(23, "LCEVC_video_descriptor (Extension_descriptor)", 0, "LCEVC_video_descriptor"),
    F("extension_descriptor_tag", 8), Hex("lcevc_stream_tag"), F("profile_idc", 4),
    F("level_idc", 4), F("sublevel_idc", 2), F("processed_planes_type_flag", 1),
    F("picture_type_bit_flag", 1), F("field_type_bit_flag", 1), Bits("reserved", 3),
    F("HDR_WCG_idc", 2), Bits("reserved", 2), F("video_properties_tag", 4),

    Descriptor(24, "LCEVC_linkage_descriptor (Extension_descriptor)", 0,
               "LCEVC_linkage_descriptor"),
    F("extension_descriptor_tag", 8), F("num_lcevc_stream_tags", 8),
    CountedLoop("lcevc_stream_tags", "lcevc_stream_tag #", "num_lcevc_stream_tags"),
        Hex("lcevc_stream_tag"),
    End(),

    EXTENSION_DATA(25, "Media_service_kind_descriptor"),

    TableEnd(),
};

// clang-format on
}  // namespace

// Only kLayouts is searched here; extension forms are reached through MPEGDescriptorLayoutFor. In
// the layouts it returns, If steps are tested one after another, so one value can meet several. In
// tag 36, content_time_base_indicator 2 meets In Values({1, 2}) (mask 0b110) and then Eq 2,
// reading 7 + 33 + 7 + 33 bits and then reserved 1 and contentId 7. In tag 37, MPEG_carriage_flags
// 1 reads program_number and then both transport stream fields. Values sets bit v for each value,
// so Values({3, 4, 5, 6, 7}) is 0xF8 and values must stay below 32.
const Step* MPEGDescriptorLayout(uint32_t tag) {
    // Built on the first call and kept. C++ initializes a function-local static once, even when
    // several threads call at the same time. In tag 50, the stripe, block and mdm flags are
    // decoded only when extended_capability_flag is 1. The Ifs that test those flags sit inside a
    // later If on that same flag, so they are reached only when the flags were read.
    static const LayoutIndex index(kLayouts);
    // Returns null for a tag of 256 or above, or for one with no layout here. Loops in the
    // returned layouts count in two ways. Loop with a length field counts bytes: in tag 21,
    // association_tags_loop_length 6 gives three 16-bit entries. CountedLoop counts entries: in
    // tag 57, num_sub_profiles 3 gives three 32-bit entries, 12 bytes. Tag 46's Loop over
    // num_of_loops has one-byte entries, so its byte count is also its entry count. In tag 40,
    // descriptor_length 3 stops after AVC_level and 4 reads the flag byte.
    return index.Find(tag);
}

// Reads the bytes as tag, descriptor_length and extension_descriptor_tag. bytesLeft > 2 keeps the
// third byte inside the loop, and data[1] > 0 keeps it inside the descriptor. The data bytes are
// read only for tag 0x3F; any other tag goes straight to the plain lookup.
const Step* MPEGDescriptorLayoutFor(uint32_t tag, const uint8_t* data, int32_t bytesLeft) {
    // The extension_descriptor_tag is the descriptor's first byte after descriptor_length.
    const bool extended = tag == 0x3F && data != nullptr && bytesLeft > 2 && data[1] > 0;
    // 3F 01 03 selects the HEVC_timing_and_HRD layout (extension 3). 3F 00 has no extension byte,
    // and 3F 01 01 names an extension kExtensions lacks; both leave form null.
    const Step* form = extended ? MPEGExtensionLayout(data[2]) : nullptr;
    // A null form falls back to tag 63's generic layout, which shows extension_descriptor_tag and
    // the rest as extension_data. For any other tag this is the plain lookup, which is null where
    // kLayouts has no entry.
    return form ? form : MPEGDescriptorLayout(tag);
}

// Extension layouts are keyed by extension_descriptor_tag, not by 63, and each starts with an
// 8-bit extension_descriptor_tag field, as the generic form does. Those built by EXTENSION_DATA
// get the group text name + " (Extension_descriptor)" and pass the plain name as the routine. In
// the timing forms, TIMING_INFO reads N and K only when 90kHz_flag is 0. With timing info present
// that is 1 + 8 + 64 + 32 = 105 bits, against 41 bits when the flag is 1. In the green form, a
// count of 2 reads two 16-bit intervals.
const Step* MPEGExtensionLayout(uint32_t extension) {
    // A second index of its own, built on the first call, keyed by the extension tags 2 to 25 that
    // kExtensions lists.
    static const LayoutIndex index(kExtensions);
    // Extensions 0, 1 and 26 and up give null, and the caller falls back to the generic layout. In
    // the LCEVC forms Hex defaults to 8 bits, so lcevc_stream_tag is written as 0x and two digits.
    return index.Find(extension);
}
