#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes of the file that a node describes; length 0 when the node names none.
struct FieldByteRange {
    int64_t offset = 0;
    int64_t length = 0;

    bool Contains(int64_t at) const { return length > 0 && at >= offset && at < offset + length; }
};

// Where the bytes a decoder draws lie in the file. A block of `size` bytes (a packet, a PES
// header, a section gathered from several packets) is made of pieces: the block's bytes from
// piece i's `at` up to the next piece's `at` lie at file offset `file` onwards.
class FieldSource {
  public:
    struct Piece {
        int32_t at;
        int64_t file;
    };
    static constexpr int32_t kMaxPieces = 64;

    FieldSource() = default;
    // One block lying in the file in one piece.
    FieldSource(int64_t file, int32_t size) { Add(file, size); }
    // Copies only the pieces in use: a source is copied once per tree drawn.
    FieldSource(const FieldSource& other) { *this = other; }
    FieldSource& operator=(const FieldSource& other) {
        count_ = other.count_;
        size_ = other.size_;
        std::copy_n(other.pieces_.begin(), count_, pieces_.begin());
        return *this;
    }

    // Appends `size` bytes lying at `file`; pieces beyond kMaxPieces are dropped, so their bytes
    // get no range.
    void Add(int64_t file, int32_t size);
    int32_t Size() const { return size_; }
    void Reset() {
        count_ = 0;
        size_ = 0;
    }
    bool Empty() const { return count_ == 0; }

    // The file bytes holding bits [bit, bit + bits) of the block, at least one byte. A field that
    // runs on into the next piece covers its first part only (the bytes up to its piece's end);
    // bits outside the block give no range.
    FieldByteRange Bits(int64_t bit, int64_t bits) const;

  private:
    std::array<Piece, kMaxPieces> pieces_;  // the first count_ are set
    int32_t count_ = 0;
    int32_t size_ = 0;
};

// The tree of text nodes every decoder fills. Handles are indices that stay valid until Clear;
// the invisible top node is kTop, and the tree's own root nodes are added under it.
//
// Byte ranges: a decoder that draws its fields in the order of their bits sets the source of
// its block (SetSource) and adds its lines with AddField, which gives each the bytes at the
// cursor and moves the cursor on; loops it draws elsewhere are stepped over with SkipBits.
// Groups get the bytes of their children with FillGroupRanges once the tree is built.
class FieldTree {
  public:
    using Node = int32_t;
    static constexpr Node kTop = 0;

    using ByteRange = FieldByteRange;

    FieldTree();

    Node Add(Node parent, std::string text, ByteRange range = {});
    void SetRange(Node node, ByteRange range) { nodes_[node].range = range; }
    void Clear();

    // A field line of `bits` bits at the cursor; without a source it has no range.
    Node AddField(Node parent, std::string text, int64_t bits);
    void SetSource(const FieldSource& source, int64_t cursorBits = 0);
    void ClearSource() { source_.Reset(); }
    bool HasSource() const { return !source_.Empty(); }
    int64_t Cursor() const { return cursor_; }
    void SetCursor(int64_t bits) { cursor_ = bits; }
    void SkipBits(int64_t bits) { cursor_ += bits; }
    // The file bytes of bits [bit, bit + bits) of the current source.
    ByteRange SourceBits(int64_t bit, int64_t bits) const { return source_.Bits(bit, bits); }
    // A line for a value made of the `bits` bits just shown (a time, say): it covers their bytes
    // and leaves the cursor where it is.
    Node AddOverLastBits(Node parent, std::string text, int64_t bits) {
        return Add(parent, std::move(text), SourceBits(cursor_ - bits, bits));
    }

    // Gives every node without a range the bytes of its children that lie in the same packet
    // as its first child with a range; packets are `period` bytes long from file offset `origin`.
    void FillGroupRanges(int64_t origin, int64_t period);
    // The deepest node whose range holds the file byte `at` (the narrowest of equals, then the
    // first); kTop when none does.
    Node NodeAt(int64_t at) const;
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
    FieldSource source_;
    int64_t cursor_ = 0;
    bool notes_ = false;
};
