#pragma once
// Run settings that the end stage derives once the last control line is read: the time
// frame of the run (primary and per-domain time steps, their multiples, the earliest map
// output and the smallest map output interval live with the map output settings), the
// run clock at the start, the per-domain cell sizes and the Coriolis parameter, and the
// error that the stage holds back until the material and soil reports are written.

#include <cstdint>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

namespace end_checks_detail {
inline PerDomain<std::int32_t> every_domain_once() {
  PerDomain<std::int32_t> a{};
  a.fill(1);
  return a;
}
}  // namespace end_checks_detail

struct EndChecksSettings {
  // The run is driven by an outside 1D scheme or host; the command-line reader sets it from
  // the run mode before the control file is read, and the end stage then takes the caller's
  // start, end and time step.
  bool external_scheme_run = false;

  // ---- time steps ----
  real primary_timestep = real(1.0);  // seconds, the largest domain time step
  PerDomain<std::int32_t> domain_timestep_multiple = end_checks_detail::every_domain_once();
  std::int32_t max_timestep_multiple = 1;
  real min_domain_timestep = real(1.0);  // seconds

  // ---- map output timing (map_output_start and map_output_interval are in MapOutputSettings) ----
  bool temporal_map_output = false;   // some used format slot writes in time
  real maximums_track_start = real(0.0);  // hours

  // ---- run clock at the start ----
  real current_time = real(0.0);       // hours
  real last_report_time = real(-1.0);  // hours
  std::int32_t report_count = 0;
  // The start time as the boundary readers take it.
  real boundary_start_time = real(0.0);

  // ---- per-domain geometry and derived constants ----
  PerDomain<real> cell_size_x{};  // the control file's cell size in both directions
  PerDomain<real> cell_size_y{};
  real coriolis_parameter = real(0.0);  // 1/s
  // A cell side wet/dry depth above the cell depth is an error (a warning for the oldest
  // defaults levels).
  bool strict_wet_dry_depth_check = true;

  // Errors found by the stage that end the run only after the material and soil reports,
  // so that a model with several faults shows them all in one run.
  std::int32_t pending_error_count = 0;
};

}  // namespace kivran::commands
