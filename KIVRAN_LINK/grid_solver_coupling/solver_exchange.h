#pragma once
// How the engine reaches the grid solver library: one table of the library's exports with
// the exported header's argument types (8-byte reals where the library fixes them, the
// build's real elsewhere). The engine calls the library only through this table, so a test
// can put a recording stand-in in its place and read back what was handed over.

#include <cstddef>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::grid_solver_coupling {

struct SolverExchange {
  void (*set_log_filename)(const char* name, std::size_t length) = nullptr;
  void (*dll_version)(int* major, int* minor, int* patch) = nullptr;
  void (*set_timestep_history_filename)(const char* name, std::size_t length) = nullptr;
  void (*check_gpus)(int* count) = nullptr;
  void (*set_hardware)(int* hardware, int* count, int* peer, int* ids, double* weights, int* err) = nullptr;
  void (*initialise_model)(int* int_options, real* real_options, int* err) = nullptr;
  void (*set_zhuv)(real* zc, real* zu, real* zv, real* zh, real* h, real* u, real* v, int* err) = nullptr;
  void (*add_plot_output)(int* n, int* i, int* j, int* kind, int* err) = nullptr;
  void (*add_material_type)(real* fraction_impervious, real* n, real* ks, real* kappa, real* initial_loss,
                            real* continuing_loss, real* depths, real* n_values, int* err) = nullptr;
  void (*set_material_id_layer)(int* cell, int* u_face, int* v_face, int* err) = nullptr;
  void (*set_mannings_n_layer)(real* n_u, real* n_v, int* err) = nullptr;
  void (*set_storage_reduction_factor)(real* factors, int* err) = nullptr;
  void (*set_flow_constriction_factors)(real* u, real* v, int* err) = nullptr;
  void (*set_uv_form_loss_coeff)(real* u, real* v, int* err) = nullptr;
  void (*set_soil_capacity)(real* capacity, int* err) = nullptr;
  void (*add_soil_type)(int* type, real* params, int* err) = nullptr;
  void (*set_soil_id_layer)(int* soil, int* err) = nullptr;
  void (*hazard_thresholds)(int* index, real* threshold, int* err) = nullptr;
  void (*add_var_form_loss_coeff)(int* n, int* m, int* nn, int* type, real* h, real* ad, real* fl,
                                  int* err) = nullptr;
  void (*add_var_z)(int* n, int* m, int* nn, int* type, real* tv, real* z, int* err) = nullptr;
  void (*add_scalar_maximum)(int* descriptor, real* params, int* err) = nullptr;
  void (*add_vector_maximum)(int* descriptor, real* params, int* err) = nullptr;
  void (*add_boundary_levelgraph)(int* kind, int* interpolation, int* n, real* x, real* values, int* trigger,
                                  int* direction, real* trigger_value, int* err) = nullptr;
  void (*add_hydrograph)(int* kind, int* interpolation, int* n, real* x, real* values, int* trigger,
                         int* direction, real* trigger_value, int* err) = nullptr;
  void (*add_pit_discharge_curve)(int* n, real* depths, real* flows, real* coefficient, int* err) = nullptr;
  void (*set_active_layer)(int* codes, int* err) = nullptr;
  void (*set_stream_order)(int* orders, int* err) = nullptr;
  void (*add_hydrograph_map)(int* numbers, int* err) = nullptr;
  void (*add_hydrograph_weights)(real* weights, int* err) = nullptr;
  void (*add_pipe_networks_type0)(int* n, int* i, int* j, int* curve, int* source_i, int* source_j,
                                  int* err) = nullptr;
  void (*set_uniform_shear_stress)(int* n, real* t, real* tau_x, real* tau_y, int* err) = nullptr;
  void (*pre_run)(real* zc, int* err) = nullptr;
  // Evaluation groups, tracer graphs, virtual pipes, SX and HX links, sub-grid tables, the
  // output depth adjustment, weir factors and the tracer's start field.
  void (*add_evaluation_group)(int* n, int* kind, int* i, int* j, real* weight, real* reference, real* a, real* b,
                               int* type, int* err) = nullptr;
  void (*add_boundary_tracergraph)(int* kind, int* interpolation, int* n, real* x, real* values, int* trigger,
                                   int* direction, real* trigger_value, int* err) = nullptr;
  void (*add_tracergraph)(int* kind, int* interpolation, int* n, real* x, real* values, int* trigger,
                          int* direction, real* trigger_value, int* err) = nullptr;
  void (*add_pipe_networks_type1)(int* n, int* network, int* pit, int* i, int* j, int* curve, real* multiplier,
                                  real* outlet_factor, real* ordering_level, real* inlet_grade, int* err) = nullptr;
  void (*add_sx)(int* n, int* i, int* j, int* node, int* err) = nullptr;
  void (*add_hx)(int* n, int* i, int* j, int* node, int* type, real* fx, real* fy, int* err) = nullptr;
  void (*set_sgs_data)(real* zc1, real* zc2, real* zc3, real* zc4, real* zu1, real* zu2, real* zu3, real* zu4,
                       real* zu5, real* zu6, real* zu7, real* zv1, real* zv2, real* zv3, real* zv4, real* zv5,
                       real* zv6, real* zv7, int* err) = nullptr;
  void (*set_sgs_mannings_n)(real* zu8, real* zu9, real* zu10, real* zu11, real* zv8, real* zv9, real* zv10,
                             real* zv11, int* err) = nullptr;
  void (*add_zadj)(real* z_adj, int* err) = nullptr;
  void (*set_spatial_wrf)(real* u, real* v, int* err) = nullptr;
  void (*set_b)(real* b, int* err) = nullptr;
  // The level at which a cell's wet-area fraction reaches `fraction` (8-byte scalars).
  double (*sgs_z_area_frac)(const double* z_min, const double* v_max, const double* c0, const double* c1,
                            const double* c2, const double* fraction, double* level) = nullptr;
  // Result pulls and the stepping, for the tests that compare the engine's fields with the
  // library's and the run driver.
  void (*pull_z)(real* zc, real* zu, real* zv, real* zh) = nullptr;
  void (*pull_huv)(real* h, real* u, real* v) = nullptr;
  void (*pull_manning_n)(real* n_u, real* n_v) = nullptr;
  void (*run_model)(double* t_end, double* po_values, double* t_max, double* dt_run, int* err) = nullptr;
  void (*pull_evaluation_groups)(real* values, int* second) = nullptr;
  void (*pull_b)(real* b) = nullptr;
  void (*finalise)() = nullptr;
  // The coupled run: statistics, restart files, the 1D/2D exchanges, gridded rainfall and
  // the end-of-run reception.
  void (*run_stats)(int* counts, double* stats, double* device_loads) = nullptr;
  void (*save_restart)(char* name, int* err, std::size_t length) = nullptr;
  void (*load_restart)(char* name, int* ny, int* nx, double* time, real* dt_star, int* load_elevations, int* err,
                       std::size_t length) = nullptr;
  void (*pull_sx_depths)(real* depth, real* face_flows, real* concentration) = nullptr;
  void (*push_sx_sources)(real* flow, real* concentration) = nullptr;
  void (*pull_hx_sources)(real* inflow) = nullptr;
  // Each HX cell's mean net inflow over the exchange just run, as the steps moved the water.
  void (*pull_hx_exchange_inflows)(real* inflow) = nullptr;
  void (*push_hx_levels)(real* level) = nullptr;
  void (*pull_pipe_outflows)(real* outflow) = nullptr;
  // Each pits-and-drains point's volume drained since the last pull (m3), the tally then reset.
  void (*pull_drained_volumes)(double* volume) = nullptr;
  // The virtual pipes' pits: rows and samples, then per row its network, pit, flow extremes
  // and their times, and its level and flow at every sample (row by row).
  void (*get_pipe_flow_data_size)(int* rows, int* samples) = nullptr;
  void (*get_pipe_flow_data)(int* network, int* pit, double* min_flow, double* min_time, double* max_flow,
                             double* max_time, double* levels, double* flows) = nullptr;
  void (*pull_eval_groups)(real* values, int* index) = nullptr;
  void (*push_varz_levels)(real* levels) = nullptr;
  void (*set_gridded_rainfall)(real* rainfall, int* err) = nullptr;
  void (*set_gridded_shear_stress)(real* time, real* tau_x, real* tau_y, int* err) = nullptr;
  void (*pull_h_ave)(real* h_ave) = nullptr;
  // Fields of the map output types: rainfall rate and total, smallest step, material loss,
  // viscosity coefficient, net source rate.
  void (*pull_rf)(real* rf) = nullptr;
  void (*pull_cr)(real* cr) = nullptr;
  void (*pull_dt_min)(real* dt_min) = nullptr;
  void (*pull_cml)(real* cml) = nullptr;
  void (*pull_nut)(real* nut) = nullptr;
  void (*pull_ss)(real* ss) = nullptr;
  // The soils' cumulative infiltration, residual capacity and infiltration rate; the bed
  // shear stress (below the cut-off depth scaled down with the depth).
  void (*pull_ciscir)(real* ci, real* sc, real* ir) = nullptr;
  void (*pull_bed_shear_stress)(real* cutoff_depth, real* tau) = nullptr;
  void (*get_nan_count)(int* counts) = nullptr;
  void (*get_maximums)(real* level, real* time) = nullptr;
  void (*get_hazard_exceedance)(int* index, real* first, real* duration) = nullptr;
  void (*get_scalar_maximum)(int* index, real* maximum, real* time) = nullptr;
  void (*get_vector_maximum)(int* index, real* u, real* v, real* time) = nullptr;
};

// The table in use: the library's own exports unless a test put another in place.
SolverExchange& solver_exchange();
KIVRAN_SERVICES(solver_exchange, set_log_filename, dll_version, set_timestep_history_filename, check_gpus,
                set_hardware, initialise_model, set_zhuv, add_plot_output, add_material_type,
                set_material_id_layer, set_mannings_n_layer, set_storage_reduction_factor,
                set_flow_constriction_factors, set_uv_form_loss_coeff, set_soil_capacity, add_soil_type,
                set_soil_id_layer, hazard_thresholds, add_var_form_loss_coeff, add_var_z, add_scalar_maximum,
                add_vector_maximum, add_boundary_levelgraph, add_hydrograph, add_pit_discharge_curve,
                set_active_layer, set_stream_order, add_hydrograph_map, add_hydrograph_weights,
                add_pipe_networks_type0, set_uniform_shear_stress, pre_run, add_evaluation_group,
                add_boundary_tracergraph, add_tracergraph, add_pipe_networks_type1, add_sx, add_hx,
                set_sgs_data, set_sgs_mannings_n, add_zadj, set_spatial_wrf, set_b, sgs_z_area_frac, pull_z,
                pull_huv, pull_manning_n, run_model, pull_evaluation_groups, pull_b, finalise, run_stats,
                save_restart, load_restart, pull_sx_depths, push_sx_sources, pull_hx_sources, pull_hx_exchange_inflows,
                push_hx_levels,
                pull_pipe_outflows, pull_drained_volumes, get_pipe_flow_data_size, get_pipe_flow_data, pull_eval_groups, push_varz_levels, set_gridded_rainfall,
                set_gridded_shear_stress, pull_h_ave, pull_rf, pull_cr, pull_dt_min, pull_cml, pull_nut, pull_ss,
                pull_ciscir, pull_bed_shear_stress,
                get_nan_count, get_maximums, get_scalar_maximum, get_vector_maximum, get_hazard_exceedance)
// The library's exports.
SolverExchange velix_library_exchange();

// The library the coupling step advances in the current run (its steps, statistics, restart
// files and evaluation groups): the table above unless the run chose a record of its own at
// its start, as a quadtree run chooses its library's. Choosing changes neither record, so a
// grid-solver run after a quadtree run in one process steps the grid solver library again.
SolverExchange& stepping_exchange();
void select_stepping_exchange(SolverExchange* record);  // nullptr: the table above

}  // namespace kivran::grid_solver_coupling
