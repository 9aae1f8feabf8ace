/*
 * Turns parser output into detail-tree lines: Open and Close nest groups on a fixed stack, while
 * Field and Note add lines under the innermost group.
 */
#include "es/EsTreeView.h"

#include <string>

#include "core/TextFormat.h"

namespace {
constexpr int kEsNameWidth = 34;
}

void EsTreeSink::Open(std::string_view name, int64_t bit) {
    if (depth_ == 0) ++headers_;
    // Beyond the stack, the group is only counted, so its fields go into the deepest group, and
    // Close unwinds that count before popping.
    if (depth_ + 1 >= static_cast<int32_t>(stack_.size())) {
        ++overflow_;
        return;
    }
    const FieldTree::Node node = tree_.Add(stack_[depth_], std::string(name));
    (void)bit;  // the group gets the bytes of its fields
    stack_[++depth_] = node;
}

void EsTreeSink::Field(std::string_view name, int64_t value, int64_t bit, int64_t bits,
                       std::string_view meaning) {
    std::string text = std::to_string(value);
    if (!meaning.empty()) {
        text += " (";
        text += meaning;
        text += ")";
    }
    // A zero-width field still marks one source bit.
    tree_.Add(stack_[depth_],
              FieldLine(name, text, BitsSuffix(static_cast<int>(bits)), kEsNameWidth),
              tree_.SourceBits(base_ + bit, bits > 0 ? bits : 1));
}

void EsTreeSink::Note(std::string_view text) {
    tree_.Add(stack_[depth_], std::string(text));
}

void EsTreeSink::Close() {
    if (overflow_ > 0) {
        --overflow_;
        return;
    }
    if (depth_ > 0) --depth_;
}
