#pragma once
// Run settings: bed resistance, shallow-depth stability, negative depths, infiltration, flow
// constriction, wetting and drying, SX and HX links, hydraulic coefficients.
// Lengths are metres, or feet in a US customary run. The values here are those of program
// start; reset_hydraulics_commands() gives the defaults that follow the defaults level and
// the unit system.

#include <cstdint>
#include <string>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

namespace hydraulics_detail {
template <class T>
PerDomain<T> every_domain(T v) {
  PerDomain<T> a{};
  a.fill(v);
  return a;
}
}  // namespace hydraulics_detail

// Bed resistance options, shallow-depth stability, negative depths and infiltration.
struct StabilitySettings {
  // -1 Manning's n, -2 Manning's M, 0 Chezy, N > 0 Chezy recalculated every N steps; the
  // end stage turns it into the run's bed-resistance switches (and -1 into -3 when a
  // materials file gives the values).
  std::int32_t bed_resistance_code = -1;
  bool cell_sides_average_n = false;
  bool cell_sides_maximum_n = false;
  bool cell_sides_interrogate = true;
  bool depth_interpolation_spline_n = true;
  bool depth_interpolation_linear_n = false;
  bool shallow_depth_stability_limiter = true;
  real shallow_depth_stability_limiter_value = real(100000.0);
  real shallow_depth_stability_factor = real(0.0);  // 0 .. 10
  bool shallow_depth_stability_factor_given = false;
  real shallow_depth_stability_cutoff = real(0.0);  // length
  bool shallow_depth_stability_cutoff_given = false;
  bool shallow_depth_stability_method_a = false;
  bool negative_depth_method_b = true;
  real negative_depth_value = real(-0.1);  // length; always negative
  real negative_depth_value_2 = real(0.0);
  real negative_depth_value_3 = real(1.0);
  real negative_depth_value_4 = real(1.0);
  bool negative_depths_removed_from_water_level = true;
  bool ga_iterate = true;
  real ga_convergence_value = real(0.001);  // length, at least 1e-6
  std::int32_t ga_maximum_iterations = 10;  // at least 1
  std::int32_t soil_initial_loss = 1;       // 1 ignore material imperviousness, 2 use it
};

// Layered flow-constriction approaches.
enum LayeredFlcApproach : std::int32_t {
  kFlcCumulate = 0,
  kFlcPortion = 10,
  kFlcMethodC = 20,
  kFlcMethodD = 30,
  kFlcTmr = 100,
};

// Bed resistance and flow constriction.
struct ResistanceSettings {
  real depth_ripple_height_factor_limit = real(0.0);
  bool change_zero_material_values_to_one = false;
  bool fc_present = false;  // some domain reads flow-constriction layers
  PerDomain<bool> fc_layers_given{};
  PerDomain<std::int32_t> fc_state = hydraulics_detail::every_domain(std::int32_t{-1});  // 0: constrictions wanted
  real global_fc_ch_factor = real(0.8);
  std::int32_t layered_flc_default_approach = kFlcPortion;
  bool layered_flc_approach_given = false;
  // What the run is doing, for its status display; flow-constriction layers set it.
  std::string activity_label;
};

// SX cell storage approaches.
enum SxStorageApproach : std::int32_t {
  kSxStorageCellOnly = 0,
  kSxStorageGisObject = 2,
  kSxStorageNodeMaximum = 3,
  kSxStorageNodeAverage = 4,
};

// Wetting and drying, geometry checks, SX and HX links.
struct WettingSettings {
  // 0 on without cell side checks, 1 off, 2 on with cell side checks; the end stage turns it
  // into the wetting-and-drying switches.
  std::int32_t wet_dry_mode = 2;
  bool wet_dry_method_b = true;
  PerDomain<real> cell_wet_dry_depth = hydraulics_detail::every_domain(real(0.002));
  PerDomain<real> cell_side_wet_dry_depth = hydraulics_detail::every_domain(real(0.001));
  bool cell_wet_dry_depth_given = false;
  bool sx_zc_check = true;
  real sx_zc_check_limit = real(99999.0);  // no limit
  bool cell_side_check_method_b = true;
  real zpt_range_min = real(-9998.0);
  real zpt_range_max = real(99998.0);
  bool sx_head_adjustment = false;
  bool sx_flow_distribution_auto = true;
  bool sx_flow_distribution_cutoff = true;
  real sx_flow_distribution_cutoff_depth = real(0.005);
  bool sx_head_distribution_auto = true;
  bool sx_head_distribution_cutoff = true;
  real sx_head_distribution_cutoff_depth = real(0.0);
  std::int32_t sx_storage_approach = kSxStorageNodeAverage;
  real sx_storage_factor = real(1.0);
  real sx_storage_second_value = real(20.0);
  std::int32_t sx_node_cell_selection = 2;  // 1 METHOD A, 2 METHOD B
  real hx_additional_flc = real(0.0);
  bool hx_force_weir_equation = false;
  real hx_force_weir_value = real(0.002);
  bool hx_zc_check = true;
};

// Eddy viscosity formulations.
enum ViscosityFormulation : std::int32_t {
  kViscosityConstant = 0,
  kViscosityConstantVelocityDependent = 1,
  kViscositySmagorinsky = 2,
  kViscosityPrandtl = 3,
  kViscosityNonNewtonian = 4,
  kViscosityWu = 5,
};

// Grid output interpolation, free overfall, supercritical flow, weirs, viscosity, cell size
// and latitude.
struct CoefficientSettings {
  std::int32_t grid_output_interpolation = 0;  // 0 not given, 1 TIN, 2 CC EXCLUDE H, 3 CC ALL
  real free_overfall_factor = real(0.6);
  // 0 on without switching to and from weir flow, 1 off, 2 on with switching; the end stage
  // turns it into the free-overfall and weir switches.
  std::int32_t free_overfall_mode = 2;
  bool supercritical = true;
  bool supercritical_pre_2002_11 = false;
  real froude_check = real(1.0);
  bool froude_depth_adjustment = true;
  real global_weir_factor = real(1.0);
  real shallow_depth_weir_factor_multiplier = real(1.0);
  real shallow_depth_weir_factor_cutoff_depth = real(0.0);  // length
  std::int32_t viscosity_formulation = kViscositySmagorinsky;
  bool viscosity_formulation_given = false;
  bool viscosity_coefficient_given = false;
  real viscosity_coefficient = real(0.5);
  real viscosity_coefficient_2 = real(0.05);  // length^2 / s
  real viscosity_wu_n_limit = real(99.0);
  real prandtl_viscosity_coefficient = real(0.8);
  real non_newtonian_k = real(0.0);
  real non_newtonian_n = real(0.0);
  real non_newtonian_nu_low = real(0.0);
  real non_newtonian_nu_high = real(0.0);
  real non_newtonian_tau0 = real(0.0);
  // The grid solver's copy of the second coefficient.
  real velix_viscosity_coefficient_2 = real(0.05);
  bool viscosity_approach_method_b = true;
  bool viscosity_approach_given = false;
  PerDomain<real> cell_size{};  // 0: not given
  real latitude = real(0.0);    // degrees, negative south
};

struct HydraulicsSettings {
  StabilitySettings stability;
  ResistanceSettings resistance;
  WettingSettings wetting;
  CoefficientSettings coefficients;
};

}  // namespace kivran::commands
