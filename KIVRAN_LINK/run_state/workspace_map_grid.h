#pragma once
// The one unrotated grid on which gridded map output is written, covering every domain,
// and the finer high-resolution grid.

#include <array>
#include <cstdint>
#include <vector>

#include "run_state/domain_grid.h"

namespace kivran::run_state {

struct MapGridSettings {
  double dxo = 0.0, dyo = 0.0;   // grid output cell size; below 0.0001 not set
  bool origin_option = false;    // the output origin is the extent's corner
  bool gridded_output = false;
  bool grid_dimensions = false;
  bool high_res_format = false;  // high-resolution ASCII or binary grids
  bool zone0_high_res = false;
  double dxh = 0.0, dyh = 0.0;   // high-resolution cell size of the whole model
  std::int32_t solver_select = 1;
  std::int32_t sample_frequency = 0;  // sub-grid sample frequency of level 1
  // Output zones 1..n: whether each asks for high-resolution grids, and its cell size
  // (below 0.0001 not set); index 0 unused.
  std::vector<bool> zone_high_res;
  std::vector<double> zone_hr_cell;
  // The quadtree mesh (solver 3): its nesting levels, its outline's four corners and its
  // finest cell size.
  int qt_levels = 0;
  std::array<double, 4> qt_corner_x{}, qt_corner_y{};
  double qt_finest_cell = 0.0;
  // The box of the mesh's cells (xmin, ymin, xmax, ymax); xmin > xmax when it has none.
  std::array<double, 4> qt_cells_box{9.0e29, 9.0e29, -9.0e29, -9.0e29};
};

struct MapGrid {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0, hmin = 9.0e29;
  double dxo = 0, dyo = 0, xo = 0, yo = 0, x_offset = 0, y_offset = 0;
  std::int64_t cols = 1, rows = 1;  // C and R of the grid-output slices
  std::int64_t grid_cols = 1, grid_rows = 1;
  double dxh = 0, dyh = 0;
  std::int64_t hr_cols = 1, hr_rows = 1;
  std::vector<double> zone_hr_cell;  // the zones' high-resolution cell sizes as settled
};

MapGrid map_output_grid(const std::vector<DomainGrid>& domains, const MapGridSettings& s, int log_unit);

}  // namespace kivran::run_state
