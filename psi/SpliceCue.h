#pragma once
// What a splice_info_section announces, in short: the command, its splice time and duration,
// as a list of cues needs them. The tree shows every field; this keeps the ones a cue is told by.
#include <cstdint>

inline constexpr uint64_t kPTSModulus = uint64_t{1} << 33;
inline constexpr double kPTSTicksPerSecond = 90000.0;

struct TSpliceCue {
    uint32_t protocol_version = 0;
    bool encrypted = false;
    uint64_t pts_adjustment = 0;
    uint32_t tier = 0;
    uint32_t splice_command_length = 0;
    int32_t splice_command_type = -1;  // -1 when the section ends before it (or is encrypted)
    // splice_insert (or the first event of a splice_schedule)
    bool has_event = false;
    uint32_t splice_event_id = 0;
    bool cancel = false;
    bool out_of_network = false;
    bool immediate = false;
    // The first splice_time() with time_specified_flag set (insert or time_signal).
    bool has_pts_time = false;
    uint64_t pts_time = 0;
    // break_duration() of a splice_insert, else the first segmentation_duration.
    bool has_duration = false;
    bool auto_return = false;
    uint64_t duration = 0;
    int32_t descriptor_count = 0;
    int32_t segmentation_type_id = -1;  // of the first segmentation_descriptor, -1 none
    // False when a length ran past its bounds or the section ended inside a field.
    bool complete = true;

    // pts_time + pts_adjustment on the 33-bit clock.
    uint64_t SpliceTime() const { return (pts_time + pts_adjustment) % kPTSModulus; }
    bool IsSpliceOrSignal() const { return splice_command_type == 5 || splice_command_type == 6; }
};
