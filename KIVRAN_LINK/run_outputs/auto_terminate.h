#pragma once
// Auto termination ends a 2D run early once the wet area of a chosen set of cells has
// settled. Set-up checks that the quantities the assessment reads are tracked, settles the
// monitored cells and opens the monitor file that the assessment appends to at output times.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/export.h"
#include "map_output/auto_terminate.h"
#include "kivran/real.h"

namespace kivran::run_outputs {

// The settings and set-up findings live with the assessment in the map output.
using AutoTerminateState = map_output::AutoTerminateSettings;
inline AutoTerminateState& auto_terminate_state() { return map_output::auto_terminate_settings(); }

inline constexpr std::string_view kAutoTerminateHeader =
    "\"Time\",\"Wet Cells\",\"Was Dry Now Wet\",\"Was Wet Now Dry\",\"Fraction Newly Wet\","
    "\"Fraction within dV Tolerance\"";

// Codes of the tracking list (grid solver) and of the hazard outputs (other solvers), each
// in list order. Ends the run when a needed quantity is not tracked.
void check_auto_terminate_outputs(std::int32_t solver_select, std::span<const std::int32_t> tracked_codes,
                                  std::span<const std::int32_t> hazard_codes, bool maxima_requested);
// The same, read from the run's output settings.
void check_auto_terminate_outputs();

// Grids of np x mp cells, i fastest. Cells with a code of 0 or less are never monitored.
void setup_auto_terminate_monitor(std::int32_t np, std::int32_t mp, std::span<const std::int32_t> cell_codes,
                                  std::span<std::int32_t> at_flags, std::span<logical4> previous_wet,
                                  int log_unit, std::string_view base_path);

}  // namespace kivran::run_outputs
