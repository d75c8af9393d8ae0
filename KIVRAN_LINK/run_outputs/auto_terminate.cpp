#include "run_outputs/auto_terminate.h"

#include <algorithm>

#include "control_passes/zone_outputs.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::run_outputs {
namespace {

// 1-based position of the last entry with `code`; 0 when none has it.
std::int32_t last_position(std::span<const std::int32_t> codes, std::int32_t code) {
  std::int32_t position = 0;
  for (std::size_t k = 0; k < codes.size(); ++k)
    if (codes[k] == code) position = static_cast<std::int32_t>(k + 1);
  return position;
}

}  // namespace

void check_auto_terminate_outputs(std::int32_t solver_select, std::span<const std::int32_t> tracked_codes,
                                  std::span<const std::int32_t> hazard_codes, bool maxima_requested) {
  AutoTerminateState& at = auto_terminate_state();
  if (solver_select == 2) {
    at.at_h_position = last_position(tracked_codes, 0);
    at.at_z0_position = last_position(tracked_codes, 3);
    // Both missing quantities are reported before the run ends.
    bool error = false;
    if (at.at_h_position == 0) {
      core::post_message(1, "ERROR 2560 - For Auto Termination Maximum H must be tracked.");
      error = true;
    }
    if (at.at_z0_position == 0) {
      core::post_message(1, "ERROR 2560 - For Auto Termination Maximum Z0 must be tracked.");
      error = true;
    }
    if (error) core::gis_exits();
    return;
  }
  at.at_hazard_z0_position = 0;
  if (!maxima_requested) {
    core::post_message(1, "ERROR 2561 - Maximums must be enabled for Auto Terminate function.");
    core::gis_exits();
  }
  at.at_hazard_z0_position = last_position(hazard_codes, 0);
  if (at.at_hazard_z0_position == 0) {
    core::post_message(1, "ERROR 2560 - For Auto Termination Maximum Z0 must be tracked.");
    core::gis_exits();
  }
}

void check_auto_terminate_outputs() {
  const control_passes::ZoneOutputs& z = control_passes::zone_outputs();
  std::vector<std::int32_t> tracked, hazards;
  for (const control_passes::TrackedMaximum& m : z.maxima.tracked) tracked.push_back(m.code);
  const int n_hazards = std::clamp(z.hazards.count, 0, control_passes::kMaxHazardOutputs);
  for (int k = 1; k <= n_hazards; ++k) hazards.push_back(z.hazards.code[static_cast<std::size_t>(k)]);
  bool maxima = false;
  for (const control_passes::ZoneOutputRecord& zone : z.zones) maxima = maxima || zone.settings.maxima;
  check_auto_terminate_outputs(z.run.solver_select, tracked, hazards, maxima);
}

void setup_auto_terminate_monitor(std::int32_t np, std::int32_t mp, std::span<const std::int32_t> cell_codes,
                                  std::span<std::int32_t> at_flags, std::span<logical4> previous_wet,
                                  int log_unit, std::string_view base_path) {
  AutoTerminateState& at = auto_terminate_state();
  // Never beyond the grids actually handed over, whatever the dimensions say.
  const std::size_t cells = (np < 1 || mp < 1)
                                ? 0
                                : std::min({static_cast<std::size_t>(np) * static_cast<std::size_t>(mp),
                                            cell_codes.size(), at_flags.size(), previous_wet.size()});
  std::fill(previous_wet.begin(), previous_wet.begin() + static_cast<std::ptrdiff_t>(cells), kFalse4);
  std::int32_t count = 0;
  for (std::size_t k = 0; k < cells; ++k) {
    if (cell_codes[k] <= 0) {
      at_flags[k] = 0;
    } else if (at_flags[k] > 0) {
      ++count;
    }
  }
  at.at_monitored_count = count;
  core::write_console_and_log(log_unit, "Number of Auto Terminate cells monitored: " +
                                            std::string(core::trim(core::int_to_text(count))));
  if (count == 0) {
    core::post_message(0, "ERROR 2562 - Number of monitored is zero.");
    core::gis_exits();
  }
  at.at_unit = 0;
  const std::string name(
      core::trim(core::path_native_separators(std::string(core::trim_right(base_path)) + "_AT.csv")));
  core::open_unit(at.at_unit, "O ", name, 0);
  core::write_unit_line(at.at_unit, kAutoTerminateHeader);
}

}  // namespace kivran::run_outputs
