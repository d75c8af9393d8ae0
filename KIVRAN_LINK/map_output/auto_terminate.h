#pragma once
// Auto termination: at each map-output time from its start time on, the monitored cells of
// a 2D domain are counted (wet, newly wet, newly dry, near their own largest depth times
// speed); once few cells are still getting wet and few are near their peak, the run is told
// to stop (core::run_state().auto_terminated). Each assessment adds a row to _AT.csv.

#include <cstdint>
#include <span>

#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::map_output {

inline constexpr double kAutoTerminateStartNotSet = -9.0e29;

// The run's settings (from the control file) and what set-up found (from the outputs the
// run tracks and the monitored cells).
struct AutoTerminateSettings {
  bool enabled = false;
  double start_time = kAutoTerminateStartNotSet;  // hours
  double dv_value_tolerance = 0.0;
  double dv_cell_tolerance = 0.0;          // percent
  double wet_cell_tolerance = 0.0;         // percent
  std::int32_t at_h_position = 0;          // water-level maximum in the grid solver's tracking list
  std::int32_t at_z0_position = 0;         // Z0 hazard maximum in that list
  std::int32_t at_hazard_z0_position = 0;  // Z0 among the run's hazard outputs (classic scheme)
  std::int32_t at_monitored_count = 0;
  int at_unit = 0;  // the open _AT.csv; 0 until opened
  void reset() { *this = AutoTerminateSettings{}; }
};
AutoTerminateSettings& auto_terminate_settings();

// Whether a map-output time at `time` (hours) assesses: the feature is on and the time is
// later than the start time less the largest 2D time step (seconds).
bool auto_terminate_due(double time, double largest_time_step);

// Classic scheme: the Z0 hazard maximum of the working domain's cells (the value grid of
// hazard slot at_hazard_z0_position, dim_i x dim_j, i fastest) over its output window into
// max_dv; cells outside the window keep what they hold.
void copy_auto_terminate_max_dv(std::span<const real> z0_maximum, std::span<double> max_dv);

// Assesses the working domain: every grid is dim_i x dim_j, i fastest; `speed` holds planes
// of such grids and plane `speed_plane` (1-based) is read. Depth is level plus bed depth.
void assess_auto_terminate(int log_unit, std::span<const std::int32_t> monitored,
                           std::span<logical4> previous_wet, std::span<const logical4> wet,
                           std::span<const real> bed_depth, std::span<const real> level,
                           std::span<const real> speed, int speed_plane, std::span<const double> max_dv,
                           double time);

}  // namespace kivran::map_output
