#pragma once
// Wetted-area tables of the quadtree model's flow boundaries: each boundary spreads its
// flow over the quadtree cells its line selected, in proportion to the plan area under
// water, so its cells are sorted by bed elevation and a table of scaled area against
// level is built and prepared for interpolation.

#include <span>
#include <vector>

#include "kivran/real.h"

namespace kivran::quadtree_results {

inline constexpr int kQtEvenPoints = 30;      // boundaries of many cells: evenly spaced levels
inline constexpr real kQtFlatRange = real(0.1);  // a flatter boundary gets one level
inline constexpr real kQtLevelStep = real(0.001);
inline constexpr real kQtTopOffset = real(1000.0);

struct QtBoundaryCell {
  int boundary = 0;
  int cell = 0;  // quadtree cell, from 1
};

struct QtBoundaryFactor {
  int boundary = 0;
  real factor = 0;
};

// The quadtree cells' bed elevations and sizes (cell c at [c - 1]).
struct QtCellArrays {
  std::span<const real> bed, size;
};

struct QtBoundaryTable {
  real level = 0;
  std::vector<real> levels, areas, slope, c1, c2;  // capacity J each
  int cell_count = 0;
  int n_points = 0;
  int interp_flag = 0;
};

// Tables of boundaries first..last (boundary b at tables[b - first]); `capacity` is the
// number of points each table can hold. Keep-levels clear: every boundary with a cell
// takes `default_level`.
void qt_boundary_tables(int log_unit, int capacity, bool keep_levels, real default_level,
                        std::span<const QtBoundaryFactor> factors, std::span<const QtBoundaryCell> cells,
                        const QtCellArrays& qt, int first, int last, std::vector<QtBoundaryTable>& tables);

}  // namespace kivran::quadtree_results
