#pragma once
// Gridded rainfall through the run: a sequence of grids, each the rainfall depth of one
// interval. At each step the stepper decides whether the time has passed into the next
// grid's interval; when it has, the grid is read onto the working domain's cells, turned
// from a depth into a rate (m/s, or ft/s in US customary units) and scaled by the rainfall
// boundary factor. With several 2D domains every domain reads the same grid onto its own
// cells and the sequence moves on once for all of them. The solver couplings and the
// classic half step share this one stepper.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::time_step {

using kivran::real;

enum RainfallGridSource : int {
  kRainfallGridList = 0,     // a list of grid times and grid files
  kRainfallGridNetcdf = 4,   // one netCDF file with a time axis
  kRainfallGridMetDesk = 11  // MetDesk grids at a fixed interval
};

inline constexpr double kMetDeskInterval = 1.0 / 12.0;  // hours (5 minutes)

// The run's rainfall grid sequence. Positions count from 1; 0 is before the first grid.
struct RainfallGridState {
  int rf_grid_source = kRainfallGridList;
  std::vector<double> rf_list_times;  // hours
  std::vector<std::string> rf_list_files;
  int rf_list_index = 0;
  std::vector<double> rf_nc_times;  // hours
  int rf_nc_index = 0;
  double rf_nc_interval = 0;  // hours between the current record and the one before
  std::string rf_nc_file;
  std::string rf_metdesk_file;
  double rf_fixed_interval = kMetDeskInterval;
  int rf_fixed_index = 0;
  double rf_fixed_next = 0;  // hours: the current MetDesk grid applies up to here
  bool rf_multi_domain_pass = false;  // domain 1 moved on; the later domains follow
  double rainfall_factor = 1.0;
  bool us_customary = false;  // grids in inches, rates in ft/s
  int domain_count = 1;
  bool rf_new_grid = false;  // the last call read a new grid
  int rf_list_count() const { return static_cast<int>(rf_list_times.size()); }
  int rf_nc_count() const { return static_cast<int>(rf_nc_times.size()); }
  void reset() { *this = RainfallGridState{}; }
};
RainfallGridState& rainfall_grid_state();

// One grid to read onto the working domain: the source, the position in its list or on its
// time axis (the MetDesk step counter for source 11) and the file. `again` when a later
// domain asks for the grid the first domain has just read.
struct RainfallGridRequest {
  int source = kRainfallGridList;
  int position = 0;
  std::string_view file;
  bool again = false;
};
using RainfallGridReader = void (*)(const RainfallGridRequest& request, int log_unit, std::span<real> rain);
// The reader the stepper uses; the grid readers of the gridded inputs by default.
RainfallGridReader& rainfall_grid_reader();
void read_rainfall_grid_file(const RainfallGridRequest& request, int log_unit, std::span<real> rain);

// One step for the working domain: `time` in hours (callers pass (seconds - 1) / 3600),
// `rain` the domain's padded rainfall array, overwritten when a new grid is read, `next_time`
// the time of the next grid (kept by the caller); `echo` writes the reading line. Sets
// rf_new_grid. An empty (or one-grid) list ends the run: the readers refuse such lists.
void rainfall_grid(int log_unit, double time, std::span<real> rain, double& next_time, bool echo);

// The sequence from the control files' rainfall grids (list, netCDF times or MetDesk file),
// the rainfall boundary factor, the unit system and the number of 2D domains.
void start_rainfall_grids();

}  // namespace kivran::time_step
