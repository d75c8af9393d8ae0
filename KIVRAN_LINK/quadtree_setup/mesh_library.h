#pragma once
// How the engine reaches the quadtree mesh library: one table of the library's exports with
// the exported header's argument types. Every quadtree folder calls the library only through
// this table, so a test can put a recording stand-in in its place and read back what was
// handed over, or make the library report an error.

#include <cstdint>

#include "core/service_records.h"

namespace kivran::quadtree_setup {

struct MeshLibrary {
  void (*add_layer)(double* x0, double* y0, double* dx, std::uint32_t* nx, std::uint32_t* ny, std::int8_t* mask,
                    std::int32_t* error) = nullptr;
  void (*calculate)(std::int32_t* n_cells, std::int32_t* n_ufaces, std::int32_t* n_vfaces,
                    std::int32_t* n_corners, std::int32_t* error) = nullptr;
  void (*get_error)(std::int32_t* index, std::int32_t* code, double* xy, char* message, std::int32_t* length,
                    std::int32_t message_length) = nullptr;
  void (*free_mesh)() = nullptr;
  void (*pull_cell_data)(std::int32_t* uf1, std::int32_t* uf2, std::int32_t* uf3, std::int32_t* uf4,
                         std::int32_t* vf1, std::int32_t* vf2, std::int32_t* vf3, std::int32_t* vf4, double* dx,
                         std::int32_t* level, std::int32_t* i, std::int32_t* j) = nullptr;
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
  void (*pull_cell_list)(std::int32_t* cells, std::int32_t* segments) = nullptr;
  // The chain of faces along mesh lines that follows a polyline, then the faces and signs.
  void (*calc_line_traverse)(std::int32_t* n_points, double* x, double* y, std::int32_t* n_faces) = nullptr;
  void (*pull_face_lists)(std::int32_t* faces, std::int32_t* signs) = nullptr;
};

// The table in use: the library's own exports unless a test put another in place.
MeshLibrary& mesh_library();
KIVRAN_SERVICES(mesh_library, add_layer, calculate, get_error, free_mesh, pull_cell_data, pull_uface_data,
                pull_vface_data, pull_corner_data, pull_cell_coords, pull_uface_coords, pull_vface_coords,
                pull_corner_coords, calc_cell_traverse, pull_cell_list, calc_line_traverse, pull_face_lists)
// The library's exports.
MeshLibrary ortis_library_exports();

}  // namespace kivran::quadtree_setup
