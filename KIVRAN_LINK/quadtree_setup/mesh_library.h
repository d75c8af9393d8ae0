/*
 * Groups the library calls into one struct of function pointers, with a mesh-building half
 * followed by a solver set-up half. The entries return nothing: results and error codes come back
 * through pointer arguments, so the caller owns that storage and reads it after the call. A mesh
 * pass adds layers, calculates, and uses the returned counts to size the arrays that the pull
 * calls fill. mesh_library() returns a reference, so a changed member affects later callers, while
 * ortis_library_exports() returns a fresh copy.
 */
#pragma once
// How the engine reaches the quadtree mesh library: one table of the library's exports with
// the exported header's argument types. Every quadtree folder calls the library only through
// this table, so a test can put a recording stand-in in its place and read back what was
// handed over, or make the library report an error.

#include <cstdint>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::quadtree_setup {

using kivran::real;

struct MeshLibrary {
  // The mesh half takes double throughout, whatever real is in the build, so coordinates held as
  // real need a double copy when the two types differ.
  void (*add_layer)(double* x0, double* y0, double* dx, std::uint32_t* nx, std::uint32_t* ny, std::int8_t* mask,
                    std::int32_t* error) = nullptr;
  // The pull calls below take no lengths, so these four counts are what the caller has for sizing
  // their arrays.
  void (*calculate)(std::int32_t* n_cells, std::int32_t* n_ufaces, std::int32_t* n_vfaces,
                    std::int32_t* n_corners, std::int32_t* error) = nullptr;
  // message_length goes by value, unlike the arguments before it, so the library can write back
  // length but not message_length.
  void (*get_error)(std::int32_t* index, std::int32_t* code, double* xy, char* message, std::int32_t* length,
                    std::int32_t message_length) = nullptr;
  void (*free_mesh)() = nullptr;
  // A cell has two sides in each direction, and a side that meets cells of half its size has two
  // faces, so up to 2 x 2 = 4 faces per direction need a slot.
  void (*pull_cell_data)(std::int32_t* uf1, std::int32_t* uf2, std::int32_t* uf3, std::int32_t* uf4,
                         std::int32_t* vf1, std::int32_t* vf2, std::int32_t* vf3, std::int32_t* vf4, double* dx,
                         std::int32_t* level, std::int32_t* i, std::int32_t* j) = nullptr;
  // The neighbours of a u face are c1 and c2, those of a v face c3 and c4; set_uface_mesh and
  // set_vface_mesh take them under the same names.
  void (*pull_uface_data)(std::int32_t* c1, std::int32_t* c2, std::int32_t* level, std::int32_t* i,
                          std::int32_t* j) = nullptr;
  void (*pull_vface_data)(std::int32_t* c3, std::int32_t* c4, std::int32_t* level, std::int32_t* i,
                          std::int32_t* j) = nullptr;
  void (*pull_corner_data)(std::int32_t* cells, std::int32_t* ufaces, std::int32_t* vfaces) = nullptr;
  void (*pull_cell_coords)(double* x, double* y) = nullptr;
  void (*pull_uface_coords)(double* x, double* y) = nullptr;
  void (*pull_vface_coords)(double* x, double* y) = nullptr;
  void (*pull_corner_coords)(double* x, double* y) = nullptr;
  // The cells a polyline passes through (mesh frame), then their list with segment numbers.
  void (*calc_cell_traverse)(std::uint32_t* n_points, double* x, double* y, std::int32_t* n_cells) = nullptr;
  // Carries no count of its own: both arrays need room for the n_cells that calc_cell_traverse
  // gave for the same polyline.
  void (*pull_cell_list)(std::int32_t* cells, std::int32_t* segments) = nullptr;
  // The chain of faces along mesh lines that follows a polyline, then the faces and signs.
  void (*calc_line_traverse)(std::int32_t* n_points, double* x, double* y, std::int32_t* n_faces) = nullptr;
  // Both arrays need room for the n_faces of calc_line_traverse. That call counts points in a
  // signed integer and calc_cell_traverse in an unsigned one, so one variable cannot serve both.
  void (*pull_face_lists)(std::int32_t* faces, std::int32_t* signs) = nullptr;

  // The solver's set-up: files, version, hardware and options, then the model's inputs in
  // the hand-over's order, and the pre-run. Reals are the build's unless the library fixes
  // 8 bytes.
  void (*set_log_filename)(const char* name, std::int32_t length) = nullptr;
  void (*dll_version)(std::int32_t* major, std::int32_t* minor, std::int32_t* third) = nullptr;
  void (*set_timestep_history_filename)(const char* name, std::int32_t length) = nullptr;
  void (*check_gpus)(std::int32_t* n_devices) = nullptr;
  // device_ids is an array without a length of its own; count travels beside it.
  void (*set_hardware)(std::int32_t* option, std::int32_t* count, std::int32_t* device_ids, std::int32_t* error) = nullptr;
  // Neither option array comes with a length, so each must hold as many elements as the library
  // reads.
  void (*initialise_model)(std::int32_t* int_options, real* real_options, std::int32_t* error) = nullptr;
  // Many neighbouring arguments share a type, such as material, bc and stream_order, so a swapped
  // pair still compiles; check the order by hand.
  void (*set_cell_mesh)(std::int32_t* uf1, std::int32_t* uf2, std::int32_t* uf3, std::int32_t* uf4, std::int32_t* vf1,
                        std::int32_t* vf2, std::int32_t* vf3, std::int32_t* vf4, std::int32_t* material,
                        std::int32_t* bc, std::int32_t* stream_order, real* dx, real* z1, real* z2, real* z3,
                        real* depth, std::int32_t* error) = nullptr;
  void (*set_uface_mesh)(std::int32_t* c1, std::int32_t* c2, std::int32_t* material, real* z1, real* z2, real* z3,
                         real* u, std::int32_t* error) = nullptr;
  void (*set_vface_mesh)(std::int32_t* c3, std::int32_t* c4, std::int32_t* material, real* z1, real* z2, real* z3,
                         real* v, std::int32_t* error) = nullptr;
  // Takes double even for Manning's values, while set_mannings_n_layer below takes real. A build
  // with a 4-byte real has to convert for this call.
  void (*add_material_type)(double* fraction_impervious, double* n, double* ks, double* kappa, double* initial_loss,
                            double* continuing_loss, double* depths, double* n_values, std::int32_t* error) = nullptr;
  void (*set_mannings_n_layer)(real* cell_n, real* u_n, real* v_n, std::int32_t* error) = nullptr;
  void (*add_scalar_maximum)(std::int32_t* ids, real* coefficients, std::int32_t* error) = nullptr;
  void (*add_vector_maximum)(std::int32_t* ids, real* coefficients, std::int32_t* error) = nullptr;
  void (*hazard_thresholds)(std::int32_t* index, real* threshold, std::int32_t* error) = nullptr;
  // Same signature as add_hydrograph, so exchanging the two entries would compile without a
  // warning. Times, values and level are double here too.
  void (*add_boundary_graph)(std::int32_t* type, std::int32_t* interpolation, std::int32_t* n, double* t, double* values,
                             std::int32_t* trigger, std::int32_t* sense, double* level, std::int32_t* error) = nullptr;
  void (*add_hydrograph)(std::int32_t* type, std::int32_t* interpolation, std::int32_t* n, double* t, double* values,
                         std::int32_t* trigger, std::int32_t* sense, double* level, std::int32_t* error) = nullptr;
  void (*add_hydrograph_layer)(std::int32_t* n, std::int32_t* cells, double* weights, std::int32_t* error) = nullptr;
  void (*add_sx)(std::int32_t* n, std::int32_t* cells, std::int32_t* nodes, std::int32_t* error) = nullptr;
  // Differs from add_sx by the kinds array, which sits between nodes and error.
  void (*add_hx)(std::int32_t* n, std::int32_t* cells, std::int32_t* nodes, std::int32_t* kinds, std::int32_t* error) = nullptr;
  void (*add_plot_output)(std::int32_t* n, std::int32_t* elements, std::int32_t* types, std::int32_t* error) = nullptr;
  void (*add_soil_type)(std::int32_t* type, double* parameters, std::int32_t* error) = nullptr;
  void (*set_soil_id_layer)(std::int32_t* ids, std::int32_t* error) = nullptr;
  void (*set_soil_capacity)(real* capacity, std::int32_t* error) = nullptr;
  void (*set_storage_reduction_factor)(real* factors, std::int32_t* error) = nullptr;
  void (*set_cell_sgs)(real* z1, real* z2, real* z3, real* z4, std::int32_t* error) = nullptr;
  // The numbering runs on into the Manning's calls below: z1 to z7 go here and z8 to z11 there, 7
  // + 4 = 11 arrays for each face direction.
  void (*set_uface_sgs)(real* z1, real* z2, real* z3, real* z4, real* z5, real* z6, real* z7, std::int32_t* error) = nullptr;
  void (*set_vface_sgs)(real* z1, real* z2, real* z3, real* z4, real* z5, real* z6, real* z7, std::int32_t* error) = nullptr;
  void (*set_uface_sgs_mannings)(real* z8, real* z9, real* z10, real* z11, std::int32_t* error) = nullptr;
  void (*set_vface_sgs_mannings)(real* z8, real* z9, real* z10, real* z11, std::int32_t* error) = nullptr;
  void (*add_var_form_loss_coeff)(std::int32_t* n, std::int32_t* faces, std::int32_t* types, real* levels, real* blockages,
                                  real* losses, std::int32_t* error) = nullptr;
  void (*add_var_z)(std::int32_t* n, std::int32_t* elements, std::int32_t* triggers, std::int32_t* kinds,
                    double* trigger_data, double* levels, std::int32_t* error) = nullptr;
  // This entry and the next two have identical types, so only the member name keeps their u and v
  // arrays apart.
  void (*set_uv_form_loss_coeff)(real* u, real* v, std::int32_t* error) = nullptr;
  void (*set_flow_constriction_factors)(real* u, real* v, std::int32_t* error) = nullptr;
  void (*set_spatial_wrf)(real* u, real* v, std::int32_t* error) = nullptr;
  void (*add_zadj)(real* z_adj, std::int32_t* error) = nullptr;
  void (*pre_run)(real* cell_elevations, std::int32_t* error) = nullptr;
};

// The table in use: the library's own exports unless a test put another in place.
MeshLibrary& mesh_library();
// Names the table's members in the order of the struct. A new entry belongs in the struct, in
// ortis_library_exports() and in this list.
KIVRAN_SERVICES(mesh_library, add_layer, calculate, get_error, free_mesh, pull_cell_data, pull_uface_data,
                pull_vface_data, pull_corner_data, pull_cell_coords, pull_uface_coords, pull_vface_coords,
                pull_corner_coords, calc_cell_traverse, pull_cell_list, calc_line_traverse, pull_face_lists,
                set_log_filename, dll_version, set_timestep_history_filename, check_gpus, set_hardware,
                initialise_model, set_cell_mesh, set_uface_mesh, set_vface_mesh, add_material_type,
                set_mannings_n_layer, add_scalar_maximum, add_vector_maximum, hazard_thresholds, add_boundary_graph,
                add_hydrograph, add_hydrograph_layer, add_sx, add_hx, add_plot_output, add_soil_type,
                set_soil_id_layer, set_soil_capacity, set_storage_reduction_factor, set_cell_sgs, set_uface_sgs,
                set_vface_sgs, set_uface_sgs_mannings, set_vface_sgs_mannings, add_var_form_loss_coeff, add_var_z,
                set_uv_form_loss_coeff, set_flow_constriction_factors, set_spatial_wrf, add_zadj, pre_run)
// The library's exports.
MeshLibrary ortis_library_exports();

}  // namespace kivran::quadtree_setup
