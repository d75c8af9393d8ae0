#pragma once
// Corner elevations that follow variable-elevation faces, the elevation of every mesh point
// for the check grids, and the release of the quadtree model data.

#include <span>

#include "cell_selection/qt_mesh.h"

namespace kivran::cell_selection {

// Recomputes every linked corner's elevation from its source face.
void set_qt_linked_values();

// One 8-byte slot per mesh point: its first 4 bytes take the element's elevation as a 4-byte
// real. Mode 1 reads ZC and the corner elevations, any other mode the second pair.
void qt_cell_values(int mode, std::span<double> out);

// Releases the nesting polygons once the mesh pre-processing is done.
void free_quadtree_preproc(int log_unit);
// Releases the rest of the quadtree model data at the end of a quadtree run.
void free_2d_memory(int log_unit);

}  // namespace kivran::cell_selection
