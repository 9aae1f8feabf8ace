#pragma once
// The layout tables of both descriptor families and the lookups over them (internal to
// descriptors/).
#include <array>
#include <cstdint>

#include "descriptors/DescriptorLayout.h"

// Where each tag's layout starts in a table closed by layout::TableEnd().
class LayoutIndex {
  public:
    explicit LayoutIndex(const Step* table) {
        for (const Step* s = table; s->name != nullptr || s->kind != StepKind::Descriptor; ++s)
            if (s->kind == StepKind::Descriptor) starts_[s->bits] = s;
    }
    const Step* Find(uint32_t tag) const { return tag < 256 ? starts_[tag] : nullptr; }

  private:
    std::array<const Step*, 256> starts_{};
};

// Systems descriptors (tags 2 to 63 that have a layout); null for any other tag.
const Step* MPEGDescriptorLayout(uint32_t tag);

// As MPEGDescriptorLayout, choosing for an extension descriptor (tag 0x3F, at `data` with
// `bytesLeft` bytes to the end of its loop) the layout of its extension_descriptor_tag.
const Step* MPEGDescriptorLayoutFor(uint32_t tag, const uint8_t* data, int32_t bytesLeft);

// The layout of a systems extension descriptor by its extension_descriptor_tag, or null when the
// extension is shown as bytes.
const Step* MPEGExtensionLayout(uint32_t extension);

// DVB descriptors 0x40 to 0x7F and the user-defined layout for 0x80 to 0xFE; null otherwise.
const Step* DVBDescriptorLayout(uint32_t tag);

// As DVBDescriptorLayout, choosing for an extension descriptor (at `data`, with `bytesLeft` bytes
// to the end of its loop) the layout of its tag extension when there is one.
const Step* DVBDescriptorLayoutFor(uint32_t tag, const uint8_t* data, int32_t bytesLeft);

// The layout of a DVB extension descriptor (tag 0x7F) by its descriptor_tag_extension, or null
// when the extension is shown as selector bytes.
const Step* DVBExtensionLayout(uint32_t extension);

// The supplementary audio form of the extension descriptor (tag extension 6).
const Step* SupplementaryAudioLayout();

// The layout for any tag in a descriptor loop: systems, DVB and user-defined descriptors by
// their layouts, any other tag as an unknown descriptor (its tag, length and bytes).
const Step* DescriptorLayoutFor(uint32_t tag, const uint8_t* data, int32_t bytesLeft);
