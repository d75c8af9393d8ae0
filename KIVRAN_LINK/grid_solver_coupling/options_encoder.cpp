/*
 * Fills the option records in layers: the options common to both meshes are worked out first from
 * the settings and a mesh description, then the grid solver's own options are added around them.
 * Replacement of single slots by development parameters works on a record already filled, so it
 * has to run last or its values would be overwritten. The settings are not just read: step limits
 * left near zero receive their defaults there, and tracer mass output is switched off in them when
 * sub-grid sampling is on.
 */
#include "grid_solver_coupling/options_encoder.h"

#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "core/numbers.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/velix_handover.h"

// Module data: none.

namespace kivran::grid_solver_coupling {

namespace {

// One material with a positive id and either loss above its scaled threshold is enough. An initial
// loss of 0.001 scales to 1 and counts; 0.00000005 scales to 0.00005 and does not. A null list
// means no losses.
bool any_material_loss(const std::vector<VelixMaterial>* materials) {
  if (materials == nullptr) return false;
  return std::any_of(materials->begin(), materials->end(), [](const VelixMaterial& m) {
    return m.id > 0 && (m.initial_loss * 1000.0 > 0.0001 || m.continuing_loss * 3600000.0 > 0.0001);
  });
}

}  // namespace

// Chooses by the formulation code of the settings, not by the translated code handed to the
// solver. With formulation 0 and a first coefficient of 0.5, the pair is 0 and 0.5 when the
// constant stands alone; otherwise it is 0.5 and the second coefficient.
void viscosity_pair(const VelixSettings& s, bool constant_alone, double& first, double& second) {
  if (s.viscosity_formulation == 3) {
    first = s.prandtl_1, second = s.prandtl_2;
  } else if (s.viscosity_formulation == 4) {
    first = s.nn_k, second = s.nn_n;
  } else if (s.viscosity_formulation == 0 && constant_alone) {
    first = 0.0, second = s.viscosity_1;
  } else {
    first = s.viscosity_1, second = s.viscosity_2;
  }
}

SharedSolverOptions shared_solver_options(VelixSettings& s, const MeshOptionSources& mesh,
                                          const ImpossibleSetting& impossible) {
  SharedSolverOptions o;
  o.verbose = s.verbose;
  o.units = s.us_units ? 1 : 0;
  o.temporal_scheme = s.temporal_scheme;
  o.display_interval = s.display_interval;
  o.timestep_repeats = s.timestep_repeat;
  o.spatial_order = mesh.spatial_order;
  o.nan_count = 1;
  o.adaptive = s.control_number_factor > 0.0001 ? 1 : 0;
  o.store_maximums = s.store_maximums ? 1 : 0;
  o.infiltration = mesh.soils ? 1 : 0;
  o.gridded_rain = s.gridded_rainfall ? 1 : 0;
  o.external_stress = s.external_stress ? 1 : 0;
  o.area_width_loss = mesh.area_width_loss ? 1 : 0;
  o.mass_balance = s.mass_balance ? 1 : 0;
  o.material_losses = any_material_loss(mesh.materials) ? 1 : 0;
  o.time_cutoffs = mesh.time_cutoffs;
  o.cumulative_rain = mesh.cumulative_rain ? 1 : 0;
  o.plot_output_times = mesh.plot_output_times;
  o.viscosity_formulation = solver_options::viscosity_code(s.viscosity_formulation);
  o.scalar_maxima = mesh.scalar_maxima;
  o.vector_maxima = mesh.vector_maxima;
  // Only codes 1 and 2 are possible, and they are handed over as 0 and 1. The callback is expected
  // not to return: if it did, filling would go on with the bad code less one.
  if (s.maximums_track_time != 1 && s.maximums_track_time != 2)
    impossible("Should not be here [" + std::string(mesh.library) + " iParams(28)]");
  o.time_of_maximum = s.maximums_track_time - 1;
  o.minimum_dt = s.minimum_dt_output ? 1 : 0;
  o.one_d_nodes = s.n_1d_nodes;
  if (s.soil_initial_loss != 1 && s.soil_initial_loss != 2) impossible("Should not be here [VELIX_initialise iParams(31)]");
  o.soil_impervious = s.soil_initial_loss - 1;
  o.sgs = mesh.sgs ? 1 : 0;
  o.viscosity_approach = s.viscosity_method_b ? 1 : 0;
  o.boundary_approach = s.boundary_approach >= 2 ? 1 : 0;
  o.mannings_depth_approach = s.mannings_depth_approach;
  o.sgs_infiltration_approach = s.sgs_infiltration_approach;
  o.sgs_negative_rain_approach = s.sgs_negative_rainfall_approach;
  o.infiltration_drying_approach = s.infiltration_drying_approach;
  o.spatial_weir_factors = s.spatial_weir_factors ? 1 : 0;
  o.groundwater_advection = s.groundwater_advection ? 1 : 0;
  // Depth output 1 gives the first approach, 2 to 5 the second, and other codes 0. The velocity
  // setting picks the family: depth output 3 becomes 2 with cell averaging and 22 without it. When
  // sub-grid sampling is off, the record's default stays.
  if (mesh.sgs) {
    const int c = s.sgs_depth_output;
    const bool mid = c >= 2 && c <= 5;
    if (s.sgs_velocity_cell_average)
      o.sgs_hazard_depth_approach = c == 1 ? 1 : mid ? 2 : 0;
    else
      o.sgs_hazard_depth_approach = c == 1 ? 11 : mid ? 22 : 0;
  }
  o.dry_face_inertia_approach = s.dry_face_inertia_approach == 2 ? 1 : 0;

  o.wet_dry_depth = s.wet_dry_depth;
  viscosity_pair(s, mesh.constant_viscosity_alone, o.viscosity_1, o.viscosity_2);
  o.start_time = s.start_time * 3600.0;
  // With a control number in force, the given step is cut to a tenth, so 2.0 starts at 0.2, unless
  // the settings say that it already is the initial step. A fixed step is passed unchanged.
  o.timestep = s.control_number_factor >= 0.0001 && !s.timestep_is_initial ? s.timestep / 10.0 : s.timestep;
  o.control_number_factor = s.control_number_factor;
  // A minimum below 0.000001 counts as not given. Outside US units a smallest cell of 10 gives
  // 0.05, while one of 50 would give 0.25 and is capped at 0.1. The result is stored in the
  // settings, so a later call finds it as if given and does not derive it again.
  if (s.timestep_minimum < 0.000001)
    s.timestep_minimum = std::min(0.1, mesh.smallest_cell / (s.us_units ? 656.1666666 : 200.0));
  o.timestep_minimum = s.timestep_minimum;
  // Never below the wet/dry depth, even if the settings ask for less.
  o.sa_minimum_depth = std::max(s.sa_minimum_depth, s.wet_dry_depth);
  // Settings hold hours and the options seconds. Output cannot start before the run does: a start
  // at 1 h with output from 0 h gives 3600.
  o.plot_output_start = std::max(s.start_time, s.plot_output_start) * 3600.0;
  // With no interval given, a single one spans the whole run. The given interval is already in
  // seconds and is not scaled.
  o.plot_output_interval =
      s.plot_output_interval > 0.0001 ? s.plot_output_interval : (s.end_time - s.start_time) * 3600.0;
  o.ht_form_loss = 0.0;
  o.boundary_viscosity_factor = s.boundary_viscosity_factor;
  o.water_density = s.us_units ? s.water_density * 0.03108095003694478 : s.water_density;
  o.wind_wave_depth_1 = s.wind_wave_depths[0];
  o.wind_wave_depth_2 = s.wind_wave_depths[1];
  if (s.viscosity_formulation == 4) {
    o.tau0 = s.nn_tau0;
    o.mu_low = s.nn_mu_low;
    o.mu_high = s.nn_mu_high;
  }
  o.nu_limit = s.control_number_factors[0];
  o.nc_limit = s.control_number_factors[1];
  o.nd_limit = s.control_number_factors[2];
  o.sgs_min_area_ratio = s.sgs_min_area_ratio;
  o.max_velocity_cutoff_depth = s.max_velocity_cutoff_depth;
  // Older defaults allow a step as long as the run, so in effect no limit. From 202010 on it is
  // the smallest cell divided by the wave speed at the wet/dry depth: a cell of 10, gravity 9.81
  // and depth 0.002 give about 71.4 s. Like the minimum, it is stored back.
  if (s.timestep_maximum < 0.000001)
    s.timestep_maximum = s.defaults_version < 202010 ? (s.end_time - s.start_time) * 3600.0
                                                     : mesh.smallest_cell / std::sqrt(s.gravity * s.wet_dry_depth);
  o.timestep_maximum = s.timestep_maximum;
  o.weir_c1 = s.velix_weir_factors[0];
  o.weir_c2 = s.velix_weir_factors[1];
  o.global_weir_factor = s.global_weir_factor;
  // The factor has effect only under approach 2; otherwise 0 is passed, whatever the settings
  // hold.
  o.soil_negative_rain_factor = s.soil_negative_rainfall_approach == 2 ? s.soil_negative_rainfall_factor : 0.0;
  o.wu_mannings_limit = s.wu_n_limit;
  return o;
}

GridSolverOptions velix_options(VelixModel& m, const BcFlags& flags) {
  VelixSettings& s = m.settings;
  const VelixDomain& d = m.domain;
  // Must precede the filling of the options. The flags are cleared in the model's own settings, so
  // whoever reads them afterwards sees the output as off.
  if (s.ad_on && s.sgs && (s.ad_mass_output[0] || s.ad_mass_output[1])) {
    core::post_message(1, "WARNING 4016 - AD mass output not yet supported when running with SGS On");
    s.ad_mass_output[0] = s.ad_mass_output[1] = false;
  }
  // The mesh description borrows the model's material list by pointer, which is enough since it is
  // used only within this call.
  const MeshOptionSources mesh{
      .library = "VELIX_initialise",
      .spatial_order = s.solution_order,
      .plot_output_times = s.plot_output_times + 5,
      .soils = d.soils,
      .area_width_loss = d.srf_present || d.cwf_present || d.flc_present || !d.layered_fc.empty(),
      .cumulative_rain = s.cumulative_rainfall,
      .sgs = s.sgs,
      .time_cutoffs = static_cast<std::int32_t>(d.time_cutoffs.size()),
      .scalar_maxima = static_cast<std::int32_t>(d.scalar_maxima.size()),
      .vector_maxima = static_cast<std::int32_t>(d.vector_maxima.size()),
      .smallest_cell = std::min(s.cell_size[0], s.cell_size[1]),
      .constant_viscosity_alone = true,
      .materials = &d.materials,
  };
  GridSolverOptions o;
  // Assigns just the shared base part of the record; the grid's own members keep their defaults
  // until set below. An impossible code is written out before the exit is called.
  static_cast<SharedSolverOptions&>(o) = shared_solver_options(s, mesh, [](const std::string& line) {
    both(line, false);
    gis::gisExits();
  });
  s.maximum_output_flags[0] = s.maximum_output_flags[1] = s.store_maximums;
  // Rows go with y and columns with x: the first cell size belongs to ny and the second to nx.
  // Swapping one pair without the other would distort any grid whose cells are not square.
  o.ny = d.ni;
  o.nx = d.nj;
  o.spatial_scheme = s.spatial_scheme;
  o.hydrograph_indexing = flags.indexing ? 1 : 0;
  o.hydrograph_weighting = flags.weighting ? 1 : 0;
  o.cell_dy = s.cell_size[0];
  o.cell_dx = s.cell_size[1];
  if (s.ad_on) {
    o.tracer = 1;
    o.ad_kl = s.ad_kl;
    o.ad_kt = s.ad_kt;
  }
  return o;
}

// Slots are counted from 1, as in the lines written. A position may carry both an integer and a
// real replacement, since the two sets are tested separately. With the switch off, neither the
// record nor the output is touched.
template <class Options>
void replace_development_options(Options& o, const VelixSettings& s, const std::function<void(const std::string&)>& line) {
  if (!s.dev_params_on) return;
  line("Setting VELIX development testing parameters");
  for (int k = 1; k <= solver_options::kSlots; ++k) {
    const std::size_t q = core::index0(k);
    if (s.int_param_set[q]) {
      solver_options::replace_integer(o, k, s.int_param[q]);
      line("Replacing iParams(" + detail::itxt(k) + ") with a value of " + detail::itxt(s.int_param[q]));
    }
    if (s.real_param_set[q]) {
      solver_options::replace_real(o, k, s.real_param[q]);
      line("Replacing fParams(" + detail::itxt(k) + ") with a value of " + detail::rtxt(s.real_param[q]));
    }
  }
}

// The template's body is visible only here and the header declares these instances extern, so a
// further options type needs its own instantiation in both places to link.
template void replace_development_options(GridSolverOptions&, const VelixSettings&,
                                          const std::function<void(const std::string&)>&);
template void replace_development_options(QuadtreeSolverOptions&, const VelixSettings&,
                                          const std::function<void(const std::string&)>&);

}  // namespace kivran::grid_solver_coupling
