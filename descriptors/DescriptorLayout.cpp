/*
 * Decodes, draws and queries descriptor records by walking a layout, a flat array of Steps in
 * which each Loop or If opens a block that an End closes and a Descriptor step begins the next
 * row. DecodeDescriptor copies a descriptor's bytes into the record and walks them once to set its
 * truncated flag. DrawDescriptor walks them again, adding lines to a FieldTree, and then moves the
 * tree's cursor past the descriptor. DescriptorField and DescriptorString walk the bytes once more
 * and stop at the wanted occurrence of a named field. Every walk is done by one Walker, which
 * keeps a bit reader over the record's bytes, the latest value of each field name for conditions
 * and counts, and a stop flag that ends the walk early.
 */
#include "descriptors/DescriptorLayout.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "core/BitStream4.h"
#include "core/CodedValueNames.h"
#include "core/DVBText.h"
#include "core/TextFormat.h"
#include "descriptors/AVCNames.h"
#include "platform/DebugOut.h"

namespace {

using Node = FieldTree::Node;

// Turns a 24-bit code into three characters, from its top byte (bits 23 to 16) down to its low
// byte, and passes each byte through PrintableChar.
std::string Chars3(uint64_t code) {
    std::string out;
    for (int shift = 16; shift >= 0; shift -= 8)
        out += PrintableChar(static_cast<uint8_t>(code >> shift));
    return out;
}

// Formats a field value by its step's form. For example, a 13-bit Hex PID gets (13+3)/4 = 4 hex
// digits, and a 40-bit UTCTime gets 10 hex digits followed by its text as an MJD date and time.
std::string ValueText(const Step& s, uint64_t v) {
    const std::string dec = std::to_string(v);
    switch (s.form) {
        case Form::Dec:
            return dec;
        case Form::Bin:
            return IntToBinStr(static_cast<uint32_t>(v), s.bits);
        case Form::Hex:
        case Form::HexWithBytes:
            return HexStr(v, (s.bits + 3) / 4);
        case Form::Lang:
            return dec + " [" + Chars3(v) + "]";
        case Form::Country:
            return dec + " : [" + Chars3(v) + "]";
        case Form::PIL:
            return dec + " [" + PILToStr(static_cast<uint32_t>(v)) + "]";
        case Form::UTCTime:
            return HexStr(v, 10) + " [" + MJDUTCToStr(v) + "]";
        case Form::AVCProfile:
            return dec + " [" + AVCProfileName(static_cast<uint32_t>(v)) + "]";
        case Form::AVCLevel:
            return dec + " [" + AVCLevelName(static_cast<uint32_t>(v)) + "]";
    }
    // Reached only for a form value outside the enumerators handled above.
    return dec;
}

// One walk over a record's bytes along its layout: decoding, drawing (with a tree) or looking a
// field up (with a name), all by the same rules so that the three always agree.
class Walker {
  public:
    // The reader spans only the record.size bytes held, so no field can be read past them. The
    // record is held by reference and must outlive the walker.
    explicit Walker(const TDescriptorRecord& record) : rec_(record) {
        bits_.SetData(rec_.bytes, rec_.size);
    }

    // Draws at the tree's cursor, where the descriptor's tag lies in the drawn block.
    void Draw(FieldTree* tree) {
        tree_ = tree;
        // The cursor's bit position is the origin that Bytes adds field offsets to when it maps
        // them onto the tree's source data.
        base_ = tree->Cursor();
    }
    // Occurrence 0 asks for the first match. wantBytes selects Dump steps rather than Field steps
    // with that name.
    void Find(std::string_view name, int occurrence, bool wantBytes) {
        wanted_ = name;
        occurrence_ = occurrence;
        wantBytes_ = wantBytes;
    }

    // Walks the whole layout; returns the group node (or kTop when not drawing).
    Node Walk(Node parent) {
        // The head is the row's Descriptor step, and its name becomes the group's text.
        const Step& head = *rec_.layout;
        if (tree_) group_ = tree_->Add(parent, head.name);
        // The tag and length come from the fixed steps below and not from the row, so each row's
        // own steps start at the third byte.
        Field(tag_, group_);
        Field(length_, group_);
        Run(rec_.layout + 1, group_);
        return group_;
    }

    bool truncated() const { return truncated_; }
    std::optional<uint64_t> value() const { return value_; }
    std::optional<std::span<const uint8_t>> string() const { return string_; }

  private:
    static constexpr Step tag_ = layout::Hex("descriptor_tag");
    static constexpr Step length_ = layout::F("descriptor_length", 8);

    // Runs steps until the End of the current block (or the layout's end); returns that step.
    const Step* Run(const Step* s, Node parent) {
        while (s->kind != StepKind::End && s->kind != StepKind::Descriptor) {
            // Once stopped, the walk jumps to the End of the current block, so callers still get
            // the step they expect.
            if (stop_) return BlockEnd(s);
            switch (s->kind) {
                case StepKind::Field:
                    Field(*s, parent);
                    break;
                case StepKind::Skip: {
                    uint64_t ignored;
                    // A skipped field still has to be present. If its bits are not held, the
                    // record is marked truncated.
                    Take(s->bits, ignored);
                    break;
                }
                case StepKind::Label:
                    if (tree_) tree_->Add(parent, PadRightStr(s->name, kFieldNameWidth) + " : ");
                    break;
                case StepKind::Dump:
                    Dump(*s, parent);
                    break;
                case StepKind::Loop:
                    s = Loop(*s, parent);
                    break;
                case StepKind::If:
                    // A condition that holds runs its body and gets back its End. One that fails
                    // jumps over the body, including any nested blocks, to the matching End.
                    s = Holds(*s) ? Run(s + 1, parent) : BlockEnd(s + 1);
                    break;
                case StepKind::End:
                case StepKind::Descriptor:
                    break;
            }
            // After a Loop or If, s points at that block's End, and this step moves past it.
            ++s;
        }
        return s;
    }

    // The End that closes the block starting at `s` (or the layout's end).
    static const Step* BlockEnd(const Step* s) {
        // Nested Loop and If steps raise the depth, and an End met at depth 0 closes the block.
        // For example, in the body F, If, F, End, End, the first End closes the If and the second
        // is returned.
        for (int depth = 0; s->kind != StepKind::Descriptor; ++s) {
            if (s->kind == StepKind::Loop || s->kind == StepKind::If) ++depth;
            if (s->kind == StepKind::End && depth-- == 0) return s;
        }
        return s;
    }

    // Reads `n` bits, or marks the record truncated and stops when the bytes held end first.
    bool Take(int n, uint64_t& v) {
        // When too few bits are held, nothing is read and v is left unchanged.
        if (bits_.RemainBits() < n) {
            truncated_ = true;
            stop_ = true;
            return false;
        }
        // Fields wider than 32 bits are read as their high n-32 bits and then their low 32. For
        // example, a 40-bit start_time_of_change is read as 8 bits and then 32.
        if (n > 32)
            v = uint64_t{bits_.ReadUpTo32BitsDW(n - 32)} << 32 | bits_.ReadUpTo32BitsDW(32);
        else if (n > 25)
            v = bits_.ReadUpTo32BitsDW(n);
        else
            v = bits_.ReadBitsDW(n);
        return true;
    }

    // Bits read so far from the record's first byte.
    int64_t BitPosition() const { return int64_t{rec_.size} * 8 - bits_.RemainBits(); }
    // Valid only while drawing. Bit offsets are counted from the record's tag byte and shifted by
    // the cursor taken in Draw.
    FieldTree::ByteRange Bytes(int64_t bit, int64_t bits) const {
        return tree_->SourceBits(base_ + bit, bits);
    }

    void Field(const Step& s, Node parent) {
        // The byte index is taken before the read, because HexWithBytes dumps the field's own
        // bytes from here.
        const int32_t start = bits_.ByteIndex();
        const int64_t bit = BitPosition();
        uint64_t v = 0;
        // A field cut short is neither remembered nor matched nor drawn.
        if (!Take(s.bits, v)) return;
        // The value is remembered before anything else, so later If steps, counts and notes in the
        // same walk can read it.
        Remember(s.name, v);
        if (Wanted(s.name, false)) {
            value_ = v;
            stop_ = true;
        }
        if (!tree_) return;
        // When a step has entry text, that text replaces the bit-width suffix.
        const std::string suffix = s.entry ? s.entry : BitsSuffix(s.bits);
        const Node line =
            tree_->Add(parent, FieldLine(s.name, ValueText(s, v), suffix), Bytes(bit, s.bits));
        if (s.form == Form::HexWithBytes)
            MemToStrLinesShort(rec_.bytes + start, s.bits / 8, *tree_, line, kHexDumpWidth);
        AddValueNote(*tree_, line, NoteKey(s.name), NoteValue(s.name, v));
    }

    // The value a note reads: some need an earlier field of the same entry as well.
    uint64_t NoteValue(std::string_view name, uint64_t v) const {
        // The content note reads both nibbles as one byte. For example, a level 1 nibble of 0x1
        // and a level 2 nibble of 0x4 give 0x14.
        if (name == "content_nibble_level_2") return Recall("content_nibble_level_1") << 4 | v;
        // In the satellite descriptor, the orbital position and the flag form one value. For
        // example, an orbital_position of 0x0192 with a flag of 1 gives 0x325.
        if (name == "west_east_flag" && rec_.descriptor_tag == 0x43)
            return Recall("orbital_position") << 1 | v;
        return v;
    }

    // Where one field name has several codings, the note needs to know which: the delivery
    // system descriptors' BCD frequencies differ in unit, and the component descriptor's
    // component_type is coded by its stream_content.
    std::string_view NoteKey(std::string_view name) const {
        const uint32_t tag = rec_.descriptor_tag;
        if (name == "frequency" && tag == 0x43) return "satellite frequency";
        if (name == "frequency" && tag == 0x44) return "cable frequency";
        if (name == "west_east_flag" && tag == 0x43) return "orbital position";
        if (name == "content_nibble_level_2") return "content_nibble";
        // The terrestrial and T2 delivery systems count in units of 10 Hz.
        if (name == "centre_frequency" && (tag == 0x5A || tag == 0x7F))
            return "terrestrial centre_frequency";
        if (name == "centre_frequency" && tag == 0x62) {
            // The frequency list says how its frequencies are coded.
            static constexpr const char* kByCoding[] = {
                "", "satellite frequency", "cable frequency", "terrestrial centre_frequency"};
            // The mask keeps the index within the four entries. coding_type 1, 2 and 3 pick
            // satellite, cable and terrestrial units.
            return kByCoding[Recall("coding_type") & 3];
        }
        if (name == "component_type" && (tag == 0x6A || tag == 0x7A)) return "AC-3 component_type";
        // Any other name is its own key.
        if (name != "component_type" || tag != 0x50) return name;
        static constexpr const char* kByContent[] = {"",
                                                     "component_type of stream_content 1",
                                                     "component_type of stream_content 2",
                                                     "component_type of stream_content 3",
                                                     "AC-3 component_type",
                                                     "component_type of stream_content 5",
                                                     "component_type of stream_content 6"};
        const uint64_t content = Recall("stream_content");
        // A stream_content beyond the table does not index past it.
        return content < std::size(kByContent) ? kByContent[content] : "";
    }

    int64_t CountOf(const Step& s) const {
        // The count is the named field's latest remembered value, or 0 if that field was never
        // read.
        if (s.count == Count::Field) return static_cast<int64_t>(Recall(s.ref));
        // The count is the bytes left before the descriptor's end. ByteIndex counts from the tag
        // byte, hence the +2. For example, a length of 10 read up to byte 5 leaves 12 - 5 = 7
        // bytes.
        return std::max<int64_t>(0, int64_t{rec_.descriptor_length} + 2 - bits_.ByteIndex());
    }

    void Dump(const Step& s, Node parent) {
        const int64_t wanted = CountOf(s);
        // This can be fewer than wanted when the data or the record's buffer ended before the
        // descriptor did.
        const int64_t held = std::max<int64_t>(0, bits_.DataSizeLeft());
        const int64_t n = std::min(wanted, held);
        const uint8_t* first = rec_.bytes + bits_.ByteIndex();
        // A match returns only the bytes actually held and ends the walk.
        if (Wanted(s.name, true)) {
            string_ = std::span<const uint8_t>(first, static_cast<size_t>(n));
            stop_ = true;
        }
        // An optional trailing dump with no bytes at all is left out of the tree.
        if (tree_ && !(wanted == 0 && (s.flags & kShowIfAny))) {
            const Node node = tree_->Add((s.flags & kAtGroup) ? group_ : parent, s.name,
                                         n > 0 ? Bytes(BitPosition(), n * 8) : FieldByteRange{});
            MemToStrLinesShort(first, n, *tree_, node, kHexDumpWidth);
            if ((s.flags & kDVBText) && tree_->Notes()) tree_->AddNote(node, DVBTextLine(first, n));
        }
        // The reader moves past the shown bytes so that later steps start after them.
        if (n > 0) bits_.DumpAlignedBytes(n);
        // A descriptor that claims more bytes than are held ends the walk as truncated, after
        // showing what there is.
        if (wanted > held) {
            truncated_ = true;
            stop_ = true;
        }
    }

    const Step* Loop(const Step& s, Node parent) {
        const Step* body = &s + 1;
        int64_t left = CountOf(s);
        // A loop without a name adds no node of its own, and its entries hang from the parent.
        const Node loopNode = (tree_ && s.name) ? tree_->Add(parent, s.name) : parent;
        const bool whole = s.flags & kWholeEntries;
        const bool counted = whole || (s.flags & kCountedEntries);
        // For whole entries, the byte count is divided by the entry size in s.bits, which is at
        // least 1. For example, 12 bytes of 4-byte entries give 3 entries.
        const int64_t entries = whole ? left / std::max<int>(1, s.bits) : left;
        // Counted loops run a fixed number of entries. The others run until the remaining byte
        // count reaches 0.
        for (int64_t i = 0; !stop_ && (counted ? i < entries : left > 0); ++i) {
            const Node entry = tree_ ? tree_->Add(loopNode, s.entry + std::to_string(i)) : loopNode;
            const int64_t start = bits_.RemainBits();
            Run(body, entry);
            // Count down by the bytes the entry took; an entry always takes some.
            left -= std::max<int64_t>(1, (start - bits_.RemainBits()) / 8);
        }
        // The loop returns the End of its body whether or not any entry ran, so a count of zero
        // skips the body.
        return BlockEnd(body);
    }

    bool Holds(const Step& s) const {
        const uint64_t v = Recall(s.ref);
        // For In and NotIn, s.value is read as a bit set indexed by v. A value of 32 or more is
        // never in the set, so NotIn holds for it.
        const bool in = v < 32 && ((s.value >> v) & 1);
        switch (s.test) {
            case Test::Eq:
                return v == s.value;
            case Test::Ne:
                return v != s.value;
            case Test::Gt:
                return v > s.value;
            case Test::In:
                return in;
            case Test::NotIn:
                return !in;
        }
        return false;
    }

    bool Wanted(const char* name, bool isString) {
        if (wanted_.empty() || isString != wantBytes_ || wanted_ != name) return false;
        // Each match of the right kind counts down, so occurrence 1 is matched by the second such
        // field.
        return occurrence_-- == 0;
    }

    // The latest value of each field name, for conditions and lengths.
    void Remember(const char* name, uint64_t v) {
        for (int i = 0; i < namedCount_; ++i) {
            if (std::strcmp(named_[i].name, name) == 0) {
                named_[i].value = v;
                return;
            }
        }
        // Up to 48 distinct names are kept. A repeated name overwrites its value, so inside loops
        // Recall gives the latest entry's value. Names beyond the limit are dropped.
        if (namedCount_ < kNamed) named_[namedCount_++] = {name, v};
    }
    uint64_t Recall(const char* name) const {
        for (int i = 0; i < namedCount_; ++i)
            if (std::strcmp(named_[i].name, name) == 0) return named_[i].value;
        // A name never read, or dropped, reads as 0, so any If on it tests against 0.
        return 0;
    }

    const TDescriptorRecord& rec_;
    TBitStream4 bits_;
    FieldTree* tree_ = nullptr;
    int64_t base_ = 0;
    Node group_ = FieldTree::kTop;
    std::string_view wanted_;
    int occurrence_ = 0;
    bool wantBytes_ = false;
    std::optional<uint64_t> value_;
    std::optional<std::span<const uint8_t>> string_;
    // Set by truncation or by a match, and checked before every step and every loop entry.
    bool stop_ = false;
    bool truncated_ = false;

    struct Named {
        const char* name;
        uint64_t value;
    };
    static constexpr int kNamed = 48;
    Named named_[kNamed] = {};
    int namedCount_ = 0;
};

}  // namespace

bool DecodeDescriptor(const Step* layout, const uint8_t* data, int32_t bytesLeft,
                      TDescriptorRecord& record, bool strict) {
    // Nothing in the record is changed when there is no layout, no data or no bytes.
    if (layout == nullptr || data == nullptr || bytesLeft <= 0) return false;
    record.layout = layout;
    record.descriptor_tag = data[0];
    // With only the tag byte present, the length counts as 0 and the walk then marks the record
    // truncated at the length field.
    record.descriptor_length = bytesLeft > 1 ? data[1] : 0;
    const int32_t own = static_cast<int32_t>(record.descriptor_length) + 2;
    // The record keeps the smallest of the bytes available, the descriptor's own size and the
    // buffer. For example, length 10 with 100 bytes left keeps 12 bytes, if the buffer holds that
    // many.
    record.size = std::min({bytesLeft, own, kDescriptorBytesHeld});
    std::memcpy(record.bytes, data, static_cast<size_t>(record.size));
    Walker walker(record);
    walker.Walk(FieldTree::kTop);
    record.truncated = walker.truncated();
    // Non-strict decoding accepts the record even if it is truncated, and the flag is left for
    // drawing.
    if (!strict) return true;
    if (record.truncated) return false;
    // A layout flagged kNeedsWhole also needs all length+2 bytes present in the data, even when
    // its steps read fewer.
    return !(layout->flags & kNeedsWhole) || int64_t{record.descriptor_length} + 2 <= bytesLeft;
}

const char* TruncationNote(const TDescriptorRecord& record) {
    if (!record.truncated) return nullptr;
    // Held fewer bytes than the length claims means the data ran out. Otherwise, the layout needed
    // more bytes than the length gives.
    if (record.size < static_cast<int32_t>(record.descriptor_length) + 2)
        return "(the data ends inside this descriptor: later fields are missing)";
    return "(the descriptor ends inside these fields: later fields are missing)";
}

bool DrawDescriptor(const TDescriptorRecord& record, FieldTree& tree, FieldTree::Node parent) {
    if (record.layout == nullptr) return false;
    const Step& head = *record.layout;
    try {
        // The next descriptor starts after this one's bytes, whatever was drawn of them.
        const int64_t next = tree.Cursor() + (int64_t{record.descriptor_length} + 2) * 8;
        Walker walker(record);
        walker.Draw(&tree);
        const Node group = walker.Walk(parent);
        if (const char* note = TruncationNote(record)) tree.Add(group, note);
        tree.SetCursor(next);
        return true;
    } catch (...) {
        DebugOut(std::string("kvz: Error in TreeView_Update_") +
                 (head.entry ? head.entry : head.name) + " call...");
        return false;
    }
}

// Walks without drawing and stops at the match. The result is nullopt when the field is absent,
// cut short or beyond the layout's conditions.
std::optional<uint64_t> DescriptorField(const TDescriptorRecord& record, std::string_view name,
                                        int occurrence) {
    if (record.layout == nullptr) return std::nullopt;
    Walker walker(record);
    walker.Find(name, occurrence, false);
    walker.Walk(FieldTree::kTop);
    return walker.value();
}

// The result is the held bytes of the named dump, which can be fewer than its length claims when
// the record is truncated.
std::optional<std::span<const uint8_t>> DescriptorString(const TDescriptorRecord& record,
                                                         std::string_view name, int occurrence) {
    if (record.layout == nullptr) return std::nullopt;
    Walker walker(record);
    walker.Find(name, occurrence, true);
    walker.Walk(FieldTree::kTop);
    return walker.string();
}
