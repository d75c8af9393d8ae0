#pragma once
// The quadtree model handed to the quadtree solver library: the run's settings, materials,
// soils and maxima gathered as for the grid solver, then the hand-over of
// quadtree_coupling.

#include <cstddef>
#include <cstdint>

#include "kivran/export.h"
#include "kivran/real.h"
#include "quadtree_coupling/ortis_handover.h"

namespace kivran::grid_solver_run {

// What the hand-over reads of the run, gathered with level 1 as the working domain.
quadtree_coupling::OrtisInputs gather_ortis_inputs();

// SOLVER_INITIALISE's quadtree branch.
void ortis_hand_over(real* a, std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len);

}  // namespace kivran::grid_solver_run
