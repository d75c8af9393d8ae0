#pragma once
// How the engine reaches the quadtree library during a run: one table of the library's
// run-time exports (stepping, statistics, restart files, result pulls, gridded rainfall, the
// virtual pipes and their results, finalise) with the exported header's argument types. The
// run calls the library only through this table, so a test can put a recording stand-in in
// its place and read back what was asked.

#include <cstdint>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::quadtree_coupling {

using kivran::real;

struct OrtisRunLibrary {
  void (*run_model)(double* t_end, double* plot_output, double* t_last_max, double* advanced,
                    std::int32_t* error) = nullptr;
  void (*run_stats)(std::int32_t* stats, double* out) = nullptr;
  void (*save_restart)(const char* name, std::int32_t* error, std::int32_t length) = nullptr;
  void (*load_restart)(const char* name, std::int32_t* n_cells, std::int32_t* n_ufaces, std::int32_t* n_vfaces,
                       real* time, real* dt_star, std::int32_t* load_z, std::int32_t* error,
                       std::int32_t length) = nullptr;
  void (*pull_cell_zhuv)(real* z, real* h, real* u, real* v) = nullptr;
  void (*pull_uface_zu)(real* z, real* u) = nullptr;
  void (*pull_vface_zv)(real* z, real* v) = nullptr;
  void (*pull_cell_nut)(real* nut) = nullptr;
  void (*pull_ciscir)(real* ci, real* residual, real* ir) = nullptr;
  void (*pull_rf)(real* rf) = nullptr;
  void (*pull_cr)(real* cr) = nullptr;
  void (*pull_cml)(real* cml) = nullptr;
  void (*pull_dt_min)(real* dt_min) = nullptr;
  void (*pull_mannings_n)(real* cell_n, real* u_n, real* v_n) = nullptr;
  void (*pull_cell_h_ave)(real* h_ave) = nullptr;
  void (*pull_nan_count)(std::int32_t* counts) = nullptr;
  // A group's point count, reduction, elements, weights, reference levels, layer levels and
  // factors (three per point), quantity codes and error code.
  void (*add_evaluation_group)(std::int32_t* n, std::int32_t* reduction, std::int32_t* elements, double* weights,
                               double* references, double* layer_levels, double* layer_factors, std::int32_t* codes,
                               std::int32_t* error) = nullptr;
  void (*pull_evaluation_groups)(double* values, std::int32_t* indices) = nullptr;
  void (*set_gridded_rainfall)(real* rainfall, std::int32_t* error) = nullptr;
  void (*add_pit_discharge_curve)(std::int32_t* n, double* depths, double* flows, double* coefficient,
                                  std::int32_t* error) = nullptr;
  void (*add_pipe_networks_type1)(std::int32_t* n, std::int32_t* network, std::int32_t* channel,
                                  std::int32_t* cell, std::int32_t* curve, double* effective_count,
                                  double* value1, double* value2, double* node_value, std::int32_t* error) = nullptr;
  void (*pipe_flow_data_size)(std::int32_t* n_pits, std::int32_t* n_times) = nullptr;
  void (*pull_pipe_flow_data)(std::int32_t* network, std::int32_t* channel, real* min_flow, real* min_time,
                              real* max_flow, real* max_time, real* level, real* flow) = nullptr;
  void (*pull_maximums)(real* level, real* u, real* v, real* time_level, real* time_velocity) = nullptr;
  void (*pull_scalar_maximum)(std::int32_t* index, real* maximum, real* time) = nullptr;
  void (*pull_vector_maximum)(std::int32_t* index, real* u, real* v, real* time) = nullptr;
  void (*pull_hazard_exceedance)(std::int32_t* index, real* first, real* duration) = nullptr;
  void (*finalise)() = nullptr;
  void (*free_mesh)() = nullptr;
  // The 1D/2D link cells: SX flows and concentrations in, SX depths, side flows (west, east,
  // south, north) and concentrations out; HX levels in, HX net inflows out.
  void (*push_sx_sources)(double* flows, double* concentrations) = nullptr;
  void (*pull_sx_depths)(double* depths, double* face_flows, double* concentrations) = nullptr;
  void (*push_hx_levels)(double* levels) = nullptr;
  void (*pull_hx_sources)(double* flows) = nullptr;
};

// The table in use: the library's own exports unless a test put another in place.
OrtisRunLibrary& ortis_run_library();
KIVRAN_SERVICES(ortis_run_library, run_model, run_stats, save_restart, load_restart, pull_cell_zhuv, pull_uface_zu,
                pull_vface_zv, pull_cell_nut, pull_ciscir, pull_rf, pull_cr, pull_cml, pull_dt_min, pull_mannings_n,
                pull_cell_h_ave, pull_nan_count, add_evaluation_group, pull_evaluation_groups, set_gridded_rainfall,
                add_pit_discharge_curve, add_pipe_networks_type1, pipe_flow_data_size, pull_pipe_flow_data,
                pull_maximums, pull_scalar_maximum, pull_vector_maximum, pull_hazard_exceedance, finalise, free_mesh,
                push_sx_sources, pull_sx_depths, push_hx_levels, pull_hx_sources)
// The library's exports.
OrtisRunLibrary ortis_run_exports();

}  // namespace kivran::quadtree_coupling
