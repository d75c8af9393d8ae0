#pragma once
// Run settings that the end stage derives after the last control line: the switches the
// solvers read, turned from the small codes the hydraulic commands store; the output and
// wind counts; the output folders and prefixes of every zone; restart, rainfall-loss and
// maxima completions. Nothing here is set by a command; every value holds its program-start
// state until the end stage runs.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::commands {

// The codes the hydraulic commands stored, as the end stage settled them; the settings
// summary writes its options from these.
struct HydraulicSwitchCodes {
  std::int32_t wet_dry_mode = 2;                  // 0 on without side checks, 1 off, 2 on
  std::int32_t bed_resistance_code = -1;          // -1 n, -2 M, -3 n from materials, >= 0 Chezy
  std::int32_t wave_radiation_stresses_code = 0;  // 1 on
  std::int32_t water_level_checks_code = 0;       // 1 off
  std::int32_t extrapolate_heads_code = 0;        // 1 on
  std::int32_t jolda_interface_head_code = 0;     // 0 average dynamic, 1 static, 2 variable dynamic
  std::int32_t oblique_boundary_code = 0;         // 0 off, 1 method 1, 2 method 2
  std::int32_t free_overfall_mode = 2;            // 0 on without weirs, 1 off, 2 on with weirs
  std::int32_t viscosity_formulation = 2;         // ViscosityFormulation
  std::int32_t output_format_code = 0;            // -1 GUX with land elements, 0 without
};

// Maxima and minima a zone tracks.
enum ZoneExtremaMode : std::int32_t {
  kExtremaNone = 0,
  kExtremaMaxima = 1,
  kExtremaMinima = 2,
  kExtremaBoth = 3,
};

inline constexpr int kMapOutputSwitchBlock = 10;

struct EndStageSettings {
  HydraulicSwitchCodes codes;

  // ---- hydraulic switches ----
  bool wetting_and_drying_on = true;
  bool dry_side_wall_checks = true;
  bool chezy_recalculate = false;
  bool chezy = false;
  bool manning_m = false;
  bool manning_n_from_materials = false;  // the quadtree set-up reads this copy too
  std::int32_t bed_resistance_code = -1;  // the time loop's copy
  bool wave_radiation_stresses_on = false;
  bool water_level_checks = true;
  bool extrapolate_heads_on = false;
  bool average_dynamic_head_on = true;
  bool static_head_on = false;
  bool oblique_method_1 = false;
  bool oblique_method_2 = false;
  bool free_overfall_on = true;
  bool weirs_on = true;  // the geometry reader's weir flag as well
  bool velocity_dependent_viscosity = true;
  bool smagorinsky = true;
  bool prandtl = false;
  bool non_newtonian = false;
  bool wu_viscosity = false;
  bool gux_with_land_output = false;
  bool depth_error_reporting = true;
  // The block of map-output switches the first pass also clears.
  std::array<bool, kMapOutputSwitchBlock> map_output_switches{};

  // ---- maxima and minima ----
  bool maxima = true;  // the run's current switches: zone 0's
  bool minima = false;
  std::vector<std::int32_t> zone_extrema_mode;  // per zone 0..n
  bool any_zone_maxima = false;
  bool any_zone_minima = false;
  real last_maximum_time = real(0.0);  // hours

  // ---- plot and wind output ----
  bool time_series_output_interval_defaulted = false;  // no interval was given
  std::int32_t time_series_output_count = 0;
  std::int32_t wind_output_count = 0;

  // ---- output naming ----
  std::vector<std::string> zone_output_prefix;           // per zone 0..n: folder and file-name prefix
  std::vector<bool> zone_uses_default_folder;            // per zone 0..n
  std::string output_prefix;                             // zone 0's

  // ---- restart, rainfall losses ----
  std::int32_t read_restart_file_version = 0;
  bool write_restart = false;
  bool use_material_losses_for_global_rainfall = false;
};

}  // namespace kivran::commands
