#pragma once
// The quadtree model's evaluation groups in the run: built from the mesh's plot-output
// locations, the reporting locations and the structure-flow table at the hand-over, and their
// values after every exchange turned into the structure lines' flows, flow areas and levels,
// whose maxima the structure maxima table keeps at each plot-output time.

#include <cstddef>
#include <vector>

#include "kivran/real.h"

namespace kivran::run_outputs {

// The hand-over's step: every group sent to the library, the count kept for the run.
void send_quadtree_evaluation_groups(int log_unit);

// The coupling step's group update of a quadtree run.
void update_quadtree_groups(const std::vector<real>& values, const std::vector<int>& ints, double solver_time_s);

// The last values of the k-th (1-based) structure-flow line of the mesh: false when it has
// no flow group.
struct QtStructureValues {
  double below = 0, above = 0, area_below = 0, area_above = 0, upstream = 0, downstream = 0;  // 0 without level lines, as on the grid
};
bool quadtree_structure_values(int k, QtStructureValues& v);

}  // namespace kivran::run_outputs
