#pragma once
// Gridded rainfall from one netCDF file: a time variable (hours), x and y cell-centre
// coordinates and a three-dimensional rainfall variable, one grid per time, each holding
// the depth of the interval that ends at its time. The file is opened once and kept open;
// grids are fetched one at a time as the run's time cursor moves.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/pass3.h"

namespace kivran::gridded_inputs {

struct RfNcInfo {
  int file_id = -1;  // -1: no file open
  int n_dims = 0;
  int n_vars = 0;
  int n_times = 0;
  int time_var_id = -1;  // -1 until found
  int rain_var_id = -1;
  int columns = 0;
  int rows = 0;
  int current = 0;  // the time cursor: 0 before the first grid, then 1 to n_times
  double x0 = 0, y0 = 0;  // lower-left corner of the raster
  double dx = 0, dy = 0;  // cell sizes, positive: descending coordinates are read flipped
  bool flip_x = false, flip_y = false;  // the file's x or y descend
  double first_time = 0;
  double interval = 0;  // hours between the current grid's time and the one before
  std::vector<double> times;  // times[k - 1] is the time of grid k
  // Where each dimension of the rainfall variable sits: positions of time, y and x.
  int time_axis = 0, y_axis = 1, x_axis = 2;
  // The rainfall variable's null value (_FillValue, or missing_value, or the type's default).
  bool has_fill = false;
  double fill_value = 0;
  std::string path, time_name, rain_name;
  void reset();  // closes the file when one is open
};
RfNcInfo& rf_nc_info();

// Reads the file's information: `value` is "file[|time name[|rainfall name]]", the file
// joined to the control file's folder. Every failure ends the run.
void kdrdncf_rf_info(std::string_view value, int log_unit);

// Fills grid (rows x columns, row fastest: element (j, i) at (i - 1) * rows + (j - 1), row 1
// the southernmost) with the rainfall of the grid at the time cursor.
void get_rainfall_nc_at(int log_unit, std::span<double> grid, int columns, int rows);

// Moves the time cursor forward for simulation time t (hours): true when it was set or
// moved, that is when the grid in force changed.
bool rf_nc_advance(double t);

// The control-file pass's question of a netCDF rainfall file: its number of times and its
// first time.
void netcdf_rainfall_info(const std::string& value, int log_unit, commands::NetcdfRainfallInfo& info);

}  // namespace kivran::gridded_inputs
