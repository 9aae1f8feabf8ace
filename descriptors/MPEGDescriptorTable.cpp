// Layouts of the systems descriptors of ISO/IEC 13818-1.
#include "descriptors/DescriptorTables.h"

using namespace layout;

namespace {

// The tables are laid out by hand to show their nesting.
// clang-format off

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

    // Only profile_idc and level_idc are shown; the constraint flags between them are not.
    Descriptor(40, "AVC_video_descriptor"),
    F("AVC_profile", 8, Form::AVCProfile), Skip(8), F("AVC_level", 8, Form::AVCLevel),

    TableEnd(),
};

// clang-format on
}  // namespace

const Step* MPEGDescriptorLayout(uint32_t tag) {
    static const LayoutIndex index(kLayouts);
    return index.Find(tag);
}
