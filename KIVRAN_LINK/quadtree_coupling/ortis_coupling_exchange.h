#pragma once
// The coupling step of the grid solver advances a quadtree model too: it reaches its library
// through the exchange table, which a quadtree run fills with the quadtree library's
// stepping, statistics, restart writing and evaluation groups (through the run-time table, so
// a test's stand-in of that table stands in here as well).

#include "grid_solver_coupling/solver_exchange.h"

namespace kivran::quadtree_coupling {

grid_solver_coupling::SolverExchange ortis_coupling_exchange();

// The number of evaluation groups the hand-over gave the library.
int& ortis_evaluation_group_count();

}  // namespace kivran::quadtree_coupling
