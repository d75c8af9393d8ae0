#pragma once
// Values at the points of the map-output mesh: the cell corners (kind 1), cell centres (2),
// u-face mid-points (3, between cells (i, j) and (i, j+1)) and v-face mid-points (4, between
// (i, j) and (i+1, j)). The solver holds its results at cells, faces and corners; these
// carriers take a value from where it is held to a mesh point. Indices are 1-based, arrays
// i fastest with the domain's row length; beds are depths below the datum (positive down).

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/numbers.h"
#include "kivran/real.h"

namespace kivran::output_formats {

using kivran::real;

enum PointKind : int { kCorner = 1, kCentre = 2, kUFace = 3, kVFace = 4 };

// The arrays of the working domain that the carriers read; `point_level` is the writer's own
// four layers (corners, centres, u-faces, v-faces), each of row_length x layer_size values.
struct PointValueContext {
  int row_length = 0, layer_size = 0;
  int i_first = 1, i_last = 0, j_first = 1, j_last = 0;  // the active window
  std::span<const real> bed_corner, bed_cell, bed_u, bed_v, level, vel_u, vel_v;
  std::span<const std::int32_t> wet_cell;
  std::span<const std::int8_t> wet_u, wet_v, face_flow_flag;  // a byte a face or cell
  std::span<double> point_level;
  std::span<const real> width_u, width_v, cap_u, cap_v, code_u, code_v;
  bool face_depth_switch = false;  // the domain's faces take neither depth cap nor width factor
  bool free_overfall = false;
  double free_overfall_factor = 1.0;

  std::size_t at(int i, int j) const {
    return core::index0(j) * static_cast<std::size_t>(row_length) + core::index0(i);
  }
  std::size_t layer(int kind) const {
    return core::index0(kind) * static_cast<std::size_t>(row_length) * static_cast<std::size_t>(layer_size);
  }
  double level_at(int kind, int i, int j) const { return point_level[layer(kind) + at(i, j)]; }
  bool cell_wet(int i, int j) const { return (wet_cell[at(i, j)] & 1) != 0; }
  // The stored bed of a point of `kind` at (i, j).
  double bed_of(int kind, int i, int j) const;
};

// The mean of the values a carrier counts; 0 when it counts none.
struct PointMean {
  double sum = 0;
  int n = 0;
  void add(double v) {
    sum += v;
    ++n;
  }
  double get() const { return n > 0 ? sum / n : 0.0; }
};

// Plain carriers (no wet test).
double corner_mean_of_cells(const PointValueContext& c, std::span<const real> cells, int i, int j);
double point_from_cell_values(const PointValueContext& c, std::span<const real> cells, int i, int j, int kind);
double point_from_corner_values(const PointValueContext& c, std::span<const real> corners, int i, int j, int kind);
// Only wet cells count; with none, the ground elevation (`ground_fallback`) or 0.
double point_from_wet_cells(const PointValueContext& c, std::span<const real> cells, bool ground_fallback, int i,
                            int j, int kind);
// Face values: only wet faces count / the faces of the active window count, wet or not.
// With `inverse_root` each value v counts as 1/sqrt(v), and a value of 1e-5 or less not at all.
double point_from_wet_faces(const PointValueContext& c, std::span<const real> u, std::span<const real> v, int i,
                            int j, int kind, bool inverse_root);
double point_from_window_faces(const PointValueContext& c, std::span<const real> u, std::span<const real> v, int i,
                               int j, int kind, bool inverse_root);

// Water levels at the points of a wet or a dry cell (i, j); corners by the rule below.
double kdwrguxf_dat_fancy_dwi(const PointValueContext& c, int i, int j, int kind);
double kdwrguxf_dat_fancy_ddi(const PointValueContext& c, int i, int j, int kind);
// A corner's level from its wet cells, or from the levels of the coded faces between them.
double corner_level_wet_cell(const PointValueContext& c, int i, int j);
double corner_level_dry_cell(const PointValueContext& c, int i, int j);

// Water depth at a point from its level layer: never below 0.
double depth_at_point(const PointValueContext& c, int i, int j, int kind);

// Unit flow across a face; `face_depth_ratio` receives the capped, widened depth over the
// plain depth (1 where the cap and width do not apply).
double u_face_unit_flow(const PointValueContext& c, int i, int j, double& face_depth_ratio);
double v_face_unit_flow(const PointValueContext& c, int i, int j, double& face_depth_ratio);

double face_code_weight(double code);
// The means of two summed components (count below 0.5: 0) written over the sums, and the
// magnitude and direction (radians) of the mean vector; 0 and 0 below 1e-6 in both.
void mean_vector_polar(double count_a, double& sum_a, double count_b, double& sum_b, double& magnitude,
                       double& direction);

}  // namespace kivran::output_formats
