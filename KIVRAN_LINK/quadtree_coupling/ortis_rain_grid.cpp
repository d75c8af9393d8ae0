/*
 * Rainfall grids are read, interpolated to the mesh cell centres and sent to the run library as
 * cell rates. The sender lends its own reader to the shared rainfall stepper for one call; when a
 * grid falls due, the stepper calls that reader, which loads a NetCDF or raster grid into a
 * RainGrid and spreads it over the cells. Rates and the next grid time persist between calls in
 * one module state, and until the start routine has switched that on the sender does nothing.
 */
#include "quadtree_coupling/ortis_rain_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "control_passes/run_logs.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "gis/geom_mod.h"
#include "gridded_inputs/netcdf_rainfall.h"
#include "gridded_inputs/raster_grids.h"
#include "grid_solver_coupling/coupling_step.h"
#include "kivran/module_reset.h"
#include "quadtree_coupling/ortis_handover.h"
#include "quadtree_coupling/ortis_run_library.h"

namespace kivran::quadtree_coupling {

namespace gi = kivran::gridded_inputs;

namespace {
OrtisRainState g_rain;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_rain.reset(); });

// The row (or column) below a point's position p in cells: floor(p) + 1 from 0 up, the
// integer part below (0 for a point between the edge and the first centre).
int below(double p) { return p >= 0.0 ? static_cast<int>(std::floor(p)) + 1 : static_cast<int>(p); }
}  // namespace

// Picks the square of four cell centres around the point, then the quarter of it, cut by the
// diagonals, that holds the point, and interpolates between that quarter's two corners and a value
// made up for the middle. `value` is written only when true is returned.
bool rain_at(const RainGrid& g, double x, double y, double& value) {
  // Positions in cells from the first centre: 2.3 lies in the square starting at row 3, -0.4 gives
  // 0 (the outer half cell) and -1.2 gives -1, which is rejected.
  const double p = y / g.dy, q = x / g.dx;
  const int b = below(p), c = below(q);
  if (b < 0 || c < 0 || b > g.rows || c > g.columns) return false;
  if (p + 0.5 < 0.0 || q + 0.5 < 0.0) return false;
  // The cell nearest the point decides first: if it is null there is no value, even where the
  // other corners hold data.
  const int nr = std::min(static_cast<int>(std::floor(p + 0.5)) + 1, g.rows);
  const int nc = std::min(static_cast<int>(std::floor(q + 0.5)) + 1, g.columns);
  const auto null = [&](double v) { return std::fabs(v - g.null_value) < 0.001; };
  if (null(g.at(nr, nc))) return false;
  // The square's corners, clamped to the grid.
  const auto G = [&](int r, int k) {
    r = std::clamp(r, 1, g.rows);
    k = std::clamp(k, 1, g.columns);
    return g.at(r, k);
  };
  // At the last row or column both sides of the square use the same cells, as the clamping does
  // for row or column 0, so the value stays constant outward from the outermost centres.
  const int b1 = b + 1 > g.rows ? b : b + 1, c1 = c + 1 > g.columns ? c : c + 1;
  const std::array<double, 4> corner = {G(b, c), G(b, c1), G(b1, c1), G(b1, c)};  // LL LR UR UL
  const double X0 = (c - 1) * g.dx, X1 = c * g.dx, Y0 = (b - 1) * g.dy, Y1 = b * g.dy;
  const double u = x - X0, v = y - Y0;
  // The triangle: bottom (LL, LR), right (LR, UR), left (UL, LL), top (UR, UL).
  int first = 0;
  // With 10 by 10 cells, u = 7 and v = 2 lies under both diagonals and takes the bottom (0); u = 9
  // and v = 5 takes the right (1).
  if (v <= u)
    first = u <= g.dy - v ? 0 : 1;
  else
    first = u <= g.dy - v ? 3 : 2;
  // Walking on from `first`, i1 and i2 are the triangle's own corners; i3 lies diagonally opposite
  // i1, and i4 opposite i2.
  const int i1 = first, i2 = (first + 1) % 4, i3 = (first + 2) % 4, i4 = (first + 3) % 4;
  const double c1v = corner[static_cast<std::size_t>(i1)], c2v = corner[static_cast<std::size_t>(i2)];
  const double c3v = corner[static_cast<std::size_t>(i3)], c4v = corner[static_cast<std::size_t>(i4)];
  if (null(c1v) && null(c2v)) return false;
  // A single null corner borrows its partner's value, so the null number never enters the
  // interpolation.
  const double a1 = null(c1v) ? c2v : c1v, a2 = null(c2v) ? c1v : c2v;
  double centre = 0;
  // The middle is the mean of all four, or of one diagonal when an opposite corner is null: a1 =
  // 4, a2 = 6, c3v = 8 and c4v null give (4 + 8) / 2 = 6.
  if (!null(c3v) && !null(c4v))
    centre = (a1 + a2 + c3v + c4v) / 4.0;
  else if (!null(c3v))
    centre = (a1 + c3v) / 2.0;
  else if (!null(c4v))
    centre = (a2 + c4v) / 2.0;
  else
    centre = (a1 + a2) / 2.0;
  // Each triangle is grown by a ten-thousandth of a cell or less, so that a point on a shared edge
  // or diagonal falls inside the one chosen.
  const double tx = g.dx / 10000.0, ty = g.dy / 10000.0, mx = X0 + g.dx / 2.0, my = Y0 + g.dy / 2.0;
  real tx3[3], ty3[3];
  const auto put = [&](double ax, double ay, double bx, double by, double cx, double cy) {
    tx3[0] = static_cast<real>(ax), ty3[0] = static_cast<real>(ay);
    tx3[1] = static_cast<real>(bx), ty3[1] = static_cast<real>(by);
    tx3[2] = static_cast<real>(cx), ty3[2] = static_cast<real>(cy);
  };
  // The vertices must come in the order of z3: corner i1, corner i2, middle. Swapping two of them
  // would pair values with the wrong places.
  switch (first) {
    case 0: put(X0 - tx, Y0 - ty / 2, X1 + tx, Y0 - ty / 2, mx, my + ty / 2); break;
    case 1: put(X1 + tx / 2, Y0 - ty, X1 + tx / 2, Y1 + ty, mx - tx / 2, my); break;
    case 3: put(X0 - tx / 2, Y1 + ty, X0 - tx / 2, Y0 - ty, mx + tx / 2, my); break;
    default: put(X1 + tx, Y1 + ty / 2, X0 - tx, Y1 + ty / 2, mx, my - ty / 2); break;
  }
  const real z3[3] = {static_cast<real>(a1), static_cast<real>(a2), static_cast<real>(centre)};
  real r = 0;
  gis::interpolate_in_triangle_b(static_cast<real>(x), static_cast<real>(y), tx3, ty3, z3, r);
  value = static_cast<double>(r);
  return true;
}

void rain_grid_to_cells(const RainGrid& g, std::span<real> cells, int log) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  const int levels = static_cast<int>(q.levels.size());
  // One pass per nesting level, each with its own progress lines; a mesh without levels gets a
  // single pass that takes every cell.
  for (int k = 1; k <= std::max(levels, 1); ++k) {
    core::write_console_and_log(log, "");
    core::write_console_and_log(log, "Interpolating values from external grid...");
    for (std::size_t c = 0; c < q.cells.size() && c < cells.size(); ++c) {
      if (q.cells[c].level != k && levels >= 1) continue;
      real x = 0, y = 0;
      cell_selection::cell_face_coords(static_cast<int>(c + 1), "C", &x, &y);
      double v = 0;
      // x0 and y0 are the grid's lower-left corner, while rain_at measures from the first cell's
      // centre, hence the half cell.
      const double px = static_cast<double>(x) - (g.x0 + g.dx / 2.0), py = static_cast<double>(y) - (g.y0 + g.dy / 2.0);
      cells[c] = rain_at(g, px, py, v) ? static_cast<real>(v) : real(0);
    }
  }
  // A QT line's cells stand for its HX link, whose cells take no rain.
  const std::vector<std::uint8_t> line = ortis_qt_line_cells();
  // Has to follow the interpolation, which would otherwise write rain back into these cells.
  for (std::size_t c = 0; c < line.size() && c < cells.size(); ++c)
    if (line[c]) cells[c] = real(0);
}

void read_quadtree_rainfall_grid(const time_step::RainfallGridRequest& r, int log, std::span<real> rain) {
  RainGrid g;
  if (r.source == time_step::kRainfallGridNetcdf) {
    gi::RfNcInfo& nc = gi::rf_nc_info();
    // Set before the values are fetched below, since that call is not given the position.
    nc.current = r.position;
    g.columns = nc.columns, g.rows = nc.rows;
    g.x0 = nc.x0, g.y0 = nc.y0, g.dx = nc.dx, g.dy = nc.dy;
    g.null_value = nc.has_fill ? nc.fill_value : -9999.0;
    core::write_console_and_log(log, "");
    // The product is formed in 64 bits, because 60000 by 60000 cells would already overflow an
    // int.
    core::write_console_and_log(log, "Allocating " + core::trimmed_int(static_cast<std::int64_t>(g.columns) * g.rows / 250) +
                                         "Kb memory for external grid...");
    g.values.assign(static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows), 0.0);
    gi::get_rainfall_nc_at(log, g.values, g.columns, g.rows);
  } else {
    std::int32_t format = r.source == time_step::kRainfallGridMetDesk ? gi::kFormatMetDesk : gi::kFormatByExtension;
    gi::GridHeader h;
    gi::read_grid_header(r.file, log, format, h);
    g.columns = h.ncols, g.rows = h.nrows;
    g.x0 = h.xll, g.y0 = h.yll, g.dx = static_cast<double>(h.dx), g.dy = static_cast<double>(h.dy);
    g.null_value = static_cast<double>(h.nodata);
    core::write_console_and_log(log, "");
    core::write_console_and_log(log, "Allocating " + core::trimmed_int(h.cells() / 250) + "Kb memory for external grid...");
    std::vector<real> values = gi::allocate_grid_values(h.cells(), "Could not allocate external grid temporary memory (RAM)");
    // The header read comes first: it supplies the unit and the size that the values read needs,
    // and both calls share `format`.
    int unit = h.unit;
    gi::read_grid_values(r.file, log, unit, format, values, h.ncols, h.nrows);
    g.values.assign(values.begin(), values.end());
  }
  // An empty grid leaves `rain` as it was instead of zeroing it.
  if (g.columns < 1 || g.rows < 1) return;
  rain_grid_to_cells(g, rain, log);
}

OrtisRainState& ortis_rain_state() { return g_rain; }

// Rates start at zero, one per mesh cell, so the mesh must be loaded by now. The first grid falls
// due at start_h.
void start_ortis_rainfall(double start_h) {
  g_rain.rates.assign(cell_selection::qt_model().cells.size(), real(0));
  g_rain.on = true;
  time_step::start_rainfall_grids();
  g_rain.next_time = start_h;
}

int ortis_send_gridded_inputs(double time_s, bool) {
  if (!g_rain.on) return 0;
  grid_solver_coupling::CouplingRun& run = grid_solver_coupling::coupling_run();
  const int log = control_passes::run_logs().log_unit;
  time_step::RainfallGridReader& reader = time_step::rainfall_grid_reader();
  const time_step::RainfallGridReader before = reader;
  // The reader is shared by the whole run, so it is swapped in for this one call and then put
  // back.
  reader = &read_quadtree_rainfall_grid;
  // The stepper works in hours and is asked for one second before the step's time: 3601 s becomes
  // 1.0 h.
  time_step::rainfall_grid(log, (time_s - 1.0) / 3600.0, g_rain.rates, g_rain.next_time, true);
  reader = before;
  run.next_rain = g_rain.next_time;
  std::int32_t err = 0;
  // Without a new grid nothing is sent and 0 is returned.
  if (time_step::rainfall_grid_state().rf_new_grid) {
    ortis_run_library().set_gridded_rainfall(g_rain.rates.data(), &err);
    if (err != 0)
      core::post_message(1, "ERROR 2980 - Quadtree Solver terminated the simulation with an ERROR.",
                         "VELIX\tERROR Code (see velix.klf) = " + core::trimmed_int(err));
  }
  return err;
}

}  // namespace kivran::quadtree_coupling
