#include "quadtree_results/qt_kmo_output.h"

#include <cstdint>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "map_output/map_output_services.h"
#include "map_output/map_state.h"
#include "map_output/quadtree_sampling.h"
#include "quadtree_results/quadtree_services.h"

namespace kivran::quadtree_results {

namespace {

namespace mo = map_output;

// A level's padded dimensions: its cells with the two-cell border of the mesh lookups.
int padded(int cells) { return cells + 2; }

// The mesh's results read as the tracked maxima while one is held.
class MaximumMode {
 public:
  explicit MaximumMode(bool on) : was_(quadtree_fill_maximum()) { quadtree_fill_maximum() = on; }
  ~MaximumMode() { quadtree_fill_maximum() = was_; }
  MaximumMode(const MaximumMode&) = delete;
  MaximumMode& operator=(const MaximumMode&) = delete;

 private:
  bool was_;
};

}  // namespace

std::vector<output_formats::KmoDomainCounts> quadtree_kmo_levels() {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  std::vector<output_formats::KmoDomainCounts> out;
  if (q.levels.empty()) return out;
  for (const cell_selection::QtLevel& l : q.levels) {
    output_formats::KmoDomainCounts k;
    // Rows run along the level's first index, columns along its second; the first position
    // is the level's own origin corner and the positions are half its cells apart, so that
    // a finer level is placed where its cells are.
    k.nrows = 2 * padded(l.n) + 1;
    k.ncols = 2 * padded(l.m) + 1;
    k.x = l.x0;
    k.y = l.y0;
    k.dx = k.dy = l.cell_size / 2;
    k.angle = q.angle;
    out.push_back(k);
  }
  return out;
}

void write_quadtree_kmo(int type, double time, bool maximum) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  const commands::ControlSettings& c = commands::control_settings();
  const double wet_dry = static_cast<double>(core::at1(c.hydraulics.wetting.cell_wet_dry_depth, std::size_t{1}));
  std::vector<logical4> wet(q.cells.size());
  for (std::size_t k = 0; k < q.cells.size(); ++k) wet[k] = to_logical4(q.cells[k].wet);
  const MaximumMode mode(maximum);
  if (maximum) {
    std::vector<float> depth, unused, corners, corner_vectors;
    if (quadtree_fill_results(false, 2, 0, depth, unused, corners, corner_vectors))
      for (std::size_t k = 0; k < wet.size() && k < depth.size(); ++k)
        wet[k] = to_logical4(static_cast<double>(depth[k]) > wet_dry);
  }
  std::vector<mo::QuadtreeNode> nodes(q.corners.size());
  for (std::size_t k = 0; k < q.corners.size(); ++k) {
    const cell_selection::QtCorner& from = q.corners[k];
    nodes[k] = {2, from.level, from.cells, from.i, from.j};
  }
  std::vector<std::uint8_t> activity(4 * q.cells.size());
  const int levels = static_cast<int>(q.levels.size());
  for (int level = 1; level <= levels; ++level) {
    const cell_selection::QtLevel& l = core::at1(q.levels, level);
    mo::QuadtreeLevel lv;
    lv.level = level;
    lv.dim_i = padded(l.n);
    lv.dim_j = padded(l.m);
    lv.i_first = 3, lv.i_last = l.n + 2;
    lv.j_first = 3, lv.j_last = l.m + 2;
    lv.wet_dry_depth = wet_dry;
    lv.cutoff = mo::map_run_settings().map_cutoff_depth;
    lv.cell_wet = wet;
    lv.nodes = nodes;
    lv.activity = activity;
    const std::size_t cells = static_cast<std::size_t>(lv.dim_i) * static_cast<std::size_t>(lv.dim_j);
    std::vector<std::uint8_t> mask(cells);
    std::vector<float> value(cells), second(cells);
    mo::QuadtreeGrids g;
    g.mask = mask;
    g.value = value;
    g.second = second;
    mo::sample_quadtree_output(type, lv, g);
    // The positions run along the first index fastest; the file lists them row by row along
    // the first index, the second fastest.
    const auto n1 = static_cast<std::size_t>(2 * lv.dim_i + 1), n2 = static_cast<std::size_t>(2 * lv.dim_j + 1);
    std::vector<float> first(n1 * n2), next(n1 * n2);
    std::vector<std::int8_t> status(n1 * n2);
    for (std::size_t a = 0; a < n1; ++a)
      for (std::size_t b = 0; b < n2; ++b) {
        const std::size_t from = b * n1 + a, to = a * n2 + b;
        first[to] = g.values[from];
        next[to] = g.directions[from];
        status[to] = static_cast<std::int8_t>(g.flags[from]);
      }
    mo::KmoDomainResults r;
    r.domain = level;
    r.last_domain = level == levels;
    r.quadtree = true;
    r.first = first;
    r.second = next;
    r.status = status;
    core::need(mo::map_output_services().kmo_write_values, "The KMO map output is")(type, time, r);
  }
}

}  // namespace kivran::quadtree_results
