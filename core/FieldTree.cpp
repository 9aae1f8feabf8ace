#include "core/FieldTree.h"

FieldTree::FieldTree() {
    Clear();
}

FieldTree::Node FieldTree::Add(Node parent, std::string text, ByteRange range) {
    if (!Valid(parent)) parent = kTop;
    const Node node = static_cast<Node>(nodes_.size());
    const auto row = static_cast<int32_t>(nodes_[parent].children.size());
    nodes_.push_back(Entry{std::move(text), parent, row, {}, range});
    nodes_[parent].children.push_back(node);
    return node;
}

void FieldTree::Clear() {
    nodes_.clear();
    nodes_.push_back(Entry{});
}

std::string FieldTree::ToText(std::string_view indent) const {
    std::string out;
    // Explicit stack: section trees can nest deeply and must not exhaust the call stack.
    std::vector<std::pair<Node, int>> stack;
    const auto& top = nodes_[kTop].children;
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
