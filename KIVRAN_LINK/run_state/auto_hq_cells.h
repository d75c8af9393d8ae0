#pragma once
// The automatic HQ boundaries' cells that the input checks generate and the solvers' runs read.

#include <vector>

#include "boundaries_2d/auto_hq.h"

namespace kivran::run_state {

// Domain d's HQ cells with the tables generated for their boundaries (index domain - 1);
// filled by the input checks when the domain has automatic HQ boundaries.
std::vector<boundaries_2d::HqCells>& auto_hq_cells();

}  // namespace kivran::run_state
