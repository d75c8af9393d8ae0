#pragma once
// Values at the mesh's corners from the cells around them, the cells' wet flags and the
// activity flags of one map output. Cells of a level transition meet at corners: the finer
// cells weigh more there, in inverse proportion to their size.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kivran/real.h"

namespace kivran::quadtree_results {

using kivran::real;

struct QtCornerState {
  bool sized = false;                      // the corners' cells are settled (below)
  std::array<double, 4> corner_weights{};  // the slots' weights of the last weighted corner value
  void reset() { *this = QtCornerState{}; }
};
QtCornerState& qt_corner_state();

// Once the mesh exists: each cell named in two slots of a corner kept in the later slot
// only, and the corners' sizes known.
void ortis_corner_values_from_cells();
// Corner k's (0-based) size, the largest cell size around it (its reference cell's and its
// slots' cells'); 0 before the corners are settled.
double ortis_corner_size(std::size_t k);

// The value at a corner from `values` (indexed by cell number - 1) of its cells: mode 1 the
// largest, 2 the smallest, 3 the mean weighted by the corner's size over each cell's, 4 the
// same over the wet cells, 5 over the cells whose output depth reaches `threshold`; other
// modes 0. `output_depth` is read in mode 5 only.
float ortis_corner_value(int corner, int mode, std::span<const real> values,
                         std::span<const real> output_depth = {}, double threshold = 0);

// Wet: depth strictly above the threshold. The count form returns the wet cells.
void ortis_set_wet_flags(double threshold);
int ortis_count_wet_cells(double threshold);

// The time-output records the activity reads: per record its first times above the cutoff
// depth (hours; -9e28 or below: never).
struct QtActivityTimes {
  std::span<const std::vector<real>> first_times;
};

// Cell k (0-based) maps a value of the type: wet above its cut-off depth (the sub-grid
// cut-off of the cell, or the run's, or above the wet/dry depth without either).
bool ortis_cell_mapped(int type, std::size_t k, double threshold, double cutoff);

// The activity entries of a map output over the zone's cells (zone 0 every cell), each of
// 1 byte or 4 (every byte 1 for active); returns the bytes written.
int ortis_output_activity(int type, int zone, bool four_byte, bool apply_test, double threshold, double cutoff,
                          bool time_output, int time_index, const QtActivityTimes& times,
                          std::span<std::uint8_t> buffer);

}  // namespace kivran::quadtree_results
