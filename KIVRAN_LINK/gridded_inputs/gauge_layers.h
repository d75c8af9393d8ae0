#pragma once
// The gauge side shared by the rainfall and stress grid generators: control-file size
// scans, gauge point layers, the match of rain gauges to hyetographs, wind to stress, and
// the region layers (polygons and triangles) that assign gauges to the cells of an
// output grid.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/service_records.h"
#include "gridded_inputs/gauge_records.h"
#include "gridded_inputs/gridded_common.h"

namespace kivran::gridded_inputs {

// The generators' output grid: n rows along y, m columns along x, square cells, axes along
// the map's. Per-cell arrays are n x m with the row fastest: (row r, column c) at
// (c - 1) * n + (r - 1).
struct OutputGrid {
  std::int32_t n = 0, m = 0;
  double x0 = 0, y0 = 0, cell = 0;
  double centre_x(int c) const { return x0 + (c - 0.5) * cell; }
  double centre_y(int r) const { return y0 + (r - 0.5) * cell; }
  std::size_t at(int r, int c) const {
    return core::index0(c) * static_cast<std::size_t>(n) + core::index0(r);
  }
  std::size_t cells() const { return static_cast<std::size_t>(n) * static_cast<std::size_t>(m); }
};

// Calls fn(command, value, line) for every line of a control file that holds a command
// (comments cut, variables substituted; command and value trimmed).
void for_each_command(const std::string& path,
                      const std::function<void(const std::string&, const std::string&, const std::string&)>& fn);

void tau_scan_max_sizes(const std::string& path, std::int32_t& max_gis, int log_unit);
void rf_scan_max_sizes(const std::string& path, std::int32_t& max_rf, std::int32_t& max_points, int log_unit);

// Append the gauges of a point layer; more gauges than the table holds is a numbered error.
void tau_read_gis_points(const std::string& layer);
void rf_read_gis_points(const std::string& layer, RainGaugeTable& table);
void rf_find_hyetographs(const HyetographTable& curves, RainGaugeTable& gauges);
void wind_to_stress(int log_unit, StressCurve& curve);

void tau_read_gis_poly(const std::string& layer, int log_unit, const OutputGrid& grid, std::vector<std::int32_t>& cells);
// Writes the rf_index and rf_fac check grids into check_folder.
void rf_read_gis_poly(const std::string& control, const RainGaugeTable& gauges, const HyetographTable& curves,
                      const OutputGrid& grid, std::vector<std::int32_t>& index, std::vector<double>& factor,
                      const std::string& check_folder);
void rf_read_gis_triangles(const std::string& control, const RainGaugeTable& gauges,
                           std::vector<std::array<std::int32_t, 3>>& triangles);

// The quadtree model's rotated extent, four corners; the quadtree set-up installs it.
struct QuadtreeOutline {
  bool (*corners)(std::array<double, 4>& x, std::array<double, 4>& y) = nullptr;
};
QuadtreeOutline& quadtree_outline();
KIVRAN_SERVICES(quadtree_outline, corners)

// The box of the model: the outer corners of every 2D domain's active window (with the
// quadtree solver, of the quadtree outline), and the least domain cell size. The last
// domain is left the working one.
void model_box(double& xmin, double& ymin, double& xmax, double& ymax, double& min_cell, bool use_quadtree = false);

// The words a control file logs its grid's placement in.
struct GridPlacementWords {
  std::string_view no_cell;    // the cell size was not given
  std::string_view cell;       // before the cell size
  std::string_view no_origin;  // the origin was not given
  std::string_view origin;     // before the origin
};
// The cell size (`default_cell`) and origin (x0, y0) where the file gave none, then both
// logged.
void place_grid_defaults(GaugeGridSettings& s, double default_cell, double x0, double y0,
                         const GridPlacementWords& words, int log_unit);
// The output grid the settings place: their counts, origin and cell size.
OutputGrid placed_grid(const GaugeGridSettings& s);

// Even-odd test of a point against one ring (x, y without the closing repeat needed).
bool inside_ring(double px, double py, const std::vector<double>& x, const std::vector<double>& y);

}  // namespace kivran::gridded_inputs
