#pragma once
// What the grid's and the mesh's readers decide alike about the 2D cells of a 1D link: the CN
// line and the node an SX object's vertices are snapped to, which two nodes an HX cell takes
// its level from and in what share, who holds an HX cell met twice, how a 1D node's connection
// code reads and whether its automatic connection is a pit; and the messages of pit spreading,
// SX lowering and SX links above the bed, each raised here for both. Where the two readers
// part, a field of BcReaderRules says how.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boundary_database/bc_connections.h"
#include "boundary_database/bc_reader_rules.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

// The CN line an SX object takes its node from: the first connection of kind 0 at its vertices
// (`c`'s current object, in vertex order) that reaches a node; each one met is marked used.
// Its number (from 1), 0 for none.
int sx_cn_connection(BcReaderContext& c);

// The nodes an SX object's vertices are snapped to: how many different ones (sx_object_node's
// `snapped`) and the last met. `node_at(v)` is the node at vertex v (from 0), 0 for none. One
// node met at several vertices (a line's two ends, a region's closing vertex) counts once:
// only different nodes are ambiguous.
struct SxSnappedNodes {
  int count = 0, node = 0;
};
template <class NodeAt>
SxSnappedNodes sx_snapped_nodes(std::size_t vertices, NodeAt&& node_at) {
  SxSnappedNodes s;
  std::vector<int> met;
  for (std::size_t v = 0; v < vertices; ++v) {
    const int node = node_at(v);
    if (node == 0) continue;
    if (std::find(met.begin(), met.end(), node) == met.end()) {
      ++s.count;
      met.push_back(node);
    }
    s.node = node;
  }
  return s;
}

// The nodes an HX cell at fraction t along its segment takes its level from: the segment's
// weights (connection_weights) blend the second node in along the segment; the node of the
// larger share is the cell's main node and `weight` the other's share (at most one half).
// Under `hx_share_in_real` the rise of the blend is taken at the run's precision.
struct HxCellShare {
  int main = 0, other = 0;
  double weight = 0;
};
HxCellShare hx_cell_share(const StretchWeights& w, double t, const BcReaderRules& r);

// Who holds an HX cell: the HX object that took it (0 while it is free) and the place of its
// link in the scheme's table (from 1).
struct HxHolder {
  int object = 0, slot = 0;
};
// An HX object (`object`, its link `slot` if taken; `start` the links before the object)
// meets a cell held by `h`: a free cell is taken (false). A held one is refused (true): under
// `hx_repeat_checked` with CHECK 2108 when its link is at most the larger of 1 and `start`;
// under `qt_contest_frees` a QT line meeting another object's cell frees it with ERROR 2032.
// (x, y) is the cell's centre.
bool hx_cell_refused(HxHolder& h, int object, int slot, int start, bool qt_line, const BcReaderRules& r,
                     double x, double y);

// A 1D node's connection code as the pit pass reads it: its first four characters (padded with
// blanks), its type (the first two, in upper case) and its two flags; "----" is passed over.
struct PitCode {
  std::string code, type, flags;
  bool passed_over = false;
};
PitCode pit_code(std::string_view connection);

// The automatic SX connection of a 1D node of `kind` whose code carries `flags` (its
// characters 3-4): a pit by its kind under `by_kind`, else by its flags' second character P
// under `by_p_flag` (or flags XX under `pit_mark_xx`), else always; a pit sits `pit_offset`
// below the node (none for kind 2 under `by_kind`). Flag G spreads it as a pit and flag S as a
// node, whatever it is.
struct PitConnection {
  bool pit = true;
  double offset = 0;
  bool spread_as_pit = true;
};
PitConnection pit_connection(std::string_view flags, int kind, bool by_kind, bool by_p_flag,
                             double pit_offset, const BcReaderRules& r);

// WARNING 2215 at (x, y): a pit's link wants more cells than `limit`. The details give the
// limit, then the pit's width and the cells wanted where given (a negative `wanted` for none).
void report_pit_cell_limit(int limit, std::optional<real> width, int wanted, double x, double y);

// ERROR 2216 (spread by the pit rule) or 2217 (by the node rule) at (x, y): no cell is left to
// spread a pit's link over; `counts` gives the details where known. The caller ends the run.
struct SpreadShortfall {
  real width = 0;
  int wanted = 0, found = 0;
};
void report_spread_shortfall(bool pit_rule, const SpreadShortfall* counts, double x, double y);

// CHECK 2118, or WARNING 2118 from `warning_from` on, at (x, y): an SX link lowered its cell's
// `label` (ZC, ZU, ZV, ZH) by `amount` to the node's bed, after `blank_lines` blank lines; under
// `lowered_check_log_only` a CHECK goes to the log alone.
void report_sx_lowered(std::string_view label, double amount, double warning_from, std::string_view unit,
                       int blank_lines, const BcReaderRules& r, double x, double y);

// ERROR 2050 (`error`) or WARNING 2050 at (x, y): no cell of an SX link reaches its node's bed;
// `top` is the lowest cell's ZC plus the wet/dry depth. The details give the top, the bed
// (beside the top under `sx_bed_beside_top`) and their difference.
void report_sx_above_bed(bool error, double top, double bed, const BcReaderRules& r, double x, double y);

}  // namespace kivran::boundary_database
