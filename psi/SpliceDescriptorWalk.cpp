// The splice descriptors of the walk: each descriptor is held to its descriptor_length, the
// segmentation UPID to its segmentation_upid_length.
#include "core/TextFormat.h"
#include "psi/SpliceNames.h"
#include "psi/SpliceWalk.h"

namespace {

// The four bytes of an identifier as text: "CUEI".
std::string FourCC(uint64_t value) {
    // Each of the four bytes, highest first, goes through PrintableChar, and the result is wrapped
    // in quotes.
    std::string text = "\"";
    for (int shift = 24; shift >= 0; shift -= 8)
        text += PrintableChar(static_cast<uint8_t>(value >> shift));
    return text + "\"";
}

// Lists the segmentation_type_id values after which sub_segment_num and sub_segments_expected may
// follow.
bool HasSubSegments(uint64_t typeId) {
    return typeId == 0x34 || typeId == 0x36 || typeId == 0x38 || typeId == 0x3A || typeId == 0x44 ||
           typeId == 0x46;
}

}  // namespace

void SpliceWalk::Descriptors(Node parent) {
    // Descriptors are read until the walk is cut or no bytes are left, numbered from 0 in the
    // group names.
    for (int32_t i = 0; !cut_ && BytesLeft() > 0; ++i) Descriptor(parent, i);
}

void SpliceWalk::Descriptor(Node parent, int32_t index) {
    // The tag is peeked first so the group can be named before the tag field is read.
    const uint32_t tag = static_cast<uint32_t>(Peek(8));
    const Node d = Group(parent, SpliceDescriptorName(tag) + " #" + std::to_string(index));
    Field(d, "splice_descriptor_tag", 8, Show::Hex, SpliceDescriptorName(tag));
    const uint64_t length = Field(d, "descriptor_length", 8);
    // A cut inside the two header bytes stops here, so descriptor_count counts only descriptors
    // whose length was read.
    if (cut_) return;
    ++cue_.descriptor_count;
    // descriptor_length is in bytes and pos_ is in bits, so length 17 at pos_ 800 bounds the body
    // at bit 936. The identifier counts inside that bound.
    Within(
        d, pos_ + static_cast<int64_t>(length) * 8,
        "(descriptor_length ends inside the descriptor's fields)", [&] {
            Field(d, "identifier", 32, Show::Hex, FourCC(Peek(32)));
            switch (tag) {
                case 0x00:
                    Field(d, "provider_avail_id", 32);
                    break;
                case 0x01: {
                    // preroll is in tenths of a second: 25 shows as 2.5 s.
                    Field(d, "preroll", 8, Show::Dec,
                          std::to_string(Peek(8) / 10) + "." + std::to_string(Peek(8) % 10) + " s");
                    const uint64_t count = Field(d, "dtmf_count", 3);
                    Field(d, "reserved", 5, Show::Bin);
                    // dtmf_count is 3 bits wide, so at most 7 characters follow.
                    Bytes(d, "DTMF_char", static_cast<int64_t>(count), true);
                    break;
                }
                case 0x02:
                    Segmentation(d);
                    break;
                case 0x03:
                    Field(d, "TAI_seconds", 48);
                    Field(d, "TAI_ns", 32);
                    Field(d, "UTC_offset", 16);
                    break;
                case 0x04: {
                    const uint64_t count = Field(d, "audio_count", 4);
                    Field(d, "reserved", 4, Show::Bin);
                    // audio_count is 4 bits wide, allowing up to 15 entries of 8 + 24 + 3 + 4 + 1
                    // = 40 bits each; a cut ends the loop early.
                    for (uint64_t i = 0; i < count && !cut_; ++i) {
                        const Node a = Group(d, "audio #" + std::to_string(i));
                        Field(a, "component_tag", 8);
                        Bytes(a, "ISO_code", 3, true);
                        Field(a, "Bit_Stream_Mode", 3);
                        Field(a, "Num_Channels", 4);
                        Field(a, "Full_Srvc_Audio", 1);
                    }
                    break;
                }
                default:
                    // For unknown tags, everything left up to descriptor_length is shown as
                    // private bytes.
                    Bytes(d, "private_byte", BytesLeft());
                    break;
            }
        });
}

void SpliceWalk::Segmentation(Node d) {
    Field(d, "segmentation_event_id", 32, Show::Hex);
    const bool cancel = Field(d, "segmentation_event_cancel_indicator", 1) != 0;
    Field(d, "segmentation_event_id_compliance_indicator", 1);
    Field(d, "reserved", 6, Show::Bin);
    // A cancelled event carries none of the fields below.
    if (cancel || cut_) return;
    const bool program = Field(d, "program_segmentation_flag", 1) != 0;
    const bool duration = Field(d, "segmentation_duration_flag", 1) != 0;
    // Both branches read 5 bits: either four restriction fields of 1 + 1 + 1 + 2 bits, or 5
    // reserved bits.
    if (Field(d, "delivery_not_restricted_flag", 1) == 0) {
        Field(d, "web_delivery_allowed_flag", 1);
        Field(d, "no_regional_blackout_flag", 1);
        Field(d, "archive_allowed_flag", 1);
        Field(d, "device_restrictions", 2, Show::Dec,
              DeviceRestrictionsName(static_cast<uint32_t>(Peek(2))));
    } else {
        Field(d, "reserved", 5, Show::Bin);
    }
    // Component entries appear only when program_segmentation_flag is clear, each 8 + 7 + 33 = 48
    // bits.
    if (!program) {
        const uint64_t count = Field(d, "component_count", 8);
        for (uint64_t i = 0; i < count && !cut_; ++i) {
            const Node c = Group(d, "component #" + std::to_string(i));
            Field(c, "component_tag", 8);
            Field(c, "reserved", 7, Show::Bin);
            Ticks(c, "pts_offset", 33);
        }
    }
    if (duration) {
        const uint64_t ticks = Ticks(d, "segmentation_duration", 40);
        // A duration is kept only if none is set yet, so an earlier duration in the walk stands.
        if (!cut_ && !cue_.has_duration) {
            cue_.has_duration = true;
            cue_.duration = ticks;
        }
    }
    const uint32_t upidType = static_cast<uint32_t>(Peek(8));
    Field(d, "segmentation_upid_type", 8, Show::Hex, SegmentationUPIDName(upidType));
    const uint64_t upidLength = Field(d, "segmentation_upid_length", 8);
    if (cut_) return;
    const Node upid = Group(d, "segmentation_upid()");
    // The UPID body is bounded by segmentation_upid_length bytes.
    Within(upid, pos_ + static_cast<int64_t>(upidLength) * 8,
           "(segmentation_upid_length ends inside the UPID's fields)",
           [&] { UPID(upid, upidType, static_cast<int64_t>(upidLength), 0); });
    // Peeked before the field read so the cue and the sub-segment test can use the value.
    const uint64_t typeId = Peek(8);
    Field(d, "segmentation_type_id", 8, Show::Hex,
          SegmentationTypeName(static_cast<uint32_t>(typeId)));
    // Only the first segmentation_type_id seen in the walk goes to the cue.
    if (!cut_ && cue_.segmentation_type_id < 0)
        cue_.segmentation_type_id = static_cast<int32_t>(typeId);
    Field(d, "segment_num", 8);
    Field(d, "segments_expected", 8);
    // Older senders leave the sub-segment fields out; only the descriptor's length tells.
    if (!cut_ && HasSubSegments(typeId) && BytesLeft() >= 2) {
        Field(d, "sub_segment_num", 8);
        Field(d, "sub_segments_expected", 8);
    }
}

// Types that return draw their own layout; types that break fall through to plain bytes of the
// full length.
void SpliceWalk::UPID(Node parent, uint32_t type, int64_t length, int depth) {
    switch (type) {
        case 0x00:
            return;
        case 0x02:
        case 0x03:
        case 0x07:
        case 0x09:
        case 0x0E:
        case 0x0F:
        case 0x11:
            // Shown with Bytes' last argument true, as DTMF_char and ISO_code are.
            Bytes(parent, "segmentation_upid", length, true);
            return;
        case 0x08:
            // Only an 8-byte value is shown as one 64-bit field; other lengths fall through to
            // plain bytes.
            if (length == 8) {
                Field(parent, "segmentation_upid", 64, Show::Hex);
                return;
            }
            break;
        case 0x0B:
            // 16 + 2 + 5 + 9 = 32 bits precede content_ID, which takes the rest of the UPID.
            Field(parent, "TSID", 16);
            Field(parent, "reserved", 2, Show::Bin);
            Field(parent, "end_of_day", 5);
            Field(parent, "unique_for", 9);
            Bytes(parent, "content_ID", BytesLeft());
            return;
        case 0x0C:
            Field(parent, "format_identifier", 32, Show::Hex, FourCC(Peek(32)));
            Bytes(parent, "private_data", BytesLeft());
            return;
        case 0x0D:
            // Nested 0x0D entries are not expanded again but shown as plain bytes, which keeps
            // recursion to one level.
            if (depth > 0) break;
            // Each inner UPID has its own type and length bytes and is bounded by that length.
            for (int32_t i = 0; !cut_ && BytesLeft() > 0; ++i) {
                const uint32_t inner = static_cast<uint32_t>(Peek(8));
                const Node u = Group(parent, "UPID #" + std::to_string(i));
                Field(u, "segmentation_upid_type", 8, Show::Hex, SegmentationUPIDName(inner));
                const uint64_t innerLength = Field(u, "segmentation_upid_length", 8);
                if (cut_) return;
                Within(u, pos_ + static_cast<int64_t>(innerLength) * 8,
                       "(segmentation_upid_length ends inside the UPID's fields)",
                       [&] { UPID(u, inner, static_cast<int64_t>(innerLength), depth + 1); });
            }
            return;
        default:
            break;
    }
    Bytes(parent, "segmentation_upid", length);
}
