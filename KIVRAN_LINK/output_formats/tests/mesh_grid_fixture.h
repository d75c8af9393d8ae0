#pragma once
// A small non-square grid (7 rows along i by 5 columns along j, i fastest) with every
// array the mesh-point writers read, so that a test sets the few cells it is about.

#include <cstdint>
#include <vector>

#include "map_output/map_output_services.h"
#include "output_formats/mesh_map_writer.h"
#include "output_formats/mesh_point_values.h"

namespace kivran::testing {

struct MeshGrid {
  static constexpr int kRows = 7, kCols = 5, kCells = kRows * kCols;
  template <class T> static std::vector<T> cells(T v = T(0)) { return std::vector<T>(kCells, v); }
  static std::size_t at(int i, int j) { return static_cast<std::size_t>((j - 1) * kRows + (i - 1)); }

  std::vector<real> bed_corner = cells<real>(), bed_cell = cells<real>(), bed_u = cells<real>(),
                    bed_v = cells<real>(), level = cells<real>(), vel_u = cells<real>(), vel_v = cells<real>();
  std::vector<std::int32_t> wet_cell = cells<std::int32_t>();
  std::vector<std::int8_t> wet_u = cells<std::int8_t>(), wet_v = cells<std::int8_t>(), face_flow = cells<std::int8_t>();
  std::vector<real> width_u = cells<real>(1), width_v = cells<real>(1), cap_u = cells<real>(100),
                    cap_v = cells<real>(100), code_u = cells<real>(), code_v = cells<real>();
  std::vector<double> point_level = std::vector<double>(4 * kCells, 0.0);

  // Wet cell (i, j) at `h` over a ground at `z` (stored as depth below datum).
  void wet(int i, int j, double h, double z = 0.0) {
    wet_cell[at(i, j)] = -1;
    level[at(i, j)] = static_cast<real>(h);
    bed_cell[at(i, j)] = static_cast<real>(-z);
  }

  output_formats::PointValueContext context() {
    output_formats::PointValueContext c;
    c.row_length = kRows;
    c.layer_size = kCols;
    c.i_first = 2, c.i_last = kRows - 1, c.j_first = 2, c.j_last = kCols - 1;
    c.bed_corner = bed_corner, c.bed_cell = bed_cell, c.bed_u = bed_u, c.bed_v = bed_v;
    c.level = level, c.vel_u = vel_u, c.vel_v = vel_v;
    c.wet_cell = wet_cell, c.wet_u = wet_u, c.wet_v = wet_v, c.face_flow_flag = face_flow;
    c.point_level = point_level;
    c.width_u = width_u, c.width_v = width_v, c.cap_u = cap_u, c.cap_v = cap_v;
    c.code_u = code_u, c.code_v = code_v;
    return c;
  }
};

}  // namespace kivran::testing
