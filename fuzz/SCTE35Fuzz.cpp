// Splice information sections: the input is one section's bytes as the gathering hands them
// over (its size taken as given, whatever section_length says), decoded, drawn into a tree
// with byte ranges and written out; and the list's test for a splice section over the same
// bytes as a payload.
#include "core/FieldTree.h"
#include "psi/SCTE35.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 3 + 4095) return 0;
    const SectionBytes section{data, static_cast<int32_t>(size)};
    const TSpliceCue cue = DecodeSpliceInfo(section);
    FieldTree tree;
    tree.SetNotes(true);
    tree.SetSource(FieldSource(0, section.size));
    const TSpliceCue drawn = DrawSpliceInfo(section, tree, FieldTree::kTop);
    tree.ClearSource();
    tree.FillGroupRanges(0, 188);
    tree.ToText("  ");
    // Decoding and drawing are one walk: they must agree.
    if (cue.complete != drawn.complete || cue.SpliceTime() != drawn.SpliceTime()) __builtin_trap();
    StartsSpliceInfoSection(data, static_cast<int32_t>(size));
    return 0;
}
