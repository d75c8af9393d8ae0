/*
 * Opens the GIS layers named in one command and turns the objects' vertices into the grid cells
 * they touch. Cells are pairs of row and column counted from 1, with `v` and `di` giving the row
 * and `u` and `dj` the column. walk_object_cells goes through an object's vertices, has
 * segment_cells list the cells of each line segment, and hands them one by one to the caller's
 * `visit`, which can stop the walk. Layers stay open until close_bc_layers is called.
 */
#include "boundary_database/bc_layer_walk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

std::vector<BcLayer> open_bc_layers(const std::string& value, const std::string& folder, int log_unit,
                                    bool bc_layers) {
  std::vector<BcLayer> layers;
  const std::string v = core::str_adjustl_trim(value);
  for (int k = 1; k <= kMaxBcLayersPerCommand; ++k) {
    const std::string field = core::str_adjustl_trim(core::get_field(v, '|', k));
    // Empty fields are passed over and take no number: "a||b" is logged as layers 1 and 2.
    if (field.empty()) continue;
    BcLayer layer;
    layer.path = core::path_join(folder, field);
    layer.id = gis::OpenGIS(layer.path, "", "I ", false);
    gis::gisReadHeader(layer.id);
    if (bc_layers && gis::gisNumberAttributes(layer.id) < kMinBcAttributes) {
      const std::string name = core::file_name_part(layer.path);
      core::post_message(1, "ERROR 2340 - Less than 8 attributes for 2d_bc file: " + name,
                         core::str_contains_nocase(name, "1d_bc")
                             ? "    File appears to be a 1d_bc file and not a 2d_bc. "
                             : std::string());
      gis::gisExits();
    }
    layers.push_back(std::move(layer));
  }
  auto both = [log_unit](const std::string& s) {
    core::console_line(s);
    if (log_unit > 0) core::write_unit_line(log_unit, s);
  };
  both("Number of Input Layers: " + std::to_string(layers.size()));
  for (std::size_t n = 0; n < layers.size(); ++n)
    both("Input Layer " + std::to_string(n + 1) + ": " + layers[n].path);
  return layers;
}

void close_bc_layers(std::vector<BcLayer>& layers) {
  for (BcLayer& l : layers)
    if (l.id > 0) gis::gisCloseLayer(l.id);
  // Clearing the list means a second call closes nothing twice.
  layers.clear();
}

// The command's own text goes before the default, and "CC" is tested first, so it wins if both are
// present.
bool command_centre_to_centre(const std::string& command, CellMethod method, bool alignment_cc) {
  if (method != CellMethod::kA) return false;
  if (core::str_contains_nocase(command, "CC")) return true;
  if (core::str_contains_nocase(command, "NC")) return false;
  return alignment_cc;
}

Cell cell_of_local(double u, double v, double di, double dj) {
  // Floor rather than truncation keeps points below the origin out of cell 1: with di = 10, v = 25
  // gives row 3, v = 20 also row 3, and v = -1 row 0.
  return {core::floor_index(v / di) + 1, core::floor_index(u / dj) + 1};
}

void segment_cells(const WalkSettings& s, const WalkVertex& a, const WalkVertex& b, std::vector<Cell>& out) {
  out.clear();
  if (s.method == CellMethod::kB || s.method == CellMethod::kC) {
    std::vector<int> rows(kMaxCellsPerSegment), cols(kMaxCellsPerSegment);
    const real x1 = static_cast<real>(a.u), y1 = static_cast<real>(a.v), x2 = static_cast<real>(b.u),
               y2 = static_cast<real>(b.v), dx = static_cast<real>(s.dj), dy = static_cast<real>(s.di);
    gis::CellList l;
    if (s.method == CellMethod::kB)
      l = gis::gridline_cells(x1, y1, x2, y2, dx, dy, rows.data(), cols.data(), kMaxCellsPerSegment);
    else if (s.line_cell_variant)
      l = gis::gridline_5(x1, y1, x2, y2, s.point, dx, dy, rows.data(), cols.data(), kMaxCellsPerSegment, 0, 0);
    else
      l = gis::gridline(x1, y1, x2, y2, s.point, dx, dy, rows.data(), cols.data(), kMaxCellsPerSegment, 0, 0);
    for (int q = 0; q < l.count; ++q)
      out.emplace_back(rows[static_cast<std::size_t>(q)], cols[static_cast<std::size_t>(q)]);
    return;
  }
  int m = 0;
  real step_i = 0, step_j = 0;
  double ai = 0, aj = 0;
  if (s.centre_to_centre) {
    int i1 = a.i, j1 = a.j, i2 = b.i, j2 = b.j;
    gis::cell_line_steps(i1, j1, i2, j2, m, step_i, step_j);
    // The half cell, signed like the step, makes truncation round to the nearest cell: a step of
    // 0.4 gives 0.5, 0.9, 1.3, 1.7, 2.1 and so the offsets 0, 0, 1, 1, 2.
    ai = step_i >= 0 ? 0.5 : -0.5;
    aj = step_j >= 0 ? 0.5 : -0.5;
  } else {
    // Nearest to the line: start from the vertex's own offset within its cell.
    const real li = static_cast<real>((b.v - a.v) / s.di), lj = static_cast<real>((b.u - a.u) / s.dj);
    gis::cell_line_steps_scaled(a.i, a.j, b.i, b.j, m, step_i, step_j, lj, li);
    // The first part is the vertex's distance from its cell's centre, in cells: v = 27, di = 10
    // and row 3 give 2.7 - 2.5 = 0.2. It holds only if a.i and a.j are the cell containing the
    // vertex.
    ai = a.v / s.di - (a.i - 0.5) + (step_i >= 0 ? 0.5 : -0.5);
    aj = a.u / s.dj - (a.j - 0.5) + (step_j >= 0 ? 0.5 : -0.5);
  }
  for (int q = 1; q <= m; ++q)
    out.emplace_back(a.i + core::trunc_index(ai + (q - 1) * static_cast<double>(step_i)),
                     a.j + core::trunc_index(aj + (q - 1) * static_cast<double>(step_j)));
}

// Returns the number of visits, including the one at which `visit` returned false. The number
// passed with a cell is the 1-based vertex for a region and the segment's end vertex for a line,
// so lines start at 2.
int walk_object_cells(const WalkSettings& s, const std::vector<WalkVertex>& vertices, bool region,
                      const std::function<bool(const Cell&, int)>& visit) {
  int visited = 0;
  if (region) {
    for (std::size_t k = 0; k < vertices.size(); ++k) {
      ++visited;
      if (!visit({vertices[k].i, vertices[k].j}, static_cast<int>(k) + 1)) break;
    }
    return visited;
  }
  const int n = static_cast<int>(vertices.size());
  bool yielded = false;
  std::vector<Cell> cells;
  for (int k = 2; k <= n; ++k) {
    const WalkVertex& a = vertices[static_cast<std::size_t>(k - 2)];
    const WalkVertex& b = core::at1(vertices, k);
    const bool method_a = s.method == CellMethod::kA;
    if (method_a && k < n) {
      const WalkVertex& c = vertices[static_cast<std::size_t>(k)];
      // A segment within one cell is dropped when the next vertex lies there too. The last segment
      // is exempt, so a line lying wholly in one cell still reaches segment_cells.
      if (a.i == b.i && a.j == b.j && b.i == c.i && b.j == c.j) continue;
    }
    if (s.skip_short_segments && std::hypot(b.u - a.u, b.v - a.v) < 1e-4) continue;
    segment_cells(s, a, b, cells);
    std::size_t first = 0;
    // Under method A a segment's list starts with the cell of its first vertex, where the segment
    // before it ended, so that cell is left out. `yielded` is set after this test; set earlier, it
    // would cost the line its very first cell.
    if (method_a && yielded && !cells.empty()) first = 1;
    if (!cells.empty()) yielded = true;
    for (std::size_t q = first; q < cells.size(); ++q) {
      ++visited;
      if (!visit(cells[q], k)) return visited;
    }
  }
  return visited;
}

}  // namespace kivran::boundary_database
