#pragma once
// The high-resolution water level at the quadtree mesh's corners at a map output: the wet
// cells round each corner, leaving out the high side of a face that holds water back, and,
// with the thin Z line adjustment on, the level on each side of every breakline corner. The
// high-resolution grid reads both back per triangle vertex.

#include <cstdint>
#include <vector>

namespace kivran::quadtree_results {

struct QtHrCorners {
  // [corner - 1]: the interpolated level (NaN where none has been computed) and the average
  // depth on the high side of a barrier (kept from the last output that had one).
  std::vector<double> level, high_depth;
  void reset() { *this = QtHrCorners{}; }
};
QtHrCorners& qt_hr_corners();

// Every mesh corner (METHOD B and C) and every breakline record (any method), from the
// cells' last results; `min_depth` is the run's wet/dry depth.
void sgs_hr_cnr_intp_ortis(double min_depth);

// The corner level of a map-mesh vertex: a quadtree corner node's from the pass above, a
// fixed-grid corner's from the sub-grid pre-processing. False where none has been computed.
bool hr_corner_level(bool quadtree, std::int32_t node, std::int32_t i, std::int32_t j, double& level);
// The level of the breakline record at the corner of node `node` on the side of the cell of
// node `first`; false when the corner has no record, the cell is not round it, or that side
// has no level yet.
bool quadtree_breakline_level(std::int32_t node, std::int32_t first, double& level);

}  // namespace kivran::quadtree_results
