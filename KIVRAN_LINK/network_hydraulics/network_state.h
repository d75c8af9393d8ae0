#pragma once
// The step's state at run start from the network the set-up built: the nodes with their
// storage tables and levels, the channels with their ends and velocities, the channels of
// each node, and the settings of the 1D options, into the one record that every caller of
// the step (the classic half step, the time loop, the solver couplings) works on.

#include <cstdint>

#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"

namespace kivran::network_hydraulics {

// Sizes `s` and `h` for the network (its total nodes, its channels, the run's 2D domains) and
// fills them. A node takes its level from the set-up (initial or restart level) or, without
// one, its bed; a channel its velocity likewise or 0. The clock takes the options' step,
// start, output times and end; `slots` is the number of output records the store holds.
void load_jolda_state(const network_reader::Network1d& net, const network_reader::JoldaOptions& o,
                      std::int32_t domains, std::int32_t slots, JoldaState& s, HeadSolveData& h);

// On a solver library that carries the virtual pipe network, its pits are the library's: the
// step leaves out their channels and the nodes that only they reach, so that neither is
// computed twice nor counted in the 1D account.
void leave_virtual_pipes_to_solver(const network_reader::Network1d& net, HeadSolveData& h);

// A node's storage table as the head solve reads it: level, plan area with its fit, and the
// volume by trapezoids from the bed.
NodeStorage node_storage_from_table(const network_reader::LevelTable1d& t);

// Gravity of the unit system.
double gravity(bool us_units);

}  // namespace kivran::network_hydraulics
