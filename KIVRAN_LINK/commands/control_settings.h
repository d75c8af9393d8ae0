#pragma once
// The run settings that the control-file interpreter fills: one aggregate of per-family
// records, read by every later stage. Logicals are plain bools here; exports convert them.
// Times are hours, time steps seconds. Per-domain arrays are indexed by domain number 1..100
// through at1(); per-zone settings live in the output-zone records (zone 0 the whole model).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/settings_base.h"
#include "commands/end_stage_settings.h"
#include "commands/end_checks_settings.h"
#include "commands/extras_settings.h"
#include "commands/hydraulics_settings.h"
#include "commands/interface_settings.h"
#include "commands/map_output_settings.h"
#include "commands/materials_settings.h"
#include "commands/series_display_settings.h"
#include "commands/solver_settings.h"
#include "core/numbers.h"
#include "kivran/real.h"

namespace kivran::commands {

// Two-dimensional domains and the 1D/2D linkage.
struct DomainSettings {
  std::int32_t two_d_domain_count = 0;
  PerDomain<std::string> two_d_domain_name{};  // 12 characters
  PerDomain<std::int32_t> domain_parent{};
  PerDomain<bool> domain_has_embedded{};
  bool embedded_domains = false;
  bool linkage_1d2d = false;
  PerDomain<std::string> subdomain_file{};
  PerDomain<real> cell_size_reduction_factor{};  // not reset by the commands
  // The plot-output domain lists of the time-step stages; -1 until they fill them.
  std::array<PerDomain<std::int32_t>, 2> plot_output_domain_lists{};
};

// Projection, GIS and grid options.
struct GisOptions {
  bool gis_project_path_relative = true;
  bool gis_layer_path_relative = true;
  std::int32_t shp_projection_check_method = 2;  // 1 SIMPLE, 2 PARSED
  bool fews_geodatum_given = false;
  std::string fews_geodatum;  // 100 characters
  std::int32_t projection_output_name = 1;  // 0 NONE, 1 UNIQUE, 2 PROJECTION
  real snap_tolerance = real(0.001);
};

// Selection modes of check files and output files.
enum FileSelectionMode : std::int32_t {
  kFilesUnset = -1,
  kFilesNone = 0,
  kFilesAll = 1,
  kFilesAllExcept = 2,
  kFilesOnly = 3,
  kFilesOnlyExcept = 4,
};

// Included files, control files, folders and check-file selection.
struct FileSettings {
  PerDomain<std::string> geometry_control_file{};
  bool uses_geometry_control_file = false;
  PerDomain<std::string> bc_control_file{};
  std::string bc_database_file;  // first-pass default
  bool write_x1d_check_files = false;
  bool verbose_on = false;
  bool verbose_not_low = false;
  bool verbose_high = false;
  std::string output_folder;  // first-pass default: the control file's folder
  std::int32_t output_file_mode = kFilesAll;  // first-pass default
  std::string output_file_exclude;  // 256 characters
  std::string output_file_include;
};

// Simulation pauses.
struct PauseSettings {
  bool simulation_pause = false;
  real simulation_pause_start = real(-99999.0);
  real simulation_pause_interval = real(0.0);
};

// Boundary event names and zero boundary flow.
struct BoundaryEventSettings {
  std::int32_t bc_event_source_count = 0;  // first-pass default
  std::array<std::string, kMaxEventSources> bc_event_source_text{};
  std::array<std::string, kMaxEventSources> bc_event_source_name{};
  std::string bc_event_name;
  bool bc_event_sources_used = false;
  bool bc_event_text_used = false;  // BC EVENT TEXT was met in this reading
  bool bc_zero_flow_start = false;
  bool bc_zero_flow_end = false;
};

// Simulation times and time steps.
struct TimeSettings {
  real time_series_output_start = real(-99999.0);
  real auto_terminate_start_time = real(-9.0e29);
  real end_after_maximum_start_time = real(-9.0e29);
  real start_time = real(0.0);
  real end_time = real(1.0);
  real end_after_maximum = real(-1.0);
  real end_after_maximum_tolerance = real(0.001);
  real maximum_courant_number = real(-1.0);
  real control_number_factor = real(1.0);
  real control_number_factor_nu = real(1.0);
  real control_number_factor_nc = real(1.0);
  real control_number_factor_nd = real(0.3);
  real control_number_factor_effective = real(1.0);
  real timestep_maximum = real(-1.0);
  real timestep_maximum_increase = real(1.005);
  real timestep_during_warmup = real(0.0);
  real timestep_minimum = real(-1.0);
  std::int32_t timestep_repeat = 10;
  real timestep = real(-1.0);
  PerDomain<real> domain_timestep{};
  bool timestep_is_initial = false;
};

// Iterations, 2D/2D links, sweep direction and warm-up.
struct IterationSettings {
  std::int32_t number_iterations = 2;
  std::int32_t number_2d2d_link_iterations = 1;  // first-pass default
  std::int32_t link_2d2d_approach = 4;  // 1..4: METHOD A..D
  bool link_2d2d_distribute_flow = true;
  real link_2d2d_velocity_head_factor = real(0.0);
  bool link_2d2d_velocity_head_negative = false;
  real link_2d2d_weighting_factor = real(1.0);
  real link_2d2d_global_stability_factor = real(1.0);
  bool first_sweep_automatic = false;
  std::array<real, 2> first_sweep_direction{real(1.0), real(1.0)};
  bool sweep_alternating = false;
  real warmup_time = real(0.0);
};

// Calibration points, input caches and mesh parts. The whole-model map output switch is
// zone 0's zone_defined.
struct CacheSettings {
  std::int32_t calibration_points_file_count = 0;
  std::array<std::string, kMaxCalibrationFiles> calibration_points_file{};
  bool xf_files = true;
  bool xf_files_boundaries = true;
  std::string xf_files_include_in_filename;  // 80 characters
  bool meshparts = false;
};

// Array limits and the 1D/2D link index (the first three are build defaults).
struct LimitSettings {
  std::int32_t maximum_points = 500000;
  std::int32_t maximum_vertices = 100000;
  std::int32_t maximum_1d_channels = 100000;
  std::int32_t maximum_2d_cells_linked_to_1d_node = 1000;
  bool index_1d2d_link = true;
};

// Output times that the interpretation pass bounds; their commands come with the output
// command families.
struct OutputTimingSettings {
  real time_series_output_interval = real(-1.0);  // seconds; -1 until the end stage completes it
  bool time_series_output_interval_given = false;
  real wind_output_start = real(-99999.0);
  real wind_output_interval = real(-1.0);
  // Whether any time-series output exists; set-up stage s2 turns them on when it finds one.
  bool time_series_output_found = false;
  bool time_series_netcdf_found = false;
};

// The control files of the optional modules and of the quadtree mesh. They are only named
// here; the end stage starts the modules and the quadtree set-up reads its file.
struct ModuleSettings {
  PerDomain<std::string> ad_control_file{};  // full path, 1000 characters
  PerDomain<bool> ad_domain{};  // the domain has an advection-dispersion control file
  bool ad_active = false;
  PerDomain<std::string> morphology_control_file{};
  PerDomain<bool> morphology_in_domain{};
  bool morphology_active = false;
  // Full path, or "SINGLE LEVEL" for a one-level quadtree mesh without a control file.
  std::string quadtree_control_file;
};

// One output zone; zone 0 is the whole model. The map-output fields join with the map-output
// command family.
struct OutputZone {
  std::string zone_name;  // 128 characters
  bool zone_defined = false;  // zone 0: map output of the whole model is written
  std::int32_t check_file_mode = kFilesUnset;
  std::string check_file_exclude;  // 256 characters
  std::string check_file_include;
  std::string zone_output_folder;
  ZoneMapOutput map;  // map-output formats, data types, timing and cut-offs of the zone
};

struct ControlSettings {
  // 1 classic, 2 grid solver, 3 quadtree solver (set only by the end stage). The legacy GPU
  // solver also selects 2 and is told apart by solver.gpu_solver.
  std::int32_t solver_select = 1;
  DomainSettings domains;
  GisOptions gis;
  FileSettings files;
  PauseSettings pauses;
  BoundaryEventSettings bc_events;
  TimeSettings times;
  IterationSettings iterations;
  CacheSettings caches;
  LimitSettings limits;
  OutputTimingSettings output_timing;
  ModuleSettings modules;
  MapOutputSettings map_output;
  SeriesDisplaySettings series_display;
  SolverSettings solver;
  HydraulicsSettings hydraulics;
  MaterialsSettings materials;
  InterfaceSettings interface;
  ExtrasSettings extras;
  EndStageSettings end_stage;
  EndChecksSettings end_checks;
  std::vector<OutputZone> zones = std::vector<OutputZone>(1);  // zones[0..n]
  std::int32_t output_zone_count() const { return static_cast<std::int32_t>(zones.size()) - 1; }
  OutputZone& zone(int z) { return zones.at(static_cast<std::size_t>(z)); }
  const OutputZone& zone(int z) const { return zones.at(static_cast<std::size_t>(z)); }
  bool& map_output_entire_model() { return zones.at(0).zone_defined; }
};

ControlSettings& control_settings();

// Program start: every record as built (map output of the whole model on, no zones beyond 0).
void reset_control_settings();

}  // namespace kivran::commands
