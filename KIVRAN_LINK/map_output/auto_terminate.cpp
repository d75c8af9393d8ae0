/*
 * Judges whether a run has settled enough to be stopped early. A shared settings object supplies
 * the switch, the tolerances and the csv unit. One pass over the monitored cells produces a csv
 * row, console lines and, if both percentages are low enough, the stop flag in the run state. The
 * pass compares each wet flag with the one left by the preceding assessment and only reads max_dv,
 * so those maxima must be current before it starts.
 */
#include "map_output/auto_terminate.h"

#include <algorithm>
#include <string>

#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/text.h"
#include "core/units.h"
#include "gis_objects/domain_2d.h"
#include "kivran/module_reset.h"

namespace kivran::map_output {

AutoTerminateSettings& auto_terminate_settings() {
  static AutoTerminateSettings settings;
  return settings;
}

// The constant exists for its initialiser alone, which registers the reset during static
// initialisation.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { auto_terminate_settings().reset(); });

bool auto_terminate_due(double time, double largest_time_step) {
  const AutoTerminateSettings& at = auto_terminate_settings();
  // The step is divided by 3600 to match the hours of the times: with a start of 2 h and a 60 s
  // step, any time after 1.9833 h is due.
  return at.enabled && time > at.start_time - largest_time_step / 3600.0;
}

void copy_auto_terminate_max_dv(std::span<const real> z0_maximum, std::span<double> max_dv) {
  const gis_objects::Domain2D& d = gis_objects::domain_2d();
  const std::size_t cells = std::min(z0_maximum.size(), max_dv.size());
  for (int j = std::max(d.out_j_first, 1); j <= std::min(d.out_j_last, d.ny); ++j) {
    for (int i = std::max(d.out_i_first, 1); i <= std::min(d.out_i_last, d.nx); ++i) {
      // Cells are 1-based and i runs fastest: with nx = 10, cell (3, 2) is k = 12.
      const std::size_t k =
          static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(d.nx) + static_cast<std::size_t>(i - 1);
      if (k < cells) max_dv[k] = static_cast<double>(z0_maximum[k]);
    }
  }
}

void assess_auto_terminate(int log_unit, std::span<const std::int32_t> monitored,
                           std::span<logical4> previous_wet, std::span<const logical4> wet,
                           std::span<const real> bed_depth, std::span<const real> level,
                           std::span<const real> speed, int speed_plane, std::span<const double> max_dv,
                           double time) {
  const AutoTerminateSettings& at = auto_terminate_settings();
  const gis_objects::Domain2D& d = gis_objects::domain_2d();
  core::write_console_and_log(log_unit, "Assessing Auto Terminate.");
  // Tested before the casts, since a negative size would wrap to a huge unsigned count.
  const std::size_t plane =
      d.nx < 1 || d.ny < 1 ? 0 : static_cast<std::size_t>(d.nx) * static_cast<std::size_t>(d.ny);
  const std::size_t speed_offset = static_cast<std::size_t>(std::max(speed_plane - 1, 0)) * plane;
  // Never beyond the grids handed over, whatever the domain's size says.
  const std::size_t cells =
      std::min({plane, monitored.size(), previous_wet.size(), wet.size(), bed_depth.size(), level.size(),
                max_dv.size(), speed.size() > speed_offset ? speed.size() - speed_offset : std::size_t{0}});
  std::int64_t n_wet = 0, newly_wet = 0, newly_dry = 0, within = 0;
  const double tolerance = at.dv_value_tolerance;
  for (std::size_t k = 0; k < cells; ++k) {
    // Skipped cells also keep their previous_wet flag unchanged.
    if (monitored[k] <= 0) continue;
    if (is_true(wet[k])) {
      ++n_wet;
      if (!is_true(previous_wet[k])) ++newly_wet;
      const double dv = (static_cast<double>(level[k]) + static_cast<double>(bed_depth[k])) *
                        static_cast<double>(speed[speed_offset + k]);
      // The product must itself exceed the tolerance, or nearly still cells would count as being
      // at their peak. With tolerance 0.1 and maximum 1.05, a dv of 1.0 counts; a dv of 0.08 never
      // does.
      if (dv > tolerance && max_dv[k] - dv < tolerance) ++within;
      // Overwriting the flag makes this call the baseline of the next one.
      previous_wet[k] = kTrue4;
    } else {
      if (is_true(previous_wet[k])) ++newly_dry;
      previous_wet[k] = kFalse4;
    }
  }
  const double fraction_new = n_wet > 0 ? static_cast<double>(newly_wet) / static_cast<double>(n_wet) : 0.0;
  const double fraction_within = n_wet > 0 ? static_cast<double>(within) / static_cast<double>(n_wet) : 0.0;
  core::write_unit_line(at.at_unit, core::edit_f(time, 12, 6) + "," + core::edit_i(n_wet, 8) + "," +
                                        core::edit_i(newly_wet, 8) + "," + core::edit_i(newly_dry, 8) + "," +
                                        core::edit_f(fraction_new, 12, 4) + "," +
                                        core::edit_f(fraction_within, 12, 4));
  const double percent_new = 100.0 * fraction_new, percent_within = 100.0 * fraction_within;
  const auto percent = [](double v) {
    return std::string(core::trim(core::real_to_text(static_cast<real>(v)))) + "%";
  };
  core::write_console_and_log(log_unit, "Current number of monitored cells that are wet: " +
                                            std::string(core::trim(core::int8_to_text(n_wet))));
  core::write_console_and_log(log_unit,
                              "Percentage of cells that have now become wet: " + percent(percent_new));
  core::write_console_and_log(
      log_unit,
      "Percentage of cells that have current dV within tolerance of maximum: " + percent(percent_within));
  // Without n_wet > 0 a model that is still dry would stop at once, because both fractions are
  // then 0. With 200 wet cells, one newly wet is 0.5 percent, and a tolerance of exactly 0.5
  // accepts it. Newly dry cells are reported but do not affect the decision.
  if (percent_new <= at.wet_cell_tolerance && percent_within <= at.dv_cell_tolerance && n_wet > 0) {
    core::run_state().auto_terminated = true;
    core::write_console_and_log(log_unit, "");
    core::write_console_and_log(log_unit, "Auto Terminate conditions have been met, stopping simulation.");
  }
}

}  // namespace kivran::map_output
