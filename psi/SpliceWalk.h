#pragma once
// One walk over a splice_info_section, field by field in the order of its bits: it fills the
// cue, and with a tree it also draws every field there with its bytes. Decoding and drawing are
// the same walk, so the two can never disagree. Every length is held to the bytes it may cover:
// a length that lies ends its structure with a note, never a read outside the section.
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/FieldTree.h"
#include "psi/SectionBytes.h"
#include "psi/SpliceCue.h"

class SpliceWalk {
  public:
    using Node = FieldTree::Node;

    // `tree` may be null: then only the cue is filled. The tree's source and cursor must be set
    // to the section's first bit.
    SpliceWalk(SectionBytes section, TSpliceCue& cue, FieldTree* tree)
        : s_(section), cue_(cue), tree_(tree) {}

    void Section(Node table);

  private:
    enum class Show { Dec, Hex, Bin };

    // Reads `bits` (at most 64) at the position and draws the line; past the bound it reads
    // nothing, draws nothing, marks the walk cut and gives 0.
    uint64_t Field(Node parent, const char* name, int bits, Show show = Show::Dec,
                   const std::string& meaning = {});
    // A 33-bit (or wider) count of 90 kHz ticks, shown with its time.
    uint64_t Ticks(Node parent, const char* name, int bits);
    // The `bits` at the position without moving on (zeros past the section).
    uint64_t Peek(int bits) const;
    // `count` bytes shown in hexadecimal, or as text when `text`.
    void Bytes(Node parent, const char* name, int64_t count, bool text = false);
    Node Group(Node parent, const std::string& text);
    void Note(Node parent, const std::string& text);
    int64_t BytesLeft() const { return (limit_ - pos_) / 8; }
    // Runs `walk` with the bound moved to `end` (never beyond the current one); bytes it left
    // are shown as such, a cut inside adds `cutNote` under `parent`, and the position goes on
    // at `end` in any case.
    template <class Walk>
    void Within(Node parent, int64_t end, const char* cutNote, Walk walk);

    void SpliceSchedule(Node parent);
    void SpliceInsert(Node parent);
    // The command's fields; `lengthGiven` false when splice_command_length is 0xFFF, so that
    // only the command's own syntax tells where it ends.
    void Command(Node parent, uint32_t type, bool lengthGiven);
    // splice_time(): the pts_time when time_specified_flag is set.
    void SpliceTime(Node parent);
    void BreakDuration(Node parent);
    void Descriptors(Node parent);
    void Descriptor(Node parent, int32_t index);
    void Segmentation(Node parent);
    void UPID(Node parent, uint32_t type, int64_t length, int depth);

    SectionBytes s_;
    TSpliceCue& cue_;
    FieldTree* tree_;
    int64_t pos_ = 0;    // in bits from the section's start
    int64_t limit_ = 0;  // bits from here on are out of bounds
    bool cut_ = false;
};

template <class Walk>
void SpliceWalk::Within(Node parent, int64_t end, const char* cutNote, Walk walk) {
    const int64_t outer = limit_;
    const bool outerCut = cut_;
    limit_ = std::min(end, outer);
    cut_ = false;
    walk();
    if (!cut_ && pos_ < limit_) Bytes(parent, "(bytes after the fields)", BytesLeft());
    if (cut_ || end > outer) {
        Note(parent, cutNote);
        cue_.complete = false;
    }
    pos_ = limit_;
    limit_ = outer;
    cut_ = outerCut;
}
