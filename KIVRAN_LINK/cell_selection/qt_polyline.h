#pragma once
// Lines drawn over the whole model cut to the stretches that the quadtree mesh covers: the
// parts of a polyline inside the mesh-extent polygons, with the crossing points added.

#include <vector>

#include "cell_selection/qt_mesh.h"

namespace kivran::cell_selection {

struct QtPolylineParts {
  std::vector<std::vector<real>> x, y;  // [part][vertex]
};

// n_parts <= 0 on entry: only counts, the count of parts comes back in n_parts. Otherwise the
// parts go to `out` (when given) and n_parts is left as it was, except for a line wholly
// inside one polygon, which is returned at once as one part with n_parts = 1.
void split_polyline_on_mesh(int n, const real* x, const real* y, int& n_parts, QtPolylineParts* out);

}  // namespace kivran::cell_selection
