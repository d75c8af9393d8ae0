/*
 * Finds the mesh triangle and interpolation factors of each fine grid point in a zone, then uses
 * them to write map quantities as rasters. setup_hr_grid_output must come first: it sizes the
 * zone's arrays, computes the factors and has a registered service fill in the ground elevations.
 * write_hr_grid then works from those arrays. The zone's wet marks carry over between its calls:
 * writing the quantity "h" sets them, and other quantities are left out at points not marked, so
 * "h" has to be written first for each new state of the water.
 */
#include "gridded_inputs/hr_grids.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>

#include "core/console.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "gridded_inputs/gridded_common.h"
#include "gridded_inputs/map_grids.h"
#include "kivran/module_reset.h"

namespace kivran::gridded_inputs {

namespace {

HrGridServices g_services;

using core::trunc_index;

}  // namespace

HrGridServices& hr_grid_services() { return g_services; }

// Initialising this constant is what registers the reset, which clears both service pointers; its
// value is not read.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_services.reset(); });

std::int64_t hr_memory_mb(std::int64_t rows, std::int64_t cols, std::int64_t bytes_per_point) {
  // The product is formed before the division, which drops the remainder: 100 by 100 points of 25
  // bytes report 0, and 1000 by 1000 report 25.
  return rows * cols * bytes_per_point / 1000000;
}

std::int64_t hr_zone_memory_mb(std::int64_t rows, std::int64_t cols) {
  // With an 8-byte real this makes 33 bytes per point, so 2000 by 1000 points report 66.
  return hr_memory_mb(rows, cols, 2 * static_cast<std::int64_t>(sizeof(real)) + 17);
}

void calc_hr_grid_interp_factors(int log_unit, double x0, double y0, double dx, double dy, MapMesh& mesh,
                                 GridFactors& out, const HrBreaklines* snap) {
  core::startup_timer_stage("Start Calculating HR grid interpolation factors");
  write_after_break(log_unit, "Calculating HR grid interpolation factors...");
  start_factor_walk(log_unit, mesh, out);
  for (std::int32_t t = 1; t <= mesh.n_triangles(); ++t) {
    if (t % 10000 == 0) write_open(log_unit, core::pad_left(std::to_string(t), 9));
    const auto& nodes = mesh.triangle(t);
    std::array<double, 3> vx{}, vy{};
    for (std::size_t k = 0; k < 3; ++k) {
      mesh.node_xy(nodes[k], vx[k], vy[k]);
      // A triangle beyond the link list, a link of 0 or a link beyond the points leaves the vertex
      // at its mesh position, so an empty record snaps nothing.
      if (snap != nullptr && static_cast<std::size_t>(t) <= snap->links.size()) {
        const std::int32_t link = core::at1(snap->links, t)[k];
        if (link > 0 && static_cast<std::size_t>(link) <= snap->points.size()) {
          vx[k] = core::at1(snap->points, link)[0];
          vy[k] = core::at1(snap->points, link)[1];
        }
      }
      // The origin is taken off in double, before the corners are narrowed to real below; large
      // map coordinates could otherwise lose the digits that decide the inside test in a
      // single-precision build.
      vx[k] -= x0;
      vy[k] -= y0;
    }
    std::array<double, 3> px{}, py{};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t a = (k + 1) % 3, b = (k + 2) % 3;
      // Each corner moves outwards by a millionth of its distance to the middle of the opposite
      // side, so points lying on an edge or corner are not lost to rounding. A corner at 0 with
      // that middle at 100 moves to -0.0001.
      px[k] = vx[k] - 0.000001 * (0.5 * (vx[a] + vx[b]) - vx[k]);
      py[k] = vy[k] - 0.000001 * (0.5 * (vy[a] + vy[b]) - vy[k]);
    }
    const double xmin = std::min({px[0], px[1], px[2]}), xmax = std::max({px[0], px[1], px[2]});
    const double ymin = std::min({py[0], py[1], py[2]}), ymax = std::max({py[0], py[1], py[2]});
    // Rows are taken one step generously on both sides and then clipped to the grid. For ymin / dy
    // = 2.3 and ymax / dy = 5.7 the rows are 3 to 7, at 2 dy to 6 dy. A triangle wholly off the
    // grid gives an empty range or points that the inside test rejects.
    const std::int32_t rlo = std::max(trunc_index(ymin / dy), 0) + 1;
    const std::int32_t rhi = std::min(trunc_index(ymax / dy) + 2, out.rows);
    const std::int32_t clo = std::max(trunc_index(xmin / dx), 0) + 1;
    const std::int32_t chi = std::min(trunc_index(xmax / dx) + 2, out.cols);
    const real rx[4] = {static_cast<real>(px[0]), static_cast<real>(px[1]), static_cast<real>(px[2]),
                        static_cast<real>(px[0])};
    const real ry[4] = {static_cast<real>(py[0]), static_cast<real>(py[1]), static_cast<real>(py[2]),
                        static_cast<real>(py[0])};
    for (std::int32_t c = clo; c <= chi; ++c)
      for (std::int32_t r = rlo; r <= rhi; ++r) {
        const double gx = (c - 1) * dx, gy = (r - 1) * dy;
        if (gis::inside_convex_polygon_l1(static_cast<real>(gx), static_cast<real>(gy), 3, rx, ry))
          set_point_factors(r, c, gx, gy, px, py, t, out, log_unit);
      }
  }
  write_after_break(log_unit, "Finished calculating HR grid interpolation factors.");
  core::startup_timer_stage("End Calculating HR grid interpolation factors");
}

void setup_hr_grid_output(int log_unit, MapMesh& mesh, std::vector<HrZoneGrid>& zones, bool align) {
  HrBreaklines links;
  // Without this service the record stays empty, and aligning then has no effect.
  if (g_services.link_breaklines != nullptr) g_services.link_breaklines(mesh, links);
  for (HrZoneGrid& z : zones) {
    if (!z.enabled) continue;
    // A reversed or unset window counts as empty; a negative count would turn into a huge size in
    // the conversion below.
    const std::int64_t rows = std::max(z.nrows(), 0), cols = std::max(z.ncols(), 0);
    const std::int64_t mb = hr_zone_memory_mb(rows, cols);
    const std::string zone = core::pad_left(std::to_string(z.zone), 3);
    const std::string amount = core::pad_left(std::to_string(mb), 10) + " Mb.";
    core::console_line("Output Zone " + zone + ": Memory required for high resolution grid output " + amount);
    if (log_unit > 0)
      core::write_unit_line(log_unit, "Output Zone " + zone + ": Memory required for high resolution grid output" + amount);
    try {
      const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
      z.factors.resize(static_cast<std::int32_t>(rows), static_cast<std::int32_t>(cols));
      z.values.assign(n, -999.0);
      z.wet.assign(n, 0);
      z.ground.assign(n, -999.0);
      z.level.assign(n, -999.0);
    } catch (const std::bad_alloc&) {
      grid_fatal("ERROR 2146 - Could not allocate memory (RAM) for high resolution check grid output.");
    }
    calc_hr_grid_interp_factors(log_unit, z.x0, z.y0, z.dx, z.dy, mesh, z.factors, align ? &links : nullptr);
    // The service is called last, when the zone's factors are ready and its ground array has its
    // full size.
    core::need(g_services.grid_elevations, "High resolution grid elevations are")(mesh, z);
  }
}

void write_hr_grid(std::int32_t format, std::string_view base, const HrQuantity& q, double xll, double yll,
                   double cell, HrZoneGrid& zone, const MapMesh& mesh, std::string_view projection) {
  if (format != 1 && format != 2) {
    core::console_line();
    should_not_be_here("unsuported [lgrid_format]");
  }
  const GridFactors& f = zone.factors;
  const std::size_t n = f.element.size();
  const bool level = core::trim(q.name) == "h";
  zone.values.assign(n, -999.0);
  // The resize keeps marks from an earlier call; the next line clears them for the water level
  // alone, which is about to decide them anew.
  zone.wet.resize(n, 0);
  if (level) std::fill(zone.wet.begin(), zone.wet.end(), 0);
  std::vector<float> second;
  if (!q.scalar) {
    try {
      second.assign(n, -999.0f);
    } catch (const std::bad_alloc&) {
      grid_fatal("ERROR 2146 - Could not allocate memory (RAM) for temporary grid output array.");
    }
  }
  for (std::int32_t c = 1; c <= f.cols; ++c)
    for (std::int32_t r = 1; r <= f.rows; ++r) {
      const std::size_t p = f.at(r, c);
      if (!level && zone.wet[p] == 0) continue;
      const std::int32_t t = f.element[p];
      if (t == 0 || !mesh.is_active(t) || !mesh.in_zone(t, zone.zone)) continue;
      const auto& nd = mesh.triangle(t);
      if (!q.interpolate) {
        if (mesh.has_value(nd[0], q.component)) zone.values[p] = mesh.value(nd[0], q.component);
        continue;
      }
      // A vertex without a value leaves the point without one.
      std::array<float, 3> u{}, w{};
      if (!mesh.vertex_values(t, q.component, u) || (!q.scalar && !mesh.vertex_values(t, 2, w))) continue;
      double v = interp_value(u[0], u[1], u[2], f.f1(p), f.f2(p));
      if (level) {
        // The level must lie strictly above the ground: at 12.4 over ground of 12.4 the point
        // stays dry and keeps -999.
        if (v > zone.ground[p])
          zone.wet[p] = 1;
        else
          v = -999.0;
      }
      zone.values[p] = v;
      if (!q.scalar) second[p] = interp_value(w[0], w[1], w[2], f.f1(p), f.f2(p));
    }
  if (!q.scalar)
    for (std::size_t p = 0; p < n; ++p) {
      const double v = zone.values[p];
      // Points without a value must be passed over, or the marker would be squared into a
      // plausible magnitude. Components of 3 and 4 give 5.
      if (v == -999.0) continue;
      const float x = static_cast<float>(v), y = second[p];
      zone.values[p] = std::sqrt(x * x + y * y);
    }
  write_grid_window(format, base, f.rows, f.cols, xll, yll, cell, q.whole_numbers, zone.values);
  if (!core::str_is_blank(projection)) {
    int unit = 0;
    core::open_unit(unit, "O ", std::string(core::trim_right(base)) + ".prj", 0);
    if (core::UnitFile* u = core::unit_file(unit)) u->write_line(core::trim_right(projection));
    core::close_unit(unit);
  }
}

}  // namespace kivran::gridded_inputs
