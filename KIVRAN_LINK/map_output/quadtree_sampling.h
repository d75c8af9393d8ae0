#pragma once
// Map output of a quadtree nesting level: the results of a type sampled onto the level's
// cell grid (wet mask, value grid, second value grid) and onto a grid of twice the
// resolution plus one, whose positions carry values at cell centres, face mid-points and
// corners, so that the writers can draw the level's cells with the hanging corners where a
// coarser and a finer level meet. The quadtree mesh is reached through entry points that
// start-up installs; while one is missing the run ends with ERROR 0090.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/service_records.h"
#include "kivran/export.h"

namespace kivran::map_output {

inline constexpr std::uint8_t kNoElement = 255;
inline constexpr float kPositionNoValue = -9999.0f;
inline constexpr float kQuadtreeNoValue = -99999.0f;

// A node of the level's node table: kind 2 are the corner nodes; its nesting level, the up to
// four quadtree cells around it (0 none) and, on its own level, its corner row i and column j.
struct QuadtreeNode {
  std::int32_t kind = 0, level = 0;
  std::array<std::int32_t, 4> cells{};
  std::int32_t i = 0, j = 0;
};

struct QuadtreeServices {
  // The element of kind 2 (cell), 3 (u-face, the cell's east side) or 4 (v-face, its north
  // side) at mesh row i (along the level's y axis) and column j (along x), both from 1, of a
  // level; false when there is none.
  bool (*get_mesh_num)(std::int32_t i, std::int32_t j, std::int32_t level, std::int32_t kind,
                       std::int32_t& element) = nullptr;
  // Fills the activity flags of the zone's quadtree cells; returns their number.
  std::int32_t (*output_activity)(std::int32_t code, bool four_per_cell, bool wet_test, double wet_dry_depth,
                                  double cutoff, std::int32_t threshold, bool time_output,
                                  std::span<std::uint8_t> activity) = nullptr;
  // The level's results of the type: per quadtree cell x (and y) and per node the values
  // (or x, y pairs); false when the quadtree does not provide the type.
  bool (*fill_results)(bool vector, std::int32_t code, std::int32_t threshold, std::vector<float>& cell_x,
                       std::vector<float>& cell_y, std::vector<float>& node_values,
                       std::vector<float>& node_vectors) = nullptr;
  // The wet/dry flag of face element `face` of kind 3 (u-face) or 4 (v-face), and its values
  // with their no-value flags.
  std::uint8_t (*face_flag)(std::int32_t face, std::int32_t kind) = nullptr;
  void (*face_values)(std::int32_t face, std::int32_t kind, std::int32_t code, float& x, float& y, bool& no_x,
                      bool& no_y) = nullptr;
  // The working-level cell (row i, column j) sharing a corner node of another level and the
  // position code 1..8 of the corner relative to it; 0 when none shares it.
  std::int32_t (*shares_corner)(std::int32_t node, std::int32_t level, std::int32_t& i, std::int32_t& j,
                                std::int32_t& cell) = nullptr;
  // The quadtree cells of an output zone (0 the whole mesh).
  std::int32_t (*zone_cell_count)(std::int32_t zone) = nullptr;
};
QuadtreeServices& quadtree_services();
KIVRAN_SERVICES(quadtree_services, get_mesh_num, output_activity, fill_results, face_flag, face_values,
                shares_corner, zone_cell_count)

struct QuadtreeLevel {
  std::int32_t level = 1;
  std::int32_t dim_i = 0, dim_j = 0;
  std::int32_t i_first = 0, i_last = 0, j_first = 0, j_last = 0;  // the output window
  double wet_dry_depth = 0.0, cutoff = 0.0;
  bool four_per_cell = false;  // GUX "MEDIUM RES" or "TRIANGLE"
  bool time_output = false;
  std::int32_t threshold = 0;
  std::span<const logical4> cell_wet;  // per quadtree cell, from 1
  std::span<const QuadtreeNode> nodes;
  std::span<std::uint8_t> activity;
};

// The outputs: single-resolution grids over the padded level (first index fastest), and
// the (2 dim_i + 1) by (2 dim_j + 1) positions.
struct QuadtreeGrids {
  std::span<std::uint8_t> mask;
  std::span<float> value, second;
  std::vector<std::uint8_t> flags;
  std::vector<float> values, directions;
};

void sample_quadtree_output(std::int32_t code, const QuadtreeLevel& lv, QuadtreeGrids& out);

}  // namespace kivran::map_output
