/*
 * Finds, for the points of a regular grid, the triangle each lies in and two factors for
 * interpolating between its vertices, then uses them to fill map grids. One scan serves both the
 * map mesh and triangles of rain gauges, handing each covered point to set_point_factors, which
 * stores the result in an InterpFactors. That output must be sized before the scan, which takes
 * its rows and columns from it, and the factors must be computed before map_grid_fill or
 * map_grid_interp. Triangle 0 marks a point that no triangle covers.
 */
#include "gridded_inputs/grid_factors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/large_pages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "gridded_inputs/gridded_common.h"
#include "kivran/module_reset.h"

namespace kivran::gridded_inputs {

namespace {

HrCornerServices g_corner_services;

using core::trunc_index;

struct ScanOptions {
  bool relative_vertical_test = true;  // grid member: tolerance scales with the x extent
  bool log_messages = true;
  int log_unit = 0;
};

// Rasterises every triangle by a parity fill over the crossings of its edges with the
// grid rows, within its bounding rows and columns. Grid point (r, c) lies at (c*dx, r*dy)
// once the vertices are moved by `shift`.
template <class F, class Vertex>
void scan_triangles(double x0, double y0, double dx, double dy, std::vector<std::int32_t>& counts,
                    std::int32_t n_triangles, const Vertex& vertex, const ScanOptions& opt, InterpFactors<F>& out) {
  const std::int32_t gin = out.rows, gim = out.cols;
  // The scratch counts are only ever enlarged here, not cleared as a whole; each triangle zeroes
  // its own box below.
  if (counts.size() < out.element.size()) counts.resize(out.element.size());
  const auto cnt = [&](std::int32_t r, std::int32_t c) -> std::int32_t& { return counts[out.at(r, c)]; };
  // Triangles are taken in order and a later one overwrites, so a point on a shared edge ends up
  // with the highest-numbered triangle covering it.
  for (std::int32_t t = 1; t <= n_triangles; ++t) {
    if (t % 10000 == 0) write_open(opt.log_messages ? opt.log_unit : 0, core::pad_left(std::to_string(t), 9));
    std::array<double, 3> vx{}, vy{};
    for (int k = 0; k < 3; ++k) {
      vertex(t, k, vx[static_cast<std::size_t>(k)], vy[static_cast<std::size_t>(k)]);
      vx[static_cast<std::size_t>(k)] -= x0;
      vy[static_cast<std::size_t>(k)] -= y0;
    }
    // Enlarge by a millionth so that points on a shared edge fall inside both triangles.
    std::array<double, 3> px{}, py{};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t a = (k + 1) % 3, b = (k + 2) % 3;
      const double mx = 0.5 * (vx[a] + vx[b]), my = 0.5 * (vy[a] + vy[b]);
      // The half cell puts grid points on whole multiples of dx: with x0 = 100 and dx = 10, the
      // centre of column 1 at 105 becomes 105 - 100 + 5 = 10.
      px[k] = vx[k] - 0.000001 * (mx - vx[k]) + 0.5 * dx;
      py[k] = vy[k] - 0.000001 * (my - vy[k]) + 0.5 * dy;
    }
    const double xmin = std::min({px[0], px[1], px[2]}), xmax = std::max({px[0], px[1], px[2]});
    const double ymin = std::min({py[0], py[1], py[2]}), ymax = std::max({py[0], py[1], py[2]});
    // The range runs from the first row above ymin to the first above ymax, kept on the grid. With
    // dy = 10, ymin = 12 and ymax = 37 give rows 2 to 4, and row 4 receives no crossing.
    const std::int32_t rlo = std::max(trunc_index(ymin / dy), 0) + 1;
    const std::int32_t rhi = std::min(trunc_index(ymax / dy) + 1, gin);
    const std::int32_t clo = std::max(trunc_index(xmin / dx), 0) + 1;
    const std::int32_t chi = std::min(trunc_index(xmax / dx) + 1, gim);
    if (rlo > rhi || clo > chi) continue;
    for (std::int32_t c = clo; c <= chi; ++c)
      for (std::int32_t r = rlo; r <= rhi; ++r) cnt(r, c) = 0;
    const double vertical_tol = opt.relative_vertical_test ? 0.0000005 * (xmax - xmin) : 0.001;
    // Gives the first row above y, held between rlo and rhi + 1. An edge covers the rows from its
    // lower index up to, but not including, its higher one, so a vertex shared by two edges is not
    // counted twice. An edge from y = 12 to y = 37 with dy = 10 has indices 2 and 4 and crosses
    // rows 2 and 3.
    const auto scan_index = [&](double y) {
      const std::int32_t s = trunc_index(y / dy);
      if (s > rhi) return rhi + 1;
      return std::max(s + 1, rlo);
    };
    for (std::size_t e = 0; e < 3; ++e) {
      const std::size_t f = (e + 1) % 3;
      const double xs = px[e], ys = py[e], xe = px[f], ye = py[f];
      const std::int32_t s0 = scan_index(ys), s1 = scan_index(ye);
      // An edge that passes no row is skipped, which also keeps ye - ys from being zero in the
      // division below.
      if (s0 == s1) continue;
      const bool vertical = std::fabs(xs - xe) < vertical_tol;
      const std::int32_t from = s0 < s1 ? s0 : s0 - 1;
      const std::int32_t to = s0 < s1 ? s1 - 1 : s1;
      const std::int32_t step = s0 < s1 ? 1 : -1;
      for (std::int32_t r = from;; r += step) {
        const double yl = r * dy;
        const double x = vertical ? xs : xs + (yl - ys) * (xe - xs) / (ye - ys);
        // A crossing is counted at the first column to its right: x = 23 with dx = 10 counts at
        // column 3, the point at 30. Crossings left of the box go to its first column so that the
        // parity there is right.
        const std::int32_t k = trunc_index(x / dx) + 1;
        if (k < clo)
          ++cnt(r, clo);
        else if (k <= chi)
          ++cnt(r, k);
        if (r == to) break;
      }
    }
    for (std::int32_t r = rlo; r <= rhi; ++r) {
      // An odd count flips between outside and inside. Crossings at 23 and 47 with dx = 10 flip
      // columns 3 and 5, so columns 3 and 4 get factors. Two crossings between the same pair of
      // points cancel.
      bool inside = (cnt(r, clo) & 1) != 0;
      if (inside) set_point_factors(r, clo, clo * dx, r * dy, px, py, t, out, opt.log_unit);
      for (std::int32_t c = clo + 1; c <= chi; ++c) {
        if ((cnt(r, c) & 1) != 0) {
          inside = !inside;
          if (inside) set_point_factors(r, c, c * dx, r * dy, px, py, t, out, opt.log_unit);
        } else if (inside) {
          set_point_factors(r, c, c * dx, r * dy, px, py, t, out, opt.log_unit);
        }
      }
    }
  }
}

}  // namespace

// Zone 0 stands for the whole mesh. membership holds one block of triangle flags per zone, so with
// 100 triangles, triangle 3 of zone 2 is entry 102. A negative or too high zone gives false.
bool MapMesh::in_zone(std::int32_t t, std::int32_t zone) const {
  if (zone == 0) return true;
  const std::size_t k = core::index0(zone) * static_cast<std::size_t>(n_triangles()) + core::index0(t);
  return zone > 0 && zone <= n_zones && k < membership.size() && membership[k] > 0;
}

// Only a view of points is kept, so the caller must keep them alive and in place while lent.
// Releasing first does not change the limit on the view, because values_from rises by as much as
// values shrinks.
void MapMesh::lend(std::span<const float> points, bool ground) {
  lending = true;
  lent_ground = ground;
  release_held_before(points.size());
  lent = points.first(std::min(points.size(), values_from + values.size()));
}

// With values_from = 0 and 10 values, n = 4 keeps the last 6 and sets values_from to 4. A smaller
// n afterwards does nothing.
void MapMesh::release_held_before(std::size_t n) {
  n = std::min(n, values_from + values.size());
  if (n <= values_from) return;
  // The lent points stand for these nodes from now on: keep only the values past them.
  std::vector<float> rest(values.begin() + static_cast<std::ptrdiff_t>(n - values_from), values.end());
  values = std::move(rest);
  values_from = n;
}

// Stops at the first vertex without a value, so u is complete only when this returns true.
bool MapMesh::vertex_values(const Triangle& nodes, std::int32_t slot, std::array<float, 3>& u) const {
  for (std::size_t v = 0; v < 3; ++v)
    if (!node_value(nodes[v], slot, u[v])) return false;
  return true;
}

void MapMesh::size_arrays() {
  const auto triangles = static_cast<std::size_t>(n_triangles());
  core::release_storage(active);
  membership.resize(triangles * static_cast<std::size_t>(std::max(n_zones, 0)), 0);
  values.resize(2 * static_cast<std::size_t>(n_nodes()), 0.0f);
  resize(n_nodes(), n_triangles());
}

template <class F>
void InterpFactors<F>::resize(std::int32_t n_rows, std::int32_t n_cols) {
  rows = std::max(n_rows, 0);
  cols = std::max(n_cols, 0);
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  element.assign(n, 0);
  clear_points();
}

template <class F>
void InterpFactors<F>::clear_points() {
  // Every point goes back to triangle 0 and the single pair (0, 0), and emptying the own arrays
  // returns set to its shared table.
  const std::size_t n = element.size();
  std::fill(element.begin(), element.end(), 0);
  own_f1_ = {};
  own_f2_ = {};
  pair_of_.assign(n, 0);
  pairs_.assign(1, {F(0), F(0)});
  last_pair_ = 0;
}

// Stores a point's factors either as a number into a table of distinct pairs or, once that table
// is full, as two values of its own. A non-empty own_f1_ tells which way is in force. The table
// and last_pair_ are shared by all points, so calls on one object must not run in parallel.
template <class F>
void InterpFactors<F>::set(std::size_t p, std::int32_t t, F a, F b) {
  element[p] = t;
  if (!own_f1_.empty()) {
    own_f1_[p] = a;
    own_f2_[p] = b;
    return;
  }
  // Pairs are told apart by their bits, so that each reads back exactly as set.
  const auto same = [&](const std::array<F, 2>& q) {
    return std::memcmp(&q[0], &a, sizeof(F)) == 0 && std::memcmp(&q[1], &b, sizeof(F)) == 0;
  };
  if (same(pairs_[last_pair_])) {
    pair_of_[p] = last_pair_;
    return;
  }
  for (std::size_t k = 0; k < pairs_.size(); ++k)
    if (same(pairs_[k])) {
      last_pair_ = static_cast<std::uint8_t>(k);
      pair_of_[p] = last_pair_;
      return;
    }
  // The table starts with (0, 0), so it has room for 255 other pairs; the next new one causes the
  // switch below.
  constexpr std::size_t kMostPairs = 256;
  if (pairs_.size() < kMostPairs) {
    pairs_.push_back({a, b});
    last_pair_ = static_cast<std::uint8_t>(pairs_.size() - 1);
    pair_of_[p] = last_pair_;
    return;
  }
  // More pairs than a point's byte can number: every point holds its own from now on.
  own_f1_.resize(pair_of_.size());
  own_f2_.resize(pair_of_.size());
  // Stored pairs are copied out to their points before the table is dropped, so earlier points
  // read back unchanged.
  for (std::size_t k = 0; k < pair_of_.size(); ++k) {
    own_f1_[k] = pairs_[pair_of_[k]][0];
    own_f2_[k] = pairs_[pair_of_[k]][1];
  }
  pair_of_ = {};
  pairs_ = {};
  own_f1_[p] = a;
  own_f2_[p] = b;
}
template struct InterpFactors<float>;
template struct InterpFactors<double>;

// Extends the line from vertex 3 through the point P to Q on the line of vertices 1 and 2. f1 is
// the distance from vertex 1 to Q over the edge length, f2 that from vertex 3 to P over vertex 3
// to Q. Vertices (0, 0), (10, 0), (0, 10) and P (2, 6) give Q (5, 0), f1 = 0.5 and f2 = 4.47 /
// 11.18 = 0.4. Lengths carry no sign, so P must lie in the triangle, in the same shifted
// coordinates.
template <class F>
void set_point_factors(std::int32_t r, std::int32_t c, double px, double py, const std::array<double, 3>& x,
                       const std::array<double, 3>& y, std::int32_t t, InterpFactors<F>& out, int log_unit) {
  if (r > out.rows || c > out.cols) {
    core::console_line();
    should_not_be_here("[nn>gin or mm>gim]", log_unit);
  }
  const double x1 = x[0], y1 = y[0], x2 = x[1], y2 = y[1], x3 = x[2], y3 = y[2];
  double qx = 0, qy = 0;
  // Nearly vertical lines are handled apart, since their slopes would divide by almost zero.
  if (std::fabs(x1 - x2) >= 0.001) {
    const double s1 = (y2 - y1) / (x2 - x1);
    if (std::fabs(x3 - px) >= 0.001) {
      const double s2 = (py - y3) / (px - x3);
      if (s2 != s1) {
        qx = (x3 * s2 - y3 + y1 - x1 * s1) / (s2 - s1);
        qy = y3 + s2 * (qx - x3);
      } else {
        // Only a flattened triangle gets here: take Q at V3, which gives f2 = 0.5.
        qx = x3;
        qy = y3;
      }
    } else {
      qx = x3;
      qy = y1 + s1 * (x3 - x1);
    }
  } else {
    qx = x1;
    // Unless the triangle is a sliver, a point inside it is practically at vertex 3 here, so f2 is
    // near 0 and the choice of Q hardly matters.
    if (std::fabs(x3 - px) < 0.001) {
      qy = y1;
    } else {
      const double s2 = (py - y3) / (px - x3);
      qy = y3 + s2 * (x1 - x3);
    }
  }
  const double l12 = std::hypot(x2 - x1, y2 - y1);
  const double l3q = std::hypot(qx - x3, qy - y3);
  const double f1 = l12 < 0.000001 ? 0.5 : std::hypot(qx - x1, qy - y1) / l12;
  const double f2 = l3q < 0.000001 ? 0.5 : std::hypot(px - x3, py - y3) / l3q;
  out.set(out.at(r, c), t, static_cast<F>(f1), static_cast<F>(f2));
}
template void set_point_factors<float>(std::int32_t, std::int32_t, double, double, const std::array<double, 3>&,
                                       const std::array<double, 3>&, std::int32_t, InterpFactors<float>&, int);
template void set_point_factors<double>(std::int32_t, std::int32_t, double, double, const std::array<double, 3>&,
                                        const std::array<double, 3>&, std::int32_t, InterpFactors<double>&, int);

// The scan writes only the points it covers, so the rest must be cleared first or they would keep
// triangles from an earlier walk.
void start_factor_walk(int log_unit, MapMesh& mesh, GridFactors& out) {
  write_open(log_unit, "Element: ");
  out.clear_points();
  core::release_storage(mesh.active);
}

void calc_grid_interp_factors(int log_unit, double x0, double y0, double dx, double dy,
                              std::vector<std::int32_t>& counts, MapMesh& mesh, GridFactors& out) {
  core::startup_timer_stage("Start Calculating grid interpolation factors");
  write_after_break(log_unit, "Calculating grid interpolation factors...");
  start_factor_walk(log_unit, mesh, out);
  const auto vertex = [&](std::int32_t t, int k, double& vx, double& vy) {
    mesh.node_xy(mesh.triangle(t)[static_cast<std::size_t>(k)], vx, vy);
  };
  scan_triangles(x0, y0, dx, dy, counts, mesh.n_triangles(), vertex, ScanOptions{true, true, log_unit}, out);
  write_after_break(log_unit, "Finished calculating grid interpolation factors.");
  core::startup_timer_stage("End Calculating grid interpolation factors");
}

void calc_rf_grid_interp_factors(double x0, double y0, double dx, double dy, std::vector<std::int32_t>& counts,
                                 std::span<const std::array<std::int32_t, 3>> triangles,
                                 std::span<const double> gauge_x, std::span<const double> gauge_y,
                                 RfGridFactors& out) {
  write_after_break(0, "Calculating grid interpolation factors...");
  core::console_text("Element: ");
  out.clear_points();
  const auto vertex = [&](std::int32_t t, int k, double& vx, double& vy) {
    // Triangles hold gauge numbers counted from 1, and one number picks both x and y.
    const std::int32_t n = core::at1(triangles, t)[static_cast<std::size_t>(k)];
    vx = core::at1(gauge_x, n);
    vy = core::at1(gauge_y, n);
  };
  scan_triangles(x0, y0, dx, dy, counts, static_cast<std::int32_t>(triangles.size()), vertex,
                 ScanOptions{false, false, 0}, out);
  write_after_break(0, "Finished calculating grid interpolation factors.");
}

void map_grid_fill(const GridFactors& f, std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2,
                   const MapMesh& mesh, std::int32_t zone, std::int32_t o, std::int32_t m, bool all_triangles,
                   std::vector<float>& out) {
  // The layer size depends on i2 and j2, so calls filling different layers of one out must pass
  // the same two. Only layer m is reset.
  const std::size_t layer = static_cast<std::size_t>(std::max(i2, 0)) * static_cast<std::size_t>(std::max(j2, 0));
  const std::size_t base = layer * core::index0(m);
  if (out.size() < base + layer) out.resize(base + layer, kFillNoValue);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(base), out.begin() + static_cast<std::ptrdiff_t>(base + layer),
            kFillNoValue);
  for (std::int32_t c = std::max(j1, 1); c <= std::min(j2, f.cols); ++c)
    for (std::int32_t k = std::max(i1, 1); k <= std::min(i2, f.rows); ++k) {
      const std::size_t p = f.at(k, c);
      const std::int32_t t = f.element[p];
      if (t == 0) continue;
      if (!all_triangles && !mesh.is_active(t)) continue;
      if (!mesh.in_zone(t, zone)) continue;
      // A vertex without a value leaves the point without one.
      std::array<float, 3> u{};
      if (!mesh.vertex_values(t, o, u)) continue;
      const float v = interp_value(u[0], u[1], u[2], f.f1(p), f.f2(p));
      // Rows are turned over: with i2 = 4, grid row 1 goes to output row 4 and grid row 4 to
      // output row 1.
      const std::size_t row = static_cast<std::size_t>(i2 - k + 1);
      out[base + core::index0(c) * static_cast<std::size_t>(i2) + row - 1] = v;
    }
}

HrCornerServices& hr_corner_services() { return g_corner_services; }

// Registered during static initialisation. After a module reset the callbacks must be installed
// again before a map that uses them.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_corner_services.reset(); });

// Results follow the point order of the factors, without the turned rows of map_grid_fill, and
// ground must have an entry for each of those points. When the grid has no columns, level and wet
// are left untouched.
void map_grid_interp(const GridFactors& f, const MapMesh& mesh, std::int32_t zone, std::int32_t o,
                     std::span<const double> ground, bool quadtree, std::vector<double>& level,
                     std::vector<std::uint8_t>& wet) {
  if (f.cols <= 0) return;
  const auto& mo = commands::control_settings().map_output;
  const bool corner_levels = mo.hr_interpolation_approach == 2 || mo.hr_interpolation_approach == 3;
  const bool thin_lines = mo.hr_thin_z_line_output_adjust;
  const HrCornerServices& hs = g_corner_services;
  // Checked once here because the loops below call through these pointers without a test.
  if (corner_levels && hs.corner_level == nullptr) core::not_available("High resolution corner water levels are");
  if (thin_lines && (quadtree ? hs.quadtree_breakline_level == nullptr : hs.breakline_level == nullptr))
    core::not_available("High resolution breakline water levels are");
  const std::size_t n = f.element.size();
  level.assign(n, -999.0);
  wet.assign(n, 0);
  const double threshold = std::max(static_cast<double>(mo.map_cutoff_depth), 0.0);
  // The map mesh marks corner nodes 1 and cell-centre nodes 2 on both meshes.
  constexpr std::int32_t corner_kind = 1;
  const auto kind = [&](std::int32_t node) { return mesh.kind(node); };
  const auto cell_i = [&](std::int32_t node) { return mesh.cell_i(node); };
  const auto cell_j = [&](std::int32_t node) { return mesh.cell_j(node); };
  for (std::int32_t c = 1; c <= f.cols; ++c)
    for (std::int32_t k = 1; k <= f.rows; ++k) {
      const std::size_t p = f.at(k, c);
      const std::int32_t t = f.element[p];
      if (t == 0 || ground[p] <= -998.0 || !mesh.is_active(t) || !mesh.in_zone(t, zone)) continue;
      const auto& nodes = mesh.triangle(t);
      std::array<float, 3> u{mesh.value(nodes[0], o), mesh.value(nodes[1], o), mesh.value(nodes[2], o)};
      // A callback can supply a level for a vertex that has none in the mesh, so known is tested
      // only after both adjustments.
      std::array<bool, 3> known{mesh.has_value(nodes[0], o), mesh.has_value(nodes[1], o), mesh.has_value(nodes[2], o)};
      if (corner_levels)
        for (std::size_t v = 0; v < 3; ++v) {
          if (kind(nodes[v]) != corner_kind) continue;
          double h = 0;
          if (hs.corner_level(quadtree, nodes[v], cell_i(nodes[v]), cell_j(nodes[v]), h)) {
            u[v] = static_cast<float>(h);
            known[v] = true;
          }
        }
      // This runs after the corner levels, so a breakline level replaces a corner level where one
      // is found.
      if (thin_lines) {
        // The cell the triangle lies in: its first cell-centre vertex on the fixed grid.
        std::int32_t centre = 0;
        for (std::size_t v = 0; v < 3 && centre == 0 && !quadtree; ++v)
          if (kind(nodes[v]) == 2) centre = nodes[v];
        for (std::size_t v = 0; v < 3; ++v) {
          if (kind(nodes[v]) != corner_kind) continue;
          double h = 0;
          bool found = false;
          if (quadtree) {
            found = hs.quadtree_breakline_level(nodes[v], nodes[0], h);
          } else if (centre != 0) {
            const std::int32_t i = cell_i(nodes[v]), j = cell_j(nodes[v]);
            const std::int32_t di = cell_i(centre) - i, dj = cell_j(centre) - j;
            // Numbers the four cells around a corner. A corner at (5, 7) with its centre in cell
            // (5, 8) has di = 0 and dj = 1, so position 2. Other offsets leave 0 and the callback
            // is not asked.
            std::int32_t position = 0;
            if (di == 0 && dj == 0) position = 1;
            if (di == 0 && dj == 1) position = 2;
            if (di == 1 && dj == 1) position = 3;
            if (di == 1 && dj == 0) position = 4;
            found = position != 0 && hs.breakline_level(i, j, position, h);
          }
          if (found) {
            u[v] = static_cast<float>(h);
            known[v] = true;
          }
        }
      }
      // A vertex without a level leaves the point dry.
      if (!known[0] || !known[1] || !known[2]) continue;
      const float h = interp_value(u[0], u[1], u[2], f.f1(p), f.f2(p));
      // With ground at 10 and a cutoff of 0.1, a level of 10.05 stays dry and 10.2 is wet. A
      // negative cutoff counts as 0.
      if (static_cast<double>(h) > ground[p] + threshold) {
        level[p] = h;
        wet[p] = 1;
      }
    }
}

}  // namespace kivran::gridded_inputs
