#pragma once
// The coupling step of the grid solver advances a quadtree model too: a quadtree run chooses
// this record for its steps, holding the quadtree library's stepping, statistics, restart
// writing and evaluation groups (through the run-time table, so a test's stand-in of that
// table stands in here as well). The grid solver's own table is left as it is.

#include "grid_solver_coupling/solver_exchange.h"

namespace kivran::quadtree_coupling {

grid_solver_coupling::SolverExchange& ortis_coupling_exchange();

// The number of evaluation groups the hand-over gave the library.
int& ortis_evaluation_group_count();

}  // namespace kivran::quadtree_coupling
