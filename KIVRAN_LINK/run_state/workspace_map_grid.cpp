#include "run_state/workspace_map_grid.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"
#include "run_state/workspace_services.h"

namespace kivran::run_state {

namespace {
std::string precise(double v) { return std::string(core::trim(core::real_to_text_precise(v))); }
std::int64_t nint(double v) { return static_cast<std::int64_t>(std::llround(v)); }
void line_after_blank(int log_unit, const std::string& text) {
  core::console_line();
  core::console_line(text);
  if (log_unit > 0) {
    s2_log_line(log_unit, "");
    s2_log_line(log_unit, text);
  }
}
// A zone asking for high-resolution grids without a cell size of its own samples the first
// domain's cells as finely as the sub-grid sampling does.
void zone_high_res_cells(const std::vector<DomainGrid>& domains, const MapGridSettings& s, MapGrid& g,
                         int log_unit) {
  g.zone_hr_cell = s.zone_hr_cell;
  g.zone_hr_cell.resize(s.zone_high_res.size(), 0.0);
  for (std::size_t z = 1; z < s.zone_high_res.size(); ++z) {
    if (!s.zone_high_res[z] || g.zone_hr_cell[z] >= 0.0001) continue;
    if (s.solver_select == 2 && !domains.empty()) {
      const double cell = domains.front().cell;
      // A sample frequency of 1 or less has no finer grid: the domain's cell size stands.
      g.zone_hr_cell[z] = s.sample_frequency > 1 ? cell / (s.sample_frequency - 1) : cell;
    }
    line_after_blank(log_unit, "Setting High Resolution Grid Output Cell Size for Output Zone" +
                                   core::pad_left(std::to_string(z), 3) +
                                   " to: " + precise(g.zone_hr_cell[z]));
  }
}

}  // namespace

MapGrid map_output_grid(const std::vector<DomainGrid>& domains, const MapGridSettings& s, int log_unit) {
  MapGrid g;
  g.xmin = g.ymin = 9.0e29;
  g.xmax = g.ymax = -9.0e29;
  const auto take = [&g](double x, double y) {
    g.xmin = std::min(g.xmin, x);
    g.ymin = std::min(g.ymin, y);
    g.xmax = std::max(g.xmax, x);
    g.ymax = std::max(g.ymax, y);
  };
  const auto corners = [&take](const DomainGrid& d, int i1, int i2, int j1, int j2) {
    const double a = d.cell * std::cos(d.rotation), b = d.cell * std::sin(d.rotation);
    for (int ip : {i1 - 3, i2 - 2})
      for (int jp : {j1 - 3, j2 - 2}) take(d.x0 + a * jp - b * ip, d.y0 + b * jp + a * ip);
  };
  const bool quadtree = s.solver_select == 3 && !domains.empty();
  if (quadtree) {
    // The mesh, not the base grid that holds it (two cells wider and taller than the
    // nesting region's box, with its own padding ring about it): the mesh's outline, for one
    // level as for many; its finest cells the smallest.
    for (std::size_t k = 0; k < 4; ++k) take(s.qt_corner_x[k], s.qt_corner_y[k]);
    // Cells that reach past the outline (a region not on the cells' lines) are on the map too.
    if (s.qt_cells_box[0] <= s.qt_cells_box[2]) {
      take(s.qt_cells_box[0], s.qt_cells_box[1]);
      take(s.qt_cells_box[2], s.qt_cells_box[3]);
    }
    g.hmin = s.qt_finest_cell > 0 ? s.qt_finest_cell : domains.front().cell;
  } else {
    for (const DomainGrid& d : domains) {
      corners(d, d.first_row, d.last_row, d.first_col, d.last_col);
      g.hmin = std::min(g.hmin, d.cell);
    }
  }
  if (!s.gridded_output) {
    zone_high_res_cells(domains, s, g, log_unit);
    return g;
  }

  const std::string sep = ", ";
  line_after_blank(log_unit, "Outside extent of model output: " + precise(g.xmin) + sep + precise(g.ymin) + sep +
                                 precise(g.xmax) + sep + precise(g.ymax));
  g.dxo = s.dxo;
  g.dyo = s.dyo;
  // A refined mesh is mapped on its finest cells; a single grid on half its cells.
  if (g.dxo < 0.0001) g.dxo = g.dyo = quadtree && s.qt_levels >= 2 ? g.hmin : 0.5 * g.hmin;
  line_after_blank(log_unit, "Setting Grid Output Cell Size to: " + precise(g.dxo));
  if (g.dyo < 0.0001) g.dyo = g.dxo;
  // Snapped toward zero, so an extent left of or below the map's origin snaps up to it.
  const double xs = g.dxo * std::trunc(g.xmin / g.dxo);
  const double ys = g.dyo * std::trunc(g.ymin / g.dyo);
  if (s.origin_option) {
    g.xo = g.xmin;
    g.yo = g.ymin;
    g.x_offset = g.xmin - xs;
    g.y_offset = g.ymin - ys;
  } else {
    // A snapped origin inside the extent would leave its left or lower edge uncovered.
    g.xo = xs > g.xmin ? xs - g.dxo : xs;
    g.yo = ys > g.ymin ? ys - g.dyo : ys;
  }
  g.grid_cols = std::max<std::int64_t>(1, nint((g.xmax - g.xo) / g.dxo));
  g.grid_rows = std::max<std::int64_t>(1, nint((g.ymax - g.yo) / g.dyo));

  if (s.high_res_format) {
    g.dxh = s.dxh;
    g.dyh = s.dyh > 0.0001 ? s.dyh : s.dxh;
    if (g.dxh < 0.0001 && s.solver_select == 2) {
      // A sample frequency of 1 or less has no finer grid: the output grid's cell size stands.
      g.dxh = g.dyh = s.sample_frequency > 1 ? g.hmin / (s.sample_frequency - 1) : g.hmin;
    }
    if (g.dxh < 0.0001) g.dxh = g.dyh = g.hmin;
    if (s.zone0_high_res)
      line_after_blank(log_unit,
                       "Setting High Resolution Grid Output Cell Size for the whole domain to: " + precise(g.dxh));
    g.hr_cols = nint((g.xmax - g.xmin) / g.dxh) + 1;
    g.hr_rows = nint((g.ymax - g.ymin) / g.dyh) + 1;
  }
  if (s.grid_dimensions) {
    g.rows = g.grid_rows;
    g.cols = g.grid_cols;
    line_after_blank(log_unit, "Grid output dimensions: " + std::to_string(g.rows) + " rows by " +
                                   std::to_string(g.cols) + " columns");
  }
  zone_high_res_cells(domains, s, g, log_unit);
  return g;
}

}  // namespace kivran::run_state
