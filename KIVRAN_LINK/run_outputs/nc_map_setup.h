#pragma once
// Set-up of the netCDF map files: each output zone's raster file (and the whole model's
// cell-centred file) that the first pass created is defined from the zone's switches and
// the run's settings, and its static time written.

#include <cstdint>

namespace kivran::run_outputs {

// An output zone's window on the whole model's output grid: its rows and columns (1-based,
// rows from the south) and the outer corner of its first cell. A zone drawn from a layer
// has its own window; the whole model and a zone without a layer cover the whole grid.
struct ZoneGridWindow {
  std::int32_t r1 = 1, r2 = 1, c1 = 1, c2 = 1;
  double x0 = 0.0, y0 = 0.0;
  std::int32_t rows() const { return r2 >= r1 ? r2 - r1 + 1 : 0; }
  std::int32_t cols() const { return c2 >= c1 ? c2 - c1 + 1 : 0; }
};
ZoneGridWindow zone_grid_window(int zone);

void define_netcdf_map_files(int log_unit);

}  // namespace kivran::run_outputs
