#pragma once
// External stress: the .kesf reader (a global wind, wind gauges spread onto stress grids in
// TAU\, or the user's gridded stress), the gridded stress list readers, the netCDF stress
// input, and the application of the stress to the working 2D domain in grid axes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/pass3.h"
#include "gridded_inputs/gauge_records.h"

namespace kivran::gridded_inputs {

void read_stress_file(const std::string& path, int log_unit);

// Output grid size along one axis: nint(v / d), plus one when v is not a whole number of
// cells (remainder 0.001 or more).
std::int32_t stress_grid_count(double v, double d);

// Gridded stress lists: the value is "file[|key=name ...]" relative to nothing (already joined).
std::int32_t tau_count_times(int log_unit, const std::string& value);
void tau_read_index(int log_unit, const std::string& value);

// netCDF gridded stress: reads the file's information into the stress state and keeps it open.
void read_tau_nc_info(int log_unit, const std::string& path, const std::string& taux, const std::string& tauy,
                      const std::string& time, const std::string& x, const std::string& y);
// Fills grid (rows x columns, row fastest) with component 1 (x) or 2 (y) at the stress time index.
void kdrdncf_tau_get_grid(int log_unit, std::span<double> grid, std::int32_t columns, std::int32_t rows,
                          std::int32_t component);

// Sets the working domain's stress grids (padded extent, first index fastest) for time
// index k (1-based), turned into grid axes; time is set to the time of that index.
void stress_set_tau(int log_unit, std::int32_t k, real& time, std::span<real> tau_x, std::span<real> tau_y);
void rotate_to_grid(real x, real y, real& gx, real& gy);
void grid_linterp(int log_unit, real t, real t1, real t2, std::span<real> out, std::span<const real> grid1,
                  std::span<const real> grid2);

// A wind at one time: its speed and the speed's x and y components in map axes.
struct WindAtTime {
  double speed = 0, x = 0, y = 0;
};
// The wind behind the external stress file's stress at world point (x, y) at t: its global
// wind, or the wind of the gauges spread onto the stress grids as their stress is (the
// gauge of the polygon holding the point's output cell, or the inverse-distance mean of the
// gauges' speeds and components at that cell's centre, null gauges left out), linear in
// time between the samples of its series (a direction in degrees from the x axis toward the
// y axis) and held beyond their ends. All 0 for gridded stress, which carries
// no wind, and for a point that no gauge reaches.
WindAtTime stress_wind_at(double x, double y, double t);

// The control-file pass's rainfall control file, read into the rainfall grid list.
void rainfall_control_hook(const std::string& file, int log_unit, commands::RainfallGridList& list);
// The netCDF stress source of the boundary grids: the grid's geometry and one component.
bool stress_geometry(std::int32_t& ncols, std::int32_t& nrows, double& xll, double& yll, double& cell);
void stress_fetch(int log_unit, std::span<double> grid, int ncols, int nrows, int component);

}  // namespace kivran::gridded_inputs
