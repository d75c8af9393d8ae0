#pragma once
// The end stage of the interpreter: after the last control line it checks, completes and
// reports the run settings in five sections, always in this order, and then returns to the
// first pass. Everything later stages read of control_settings is final afterwards.

#include <string>
#include <vector>

#include "commands/end_stage_settings.h"
#include "kivran/real.h"

namespace kivran::commands {

// What the sections share: the units of the control file and the log, and the first pass's
// three times, which pass through the interpreter untouched until here.
struct EndStageContext {
  int control_unit = 0;
  int log_unit = 0;
  real& start_time;
  real& end_time;
  real& time_step;
};

// Block balance, events, solver resolution and the quadtree set-up, precision and sub-grid
// rules, solver defaults, module start.
void end_stage_checks(EndStageContext& ctx);
// Time window, time steps per domain, map output timing.
void end_stage_times(EndStageContext& ctx);
// Hydraulic switches and the numbered settings list.
void end_stage_hydraulics(EndStageContext& ctx);
// Material and soil reports.
void end_stage_reports(EndStageContext& ctx);
// Output naming, restart and hardware completion, settings summary, final checks.
void end_stage_completion(EndStageContext& ctx);

// The whole stage, in order.
void run_end_stage(int control_unit, int log_unit, real& start_time, real& end_time, real& time_step);

// Services of subsystems above the interpreter that the end stage starts. Start-up installs
// them; a model that needs one that is not installed ends with a numbered message.
struct EndStageServices {
  // The quadtree mesh: base folder, then its control file with the domain-1 .kgc, the mesh
  // build and the release of the pre-processing memory.
  void (*quadtree_setup)(int log_unit, const std::string& base_folder,
                         const std::string& quadtree_control_file,
                         const std::string& geometry_control_file) = nullptr;
  // The module starts; they take the names and GIS output settings of the run.
  void (*morphology_start)(int domain) = nullptr;
  void (*ad_start)(int domain) = nullptr;
  // output naming, restart, hardware
  // The settings summary of the log, written from the settled settings, the switch codes
  // and zone 0's general map output data types.
  void (*echo_control_settings)(int control_unit, int log_unit, const HydraulicSwitchCodes& codes,
                                const std::string& map_output_data_types) = nullptr;
  // The device count of the grid and quadtree solver couplings.
  void (*set_solver_device_count)(std::int32_t device_count) = nullptr;
  // The plot output timing of the 1D network: start (h), interval (s), spreadsheet date origin.
  void (*set_network_plot_output_timing)(real start_hours, real interval_seconds,
                                         real excel_start_date) = nullptr;
};
EndStageServices& end_stage_services();
void reset_end_stage_services();

// Makes kdsetup run the end stage after the last line.
void install_end_stage();

}  // namespace kivran::commands
