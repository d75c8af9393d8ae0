/*
 * Builds a table of area against level for each hidden node of the 2D2D links, from the bed levels
 * of the link cells that belong to it. It works in two rounds over the domains: the first gathers
 * each node's lowest bed, highest bed and cell count, the second turns them into table points and,
 * at the last domain, adds a top point and the interpolation coefficients. The results between
 * calls live in the node arrays themselves, so the first round must start at domain 1, which
 * resets them, and cover every domain before the second begins.
 */
#include "map_output/hidden_node_tables.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis_objects/domain_2d.h"
#include "kivran/real.h"
#include "structure_hydraulics/level_tables.h"

namespace kivran::map_output {

namespace {

constexpr int kMaxLevels = 30;
// Start values for a running minimum and maximum, replaced by the first bed level met. The first
// also tells build_table that no higher bed is left.
constexpr double kNoLevelBelow = 99999.0, kNoLevelAbove = -99999.0;

[[noreturn]] void should_not_be_here(const std::string& what) {
  core::console_line(what + "  Please contact " + std::string(core::kSupportContact));
  core::gis_exits();
}

std::string int_text(long long v) { return std::string(core::trim(core::int8_to_text(v))); }

// Node n's view of the arrays.
class NodeTable {
 public:
  // Nodes and points count from 1: with a capacity of 40, point 2 of node 3 is at index 2 * 40 + 1
  // = 81.
  NodeTable(HiddenNodeArrays& a, int n) : a_(a), first_(static_cast<std::size_t>(n - 1) * cap()), n_(n) {}
  double& level(int k) { return a_.level[first_ + static_cast<std::size_t>(k - 1)]; }
  double& area(int k) { return a_.area[first_ + static_cast<std::size_t>(k - 1)]; }
  double& coeff(int column, int k) { return a_.coeff[static_cast<std::size_t>(column)][first_ + static_cast<std::size_t>(k - 1)]; }
  // Borrows the first coefficient's slot, so the count is lost once close_table stores the
  // coefficients.
  double& cell_count() { return coeff(0, 1); }  // between the passes
  std::int32_t& points() { return a_.points[static_cast<std::size_t>(n_ - 1)]; }
  double& initial_level() { return a_.initial_level[static_cast<std::size_t>(n_ - 1)]; }
  double x() const { return a_.x[static_cast<std::size_t>(n_ - 1)]; }
  double y() const { return a_.y[static_cast<std::size_t>(n_ - 1)]; }
  int capacity() const { return cap(); }

 private:
  std::size_t cap() const { return static_cast<std::size_t>(a_.table_capacity); }
  // Must stay declared before first_, whose initializer reads the capacity through it.
  HiddenNodeArrays& a_;
  std::size_t first_;
  int n_;
};

// The node a link cell belongs to: under methods A and B its own node, under C and D either.
bool belongs(const DomainLinkCells& c, std::size_t k, int n, int method) {
  if (method == kLinkMethodC || method == kLinkMethodD) return c.primary_node[k] == n || c.secondary_node[k] == n;
  // Only the lowest bit selects the side; other bits are ignored.
  const bool secondary = (c.on_secondary[k] & 1) != 0;
  return (secondary ? c.secondary_node[k] : c.primary_node[k]) == n;
}

double bed_level(const DomainLinkCells& c, std::size_t k) {
  // The i index runs fastest: with dim_i = 10, cell (3, 2) is at 1 * 10 + 2 = 12. The stored value
  // is a depth, so its sign is turned to give a level.
  const std::size_t at = static_cast<std::size_t>(c.cell_j[k] - 1) * static_cast<std::size_t>(c.dim_i) +
                         static_cast<std::size_t>(c.cell_i[k] - 1);
  if (at >= c.bed_depth.size()) should_not_be_here("Should not be here [setup_2d2d_links cell " + int_text(c.cell_i[k]) +
                                                   "," + int_text(c.cell_j[k]) + "].");
  return -c.bed_depth[at];
}

// The shortest of the parallel arrays bounds every loop over the cells, so no index runs past one
// of them.
std::size_t cell_count(const DomainLinkCells& c) {
  return std::min({c.kind.size(), c.primary_node.size(), c.secondary_node.size(), c.on_secondary.size(),
                   c.cell_i.size(), c.cell_j.size(), c.weight.size()});
}

// The arrays must hold every hidden node: a short table would be written past.
void check_arrays(const HiddenNodeRun& run, const HiddenNodeArrays& a) {
  if (run.hidden_node_count <= 0) return;
  if (a.table_capacity < kMinHiddenNodeTableCapacity) {
    core::post_message(1, "ERROR 2418 - 1D node tables too short for the 2D2D link hidden node tables.",
                       "Table points per node = " + int_text(a.table_capacity),
                       "Needed = " + int_text(kMinHiddenNodeTableCapacity));
    core::gis_exits();
  }
  // The arrays are indexed by node number, so the last number sets the size needed: 4 hidden nodes
  // starting at 11 need room for 14 nodes.
  const std::size_t last = static_cast<std::size_t>(run.first_hidden_node + run.hidden_node_count - 1);
  const std::size_t cells = last * static_cast<std::size_t>(a.table_capacity);
  bool ok = run.first_hidden_node >= 1 && a.level.size() >= cells && a.area.size() >= cells &&
            a.points.size() >= last && a.spline.size() >= last && a.initial_level.size() >= last &&
            a.x.size() >= last && a.y.size() >= last;
  for (const std::span<double>& c : a.coeff) ok = ok && c.size() >= cells;
  if (!ok) should_not_be_here("Should not be here [setup_2d2d_links node arrays].");
}

void first_pass(const DomainLinkCells& c, const HiddenNodeRun& run, HiddenNodeArrays& a) {
  const std::size_t nc = cell_count(c);
  for (int n = run.first_hidden_node; n < run.first_hidden_node + run.hidden_node_count; ++n) {
    NodeTable t(a, n);
    const int d = t.capacity();
    // Only domain 1 resets; later domains widen the range and add to the count. Until the table is
    // built, its first and last level slots hold the lowest and highest bed.
    if (run.domain == 1) {
      t.level(1) = kNoLevelBelow;
      t.level(d) = kNoLevelAbove;
      for (int k = 1; k <= d; ++k) t.area(k) = 0;
      t.cell_count() = 0;
      t.points() = 0;  // a node no domain gives a point gets the fallback table
    }
    if (!c.has_link_cells) continue;
    if (run.method == kLinkMethodD) {
      bool primary = false;
      for (std::size_t k = 0; k < nc && !primary; ++k) primary = c.primary_node[k] == n;
      if (!primary)
        core::post_message(1,
                           "WARNING 2400 - Hidden node not allocated as a primary node to a 2D2D link cell in 2D Domain " +
                               std::string(core::trim(c.name)),
                           "Review 2D2D link line shape and check vertex spacing is not too close.", {}, t.x(), t.y());
    }
    int count = 0;
    for (std::size_t k = 0; k < nc; ++k) {
      if (!belongs(c, k, n, run.method)) continue;
      ++count;
      const double z = bed_level(c, k);
      t.level(1) = std::min(t.level(1), z);
      t.level(d) = std::max(t.level(d), z);
    }
    t.cell_count() += count;
  }
}

// The table of node n from this domain's cells.
void build_table(const DomainLinkCells& c, const HiddenNodeRun& run, NodeTable& t, int n, double cell) {
  const std::size_t nc = cell_count(c);
  // Starting at 1 means that cell weights can raise the factor but not lower it.
  double weight = 1;
  int kind = 0;
  for (std::size_t k = 0; k < nc; ++k) {
    if (!belongs(c, k, n, run.method)) continue;
    weight = std::max(weight, c.weight[k]);
    kind = c.kind[k];  // the last belonging cell decides
  }
  if (kind == 0) return;  // no belonging cell here
  if (!run.from_restart) t.initial_level() = c.initial_water_level;
  // Under method C a cell counts for both its primary and its secondary node, so each takes half.
  if (run.method == kLinkMethodC) weight *= 0.5;
  double f = 0;
  if (kind == 1) {
    // Stays negative when the node has no entry in the list, which ends the run below. With
    // several entries the last one counts.
    f = -1;
    const std::size_t m = std::min(c.kind1_nodes.size(), c.kind1_factor.size());
    for (std::size_t k = 0; k < m; ++k)
      if (c.kind1_nodes[k] == n) f = c.kind1_factor[k] * cell;
    if (!(f > 0)) should_not_be_here("should not be here - qthx; f = -1");
  } else {
    f = cell * weight;
    if (run.method == kLinkMethodD) f *= run.global_stability_factor;
  }
  // The count and the bed range cover all domains, while cells_below sees this domain's cells
  // only. Both levels are read before the branches overwrite table slots.
  const double count = t.cell_count();
  const int d = t.capacity();
  const double zlo = t.level(1), zhi = t.level(d);
  // Belonging cells of this domain at or below a level, and the lowest bed above it.
  auto cells_below = [&](double level, double& next_above) {
    int p = 0;
    next_above = kNoLevelBelow;
    for (std::size_t k = 0; k < nc; ++k) {
      if (!belongs(c, k, n, run.method)) continue;
      const double z = bed_level(c, k);
      if (z <= level)
        ++p;
      else
        next_above = std::min(next_above, z);
    }
    return p;
  };
  if (count < 0.5) should_not_be_here("should not be here - qthx/hx2d cc");
  // The count is a whole number held as a double, so 1.5 separates one cell from two. One cell, or
  // beds within 0.1 of each other, give a single point with the full area: cell 10, f 10 and 3
  // cells give 300.
  if (count < 1.5 || zhi - zlo < 0.1) {
    t.points() = 1;
    t.level(1) = zlo;
    t.area(1) = cell * f * count;
  } else if (kind == 1 && std::lround(count) < kMaxLevels + 1) {
    // A point at each distinct bed level, the highest included.
    int m = 1;
    t.level(1) = zlo;
    // Each turn steps to the next higher bed. With all cells in this domain, beds 1.0, 1.5, 1.5
    // and 3.0 and cell * f = 100, the points are (1.0, 100), (1.5, 300) and (3.0, 400); then
    // nothing is above and 99999 ends the loop.
    for (;;) {
      double above = 0;
      t.area(m) = cell * f * cells_below(t.level(m), above);
      if (above > zhi || m >= kMaxLevels) break;
      t.level(++m) = above;
    }
    t.points() = m;
  } else {
    // Thirty evenly spaced levels span the bed range: from 0 to 2.9 the step is 2.9 / 29 = 0.1.
    for (int k = 0; k < kMaxLevels; ++k) {
      const double level = zlo + k * (zhi - zlo) / (kMaxLevels - 1);
      t.level(k + 1) = level;
      double above = 0;
      // Adds to the area so that each domain contributes its own cells; this relies on the zeros
      // set in the first round.
      t.area(k + 1) += cell * f * cells_below(level, above);
    }
    t.points() = kMaxLevels;
  }
}

// Must run once per node, after the last domain has contributed, because it adds a point and
// overwrites the cell count.
void close_table(NodeTable& t, std::int32_t& spline) {
  const int d = t.capacity();
  // A node without points still gets a usable table, with area 1 at levels 0 and 1.
  if (t.points() < 1) {
    core::post_message(1, "CHECK 2096 - Vertex of 2D2D link line not used.", {}, {}, t.x(), t.y());
    t.level(1) = 0;
    t.level(2) = 1;
    t.area(1) = 1;
    t.area(2) = 1;
    t.level(d) = 1;
    t.points() = 2;
  }
  // The extra point repeats the top area 1000 higher, so the area stays constant above the highest
  // bed and even a one-point table gets two points. A 30-point table therefore needs a 31st slot.
  const int top = ++t.points();
  t.level(top) = t.level(top - 1) + 1000.0;
  t.area(top) = t.area(top - 1);
  spline = 0;
  // The table is prepared in the build's reals and its coefficients kept in 8 bytes.
  std::vector<real> x(static_cast<std::size_t>(top)), y(x.size()), s(x.size()), c1(x.size()), c2(x.size()),
      work(x.size());
  for (int k = 1; k <= top; ++k) {
    x[static_cast<std::size_t>(k - 1)] = static_cast<real>(t.level(k));
    y[static_cast<std::size_t>(k - 1)] = static_cast<real>(t.area(k));
  }
  bool splined = false;
  structure_hydraulics::interp_table(x, y, s, c1, c2, work, top, splined);
  for (int k = 1; k <= top; ++k) {
    t.coeff(0, k) = static_cast<double>(s[static_cast<std::size_t>(k - 1)]);
    t.coeff(1, k) = static_cast<double>(c1[static_cast<std::size_t>(k - 1)]);
    t.coeff(2, k) = static_cast<double>(c2[static_cast<std::size_t>(k - 1)]);
  }
  // The last slot keeps the table's highest level whatever the number of points: with a top bed of
  // 3.0 it now holds 1003.0.
  t.level(d) = t.level(top);
}

}  // namespace

void setup_2d2d_links(bool first, const DomainLinkCells& cells, const HiddenNodeRun& run, HiddenNodeArrays& nodes) {
  // Comes before either round because NodeTable does not check its indices.
  check_arrays(run, nodes);
  if (run.hidden_node_count <= 0) return;
  if (first) {
    first_pass(cells, run, nodes);
    return;
  }
  // The cell size comes from here and the link cells from the argument, so both must describe the
  // same domain.
  const gis_objects::Domain2D& dom = gis_objects::domain_2d();
  const double cell = std::max(dom.cell_a, dom.cell_b);
  for (int n = run.first_hidden_node; n < run.first_hidden_node + run.hidden_node_count; ++n) {
    NodeTable t(nodes, n);
    if (cells.has_link_cells) build_table(cells, run, t, n, cell);
    // Closing does not depend on link cells in the last domain, since earlier domains may have
    // filled the table.
    if (run.domain == run.n_domains) close_table(t, nodes.spline[static_cast<std::size_t>(n - 1)]);
  }
}

}  // namespace kivran::map_output
