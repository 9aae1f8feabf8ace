#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/FieldTree.h"

// Descriptors are described as data: a layout is a run of steps that one interpreter walks to
// decode a descriptor, to draw its field tree and to look a field up. Adding a descriptor means
// adding its steps to a table, never writing a decoder.

enum class StepKind : uint8_t {
    Descriptor,  // starts a layout: tag and group node text
    Field,       // a fixed-width field shown as a field line
    Skip,        // bits read but not shown
    Dump,        // a byte string shown as a hex dump under a node of its own
    Label,       // a label line ("name : ") reading nothing
    Loop,        // entries until the byte count is used up; closed by End
    If,          // the steps up to the matching End run only when the condition holds
    End,
};

// How a field's value is written after " : ".
enum class Form : uint8_t {
    Dec,           // decimal
    Bin,           // bit string of the field's width
    Hex,           // "0x" and (width + 3) / 4 digits
    HexWithBytes,  // as Hex, with a dump of the field's bytes as its child
    Lang,          // decimal, " [", three characters, "]"
    Country,       // decimal, " : [", three characters, "]"
    PIL,           // decimal, " [", day, month and time, "]"
    UTCTime,       // "0x" and 10 digits, " [", date and time, "]"
    AVCProfile,    // decimal, " [", profile name, "]"
    AVCLevel,      // decimal, " [", level name, "]"
};

// Where the byte count of a dump or a loop comes from.
enum class Count : uint8_t {
    Rest,   // the bytes left to the end of the descriptor, as descriptor_length says
    Field,  // the value of the field named by `ref`
};

enum class Test : uint8_t { Eq, Ne, Gt, In, NotIn };

inline constexpr uint8_t kShowIfAny = 1;     // Dump: no node when the string is empty
inline constexpr uint8_t kAtGroup = 2;       // Dump: node under the descriptor's group node
inline constexpr uint8_t kWholeEntries = 4;  // Loop: count div entry size entries, no count-down
inline constexpr uint8_t kNeedsWhole = 8;    // Descriptor: the loop must hold descriptor_length + 2
inline constexpr uint8_t kCountedEntries =
    16;                                  // Loop: `ref` gives the number of entries, not bytes
inline constexpr uint8_t kDVBText = 32;  // Dump: a DVB text, decoded under the dump as a note

struct Step {
    StepKind kind;
    const char* name = nullptr;   // field name, dump or loop node text, descriptor group text
    const char* entry = nullptr;  // Loop: entry prefix; Field: suffix override; Descriptor: routine
    uint8_t bits = 0;  // Field/Skip width; Descriptor tag; Loop entry size (kWholeEntries)
    Form form = Form::Dec;
    Count count = Count::Rest;
    Test test = Test::Eq;
    uint8_t flags = 0;
    const char* ref = nullptr;  // field whose value a Count::Field or an If uses
    uint32_t value = 0;         // If: compared value, or a bit mask of values for In / NotIn
};

// A decoded descriptor. Its own bytes are held, from its tag to the end of its descriptor_length
// (or of its loop, when that comes first), so the tree and every field can be rebuilt from the
// record alone and no field is ever read from the descriptor after it.
inline constexpr int kDescriptorBytesHeld = 512;

struct TDescriptorRecord {
    uint32_t descriptor_tag = 0;
    uint32_t descriptor_length = 0;
    const Step* layout = nullptr;  // the steps it was decoded with
    int32_t size = 0;              // bytes held in `bytes`
    bool truncated = false;        // fields run past the bytes held
    uint8_t bytes[kDescriptorBytesHeld] = {};
};

// Copies the descriptor at `data` (with `bytesLeft` bytes to the end of its loop) into `record`
// and decodes it with `layout`. With `strict`, a descriptor whose fields run past its bytes, or
// (kNeedsWhole) whose descriptor_length runs past the loop, is rejected: false.
bool DecodeDescriptor(const Step* layout, const uint8_t* data, int32_t bytesLeft,
                      TDescriptorRecord& record, bool strict);

// What the tree says under a descriptor whose fields run past its bytes (the loop ended, or
// its descriptor_length is too short for them), or null when every field was there.
const char* TruncationNote(const TDescriptorRecord& record);

// Adds the record's group node and lines under `parent`.
bool DrawDescriptor(const TDescriptorRecord& record, FieldTree& tree, FieldTree::Node parent);

// The value of the occurrence-th field called `name` (0 = first), as decoded.
std::optional<uint64_t> DescriptorField(const TDescriptorRecord& record, std::string_view name,
                                        int occurrence = 0);

// The bytes of the occurrence-th string called `name`, as far as they are held.
std::optional<std::span<const uint8_t>> DescriptorString(const TDescriptorRecord& record,
                                                         std::string_view name, int occurrence = 0);

// The display routine TreeView_Update_<name> of a descriptor kind: every kind draws its record
// along the layout it was decoded with.
#define TESSALY_TREEVIEW_ROUTINE(name)                                            \
    inline bool TreeView_Update_##name(FieldTree& TreeView, FieldTree::Node Node, \
                                       const TDescriptorRecord& record) {         \
        return DrawDescriptor(record, TreeView, Node);                            \
    }

// Step builders for the layout tables.
namespace layout {
// `routine` names the routines in messages when it differs from the group text.
constexpr Step Descriptor(uint8_t tag, const char* group, uint8_t flags = 0,
                          const char* routine = nullptr) {
    return {
        .kind = StepKind::Descriptor, .name = group, .entry = routine, .bits = tag, .flags = flags};
}
// Closes a table of layouts.
constexpr Step TableEnd() {
    return {.kind = StepKind::Descriptor};
}
constexpr Step F(const char* name, uint8_t bits, Form form = Form::Dec,
                 const char* suffix = nullptr) {
    return {.kind = StepKind::Field, .name = name, .entry = suffix, .bits = bits, .form = form};
}
constexpr Step Bits(const char* name, uint8_t bits) {
    return F(name, bits, Form::Bin);
}
constexpr Step Hex(const char* name, uint8_t bits = 8) {
    return F(name, bits, Form::Hex);
}
constexpr Step Lang(const char* name = "ISO_639_language_code") {
    return F(name, 24, Form::Lang);
}
constexpr Step Skip(uint8_t bits) {
    return {.kind = StepKind::Skip, .bits = bits};
}
constexpr Step Label(const char* text) {
    return {.kind = StepKind::Label, .name = text};
}
// A string of the rest of the descriptor, or of the length held by field `lengthField`.
constexpr Step Dump(const char* name, const char* lengthField = nullptr, uint8_t flags = 0) {
    return {.kind = StepKind::Dump,
            .name = name,
            .count = lengthField ? Count::Field : Count::Rest,
            .flags = flags,
            .ref = lengthField};
}
// A DVB text: a dump whose decoded text is added under it.
constexpr Step Text(const char* name, const char* lengthField = nullptr, uint8_t flags = 0) {
    return Dump(name, lengthField, static_cast<uint8_t>(flags | kDVBText));
}
constexpr Step Loop(const char* group, const char* entry, const char* lengthField = nullptr) {
    return {.kind = StepKind::Loop,
            .name = group,
            .entry = entry,
            .count = lengthField ? Count::Field : Count::Rest,
            .ref = lengthField};
}
// As many entries as the field `countField` says (a count of entries, not of bytes).
constexpr Step CountedLoop(const char* group, const char* entry, const char* countField) {
    return {.kind = StepKind::Loop,
            .name = group,
            .entry = entry,
            .count = Count::Field,
            .flags = kCountedEntries,
            .ref = countField};
}
// descriptor_length div `entrySize` entries over the rest of the descriptor, each a node named
// by its index alone, with no node around them.
constexpr Step Entries(uint8_t entrySize) {
    return {.kind = StepKind::Loop, .entry = "", .bits = entrySize, .flags = kWholeEntries};
}
constexpr Step If(const char* field, Test test, uint32_t value) {
    return {.kind = StepKind::If, .test = test, .ref = field, .value = value};
}
constexpr uint32_t Values(std::initializer_list<int> values) {
    uint32_t mask = 0;
    for (int v : values) mask |= 1u << v;
    return mask;
}
constexpr Step End() {
    return {.kind = StepKind::End};
}
}  // namespace layout
