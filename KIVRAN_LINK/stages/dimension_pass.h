#pragma once
// The grid of each 2D domain, established before any of its arrays is laid out: from the
// placement lines of its geometry control file, or derived from its parent for a nested
// domain, then completed (padded size, rotation in radians, cell steps, message location).

#include <array>
#include <cstdint>
#include <string>

namespace kivran::stages {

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

// The placement lines of the domain's .kgc (scenario blocks and includes followed).
void read_kgc_dimensions(DomainGrid& g, int log_unit);
// The grid of a domain whose geometry is a legacy geometry file, from the file's header, with
// the control file's cell size.
void read_legacy_geometry_dimensions(DomainGrid& g, double cell_size);
// The grid placed by a legacy geometry file that a .kgc reads ("Read KGF").
void read_kgf_dimensions(DomainGrid& g, const std::string& path, const std::string& command, int log_unit);
// The quadtree model's domain: the optional inputs and layer counts of its .kgc (the scan's
// second stage over the levels of the quadtree set-up) and the base level's grid, widened
// by two cells each way.
void read_quadtree_dimensions(DomainGrid& g, int log_unit);
// A nested domain placed inside its parent (already completed): over the whole parent, or
// over the whole cells of the parent that enclose the regions of `region_layer` (not blank).
void derive_nested_grid(DomainGrid& g, const DomainGrid& parent, const std::string& region_layer);
// N and M from the extents, the padded size, the rotation from the second point, the
// domain's report lines and the message location. `from_kgc`: the grid came from a .kgc
// or a parent (the extents and the grid dimensions line apply).
void complete_grid(DomainGrid& g, int domain, bool from_kgc, int log_unit);

}  // namespace kivran::stages
