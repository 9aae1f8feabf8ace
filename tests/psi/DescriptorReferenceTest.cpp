// The descriptors that the layouts decode beyond the first set agree, field by field, with the
// tables another analyser printed for the same sections (si-packs/*/*.tstables.xml). The n-th
// element of a kind in the reference is compared with the n-th descriptor of its tag (and tag
// extension) in the pack's sections, in order; an attribute that occurs several times in the
// element (in its entries) is compared with the field's occurrences in the same order.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>

#include "descriptors/MPEGDescriptors.h"
#include "tests/descriptors/DescriptorTestUtil.h"
#include "tests/psi/RawDescriptorLoops.h"
#include "tests/psi/ReferenceXML.h"

namespace {

// One comparison rule: the attribute read from the reference element and the layout field it is
// checked against. Our decoded value is multiplied by unit before the comparison. For example,
// with unit 10 a decoded centre_frequency of 47400000 must meet a reference value of 474000000.
struct Field {
    const char* attribute;  // in the reference
    const char* field;      // in our layout
    uint64_t unit = 1;      // the reference's value is this many times ours (frequencies in Hz)
};

// One descriptor kind taken from the reference. The element name selects reference elements, and
// tag plus extension select our decoded records through IsKind. The final check of the test needs
// every kind in kKinds to be compared at least once over all packs.
struct Kind {
    const char* element;
    // Compared with descriptor_tag after a cast to int, so the values here are the raw 8-bit tags.
    int tag;
    int extension;  // the tag extension of 0x3F and 0x7F descriptors, else -1
    std::vector<Field> fields;
};

// clang-format off
const std::vector<Kind> kKinds = {
    {"carousel_identifier_descriptor", 0x13, -1, {{"carousel_id", "carousel_id"}}},
    {"association_tag_descriptor", 0x14, -1, {{"association_tag", "association_tag"}, {"use", "use"}}},
    {"deferred_association_tags_descriptor", 0x15, -1,
     {{"transport_stream_id", "transport_stream_id"}, {"program_number", "program_number"},
      {"tag", "association_tag"}}},
    {"NPT_reference_descriptor", 0x17, -1,
     {{"post_discontinuity", "post_discontinuity_indicator"}, {"content_id", "content_id"},
      {"STC_reference", "STC_reference"}, {"NPT_reference", "NPT_reference"},
      {"scale_numerator", "scale_numerator"}, {"scale_denominator", "scale_denominator"}}},
    {"NPT_endpoint_descriptor", 0x18, -1, {{"start_NPT", "start_NPT"}, {"stop_NPT", "stop_NPT"}}},
    {"stream_mode_descriptor", 0x19, -1, {{"stream_mode", "stream_mode"}}},
    {"stream_event_descriptor", 0x1A, -1, {{"event_id", "event_id"}, {"event_NPT", "event_NPT"}}},
    {"content_labelling_descriptor", 0x24, -1,
     {{"metadata_application_format", "metadata_application_format"},
      {"metadata_application_format_identifier", "metadata_application_format_identifier"},
      {"content_time_base_indicator", "content_time_base_indicator"},
      {"content_time_base_value", "content_time_base_value"},
      {"metadata_time_base_value", "metadata_time_base_value"}, {"content_id", "contentId"}}},
    {"metadata_pointer_descriptor", 0x25, -1,
     {{"metadata_application_format", "metadata_application_format"},
      {"metadata_application_format_identifier", "metadata_application_format_identifier"},
      {"metadata_format", "metadata_format"},
      {"metadata_format_identifier", "metadata_format_identifier"},
      {"metadata_service_id", "metadata_service_id"}, {"MPEG_carriage_flags", "MPEG_carriage_flags"},
      {"program_number", "program_number"},
      {"transport_stream_location", "transport_stream_location"},
      {"transport_stream_id", "transport_stream_id"}}},
    {"metadata_descriptor", 0x26, -1,
     {{"metadata_application_format", "metadata_application_format"},
      {"metadata_format", "metadata_format"}, {"metadata_service_id", "metadata_service_id"},
      {"decoder_config_flags", "decoder_config_flags"},
      {"decoder_config_metadata_service_id", "decoder_config_metadata_service_id"}}},
    {"metadata_STD_descriptor", 0x27, -1,
     {{"metadata_input_leak_rate", "metadata_input_leak_rate"},
      {"metadata_buffer_size", "metadata_buffer_size"},
      {"metadata_output_leak_rate", "metadata_output_leak_rate"}}},
    {"AVC_video_descriptor", 0x28, -1,
     {{"profile_idc", "AVC_profile"}, {"constraint_set0", "constraint_set0_flag"},
      {"constraint_set1", "constraint_set1_flag"}, {"constraint_set2", "constraint_set2_flag"},
      {"constraint_set3", "constraint_set3_flag"}, {"constraint_set4", "constraint_set4_flag"},
      {"constraint_set5", "constraint_set5_flag"}, {"AVC_compatible_flags", "AVC_compatible_flags"},
      {"level_idc", "AVC_level"}, {"AVC_still_present", "AVC_still_present"},
      {"AVC_24_hour_picture", "AVC_24_hour_picture_flag"},
      {"frame_packing_SEI_not_present", "frame_packing_SEI_not_present_flag"}}},
    {"AVC_timing_and_HRD_descriptor", 0x2A, -1,
     {{"hrd_management_valid", "hrd_management_valid_flag"}, {"N", "N"}, {"K", "K"},
      {"num_units_in_tick", "num_units_in_tick"}, {"fixed_frame_rate", "fixed_frame_rate_flag"},
      {"temporal_poc", "temporal_poc_flag"},
      {"picture_to_display_conversion", "picture_to_display_conversion_flag"}}},
    {"MPEG2_AAC_audio_descriptor", 0x2B, -1,
     {{"MPEG2_AAC_profile", "MPEG_2_AAC_profile"},
      {"MPEG2_AAC_channel_configuration", "MPEG_2_AAC_channel_configuration"},
      {"MPEG2_AAC_additional_information", "MPEG_2_AAC_additional_information"}}},
    {"MPEG4_audio_extension_descriptor", 0x2E, -1, {{"value", "audioProfileLevelIndication"}}},
    {"SVC_extension_descriptor", 0x30, -1,
     {{"width", "width"}, {"height", "height"}, {"frame_rate", "frame_rate"},
      {"average_bitrate", "average_bitrate"}, {"maximum_bitrate", "maximum_bitrate"},
      {"dependency_id", "dependency_id"}, {"quality_id_start", "quality_id_start"},
      {"quality_id_end", "quality_id_end"}, {"temporal_id_start", "temporal_id_start"},
      {"temporal_id_end", "temporal_id_end"}, {"no_sei_nal_unit_present", "no_sei_nal_unit_present"}}},
    {"MVC_extension_descriptor", 0x31, -1,
     {{"average_bitrate", "average_bit_rate"}, {"maximum_bitrate", "maximum_bitrate"},
      {"view_association_not_present", "view_association_not_present"},
      {"base_view_is_left_eyeview", "base_view_is_left_eyeview"},
      {"view_order_index_min", "view_order_index_min"},
      {"view_order_index_max", "view_order_index_max"}, {"temporal_id_start", "temporal_id_start"},
      {"temporal_id_end", "temporal_id_end"}, {"no_sei_nal_unit_present", "no_sei_nal_unit_present"},
      {"no_prefix_nal_unit_present", "no_prefix_nal_unit_present"}}},
    {"J2K_video_descriptor", 0x32, -1,
     {{"profile_and_level", "profile_and_level"}, {"horizontal_size", "horizontal_size"},
      {"vertical_size", "vertical_size"}, {"max_bit_rate", "max_bit_rate"},
      {"max_buffer_size", "max_buffer_size"}, {"DEN_frame_rate", "DEN_frame_rate"},
      {"NUM_frame_rate", "NUM_frame_rate"}, {"color_specification", "color_specification"},
      {"still_mode", "still_mode"}, {"interlaced_video", "interlaced_video"},
      {"colour_primaries", "colour_primaries"}, {"transfer_characteristics", "transfer_characteristics"},
      {"matrix_coefficients", "matrix_coefficients"}, {"video_full_range_flag", "video_full_range_flag"},
      {"strp_max_idx", "strp_max_idx"}, {"strp_height", "strp_height"},
      {"full_horizontal_size", "full_horizontal_size"}, {"blk_width", "blk_width"},
      {"max_blk_idx_v", "max_blk_idx_v"}, {"blk_idx_h", "blk_idx_h"}, {"X_c0", "X_c0"},
      {"Y_wp", "Y_wp"}, {"L_max", "L_max"}, {"MaxFALL", "MaxFALL"}}},
    {"MPEG2_stereoscopic_video_format_descriptor", 0x34, -1,
     {{"arrangement_type", "arrangement_type"}}},
    {"stereoscopic_program_info_descriptor", 0x35, -1,
     {{"stereoscopic_service_type", "stereoscopic_service_type"}}},
    {"stereoscopic_video_info_descriptor", 0x36, -1,
     {{"base_video", "base_video_flag"}, {"leftview", "leftview_flag"},
      {"usable_as_2D", "usable_as_2D"},
      {"horizontal_upsampling_factor", "horizontal_upsampling_factor"},
      {"vertical_upsampling_factor", "vertical_upsampling_factor"}}},
    {"transport_profile_descriptor", 0x37, -1, {{"transport_profile", "transport_profile"}}},
    {"HEVC_video_descriptor", 0x38, -1,
     {{"profile_space", "profile_space"}, {"tier_flag", "tier_flag"}, {"profile_idc", "profile_idc"},
      {"profile_compatibility_indication", "profile_compatibility_indication"},
      {"progressive_source_flag", "progressive_source_flag"},
      {"interlaced_source_flag", "interlaced_source_flag"},
      {"non_packed_constraint_flag", "non_packed_constraint_flag"},
      {"frame_only_constraint_flag", "frame_only_constraint_flag"},
      {"copied_44bits", "copied_44bits"}, {"level_idc", "level_idc"},
      {"HEVC_still_present_flag", "HEVC_still_present_flag"},
      {"HEVC_24hr_picture_present_flag", "HEVC_24hr_picture_present_flag"},
      {"sub_pic_hrd_params_not_present", "sub_pic_hrd_params_not_present_flag"},
      {"HDR_WCG_idc", "HDR_WCG_idc"}, {"temporal_id_min", "temporal_id_min"},
      {"temporal_id_max", "temporal_id_max"}}},
    {"VVC_video_descriptor", 0x39, -1,
     {{"profile_idc", "profile_idc"}, {"tier_flag", "tier_flag"}, {"value", "sub_profile_idc"},
      {"progressive_source_flag", "progressive_source_flag"},
      {"interlaced_source_flag", "interlaced_source_flag"},
      {"non_packed_constraint_flag", "non_packed_constraint_flag"},
      {"frame_only_constraint_flag", "frame_only_constraint_flag"}, {"level_idc", "level_idc"},
      {"VVC_still_present_flag", "VVC_still_present_flag"},
      {"VVC_24hr_picture_present_flag", "VVC_24hr_picture_present_flag"},
      {"HDR_WCG_idc", "HDR_WCG_idc"}, {"video_properties_tag", "video_properties_tag"},
      {"temporal_id_min", "temporal_id_min"}, {"temporal_id_max", "temporal_id_max"}}},
    {"EVC_video_descriptor", 0x3A, -1,
     {{"profile_idc", "profile_idc"}, {"level_idc", "level_idc"},
      {"toolset_idc_h", "toolset_idc_h"}, {"toolset_idc_l", "toolset_idc_l"},
      {"progressive_source_flag", "progressive_source_flag"},
      {"interlaced_source_flag", "interlaced_source_flag"},
      {"non_packed_constraint_flag", "non_packed_constraint_flag"},
      {"frame_only_constraint_flag", "frame_only_constraint_flag"},
      {"EVC_still_present_flag", "EVC_still_present_flag"},
      {"EVC_24hr_picture_present_flag", "EVC_24hr_picture_present_flag"},
      {"HDR_WCG_idc", "HDR_WCG_idc"}, {"video_properties_tag", "video_properties_tag"},
      {"temporal_id_min", "temporal_id_min"}, {"temporal_id_max", "temporal_id_max"}}},
    {"green_extension_descriptor", 0x3F, 0x07,
     {{"constant_backlight_voltage_time_interval.value", "constant_backlight_voltage_time_interval"},
      {"max_variation.value", "max_variation"}}},
    {"VVC_timing_and_HRD_descriptor", 0x3F, 21,
     {{"hrd_management_valid", "hrd_management_valid_flag"}, {"N", "N"}, {"K", "K"},
      {"num_units_in_tick", "num_units_in_tick"}}},
    {"EVC_timing_and_HRD_descriptor", 0x3F, 22,
     {{"hrd_management_valid", "hrd_management_valid_flag"}, {"N", "N"}, {"K", "K"},
      {"num_units_in_tick", "num_units_in_tick"}}},
    {"LCEVC_video_descriptor", 0x3F, 23,
     {{"lcevc_stream_tag", "lcevc_stream_tag"}, {"profile_idc", "profile_idc"},
      {"level_idc", "level_idc"}, {"sublevel_idc", "sublevel_idc"},
      {"processed_planes_type_flag", "processed_planes_type_flag"},
      {"picture_type_bit_flag", "picture_type_bit_flag"},
      {"field_type_bit_flag", "field_type_bit_flag"}, {"HDR_WCG_idc", "HDR_WCG_idc"},
      {"video_properties_tag", "video_properties_tag"}}},
    {"HEVC_timing_and_HRD_descriptor", 0x3F, 0x03,
     {{"hrd_management_valid", "hrd_management_valid_flag"},
      {"target_schedule_idx", "target_schedule_idx"}, {"N", "N"}, {"K", "K"},
      {"num_units_in_tick", "num_units_in_tick"}}},

    {"satellite_delivery_system_descriptor", 0x43, -1,
     {{"west_east_flag", "west_east_flag"}, {"polarization", "polarization"},
      {"roll_off", "roll_off"}, {"modulation_system", "modulation_system"},
      {"modulation_type", "modulation_type"}}},
    {"linkage_descriptor", 0x4A, -1,
     {{"transport_stream_id", "transport_stream_id"}, {"original_network_id", "original_network_id"},
      {"service_id", "service_id"}, {"linkage_type", "linkage_type"},
      {"handover_type", "hand_over_type"}, {"network_id", "network_id"},
      {"initial_service_id", "initial_service_id"}, {"target_event_id", "target_event_id"},
      {"target_listed", "target_listed"}, {"event_simulcast", "event_simulcast"},
      {"link_type", "link_type"}, {"target_id_type", "target_id_type"},
      {"user_defined_id", "user_defined_id"},
      {"target_transport_stream_id", "target_transport_stream_id"},
      {"target_original_network_id", "target_original_network_id"},
      {"target_service_id", "target_service_id"}}},
    {"application_signalling_descriptor", 0x6F, -1,
     {{"application_type", "application_type"}, {"AIT_version_number", "AIT_version_number"}}},
    {"service_availability_descriptor", 0x72, -1,
     {{"availability", "availability_flag"}, {"id", "cell_id"}}},
    {"TVA_id_descriptor", 0x75, -1, {{"id", "TVA_id"}, {"running_status", "running_status"}}},
    {"content_identifier_descriptor", 0x76, -1,
     {{"crid_type", "crid_type"}, {"crid_location", "crid_location"}, {"crid_ref", "crid_ref"}}},
    {"time_slice_fec_identifier_descriptor", 0x77, -1,
     {{"time_slicing", "time_slicing"}, {"mpe_fec", "mpe_fec"}, {"frame_size", "frame_size"},
      {"max_burst_duration", "max_burst_duration"}, {"max_average_rate", "max_average_rate"},
      {"time_slice_fec_id", "time_slice_fec_id"}}},
    {"ECM_repetition_rate_descriptor", 0x78, -1,
     {{"CA_system_id", "CA_system_ID"}, {"ECM_repetition_rate", "ECM_repetition_rate"}}},

    {"image_icon_descriptor", 0x7F, 0x00,
     {{"descriptor_number", "descriptor_number"},
      {"last_descriptor_number", "last_descriptor_number"}, {"icon_id", "icon_id"},
      {"icon_transport_mode", "icon_transport_mode"}, {"coordinate_system", "coordinate_system"},
      {"icon_horizontal_origin", "icon_horizontal_origin"},
      {"icon_vertical_origin", "icon_vertical_origin"}}},
    {"CP_descriptor", 0x7F, 0x02, {{"CP_system_id", "CP_system_id"}, {"CP_PID", "CP_PID"}}},
    {"CP_identifier_descriptor", 0x7F, 0x03, {{"value", "CP_system_id"}}},
    {"T2_delivery_system_descriptor", 0x7F, 0x04,
     {{"plp_id", "plp_id"}, {"T2_system_id", "T2_system_id"},
      {"other_frequency", "other_frequency_flag"}, {"tfs", "tfs_flag"}, {"cell_id", "cell_id"},
      {"value", "centre_frequency", 10}, {"cell_id_extension", "cell_id_extension"},
      {"transposer_frequency", "transposer_frequency", 10}}},
    {"network_change_notify_descriptor", 0x7F, 0x07,
     {{"cell_id", "cell_id"}, {"network_change_id", "network_change_id"},
      {"network_change_version", "network_change_version"},
      {"receiver_category", "receiver_category"}, {"change_type", "change_type"},
      {"message_id", "message_id"}, {"invariant_ts_tsid", "invariant_ts_tsid"},
      {"invariant_ts_onid", "invariant_ts_onid"}}},
    {"message_descriptor", 0x7F, 0x08,
     {{"message_id", "message_id"}, {"language_code", "ISO_639_language_code"}}},
    {"target_region_descriptor", 0x7F, 0x09,
     {{"country_code", "country_code"}, {"primary_region_code", "primary_region_code"},
      {"secondary_region_code", "secondary_region_code"},
      {"tertiary_region_code", "tertiary_region_code"}}},
    {"target_region_name_descriptor", 0x7F, 0x0A,
     {{"country_code", "country_code"}, {"ISO_639_language_code", "ISO_639_language_code"},
      {"primary_region_code", "primary_region_code"},
      {"secondary_region_code", "secondary_region_code"},
      {"tertiary_region_code", "tertiary_region_code"}}},
    {"service_relocated_descriptor", 0x7F, 0x0B,
     {{"old_original_network_id", "old_original_network_id"},
      {"old_transport_stream_id", "old_transport_stream_id"},
      {"old_service_id", "old_service_id"}}},
    {"xait_pid_descriptor", 0x7F, 0x0C, {{"xait_PID", "xait_PID"}}},
    {"C2_delivery_system_descriptor", 0x7F, 0x0D,
     {{"plp_id", "plp_id"}, {"data_slice_id", "data_slice_id"},
      {"C2_system_tuning_frequency", "C2_System_tuning_frequency"},
      {"C2_system_tuning_frequency_type", "C2_System_tuning_frequency_type"},
      {"active_OFDM_symbol_duration", "active_OFDM_symbol_duration"}}},
    {"DTS_neural_descriptor", 0x7F, 0x0F, {{"config_id", "config_id"}}},
    {"video_depth_range_descriptor", 0x7F, 0x10,
     {{"range_type", "range_type"}, {"video_max_disparity_hint", "video_max_disparity_hint"}}},
    {"T2MI_descriptor", 0x7F, 0x11,
     {{"t2mi_stream_id", "t2mi_stream_id"},
      {"num_t2mi_streams_minus_one", "num_t2mi_streams_minus_one"},
      {"pcr_iscr_common_clock_flag", "pcr_iscr_common_clock_flag"}}},
    {"URI_linkage_descriptor", 0x7F, 0x13,
     {{"uri_linkage_type", "uri_linkage_type"}, {"min_polling_interval", "min_polling_interval"}}},
    {"DVB_AC4_descriptor", 0x7F, 0x15,
     {{"ac4_dialog_enhancement_enabled", "ac4_dialog_enhancement_enabled"},
      {"ac4_channel_mode", "ac4_channel_mode"}}},
    {"C2_bundle_delivery_system_descriptor", 0x7F, 0x16,
     {{"plp_id", "plp_id"}, {"data_slice_id", "data_slice_id"},
      {"C2_system_tuning_frequency", "C2_System_tuning_frequency"},
      {"C2_system_tuning_frequency_type", "C2_System_tuning_frequency_type"},
      {"active_OFDM_symbol_duration", "active_OFDM_symbol_duration"},
      {"master_channel", "master_channel"}}},
    {"S2X_satellite_delivery_system_descriptor", 0x7F, 0x17,
     {{"receiver_profiles", "receiver_profiles"}, {"S2X_mode", "S2X_mode"},
      {"TS_GS_S2X_mode", "TS_GS_S2X_mode"},
      {"scrambling_sequence_index", "scrambling_sequence_index"},
      {"timeslice_number", "timeslice_number"}, {"west_east_flag", "west_east_flag"},
      {"polarization", "polarization"}, {"roll_off", "roll_off"},
      {"input_stream_identifier", "input_stream_identifier"}}},
    {"protection_message_descriptor", 0x7F, 0x18, {{"tag", "component_tag"}}},
    {"TTML_subtitling_descriptor", 0x7F, 0x20,
     {{"ISO_639_language_code", "ISO_639_language_code"}, {"subtitle_purpose", "subtitle_purpose"},
      {"TTS_suitability", "TTS_suitability"}, {"dvb_ttml_profile.value", "dvb_ttml_profile"},
      {"qualifier", "qualifier"}, {"font_id.value", "essential_font_id"}}},
    {"DTS_UHD_descriptor", 0x7F, 0x21,
     {{"DecoderProfileCode", "DecoderProfileCode"}, {"FrameDurationCode", "FrameDurationCode"},
      {"MaxPayloadCode", "MaxPayloadCode"}, {"StreamIndex", "StreamIndex"}}},
    {"audio_preselection_descriptor", 0x7F, 0x19,
     {{"preselection_id", "preselection_id"},
      {"audio_rendering_indication", "audio_rendering_indication"},
      {"audio_description", "audio_description"}, {"spoken_subtitles", "spoken_subtitles"},
      {"dialogue_enhancement", "dialogue_enhancement"},
      {"interactivity_enabled", "interactivity_enabled"},
      {"ISO_639_language_code", "ISO_639_language_code"}, {"message_id", "message_id"},
      {"tag", "component_tag"}}},
};

// Values the reference writes as words.
const std::map<std::string, uint64_t> kWords = {
    {"true", 1}, {"false", 0}, {"west", 0}, {"east", 1}, {"horizontal", 0}, {"vertical", 1},
    {"left", 2}, {"right", 3}, {"0.35", 0}, {"0.25", 1}, {"0.20", 2}, {"0.15", 4}, {"0.10", 5},
    {"0.05", 6}, {"DVB-S", 0}, {"DVB-S2", 1}, {"QPSK", 1}, {"8PSK", 2}, {"16-QAM", 3}};
// clang-format on

// The number a reference attribute stands for, or nothing for text that is not a number.
std::optional<uint64_t> Number(const std::string& text) {
    // The word table is tried first, and that order matters. Text such as "0.35" or "true" holds
    // characters that the digit scan below rejects, so without this lookup those values would
    // never be compared.
    if (const auto word = kWords.find(text); word != kWords.end()) return word->second;
    // A "0x" prefix is parsed as hexadecimal from the third character on, so "0x1F" gives 31.
    if (text.rfind("0x", 0) == 0) return std::stoull(text.substr(2), nullptr, 16);
    // The scan keeps the digits and drops commas, so "1,234,567" gives 1234567. Any other
    // character clears what has been gathered and leaves an 'x' marker, so the text cannot pass
    // the check below. For example, "12 MHz" ends as "x", and so does "-5".
    std::string digits;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
        else if (c != ',')
            digits.clear(), digits += 'x';
    }
    // This is reached only when the text held at least one digit and no character other than
    // digits and commas. Empty text falls through to the checks below and ends as nullopt.
    if (!digits.empty() && digits.find('x') == std::string::npos) return std::stoull(digits);
    // A three-letter language or country code, as its 24-bit value.
    if (text.size() == 3 && std::isalpha(static_cast<unsigned char>(text[0])))
        return uint64_t{uint8_t(text[0])} << 16 | uint64_t{uint8_t(text[1])} << 8 |
               uint8_t(text[2]);
    // The caller skips values that give nullopt: they are neither compared nor counted.
    return std::nullopt;
}

// The values of `attribute` in an element and its entries, in document order; "entry.name"
// takes the attribute of the entries called so only.
void Collect(const Element& e, const std::string& attribute, std::vector<std::string>& out) {
    // Without a dot, the whole attribute name is matched on every element. With a dot, the part
    // before it must equal this element's name. The recursion always goes on into the children, so
    // entries are found at any depth. Values come in pre-order: the element's own value comes
    // before those of its children.
    const size_t dot = attribute.find('.');
    // compare(0, dot, e.name) == 0 needs the prefix to equal the whole element name. So with
    // "font_id.value", an element named "font_id_list" is not taken.
    const bool here = dot == std::string::npos || attribute.compare(0, dot, e.name) == 0;
    const std::string name = dot == std::string::npos ? attribute : attribute.substr(dot + 1);
    // An attribute is pushed at most once per element, so the index in out counts elements that
    // carry the attribute.
    if (const auto it = e.attrs.find(name); here && it != e.attrs.end()) out.push_back(it->second);
    for (const Element& child : e.children) Collect(child, attribute, out);
}

// The descriptor elements of the tables we decode, in document order.
void Descriptors(const Element& e, std::vector<const Element*>& out) {
    // Only names longer than the 11-character "_descriptor" suffix are taken, so a bare
    // "_descriptor" is not.
    const std::string& n = e.name;
    if (n.size() > 11 && n.compare(n.size() - 11, 11, "_descriptor") == 0) {
        out.push_back(&e);
        // The walk does not descend into a descriptor. Nested elements whose names also end in
        // "_descriptor" are left to Collect as entries of this descriptor and do not get their own
        // n-th position.
        return;
    }
    for (const Element& child : e.children) Descriptors(child, out);
}

// Only top-level table elements with one of these exact names are searched for descriptors.
// Descriptors under any other table are not counted, so they do not shift the n-th position of a
// kind.
bool IsDecodedTable(const std::string& name) {
    for (const char* t : {"PMT", "CAT", "TSDT", "DSMCC_stream_descriptors_table", "NIT", "BAT",
                          "SDT", "EIT", "TOT", "selection_information_table"})
        if (name == t) return true;
    return false;
}

// Every descriptor of the pack's sections with loops, in section and loop order; sections not
// yet in force are left out, as the reference leaves them out.
std::vector<TDescriptorRecord> PackDescriptors(const std::string& ts) {
    // Records are appended in section order, then loop order within a section, then descriptor
    // order within a loop. That is the order in which the test counts the n-th descriptor of a
    // kind.
    std::vector<TDescriptorRecord> out;
    // Only sections on PID 0xC8 of the pack file are read.
    for (const std::vector<uint8_t>& s : SectionsOnPid(ts, 0xC8)) {
        RawLoops raw(s);
        // A section is skipped when its loops cannot be read. It is also skipped when it has the
        // long syntax (bit 0x80 of byte 1) and current_next_indicator (bit 0 of byte 5) is clear,
        // which leaves out the next-version sections as the reference does.
        if (!raw.Read() || ((s[1] & 0x80) && !(s[5] & 1))) continue;
        // Each span is one descriptor loop within the section: a byte offset and a length. Each
        // loop is parsed on its own.
        for (const RawLoops::Span& span : raw.spans()) {
            Tdescriptors list;
            list.ParseDescriptors(&s[span.at], static_cast<int32_t>(span.size));
            // Records are copied out of list, so they are still usable after list goes out of
            // scope at the end of the loop body.
            for (int32_t i = 0; i < list.DescriptorsCount(); ++i)
                out.push_back(*list.GetDescriptor(i));
        }
    }
    return out;
}

// A kind without extension matches on the tag alone. An extension kind also needs the first byte
// after tag and length, bytes[2], to equal the extension. The size and length guards keep an empty
// descriptor from matching. For example, the bytes 7F 09 04 … match T2_delivery_system_descriptor
// (0x7F, 0x04).
bool IsKind(const TDescriptorRecord& d, const Kind& k) {
    if (static_cast<int>(d.descriptor_tag) != k.tag) return false;
    return k.extension < 0 || (d.size > 2 && d.descriptor_length > 0 && d.bytes[2] == k.extension);
}

}  // namespace

// Each subdirectory of the packs directory is one pack, with files named after the directory:
// <dir>/<dir>.tstables.xml and <dir>/<dir>.pack.ts. The whole test is skipped when the fixture
// directory cannot be found.
TEST(DescriptorReference, AddedDescriptorsAgreeWithTheReferenceTables) {
    const std::string packs = FixturePath("external/tsduck-test/si-packs");
    if (packs.empty()) GTEST_SKIP() << "fixture not found: si-packs";
    std::map<std::string, int> comparedPerKind;
    int compared = 0;
    for (const auto& dir : std::filesystem::directory_iterator(packs)) {
        const std::string name = dir.path().filename().string();
        const std::string base = dir.path().string() + "/" + name;
        // A pack without a reference table file is passed over and adds nothing to the counts.
        if (!std::filesystem::exists(base + ".tstables.xml")) continue;
        const std::vector<TDescriptorRecord> ours = PackDescriptors(base + ".pack.ts");
        const std::vector<Element> tables = ReadReferenceXML(base + ".tstables.xml");
        std::vector<const Element*> theirs;
        for (const Element& table : tables)
            if (IsDecodedTable(table.name)) Descriptors(table, theirs);

        // Counts the reference elements of each name within this pack only, because the n-th
        // position is matched inside the same pack.
        std::map<std::string, int> seen;
        for (const Element* e : theirs) {
            const auto kind = std::find_if(kKinds.begin(), kKinds.end(),
                                           [&](const Kind& k) { return e->name == k.element; });
            if (kind == kKinds.end()) continue;
            // nth is zero-based: the first element of a name gets 0.
            const int nth = seen[e->name]++;
            SCOPED_TRACE(testing::Message() << name << " " << e->name << " #" << nth);
            // left counts down only on records of the right kind, because IsKind short-circuits
            // the decrement. With nth = 2, the first two matches take left from 2 to 0, and the
            // third match, where left is 0, is returned.
            int left = nth;
            const auto mine = std::find_if(ours.begin(), ours.end(), [&](const auto& d) {
                return IsKind(d, *kind) && left-- == 0;
            });
            // An ASSERT here ends the whole test at the first reference descriptor that has no
            // counterpart among our records, not just this element.
            ASSERT_NE(mine, ours.end());
            for (const Field& f : kind->fields) {
                std::vector<std::string> values;
                Collect(*e, f.attribute, values);
                // Index i ties the i-th occurrence of the attribute in the reference element to
                // occurrence i of the field in our record.
                for (size_t i = 0; i < values.size(); ++i) {
                    const std::optional<uint64_t> want = Number(values[i]);
                    // Values that are not numbers, such as names and free text, are passed over
                    // without counting.
                    if (!want) continue;
                    const auto got = DescriptorField(*mine, f.field, static_cast<int>(i));
                    // When DescriptorField gives nothing, all-ones is used in its place. The value
                    // is scaled by f.unit before it is compared with the reference number.
                    EXPECT_EQ(got.value_or(~0ull) * f.unit, *want)
                        << f.attribute << " [" << i << "]";
                    // Only values actually compared are counted, overall and per kind.
                    ++compared;
                    ++comparedPerKind[kind->element];
                }
            }
        }
    }
    // Every kind of the table met the reference at least once.
    for (const Kind& k : kKinds) EXPECT_GT(comparedPerKind[k.element], 0) << k.element;
    // A floor on the total number of compared values across all packs.
    EXPECT_GE(compared, 400);
    // The total is attached to the test result as the "compared" property.
    RecordProperty("compared", compared);
}
