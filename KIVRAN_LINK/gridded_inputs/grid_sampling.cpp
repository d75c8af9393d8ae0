/*
 * Reads one raster, finds its value at chosen points of the working domain's cells and appends the
 * hits to the caller's list. The public readers differ in how they pass their arguments and meet
 * in sample_domain, which reads the header, may drop the grid by its box, then loads the values
 * and loops over the cells. Each point is turned into an offset from the centre of the south-west
 * grid cell, so the samplers work on small local numbers instead of map coordinates. Both samplers
 * check the range first, then the nearest cell for null, and blend neighbours last. The model's
 * extent is the one piece of state kept between calls, computed on first need and cleared by the
 * module reset.
 */
#include "gridded_inputs/grid_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "commands/extras_commands.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/timers.h"
#include "geometry_control/domain_2d.h"
#include "gis/geom_mod.h"
#include "gridded_inputs/cell_geometry.h"
#include "gridded_inputs/gridded_common.h"
#include "gridded_inputs/raster_grids.h"
#include "kivran/module_reset.h"

namespace kivran::gridded_inputs {

namespace gc = kivran::geometry_control;

namespace {

// Once set it is reused for later grids, so domains changed after that need
// set_model_extent_from_domains or a reset before the extent follows them.
ModelExtent g_extent;

std::int32_t floor_index(double v) {
  // Far-off points are rejected by the acceptance tests; keep the index in range first.
  constexpr double kLimit = 2.0e9;
  // Converting a double outside the int32 range is undefined, hence the clamp before the cast;
  // 2.0e9 also leaves room for the + 1 that callers add.
  return static_cast<std::int32_t>(std::floor(std::clamp(v, -kLimit, kLimit)));
}

// Needs n of at least 1, since std::clamp is undefined when the upper bound is below the lower;
// sample_domain returns early on an empty grid.
std::int32_t clamp_index(std::int32_t k, std::int32_t n) { return std::clamp(k, 1, n); }

using TriangleFn = void (*)(real, real, const real*, const real*, const real*, real&);

// The triangle of the square of centres around the point, with the value at its centre
// made from the square's corners; coordinates relative to the square's south-west centre,
// so that the single-precision build keeps its digits.
bool interpolate_square(const GridView& g, std::int32_t iy, std::int32_t ix, double fx, double fy, double ex,
                        double ey, TriangleFn triangle, real& value) {
  // Indices past the edge repeat the border row or column, so a square that hangs over the grid's
  // edge still has four corners.
  const auto corner = [&](std::int32_t r, std::int32_t c) {
    return g.value(clamp_index(r, g.nrows), clamp_index(c, g.ncols));
  };
  const real ll = corner(iy, ix), lr = corner(iy, ix + 1), ul = corner(iy + 1, ix), ur = corner(iy + 1, ix + 1);
  const double dx = g.dx, dy = g.dy;
  const double xm = dx / 2, ym = dy / 2;
  double x1, y1, x2, y2, x3, y3;
  real a, b, c, d;
  // The two comparisons split the square along its diagonals, and ties fall to the earlier branch.
  // With dx = dy = 10, the point (5, 2) passes 5 >= 2 and 8 >= 5, so it is south. In each branch a
  // and b are the corners on the point's own side, and c and d continue round the square, which
  // puts c diagonally opposite a and d opposite b.
  if (fx >= fy && dy - fy >= fx) {  // south
    // The margins ex and ey push the triangle slightly outwards, so that a point on the square's
    // side or on a diagonal falls within it and not on its border.
    x1 = -ex, y1 = -ey / 2, x2 = dx + ex, y2 = -ey / 2, x3 = xm, y3 = ym + ey / 2;
    a = ll, b = lr, c = ur, d = ul;
  } else if (fx >= fy) {  // east
    x1 = dx + ex / 2, y1 = -ey, x2 = dx + ex / 2, y2 = dy + ey, x3 = xm - ex / 2, y3 = ym;
    a = lr, b = ur, c = ul, d = ll;
  } else if (dy - fy >= fx) {  // west
    x1 = -ex / 2, y1 = dy + ey, x2 = -ex / 2, y2 = -ey, x3 = xm + ex / 2, y3 = ym;
    a = ul, b = ll, c = lr, d = ur;
  } else {  // north
    x1 = dx + ex, y1 = dy + ey / 2, x2 = -ex, y2 = dy + ey / 2, x3 = xm, y3 = ym - ey / 2;
    a = ur, b = ul, c = ll, d = lr;
  }
  const auto null = [&](real v) { return g.test_nulls && is_null(v, g.nodata); };
  // Both flags are taken before either value is replaced, so at most one of the two substitutions
  // runs. With both near corners null the point has no value, whatever the far corners hold.
  const bool a_null = null(a), b_null = null(b);
  if (a_null && b_null) return false;
  if (a_null) a = b;
  if (b_null) b = a;
  const bool c_ok = !null(c), d_ok = !null(d);
  real centre;
  // A lone valid far corner is averaged with the near corner diagonally opposite, because the
  // centre lies midway between those two. With a = 2, b = 4, c = 6 and d null the centre is (2 +
  // 6) / 2 = 4; with c and d both null it is (2 + 4) / 2 = 3.
  if (c_ok && d_ok)
    centre = (a + b + c + d) * real(0.25);
  else if (c_ok)
    centre = (a + c) * real(0.5);
  else if (d_ok)
    centre = (b + d) * real(0.5);
  else
    centre = (a + b) * real(0.5);
  const real tx[3] = {real(x1), real(x2), real(x3)};
  const real ty[3] = {real(y1), real(y2), real(y3)};
  const real tz[3] = {a, b, centre};
  triangle(real(fx), real(fy), tx, ty, tz, value);
  return true;
}

// ---- the extent test -------------------------------------------------------------------

struct Interval {
  // Starts inverted, so the first add sets both ends and lo > hi marks an interval that received
  // nothing.
  double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
  void add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
};

// Corners of the domain's sampled window: the active window and one cell on its low sides.
std::array<std::array<double, 2>, 4> window_corners(const gc::Domain2D& d, int low_extra) {
  // For first_row 3 and last_row 12, p runs from 0 to 10, or from -1 with low_extra 1. The corners
  // are listed in order round the window, which box_meets_quad relies on when it takes edges from
  // consecutive points.
  const double p0 = d.first_row - 3 - low_extra, p1 = d.last_row - 2;
  const double q0 = d.first_col - 3 - low_extra, q1 = d.last_col - 2;
  const double pq[4][2] = {{p0, q0}, {p0, q1}, {p1, q1}, {p1, q0}};
  std::array<std::array<double, 2>, 4> out{};
  for (int k = 0; k < 4; ++k) out[k] = {d.world_x(pq[k][0], pq[k][1]), d.world_y(pq[k][0], pq[k][1])};
  return out;
}

// Separating-axis test of a map-axes box and a convex quadrilateral; touching overlaps.
bool box_meets_quad(double xmin, double ymin, double xmax, double ymax,
                    const std::array<std::array<double, 2>, 4>& q) {
  const std::array<std::array<double, 2>, 4> box = {{{xmin, ymin}, {xmin, ymax}, {xmax, ymax}, {xmax, ymin}}};
  std::array<std::array<double, 2>, 4> axes = {{{1, 0}, {0, 1}, {0, 0}, {0, 0}}};
  // Two adjacent edges are enough because opposite sides of the window are parallel and would give
  // the same normals again.
  for (int k = 0; k < 2; ++k) {
    const double ex = q[k + 1][0] - q[k][0], ey = q[k + 1][1] - q[k][1];
    axes[2 + k] = {-ey, ex};
  }
  for (const auto& ax : axes) {
    // A zero-length edge has no normal, and projecting on it would put everything at 0.
    if (ax[0] == 0 && ax[1] == 0) continue;
    Interval a, b;
    for (const auto& p : box) a.add(p[0] * ax[0] + p[1] * ax[1]);
    for (const auto& p : q) b.add(p[0] * ax[0] + p[1] * ax[1]);
    // The tolerance grows with the projected values, as rounding does: coordinates near 500000 on
    // the x axis give 0.0005.
    const double tol = 1e-9 * std::max({1.0, std::fabs(a.lo), std::fabs(a.hi), std::fabs(b.lo), std::fabs(b.hi)});
    if (a.hi < b.lo - tol || b.hi < a.lo - tol) return false;
  }
  return true;
}

void sample_domain(GridMethod method, std::string_view file, int log_unit, bool interpolate, const SampleKinds& kinds,
                   std::vector<ZptSample>& list, int& count, std::int32_t& format) {
  const gc::Domain2D& d = gc::domain_2d();
  GridHeader h;
  read_grid_header(file, log_unit, format, h);
  // Tested before the values are allocated and read, so a grid out of reach costs just its header;
  // the list and count stay as they were.
  if (method == GridMethod::kB && !commands::extras().process_all_grid &&
      !grid_cell_in_domain(h.ncols, h.nrows, h.xll, h.yll, h.dx, h.dy)) {
    write_both(log_unit, "Grid extents outside of model domain... skipping");
    abandon_grid(h.unit, format);
    return;
  }
  if (verbose())
    write_both(log_unit, "Allocating " + int_text(h.cells() * static_cast<std::int64_t>(sizeof(real)) / 1000) +
                             "Kb memory for external grid...");
  std::vector<real> values =
      allocate_grid_values(h.cells(), "ERROR 2146 - Could not allocate external grid temporary memory (RAM)");
  core::startup_timer_stage("  Start Read Grid Data");
  read_grid_values(file, log_unit, h.unit, format, values, h.ncols, h.nrows);
  core::startup_timer_stage("  End Read Grid Data");
  // The samplers divide by dx and dy and clamp indices to the row and column counts, so nothing
  // may pass here with a zero size. The negated form also stops a NaN cell size.
  if (h.ncols <= 0 || h.nrows <= 0 || !(h.dx > 0) || !(h.dy > 0)) return;  // nothing was read
  if (verbose()) write_both(log_unit, "Interpolating values from external grid...");

  // The view borrows the local values vector, so it must not outlive this call.
  const GridView g{values, h.ncols, h.nrows, h.dx, h.dy, h.nodata, true};
  const GridOffsetFrame f = grid_offset_frame(h.xll, h.yll, h.dx, h.dy);
  const auto sample = method == GridMethod::kA ? &sample_point_a : &sample_point_b;
  // Starts one row and column below the active window, the same margin that grid_cell_in_domain
  // asks of window_corners; change the two together.
  for (int i = d.first_row - 1; i <= d.last_row; ++i) {
    // Counting back from the last row makes the final message fall on it: with last_row 252 and
    // first_row 3, the calls pass 50, 150 and 250.
    if ((d.last_row - i) % 100 == 0) console_countdown(i - 2);
    for (int j = d.first_col - 1; j <= d.last_col; ++j) {
      for (int kind = kPointZC; kind <= kPointZH; ++kind) {
        if (!core::at1(kinds, kind)) continue;
        double p, q;
        point_offsets(kind, i, j, p, q);
        real v;
        if (!sample(g, f.xe(p, q), f.ye(p, q), interpolate, v)) continue;
        // count, not list.size(), marks the end of the used records: entries beyond it are
        // overwritten, and the list grows only when it is too short.
        const std::size_t at = static_cast<std::size_t>(count);
        if (list.size() <= at) list.resize(at + 1);
        list[at] = ZptSample{i + d.offset_i - 2, j + d.offset_j - 2, kind, v};
        ++count;
      }
    }
  }
  core::console_line();
}

}  // namespace

GridOffsetFrame grid_offset_frame(double xll, double yll, real dx, real dy) {
  const gc::Domain2D& d = gc::domain_2d();
  GridOffsetFrame f;
  f.cos_t = std::cos(d.angle);
  f.sin_t = std::sin(d.angle);
  f.di = d.cell_b;
  f.dj = d.cell_a;
  // Halving the cell moves the reference from the grid's corner to its first centre. With x0 =
  // 100, xll = 90 and dx = 4 that centre is at 92, so ox = 8.
  f.ox = d.x0 - xll - static_cast<double>(dx) / 2;
  f.oy = d.y0 - yll - static_cast<double>(dy) / 2;
  return f;
}

namespace {

// The value of the cell nearest a point of the grid: false where it is null (and nulls are
// tested for).
bool nearest_cell_value(const GridView& g, double xe, double ye, real& value) {
  const double dx = g.dx, dy = g.dy;
  // Adding 0.5 before the floor rounds to the nearest centre, a tie going to the higher row. With
  // dy = 10, ye = 14 gives row 2 and ye = 15 gives row 3; the clamp brings points beyond the outer
  // centres back to the border row.
  const std::int32_t r = clamp_index(floor_index(ye / dy + 0.5) + 1, g.nrows);
  const std::int32_t c = clamp_index(floor_index(xe / dx + 0.5) + 1, g.ncols);
  if (g.test_nulls && is_null(g.value(r, c), g.nodata)) return false;
  value = g.value(r, c);
  return true;
}

}  // namespace

bool sample_point_b(const GridView& g, double xe, double ye, bool interpolate, real& value) {
  const double dx = g.dx, dy = g.dy;
  // With dy = 10 and 5 rows, ye is accepted from -5 up to but not including 50, while the last
  // centre is at 40. A NaN offset fails the comparisons and is rejected.
  if (!(ye >= -dy / 2 && ye < g.nrows * dy && xe >= -dx / 2 && xe < g.ncols * dx)) return false;
  real nearest;
  // A null nearest cell rejects the point even when interpolating, although other corners of its
  // square may hold values.
  if (!nearest_cell_value(g, xe, ye, nearest)) return false;
  if (!interpolate) {
    value = nearest;
    return true;
  }
  // Index 0 stands for the square below the first centres. With dy = 10, ye = -3 gives iy = 0 and
  // fy = 7, and both of its rows then read row 1.
  const std::int32_t iy = std::clamp(floor_index(ye / dy) + 1, 0, g.nrows);
  const std::int32_t ix = std::clamp(floor_index(xe / dx) + 1, 0, g.ncols);
  const double fx = xe - (ix - 1) * dx, fy = ye - (iy - 1) * dy;
  return interpolate_square(g, iy, ix, fx, fy, dx / 10000, dy / 10000, &gis::interpolate_in_triangle_b, value);
}

bool sample_point_a(const GridView& g, double xe, double ye, bool interpolate, real& value) {
  const double dx = g.dx, dy = g.dy;
  if (!(xe >= 0 && ye >= 0)) return false;
  // Inside the rectangle of the grid's centres, its last row and column of centres included
  // as its first are: a point on them starts its square there, whose far side repeats them.
  const auto on_last = [](double v, double d, std::int32_t n) { return n > 1 && v / d <= n - 1 + 1e-6; };
  const std::int32_t iy = floor_index(ye / dy) + 1, ix = floor_index(xe / dx) + 1;
  if (!((iy < g.nrows || (iy == g.nrows && on_last(ye, dy, g.nrows))) &&
        (ix < g.ncols || (ix == g.ncols && on_last(xe, dx, g.ncols)))))
    return false;
  real nearest;
  if (!nearest_cell_value(g, xe, ye, nearest)) return false;
  if (!interpolate) {
    value = nearest;
    return true;
  }
  const double fx = xe - (ix - 1) * dx, fy = ye - (iy - 1) * dy;
  return interpolate_square(g, iy, ix, fx, fy, dx * 0.000001, dy * 0.000001, &gis::interpolate_in_triangle, value);
}

// Hands out the state itself, so a caller can fill it in and turn on its set flag, which stops the
// computation from the domains.
ModelExtent& model_extent() { return g_extent; }

// The constant exists for its initialiser, which registers the reset at program start.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_extent.reset(); });

void set_model_extent_from_domains() {
  ModelExtent e;
  Interval x, y;
  for (const gc::Domain2D& d : gc::domains_2d().list) {
    for (const auto& c : window_corners(d, 0)) {
      x.add(c[0]);
      y.add(c[1]);
    }
  }
  // With no domains the intervals stay inverted and the extent is stored as not set, so the next
  // grid test computes it again.
  if (x.lo <= x.hi) e = ModelExtent{true, x.lo, y.lo, x.hi, y.hi};
  g_extent = e;
}

bool grid_cell_in_domain(std::int32_t ncols, std::int32_t nrows, double xll, double yll, real dx, real dy) {
  if (!g_extent.set) set_model_extent_from_domains();
  // With xll = 100, 10 columns and dx = 2 the box runs from 99 to 121 around a grid from 100 to
  // 120, which matches the reach of sample_point_b.
  const double xmin = xll - dx / 2.0, xmax = xll + (ncols + 0.5) * dx;
  const double ymin = yll - dy / 2.0, ymax = yll + (nrows + 0.5) * dy;
  if (g_extent.set) {
    // Each comparison adds 0 or 1, giving the number of sides on which the grid passes the model.
    // This is a quick acceptance; points that turn out to lie off the grid are still dropped one
    // by one by the sampler.
    const int beyond = (xmin < g_extent.x_min) + (ymin < g_extent.y_min) + (xmax > g_extent.x_max) +
                       (ymax > g_extent.y_max);
    if (beyond >= 3) return true;
  }
  // Exact: the grid's box against the rotated window that the sampling loop visits.
  return box_meets_quad(xmin, ymin, xmax, ymax, window_corners(gc::domain_2d(), 1));
}

void read_grid_points(GridMethod method, std::string_view file, int log_unit, bool interpolate,
                      const SampleKinds& kinds, std::vector<ZptSample>& list, int& count, std::int32_t& format) {
  sample_domain(method, file, log_unit, interpolate, kinds, list, count, format);
}

// Takes format by value, so unlike read_grid_points it does not hand the resolved code back to the
// caller.
void read_grid_approach_a(std::string_view file, int log_unit, bool interpolate, bool zc, bool zu, bool zv, bool zh,
                          std::vector<ZptSample>& list, int& count, std::int32_t format) {
  sample_domain(GridMethod::kA, file, log_unit, interpolate, {zc, zu, zv, zh}, list, count, format);
}

void read_grid_approach_b(std::string_view file, int log_unit, bool interpolate, bool zc, bool zu, bool zv, bool zh,
                          std::vector<ZptSample>& list, int& count, std::int32_t format) {
  sample_domain(GridMethod::kB, file, log_unit, interpolate, {zc, zu, zv, zh}, list, count, format);
}

// Approach 2 selects Method B and any other number Method A. The format starts at 0 so that the
// file's extension decides it, and call.points must point to a list; call.count is raised in
// place.
void read_kgc_grid(geometry_control::GridSampleCall& call) {
  const SampleKinds kinds = {call.cells, call.u, call.v, call.corners};
  std::int32_t format = 0;
  read_grid_points(call.approach == 2 ? GridMethod::kB : GridMethod::kA, call.file, call.log_unit, call.interpolate,
                   kinds, *call.points, call.count, format);
}

}  // namespace kivran::gridded_inputs
