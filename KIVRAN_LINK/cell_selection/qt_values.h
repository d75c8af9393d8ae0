#pragma once
// Corner elevations that follow variable-elevation faces, the elevation of every mesh point
// for the check grids, and the release of the quadtree model data.

#include <cstdint>
#include <span>

#include "cell_selection/qt_mesh.h"

namespace kivran::cell_selection {

// Recomputes every linked corner's elevation from its source face.
void set_qt_linked_values();

// The mesh's point list as the mesh writer numbered it (per point its element and its kind:
// 1 a cell, any other a corner; with no list, the whole model's: every corner, then every
// cell) and the second elevation pair: per cell and per corner the elevation that sub-grid
// depth output measures from.
struct QtPointElevations {
  std::span<const std::int32_t> element, kind;
  std::span<const real> second_cell, second_corner;
};
// The first value of each point's pair of `pairs` (two 4-byte reals a point) takes its
// element's elevation; the second is left as it was. Mode 1 reads ZC and the corner
// elevations, any other mode the second pair. A point whose element is not in the mesh ends
// the run with ERROR 2858.
void qt_cell_values(int mode, const QtPointElevations& points, std::span<float> pairs);

// Releases the nesting polygons once the mesh pre-processing is done.
void free_quadtree_preproc(int log_unit);
// Releases the rest of the quadtree model data at the end of a quadtree run.
void free_2d_memory(int log_unit);

}  // namespace kivran::cell_selection
