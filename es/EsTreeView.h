#pragma once
// Elementary-stream headers in the detail tree: a sink that turns the parsers' fields into field
// lines, each with the bytes of the tree's current source it was read from.
#include <array>
#include <cstdint>

#include "core/FieldTree.h"
#include "es/EsFields.h"

class EsTreeSink : public EsFieldSink {
  public:
    // Positions reported count from bit `baseBit` of the tree's source.
    EsTreeSink(FieldTree& tree, FieldTree::Node parent, int64_t baseBit = 0)
        : tree_(tree), base_(baseBit) {
        stack_[0] = parent;
    }

    void Open(std::string_view name, int64_t bit) override;
    void Field(std::string_view name, int64_t value, int64_t bit, int64_t bits,
               std::string_view meaning) override;
    void Note(std::string_view text) override;
    void Close() override;
    // Headers opened at the top level so far.
    int32_t Headers() const { return headers_; }

  private:
    FieldTree& tree_;
    int64_t base_;
    std::array<FieldTree::Node, 16> stack_{};
    int32_t depth_ = 0;     // open groups
    int32_t overflow_ = 0;  // groups opened beyond the stack, folded into the deepest
    int32_t headers_ = 0;
};
