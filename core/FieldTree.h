#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes of the file that a node describes; length 0 when the node names none.
struct FieldByteRange {
    int64_t offset = 0;
    int64_t length = 0;
};

// The tree of text nodes every decoder fills. Handles are indices that stay valid until Clear;
// the invisible top node is kTop, and the tree's own root nodes are added under it.
class FieldTree {
  public:
    using Node = int32_t;
    static constexpr Node kTop = 0;

    using ByteRange = FieldByteRange;

    FieldTree();

    Node Add(Node parent, std::string text, ByteRange range = {});
    void SetRange(Node node, ByteRange range) { nodes_[node].range = range; }
    void Clear();

    // Whether decoders add their readable extras (decoded texts, value names, CRC checks) as
    // further child nodes; the field lines themselves are the same either way.
    void SetNotes(bool on) { notes_ = on; }
    bool Notes() const { return notes_; }
    // Adds `text` under `parent` only when notes are on; -1 otherwise.
    Node AddNote(Node parent, std::string text) {
        return notes_ ? Add(parent, std::move(text)) : -1;
    }

    const std::string& Text(Node node) const { return nodes_[node].text; }
    const std::vector<Node>& Children(Node node) const { return nodes_[node].children; }
    Node Parent(Node node) const { return nodes_[node].parent; }
    // Position of a node among its parent's children.
    int32_t Row(Node node) const { return nodes_[node].row; }
    ByteRange Range(Node node) const { return nodes_[node].range; }
    // Number of nodes, the top node not counted.
    int32_t Count() const { return static_cast<int32_t>(nodes_.size()) - 1; }
    bool Valid(Node node) const { return node >= 0 && node < static_cast<Node>(nodes_.size()); }

    // Every node depth-first, one per line ending in "\n"; each level indented by `indent`.
    std::string ToText(std::string_view indent) const;

  private:
    struct Entry {
        std::string text;
        Node parent = -1;
        int32_t row = 0;
        std::vector<Node> children;
        ByteRange range;
    };
    std::vector<Entry> nodes_;
    bool notes_ = false;
};
