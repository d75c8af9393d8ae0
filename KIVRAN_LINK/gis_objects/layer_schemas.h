#pragma once
// Attribute schemas of the layer kinds: one ordered column list per kind code. The input
// kinds (templates, a few check layers and the messages layer) are selected here; the
// check and output kinds of write_files in check_layers.h share the column type.

#include <span>
#include <string_view>
#include <vector>

namespace kivran::gis_objects {

// One attribute column: name, MapInfo type word and width (characters of a "Char"
// column; 0 for the other types, whose header column carries no width).
struct ColumnDef {
  std::string_view name;
  std::string_view type;
  int width = 0;
  friend bool operator==(const ColumnDef&, const ColumnDef&) = default;
};

using ColumnList = std::vector<ColumnDef>;

// The columns of an input kind ("PO", "ZSH", "1D_TO_2D", "messages" ...), matched
// case-sensitively after removing trailing blanks; nullptr for a code that is not a kind.
const ColumnList* input_layer_columns(std::string_view code);
// Every input kind code, in table order.
std::span<const std::string_view> input_layer_codes();

// The pending header schema becomes the columns with a record count of 0.
void load_field_schema(const ColumnList& columns);

// Schema selection of write_empty_gis_file: the kind's columns into the pending header
// schema. A code that is not a kind is an internal error that ends the run.
void select_input_schema(std::string_view code);

}  // namespace kivran::gis_objects
