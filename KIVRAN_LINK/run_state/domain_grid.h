#pragma once
// The grid of a 2D domain, and what the dimension pass gathers over all the domains.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kivran::run_state {

struct DomainGrid {
  std::string label;          // 12 characters in log lines
  std::string geometry_file;  // the .kgc
  double x0 = 0.0, y0 = 0.0;
  double rotation = 0.0;      // degrees while reading; radians once completed
  double cell = 0.0, cell_x = 0.0, cell_y = 0.0;
  bool cell_given = false;
  std::int32_t n = 0, m = 0;
  std::int32_t first_row = 3, first_col = 3, last_row = 2, last_col = 2, padded_rows = 4, padded_cols = 4;
  std::int32_t digits_n = 1, digits_m = 1;
  double half_cell = 0.0, far_distance = 0.0;
  double step_x = 0.0, step_y = 0.0;  // cell size times cos and sin of the rotation
  std::int32_t parent = 0;
  double reduction_factor = 0.0;  // as the control file gave it; 2 once derived
  bool soils = false;
  bool no_constrictions = true;
  std::array<std::int32_t, 3> legacy_flags{1, 0, 0};
  bool use_second_point = false;
  double second_x = 0.0, second_y = 0.0;
  double x_extent = 0.0, y_extent = 0.0;
  // First row and column in the parent, then the same less one, times the cell ratio.
  std::array<std::int32_t, 4> parent_offsets{};
  // Where the model lies when that is not the whole grid (the quadtree mesh within its
  // padded base grid): the corners the workspace opens on; empty for the grid's own.
  std::vector<std::array<double, 2>> outline;
};

// Run-wide values the grid passes keep.
struct GridRunState {
  double smallest_half_cell = 9.0e29;
  double far_distance = 9.0e31;
  double largest_rotation = 0.0;  // degrees
  double message_x = -9.0e29, message_y = -9.0e29, message_size = 0.0;
  bool constrictions_present = false;
  bool weir_factors_present = false;
  bool cwf_layers_present = false;  // cell-width-factor layers read by some domain
  bool cell_sources_present = false;
  bool gpu_solver_on = false;     // the fast engine's GPU solver: FC shapes keep no-constrictions
  std::int32_t solver_select = 1;
  void reset() { *this = GridRunState{}; }
};
GridRunState& grid_run_state();

}  // namespace kivran::run_state
