#pragma once
// Field lines of the section trees: a value in decimal or as a bit string, with the usual width
// suffix, covering the next `bits` bits at the tree's cursor.
#include <cstdint>
#include <string>

#include "core/FieldTree.h"
#include "core/TextFormat.h"

inline FieldTree::Node AddDecimalLine(FieldTree& tree, FieldTree::Node parent, const char* name,
                                      uint64_t value, int bits) {
    return tree.AddField(parent, FieldLine(name, std::to_string(value), BitsSuffix(bits)), bits);
}

inline FieldTree::Node AddBitsLine(FieldTree& tree, FieldTree::Node parent, const char* name,
                                   uint32_t value, int bits) {
    return tree.AddField(parent, FieldLine(name, IntToBinStr(value, bits), BitsSuffix(bits)), bits);
}
