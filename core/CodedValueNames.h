#pragma once
// Names the standards give to the values of coded fields (running_status, service_type, ...),
// looked up by the field's name as the trees show it.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/FieldTree.h"

// The name of `value` of the field called `field`, or empty when the field has no named values
// or the value is not named.
std::string_view CodedValueName(std::string_view field, uint64_t value);

// A value read as the standard means it, or empty: BCD figures ("11.75000 GHz", "01:00",
// "19.2° E"), units ("841 465 000 Hz") and flag sets (the AC-3 component_type).
std::string DerivedValueText(std::string_view field, uint64_t value);

// Under a field's line, when the tree takes notes: "[name]" of a named value, or the BCD value.
void AddValueNote(FieldTree& tree, FieldTree::Node line, std::string_view field, uint64_t value);
