#pragma once
// Linear interpolation of mesh results onto regular grids: the triangle that holds each
// grid point with its two factors, found once by a scan-line fill of every triangle, and the
// fills that apply them at output times.
//
// For a triangle V1 V2 V3 and a point P, Q is where the line V3 -> P meets V1 V2;
// f1 = |V1Q| / |V1V2| and f2 = |V3P| / |V3Q|, so the value at P is
// u3 + f2 * ((u1 - u3) + f1 * (u2 - u1)).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/service_records.h"
#include "core/numbers.h"
#include "map_output/mesh_geometry.h"
#include "kivran/real.h"

namespace kivran::gridded_inputs {

using kivran::real;
using map_output::MeshGeometry;

// A node value neither lent nor held (past a shorter lend than the first).
inline constexpr float kNoNodeValue = 0.0f;

// The mesh that map results live on, with everything the fills read. Nodes and triangles
// are numbered from 1; a node's coordinates and cell and a triangle's nodes V1, V2, V3 are
// the geometry's.
struct MapMesh : MeshGeometry {
  // Per triangle, 1 when in use; empty while every triangle is (as the model's mesh always
  // is), which holds the one value rather than a byte a triangle.
  std::vector<std::uint8_t> active;
  std::int32_t n_zones = 0;                          // output zones 1..n_zones
  std::vector<std::int32_t> membership;              // (t, z) at (z - 1) * triangles + t - 1
  // Node values, (slot, node) at k = 2 * (node - 1) + slot - 1. During a run the map output's
  // point buffer is lent for each read (`lent`, values k < lent.size()); the held values then
  // keep only what lies past it, value k at k - values_from.
  std::vector<float> values;
  std::span<const float> lent;
  std::size_t values_from = 0;
  // Per node, 1 where the node is the centre of a dry cell: the points of the cell's triangles
  // take its value. Empty: every triangle interpolates.
  std::vector<std::uint8_t> dry_centre;

  float value(std::int32_t node, std::int32_t slot) const {
    const std::size_t k = static_cast<std::size_t>(2 * (node - 1) + slot - 1);
    if (k < lent.size()) return lent[k];
    return k >= values_from && k - values_from < values.size() ? values[k - values_from] : kNoNodeValue;
  }
  float& value(std::int32_t node, std::int32_t slot) {
    return values[static_cast<std::size_t>(2 * (node - 1) + slot - 1) - values_from];
  }
  // Lends `points` as the first node values until `end_lend`; the held values they cover are
  // released for good at the first lend.
  // With `ground`, the lent points are ground levels, which the held values past them are too.
  void lend(std::span<const float> points, bool ground = false);
  // The map output's point buffer stands for the first `n` node values from now on (every
  // lend covers them): the held ones are released for good, as the first lend would.
  void release_held_before(std::size_t n);
  void end_lend() {
    lent = {};
    lending = lent_ground = false;
  }
  // Whether a fill may take the node's value. The stores' null (-99999: any value at or below
  // -99998) is none. While a quantity is lent, the nodes past its points (the water-level
  // lines' nodes after the model's) hold the mesh's ground level, not the quantity: none
  // either, unless the lend is of ground levels.
  bool has_value(std::int32_t node, std::int32_t slot) const {
    float v = 0;
    return node_value(node, slot, v);
  }
  // The same, with the value in `v` when it may.
  bool node_value(std::int32_t node, std::int32_t slot, float& v) const {
    if (node < 1) return false;
    const std::size_t k = static_cast<std::size_t>(2 * (node - 1) + slot - 1);
    if (k < lent.size()) {
      v = lent[k];
    } else {
      if (lending && !lent_ground) return false;
      if (k < values_from || k - values_from >= values.size()) return false;
      v = values[k - values_from];
    }
    return v > -99998.0f;
  }
  // The values of `slot` at the triangle's vertices V1, V2, V3 (or at the nodes given as the
  // triangle's); false when one has none.
  bool vertex_values(std::int32_t t, std::int32_t slot, std::array<float, 3>& u) const {
    return vertex_values(triangle(t), slot, u);
  }
  bool vertex_values(const Triangle& nodes, std::int32_t slot, std::array<float, 3>& u) const;
  bool lending = false, lent_ground = false;
  bool is_active(std::int32_t t) const { return active.empty() || core::at1(active, t) == 1; }
  // Zone 0 is the whole model; another zone holds the triangles counted in it.
  bool in_zone(std::int32_t t, std::int32_t zone) const;
  // Sizes the per-triangle and per-node arrays after the nodes and triangles are set.
  void size_arrays();
};

// The point buffer lent to a mesh for the life of one read.
class LentPoints {
 public:
  LentPoints(MapMesh& mesh, std::span<const float> points, bool ground = false) : mesh_(mesh) {
    mesh_.lend(points, ground);
  }
  ~LentPoints() { mesh_.end_lend(); }
  LentPoints(const LentPoints&) = delete;
  LentPoints& operator=(const LentPoints&) = delete;

 private:
  MapMesh& mesh_;
};

// Per grid point (r, c), r from the south and c from the west, row index fastest: the
// triangle that holds the point and its two factors. While the points take few distinct
// factor pairs (a grid over the cells' centres or corners takes a handful) each pair is held
// once and a point holds its place among them; from the 257th pair on every point holds its
// own. Either way a factor reads back as it was set.
template <class F>
struct InterpFactors {
  std::int32_t rows = 0, cols = 0;
  std::vector<std::int32_t> element;  // 0: no triangle holds the point

  // Every point without a triangle, its factors 0.
  void resize(std::int32_t n_rows, std::int32_t n_cols);
  void clear_points();
  std::size_t at(std::int32_t r, std::int32_t c) const {
    return core::index0(c) * static_cast<std::size_t>(rows) + core::index0(r);
  }
  F f1(std::size_t p) const { return own_f1_.empty() ? pairs_[pair_of_[p]][0] : own_f1_[p]; }
  F f2(std::size_t p) const { return own_f1_.empty() ? pairs_[pair_of_[p]][1] : own_f2_[p]; }
  // Point p lies in triangle t with factors a and b.
  void set(std::size_t p, std::int32_t t, F a, F b);
  // The distinct pairs held once (0 once every point holds its own; for the tests).
  std::size_t held_pairs() const { return own_f1_.empty() ? pairs_.size() : 0; }

 private:
  std::vector<std::uint8_t> pair_of_;
  std::vector<std::array<F, 2>> pairs_;
  std::uint8_t last_pair_ = 0;
  std::vector<F> own_f1_, own_f2_;
};
using GridFactors = InterpFactors<float>;
using RfGridFactors = InterpFactors<double>;

// The start of a walk over the mesh's triangles: the progress line "Element: " left open,
// every point without a triangle and every triangle active.
void start_factor_walk(int log_unit, MapMesh& mesh, GridFactors& out);
// Factors of the grid whose lower-left corner is (x0, y0) with cells dx by dy; its points are
// the cell centres. Sets every triangle active. `counts` is the caller's crossing-count work
// array, resized as needed.
void calc_grid_interp_factors(int log_unit, double x0, double y0, double dx, double dy,
                              std::vector<std::int32_t>& counts, MapMesh& mesh, GridFactors& out);
// The rainfall generator's member: triangles of gauge numbers over the gauge points, 8-byte
// factors, console messages only.
void calc_rf_grid_interp_factors(double x0, double y0, double dx, double dy, std::vector<std::int32_t>& counts,
                                 std::span<const std::array<std::int32_t, 3>> triangles,
                                 std::span<const double> gauge_x, std::span<const double> gauge_y,
                                 RfGridFactors& out);

// The per-point step: factors of point P in the prepared triangle (x[k], y[k]).
template <class F>
void set_point_factors(std::int32_t r, std::int32_t c, double px, double py, const std::array<double, 3>& x,
                       const std::array<double, 3>& y, std::int32_t t, InterpFactors<F>& out, int log_unit = 0);

// The value of a point from its triangle's three vertex values, in 4-byte reals in this
// grouping.
inline float interp_value(float u1, float u2, float u3, float f1, float f2) {
  const float a = u1 - u3;
  const float b = u2 - u1;
  const float fb = f1 * b;
  const float inner = a + fb;
  const float scaled = f2 * inner;
  return u3 + scaled;
}

// One quantity (component `o`) into layer m of `out` (i2 rows x j2 columns x layers),
// over the factor window i1..i2, j1..j2; rows stored from the north (factor row i2 -> row 1).
// Points without a value hold -9999.99.
void map_grid_fill(const GridFactors& f, std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2,
                   const MapMesh& mesh, std::int32_t zone, std::int32_t o, std::int32_t m, bool all_triangles,
                   std::vector<float>& out);
inline constexpr float kFillNoValue = -9999.99f;

// Corner water levels of the sub-grid pre-processing that replace a corner vertex's value in
// the high-resolution level: with "HR Interpolation Approach" B or C the corner level, and
// with "HR Thin Z Line Output Adjust" the level of a breakline record on the side facing the
// triangle's cell. A run whose settings need an entry that is not installed ends with a
// numbered message.
struct HrCornerServices {
  // Fixed grid: the level at corner (i, j). Quadtree: the level at the corner of node `node`.
  bool (*corner_level)(bool quadtree, std::int32_t node, std::int32_t i, std::int32_t j, double& level) = nullptr;
  // Fixed grid: the breakline record of corner (i, j), its side listed at position 1..4
  // (cells (i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j)); false when the corner has none.
  bool (*breakline_level)(std::int32_t i, std::int32_t j, std::int32_t position, double& level) = nullptr;
  // Quadtree: the record of the corner of node `node` on the side of the cell of node `first`.
  bool (*quadtree_breakline_level)(std::int32_t node, std::int32_t first, double& level) = nullptr;
  void reset() { *this = HrCornerServices{}; }
};
HrCornerServices& hr_corner_services();
KIVRAN_SERVICES(hr_corner_services, corner_level, breakline_level, quadtree_breakline_level)

// Water level and wet flags on a zone's high-resolution grid: a point is wet when the
// interpolated level is above its ground plus the larger of the map cut-off depth and 0;
// dry points hold -999.
void map_grid_interp(const GridFactors& f, const MapMesh& mesh, std::int32_t zone, std::int32_t o,
                     std::span<const double> ground, bool quadtree, std::vector<double>& level,
                     std::vector<std::uint8_t>& wet);

}  // namespace kivran::gridded_inputs
