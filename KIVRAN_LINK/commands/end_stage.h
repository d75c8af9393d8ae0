#pragma once
// The end stage of the interpreter: after the last control line it checks, completes and
// reports the run settings in five sections, always in this order, and then returns to the
// first pass. Everything later stages read of control_settings is final afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/end_stage_settings.h"
#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::commands {

struct ControlSettings;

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

// Zone k's output folder (with its closing separator) and prefix (folder and run name), the
// folder given joined to the control file's folder; the end stage fixes them for the run,
// and the modules, started before it does, are handed zone 0's from here.
struct ZoneOutputName {
  std::string folder, prefix;
  bool default_folder = false;  // the zone named no folder of its own
};
ZoneOutputName zone_output_name(const ControlSettings& cs, int k);

// The whole stage, in order.
void run_end_stage(int control_unit, int log_unit, real& start_time, real& end_time, real& time_step);

// Services of subsystems above the interpreter that the end stage starts. Start-up installs
// them; a model that needs one that is not installed ends with a numbered message.
struct EndStageServices {
  // The quadtree mesh, built as soon as the quadtree solver is chosen: the base folder (the
  // main control file's folder), its control file (blank for a single level) read with the
  // domain-1 .kgc, the code layers of the domain-1 .kbc (boundaries), .kgc (geometry) and
  // .kbc again (second boundary pass), the mesh build and the release of the pre-processing
  // memory. The service writes its own numbered messages and ends the run on a failure.
  void (*quadtree_setup)(int log_unit, const std::string& base_folder,
                         const std::string& quadtree_control_file,
                         const std::string& geometry_control_file,
                         const std::string& bc_control_file) = nullptr;

  // What both module starts receive: the run's names and its GIS output settings.
  struct ModuleStart {
    std::string control_file;    // the main control file, full path
    std::string output_prefix;   // results folder and simulation name
    std::string log_prefix;      // log folder and simulation name
    std::int32_t gis_format_code = 0;
    std::string gis_output_extension;  // ".mif" or ".shp"
    std::string mi_projection;
    std::string shp_projection;
    bool projection_check_error = true;
    bool save_date_check = false;
    std::string save_extension;  // the companion of the save-date check
    bool save_date_error = false;
    std::string check_file_prefix;
    std::string control_folder;
  };
  // What the advection-dispersion start receives besides; it begins with empty constituent
  // tables.
  struct AdStart {
    std::int32_t solver_select = 1;
    std::int32_t bc_event_source_count = 0;
    std::vector<std::string> bc_event_source_text;  // entries 1..count
    std::vector<std::string> bc_event_source_name;
    std::int32_t real_width = 8;  // bytes of the build's real
    std::string bc_database_file;
  };
  void (*morphology_start)(const ModuleStart& start) = nullptr;
  void (*ad_start)(const ModuleStart& start, const AdStart& ad) = nullptr;
  // output naming, restart, hardware
  // The device count of the grid and quadtree solver couplings.
  void (*set_solver_device_count)(std::int32_t device_count) = nullptr;
  // The plot output timing of the 1D network: start (h), interval (s), spreadsheet date origin.
  void (*set_network_plot_output_timing)(real start_hours, real interval_seconds,
                                         real excel_start_date) = nullptr;
};
EndStageServices& end_stage_services();
KIVRAN_SERVICES(end_stage_services, quadtree_setup, morphology_start, ad_start, set_solver_device_count,
                set_network_plot_output_timing)
void reset_end_stage_services();

}  // namespace kivran::commands
