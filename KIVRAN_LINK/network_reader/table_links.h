#pragma once
// The table links of the 1D network: every point and line of the 1d_ta layers becomes a
// numbered table entry (a cross-section line, a bridge line or a nodal-area point) that names
// its table file. One reader counts them in stage 1 and stores them in stage 3, so both
// number the tables alike; the channel reader binds the lines to channels, the nodal-area
// check gives the points' tables to their nodes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "kivran/real.h"
#include "structure_hydraulics/ta_tables.h"

namespace kivran::network_reader {

// The link of a line entry; a point's link is its node.
inline constexpr std::int32_t kCrossSectionLine = -1;
inline constexpr std::int32_t kBridgeLine = -2;

struct TableLink {
  std::string source;          // the table file, joined to the layer's folder
  std::string source_as_read;  // the Source field of the record, without its quotes
  std::string attributes;      // the record after its first comma: Type, Flags, Column_1 ...
  std::string layer_file;      // the 1d_ta layer it came from
  std::vector<double> x, y;    // its vertices; a point has one
  // 0 for a point. A channel that takes the line negates it, so an untaken line stays positive.
  std::int32_t vertex_count = 0;
  std::int32_t layer = 0;  // the number of its 1d_ta layer: the priority of its lines
  // A point's node: the node it snaps to, 0 when it snaps to none and nodes are created,
  // negative when none was found. A line's kind: kCrossSectionLine or kBridgeLine.
  std::int32_t link = 0;
  // A cross-section line's table, read at once when sections are interpolated; the n value
  // starts at 1 and the table may replace it.
  real n_value = real(1);
  structure_hydraulics::TaTable table;
  bool table_read = false;
  // The highest levels of its section on the left and on the right bank (first and last
  // point of an XZ profile; the top level of a property table on both sides).
  std::array<real, 2> bank_tops{real(-99999), real(-99999)};

  bool is_point() const { return vertex_count == 0; }
  bool is_cross_section_line() const { return vertex_count != 0 && link == kCrossSectionLine; }
  bool is_bridge_line() const { return vertex_count != 0 && link == kBridgeLine; }
  bool taken() const { return vertex_count < 0; }
  void mark_taken() { vertex_count = -points(); }
  // A bridge line's loss (LC) table, else its bridge geometry (BG) table.
  bool is_loss_table() const;
  std::int32_t points() const { return vertex_count < 0 ? -vertex_count : vertex_count; }
  // Where its messages go: the point, or the line's first vertex.
  double location_x() const { return x.empty() ? -99999.0 : x.front(); }
  double location_y() const { return y.empty() ? -99999.0 : y.front(); }
};

// The table reader's view of an entry: its file, attribute text and location.
structure_hydraulics::TaObject table_object(const TableLink& e);

// The entries of the whole network, table t at entry(t); `total` is what stage 1 counted.
struct TableLinks {
  std::vector<TableLink> entries;
  std::int32_t total = 0;
  std::int32_t count() const { return static_cast<std::int32_t>(entries.size()); }
  TableLink& entry(std::int32_t t) { return core::at1(entries, t); }
  const TableLink& entry(std::int32_t t) const { return core::at1(entries, t); }
  void reset() { *this = TableLinks{}; }
};
TableLinks& table_links();

// What the counting pass keeps across the layers.
struct TableLinkCounts {
  std::int32_t objects = 0;
  std::int32_t max_vertices = 0;
  std::int32_t max_text_width = 0;   // of the attribute text after the Source
  std::int32_t max_section_rows = 0;  // XZ, CS and HW tables
  std::int32_t max_bridge_rows = 0;   // BG and LC tables
  std::int32_t max_na_rows = 0;       // NA tables
};

// One 1d_ta layer (`file` already joined to its control file's folder). Counting adds to
// `counts`; reading appends the layer's entries to table_links(), snapping points to the
// nodes given, and draws cross-section lines on the xsl check layer when it is open (> 0).
struct TableLinkCall {
  int log_unit = 0;
  std::string file;
  bool counting = false;
  int xsl_layer = 0;
  std::int32_t layer_number = 0;  // reading: the layer's number among the 1d_ta layers
  TableLinkCounts* counts = nullptr;
  // Reading: the nodes that points snap to.
  std::vector<double> node_x, node_y;
  std::vector<std::string> node_ids;
  bool create_nodes = true;          // "CREATE NODE": an unsnapped point is left for later
  bool interpolate_sections = false;  // "INTERPOLATE CROSS-SECTION"
  double snap_tolerance = 0.001;
  structure_hydraulics::TaSettings ta;
};
void read_table_links(TableLinkCall& call, bool& error);

// The stage-3 reader of a table-link layer over the network's nodes.
void read_table_link_layer(int log_unit, const std::string& file, int xsl_layer, bool& error);

}  // namespace kivran::network_reader
