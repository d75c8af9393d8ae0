#pragma once
// Run settings: model checks and 1D/2D interface options, boundary and cell-selection options,
// restart files, external 1D scheme layers and 1D link options, cyclone, wind and wave. The
// wind output times live with the other output times in OutputTimingSettings.

#include <cstdint>
#include <string>

#include "commands/settings_base.h"
#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::commands {

// An instability water level below this was not given: set-up derives one from the ground.
inline constexpr real kInstabilityLevelNotGiven = real(-99999.0);
// A start time or depth below this was not given.
inline constexpr real kNotGiven = real(-99999.0);

struct InterfaceSettings {
  // ---- model checks and 1D/2D interface options ----
  bool check_inside_grid = true;
  bool check_inside_grid_error = true;  // false: a failure is a warning
  bool reveal_1d_nodes = false;
  PerDomain<real> instability_water_level{};  // per 2D domain; kInstabilityLevelNotGiven until given
  bool hx_dry_1d_node_test = false;
  bool distribute_hx_flows = false;
  bool unused_hx_sx_connection_error = true;  // false: a warning
  bool null_cell_checks = false;
  // Codes that the end stage turns into switches.
  std::int32_t water_level_checks_code = 0;    // 0 on, 1 off
  std::int32_t extrapolate_heads_code = 0;     // 1 on, 0 off
  std::int32_t jolda_interface_head_code = 0;  // 0 average dynamic head, 1 static head, 2 varied cell by cell

  // ---- boundary and cell-selection options ----
  bool oblique_boundary_pre_2005_10_ah = false;
  bool oblique_boundary_centre_to_centre = false;  // false: nearest cells to the line
  bool boundary_treatment_method_b = false;        // false: method A
  // Boundary cell selection: A neither flag, B the first, C the second.
  bool boundary_cell_selection_b = false;
  bool boundary_cell_selection_c = true;
  real boundary_viscosity_factor = real(1.0);
  bool boundary_viscosity_factor_on = true;
  // HQ approach: A neither flag, B the first alone, C both.
  bool hq_boundary_approach_b = true;
  bool hq_boundary_approach_c = true;
  real hq_weighting_factor = real(1.0);  // 0.1 .. 1.0
  real rainfall_boundary_factor = real(1.0);
  bool rainfall_boundaries_stepped = true;  // false: smoothed
  bool rainfall_boundaries_time_centred = true;
  bool rainfall_gauges_one_per_cell = false;  // false: unlimited
  // Line cell selection: A neither flag, C the first alone, D both.
  bool line_cell_selection_c = true;
  bool line_cell_selection_d = true;
  bool inside_region_method_b = true;  // false: method A
  bool bc_wet_dry_pre_2005_11_af = false;
  real sa_minimum_depth = kNotGiven;  // length
  bool sa_proportion_to_depth = true;
  // Kept for the end stage.
  std::int32_t oblique_boundary_code = 1;  // 0 off, 1 on with method 1, 2 on with method 2
  bool oblique_boundary_method_given = false;
  bool boundary_viscosity_factor_given = false;

  // ---- restart files ----
  bool read_restart = false;
  std::string restart_file_2d;  // 1000 characters; kept from program start, not reset
  std::string restart_file_1d;  // the 2D name with ".jrf" in place of its extension
  std::int32_t write_restart_file_version = 2;  // the build default of the run
  real write_restart_start_time = kNotGiven;    // hours
  real write_restart_interval = real(0.0);      // hours
  bool write_restart_include_time = true;       // false: each file overwrites the last
  bool write_restart_requested = false;         // a start time or an interval was given

  // ---- external 1D scheme layers and 1D link options ----
  std::int32_t x1d_count = 0;       // external 1D nodes and channels counted, for sizing
  std::int32_t wll_line_count = 0;  // WLL lines counted
  std::int32_t wll_region_count = 0;
  std::int32_t max_wll_points = 3;  // points of the longest WLL
  bool wll_present = false;
  std::int32_t ulma_link_approach = 1;  // 1 method A, 2 method B
  bool assign_flow_to_upstream_1d_node = true;

  // ---- cyclone, wind and wave ----
  bool cyclone = false;
  bool cyclone_no_pressure = false;
  bool cyclone_no_wind = false;
  std::int32_t cyclone_track_point_count = 0;
  bool gridded_rainfall = false;
  real density_of_air = real(1.25);      // kg/m3 or lb/ft3
  real density_of_water = real(1025.0);  // kg/m3 or lb/ft3
  real wind_wave_shallow_depth_lower = real(0.2);
  real wind_wave_shallow_depth_upper = real(1.0);
  real wind_wave_shallow_depth_range = real(0.8);  // at least 0.001
  real wave_period = real(0.0);                    // seconds
  std::int32_t wave_radiation_stresses_code = 0;   // 1 on, 0 off; the end stage turns it into a switch
};

// The readers of other subsystems that these commands call. Each is installed by its own
// subsystem at program start; a command that needs one that is not installed ends the run
// with a numbered message. Every reader writes its own numbered messages and sets `error`.
struct InterfaceHooks {
  // The nodes, and the channel lines with their end nodes, of an external 1D scheme layer;
  // `x1d_count` counts what they find for the sizing of the 1D tables.
  void (*read_x1d_nodes)(int log_unit, const std::string& layer, const std::string& control_folder,
                         std::int32_t& x1d_count, bool& error) = nullptr;
  void (*read_x1d_channels)(int log_unit, const std::string& layer, const std::string& control_folder,
                            std::int32_t& x1d_count, bool& error) = nullptr;
  // The WLL lines and WLL regions of a layer, counted. `value` is the command's value as
  // written: the reader resolves it against the control folder itself.
  void (*read_wll_layer)(int log_unit, const std::string& value, const std::string& control_folder,
                         std::int32_t& wll_line_count, std::int32_t& max_wll_points,
                         std::int32_t& wll_region_count, bool& error) = nullptr;
  // The cyclone track line and its timed points; `track_point_count` counts them.
  void (*read_cyclone_track)(int log_unit, const std::string& layer, const std::string& control_folder,
                             std::int32_t& track_point_count, bool& error) = nullptr;
};
InterfaceHooks& interface_hooks();
KIVRAN_SERVICES(interface_hooks, read_x1d_nodes, read_x1d_channels, read_wll_layer, read_cyclone_track)
void reset_interface_hooks();

}  // namespace kivran::commands
