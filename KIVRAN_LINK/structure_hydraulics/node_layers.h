#pragma once
// 1D nodes, pits and manholes read from the points of a GIS layer (a manhole, node or network
// layer), merged into the nodes already read where they coincide; points at the start of a
// connector only set that connector's invert. Called twice per layer: a sizing pass that
// counts and checks, and a building pass that fills every value.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::structure_hydraulics {

// One attribute field of a layer's record: a text of `width` characters ('t'), a real ('r')
// or an integer ('i', a whole real read as one).
struct AttributeField {
  char kind;
  int width;
};
struct AttributeValue {
  std::string text;
  real number = 0;
  std::int32_t integer = 0;
};
enum class RecordParse { ok, unreadable, too_few };
// The values of one attribute record in field order, read list-directed; an empty value is
// the field's empty value. Fewer items than fields: too_few.
RecordParse parse_attribute_record(std::string_view line, std::span<const AttributeField> fields,
                                   std::vector<AttributeValue>& out);

enum class NodeLayerKind { manhole, node, network };
// From the text of the command that named the layer.
NodeLayerKind node_layer_kind(std::string_view command_text);

// A manhole's record: type code (R -1, C -2, J -3), loss approach (0 NO, 1 FX, 2 EN), its
// loss values and flow dimensions.
struct ManholeData {
  std::int32_t type_code = 0;
  std::int32_t loss_code = 0;
  real k_fixed = 0, km = 0, reserved = 0, flow_width = 0, flow_length = 0;
};

// The caller's node arrays, node n at index n - 1. The sizing pass fills only id, x, y and
// conn_2d; the others may be empty there.
struct NodeArrays {
  std::span<std::string> id;
  std::span<real> x, y;
  std::span<std::string> conn_2d;
  std::span<real> bed, upper, area, form_loss;
  std::span<real> conn_width;  // `conn_width_stride` values per node; the first is written
  std::int32_t conn_width_stride = 3;
  std::span<std::int32_t> source_layer, connection_no;
  std::span<ManholeData> manhole;
};

// Connectors by their two ends (start, end) and their inverts; network lines read so far by
// their two ends.
struct ConnectorEnds {
  std::span<const real> x, y;
  std::span<real> invert;
  std::int32_t n = 0;
};
struct LineEnds {
  std::span<const real> x, y;
  std::int32_t n = 0;
};

// layer_path returns joined to the 1D input folder; node_count grows by the nodes added.
void jordmi_nodes(std::string& layer_path, const NodeArrays& nodes, std::int32_t node_limit,
                  std::int32_t& node_count, std::int32_t& storage_level, const ConnectorEnds& connectors,
                  const LineEnds& lines, std::int32_t layer_number, NodeLayerKind kind, bool sizing, bool& error);

}  // namespace kivran::structure_hydraulics
