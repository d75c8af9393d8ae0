#pragma once
// The 1D network's pits on the fast engine: the GPU library computes them by itself as a
// type-1 pipe network (one entry per pit channel and 2D cell of its node, the channel's
// number naming the pit), and at the end of the run their recorded levels and flows become
// the engine's 1D results.

#include "grid_solver_coupling/velix_inputs.h"

namespace kivran::fast_engine_coupling {

// Whether the model's 1D network has pits the library computes.
bool pits_present(const grid_solver_coupling::VelixModel& m);

// The pits' depth-discharge curves (numbered on from `curves`, which counts them) and the
// pipe network's entries.
void send_pits(const grid_solver_coupling::VelixModel& m, int& curves);

// The library's pit series into the 1D result store: the pit channel's flows, its inlet
// node's level and its outlet node's 10 m below; the records the store cannot hold are
// dropped with a warning.
void pipe_results(const grid_solver_coupling::VelixModel& m);

}  // namespace kivran::fast_engine_coupling
