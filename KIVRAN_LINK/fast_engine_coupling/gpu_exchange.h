/*
 * Defines a struct of plain function pointers, the accessor for the shared instance and the
 * builder of an instance bound to the library. Data crosses in raw pointers, and array arguments
 * carry no lengths of their own, so caller and library must agree on sizes beforehand. Calls that
 * can report failure do so through a trailing err pointer, which the hand-over checks after each
 * such call. The hand-over names the log file, chooses the hardware and initialises the model
 * before it sends any cell layer.
 */
#pragma once
// How the engine reaches the GPU library: one table of the library's exports with the
// exported argument types. The fast engine calls the library only through this table, so a
// test can put a recording stand-in in its place and read back what was handed over.

#include <cstddef>
#include <cstdint>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::fast_engine_coupling {

// Slots start null, so a table built by hand must fill each slot that the exercised path reaches.
// Copying the struct copies the pointers alone.
struct GpuExchange {
  using I = std::int32_t;
  void (*set_log_filename)(const char* name, std::size_t length) = nullptr;
  void (*dll_version)(I* major, I* minor, I* patch) = nullptr;
  void (*check_gpus)(I* count) = nullptr;
  // The hand-over passes hardware 1 for the CPU and 2 for the GPU.
  void (*set_hardware)(I* hardware, I* count, I* ids, I* err) = nullptr;
  // Options are known by position alone. The hand-over fills integers 0 to 22 and reals 0 to 13,
  // so moving an entry changes its meaning without any error.
  void (*initialise_model)(I* int_options, real* real_options, I* err) = nullptr;
  // The hand-over gives z as elevation above datum and h as depth, not level.
  void (*set_zhuv)(real* z, real* h, real* u, real* v, I* err) = nullptr;
  void (*add_plot_output)(I* n, I* columns, I* rows, I* kinds, I* err) = nullptr;
  // depths and n_values are sent as eight entries each, zero-filled after the end of a shorter
  // curve.
  void (*add_material_type)(real* fraction_impervious, real* n, real* ks, real* kappa, real* depths, real* n_values,
                            I* err) = nullptr;
  void (*set_material_id_layer)(I* ids, I* err) = nullptr;
  void (*set_mannings_n_layer)(real* n, I* err) = nullptr;
  void (*set_storage_reduction_factor)(real* factors, I* err) = nullptr;
  void (*set_flow_constriction_factors)(real* u, real* v, I* err) = nullptr;
  void (*set_form_loss_coeff)(real* f, I* err) = nullptr;
  void (*set_soil_capacity)(real* capacity, I* err) = nullptr;
  // What params holds depends on type; the hand-over passes an array of eight reals for every
  // type.
  void (*add_soil_type)(I* type, real* params, I* err) = nullptr;
  void (*set_soil_id_layer)(I* ids, I* err) = nullptr;
  // The arrays have different strides per shape: three rows, three columns, two kinds, four
  // triggers and two elevations. Two shapes thus need 6, 6, 4, 8 and 4 entries.
  void (*add_var_z)(I* n, I* rows, I* columns, I* kinds, real* triggers, real* elevations, I* err) = nullptr;
  void (*set_uk_hazard_formulation)(I* formula, I* land_use, real* debris, I* err) = nullptr;
  void (*add_boundary_levelgraph)(I* kind, I* interpolation, I* n, real* t, real* values, I* trigger, I* direction,
                                  real* trigger_value, I* err) = nullptr;
  void (*add_hydrograph)(I* kind, I* interpolation, I* n, real* t, real* values, I* trigger, I* direction,
                         real* trigger_value, I* err) = nullptr;
  void (*add_pit_discharge_curve)(I* n, real* depths, real* flows, I* err) = nullptr;
  void (*set_active_layer)(I* codes, I* err) = nullptr;
  void (*set_stream_order)(I* orders, I* err) = nullptr;
  void (*add_hydrograph_map)(I* numbers, I* err) = nullptr;
  void (*add_hydrograph_weights)(real* weights, I* err) = nullptr;
  void (*add_pipe_networks_type0)(I* n, I* i, I* j, I* curve, I* out_i, I* out_j, I* err) = nullptr;
  void (*add_pipe_networks_type1)(I* n, I* network, I* node, I* i, I* j, I* curve, real* r3, real* r1, real* r2,
                                  I* err) = nullptr;
  void (*pre_run)(real* z, I* err) = nullptr;
  void (*run_model)(real* end_time, real* po_values, real* t_max, real* dt, I* err) = nullptr;
  void (*pull_zhuv)(real* z, real* h, real* u, real* v) = nullptr;
  void (*pull_ciscir)(real* ci, real* sc, real* ir) = nullptr;
  void (*set_gridded_rainfall)(real* rate, I* err) = nullptr;
  void (*get_nan_count)(std::uint32_t* counts) = nullptr;
  void (*get_maximums)(real* u, real* v, real* level, real* time) = nullptr;
  void (*get_hazard_maximums)(real* hazard, real* speed, real* depth) = nullptr;
  // Gives the counts needed to size the buffers of get_pipe_network1_flow_data, which takes no
  // lengths, so it has to be called first.
  void (*get_pipe_network1_flow_data_size)(I* nodes, I* records) = nullptr;
  void (*get_pipe_network1_flow_data)(I* networks, I* nodes, real* min_flow, real* min_time, real* max_flow,
                                      real* max_time, real* levels, real* flows) = nullptr;
  void (*finalise)() = nullptr;
};

// The table in use: the library's own exports unless a test put another in place.
GpuExchange& gpu_exchange();
// The names match the struct's members one for one and in the same order; a slot added above
// belongs here too.
KIVRAN_SERVICES(gpu_exchange, set_log_filename, dll_version, check_gpus, set_hardware, initialise_model, set_zhuv,
                add_plot_output, add_material_type, set_material_id_layer, set_mannings_n_layer,
                set_storage_reduction_factor, set_flow_constriction_factors, set_form_loss_coeff, set_soil_capacity,
                add_soil_type, set_soil_id_layer, add_var_z, set_uk_hazard_formulation, add_boundary_levelgraph,
                add_hydrograph, add_pit_discharge_curve, set_active_layer, set_stream_order, add_hydrograph_map,
                add_hydrograph_weights, add_pipe_networks_type0, add_pipe_networks_type1, pre_run, run_model,
                pull_zhuv, pull_ciscir, set_gridded_rainfall, get_nan_count, get_maximums, get_hazard_maximums,
                get_pipe_network1_flow_data_size, get_pipe_network1_flow_data, finalise)
// The library's exports.
GpuExchange gpu_library_exchange();

}  // namespace kivran::fast_engine_coupling
