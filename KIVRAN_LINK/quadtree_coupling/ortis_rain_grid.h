#pragma once
// Rainfall grids on the quadtree: each grid of the run's sequence is brought onto the centre
// of every mesh cell, over all nesting levels, by linear interpolation in the quarter
// triangles of the grid square around the centre; the run's one rainfall stepper decides
// when a grid falls due and turns its depths into rates. The sender hands the cell rates to
// the library when a new grid was read.

#include <span>
#include <vector>

#include "kivran/real.h"
#include "time_step/rainfall_grid.h"

namespace kivran::quadtree_coupling {

using kivran::real;

// One grid: columns and rows, lower-left corner, cell sizes, null value and the values with
// row 1 at the lower edge (element (c - 1) x rows + (r - 1)).
struct RainGrid {
  int columns = 0, rows = 0;
  double x0 = 0, y0 = 0, dx = 1, dy = 1;
  double null_value = -9999.0;
  std::vector<double> values;
  double at(int row, int column) const {
    return values[static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(row - 1)];
  }
};

// The grid's value at (x, y), measured from the centre of grid cell (1, 1); false where
// nothing is interpolated (outside the grid, or null around the point).
bool rain_at(const RainGrid& g, double x, double y, double& value);

// The grid onto every mesh cell (`cells`, one per cell); a cell with no value gets 0.
void rain_grid_to_cells(const RainGrid& g, std::span<real> cells, int log_unit);

// The stepper's reader on the quadtree: reads the request's grid and interpolates it onto the
// mesh cells.
void read_quadtree_rainfall_grid(const time_step::RainfallGridRequest& request, int log_unit, std::span<real> rain);

// The run's rainfall on the quadtree: the cell rates in force and the next grid time (h).
struct OrtisRainState {
  std::vector<real> rates;
  double next_time = 0;
  bool on = false;
  void reset() { *this = OrtisRainState{}; }
};
OrtisRainState& ortis_rain_state();
void start_ortis_rainfall(double start_h);

// Gridded inputs of a coupling step at `time_s`: the rainfall grid in force up to it, sent
// when new. Returns the library's code (ERROR 2980 written for a failure).
int ortis_send_gridded_inputs(double time_s, bool both_frames);

}  // namespace kivran::quadtree_coupling
