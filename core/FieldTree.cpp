/*
 * Builds and queries the tree of field lines together with the file bytes each line covers.
 * FieldSource maps a block's byte offsets to file offsets through at most 64 pieces. AddField asks
 * the source for the bytes at a bit cursor and then moves the cursor on, so fields must be added
 * in bit order after SetSource. Nodes sit in one vector with every child after its parent.
 * FillGroupRanges relies on that order, and NodeAt and ToText walk the tree with explicit stacks.
 */
#include "core/FieldTree.h"

#include <algorithm>

void FieldSource::Add(int64_t file, int32_t size) {
    if (size <= 0) return;
    if (count_ < kMaxPieces) {
        // A piece that continues the previous one in the file merges with it.
        const bool continues =
            count_ > 0 && pieces_[count_ - 1].file + (size_ - pieces_[count_ - 1].at) == file;
        if (!continues) pieces_[count_++] = Piece{size_, file};
        size_ += size;
    }
}

FieldByteRange FieldSource::Bits(int64_t bit, int64_t bits) const {
    if (count_ == 0 || bit < 0 || bits < 0) return {};
    // For bit 12 and 12 bits: first = 1 and end = (24 + 7) / 8 = 3, so the range is bytes 1 and 2.
    // A zero-bit field still covers one byte.
    const int64_t first = bit / 8;
    const int64_t end = std::max(first + 1, (bit + bits + 7) / 8);
    if (first >= size_) return {};
    int32_t i = count_ - 1;
    while (pieces_[i].at > first) --i;
    const int64_t pieceEnd = i + 1 < count_ ? pieces_[i + 1].at : size_;
    return {pieces_[i].file + (first - pieces_[i].at), std::min(end, pieceEnd) - first};
}

FieldTree::FieldTree() {
    // Clear puts in the empty top entry, so kTop exists from construction onwards.
    Clear();
}

FieldTree::Node FieldTree::Add(Node parent, std::string text, ByteRange range) {
    // An out-of-range parent puts the node at the top level.
    if (!Valid(parent)) parent = kTop;
    const Node node = static_cast<Node>(nodes_.size());
    const auto row = static_cast<int32_t>(nodes_[parent].children.size());
    nodes_.push_back(Entry{std::move(text), parent, row, {}, range});
    nodes_[parent].children.push_back(node);
    return node;
}

FieldTree::Node FieldTree::AddField(Node parent, std::string text, int64_t bits) {
    // Without a source, Bits gives an empty range, but the cursor still moves.
    const ByteRange range = source_.Bits(cursor_, bits);
    cursor_ += bits;
    return Add(parent, std::move(text), range);
}

void FieldTree::SetSource(const FieldSource& source, int64_t cursorBits) {
    source_ = source;
    cursor_ = cursorBits;
}

void FieldTree::Clear() {
    nodes_.clear();
    nodes_.push_back(Entry{});
    source_.Reset();
    cursor_ = 0;
}

void FieldTree::FillGroupRanges(int64_t origin, int64_t period) {
    if (period <= 0) return;
    auto packet = [&](int64_t offset) { return (offset - origin) / period; };
    // Children always come after their parent, so walking backwards finishes every child first.
    for (Node node = static_cast<Node>(nodes_.size()) - 1; node > kTop; --node) {
        Entry& e = nodes_[node];
        // Nodes that already have a range keep it.
        if (e.range.length > 0) continue;
        int64_t start = -1;
        int64_t end = -1;
        int64_t first = 0;
        for (Node child : e.children) {
            const ByteRange r = nodes_[child].range;
            if (r.length <= 0) continue;
            if (start < 0) {
                first = packet(r.offset);
                start = r.offset;
                end = r.offset + r.length;
            } else if (packet(r.offset) == first && packet(r.offset + r.length - 1) == first) {
                start = std::min(start, r.offset);
                end = std::max(end, r.offset + r.length);
            }
        }
        if (start >= 0) e.range = {start, end - start};
    }
}

FieldTree::Node FieldTree::NodeAt(int64_t at) const {
    Node best = kTop;
    int bestDepth = -1;
    // Walk down: only nodes inside a covering parent can be deeper covering nodes.
    std::vector<std::pair<Node, int>> stack{{kTop, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        for (auto it = nodes_[node].children.rbegin(); it != nodes_[node].children.rend(); ++it) {
            const Node child = *it;
            const ByteRange r = nodes_[child].range;
            if (r.Contains(at)) {
                const int d = depth + 1;
                const bool deeper = d > bestDepth;
                const bool same = d == bestDepth;
                // Ties at equal depth go to the shorter range, then to the lower index.
                if (deeper || (same && r.length < nodes_[best].range.length) ||
                    (same && r.length == nodes_[best].range.length && child < best)) {
                    best = child;
                    bestDepth = d;
                }
            }
            // Groups without a range may still hold covering nodes.
            if (r.Contains(at) || r.length == 0) stack.emplace_back(child, depth + 1);
        }
    }
    return best;
}

std::string FieldTree::ToText(std::string_view indent) const {
    std::string out;
    // Explicit stack: section trees can nest deeply and must not exhaust the call stack.
    std::vector<std::pair<Node, int>> stack;
    const auto& top = nodes_[kTop].children;
    // Children are pushed in reverse so they are popped in order; the top node itself is never
    // printed.
    for (auto it = top.rbegin(); it != top.rend(); ++it) stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        for (int i = 0; i < depth; ++i) out += indent;
        out += nodes_[node].text;
        out += '\n';
        const auto& children = nodes_[node].children;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(*it, depth + 1);
    }
    return out;
}
