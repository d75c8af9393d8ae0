#pragma once
// The 1D network on the grid solver: the SX and HX cells of the run's link lists (the lists
// the classic scheme exchanges through) handed to the library with the model, then at every
// exchange the 1D flows and levels pushed to those cells and their depths and inflows pulled
// back into the lists, where the 1D step reads them.

#include <vector>

#include "grid_solver_coupling/velix_inputs.h"
#include "run_state/workspace_refs.h"

namespace kivran::grid_solver_run {

// The link lists of domain 1 built from the boundary reader's cells, and the model's SX and
// HX cells and 1D node count from them.
void gather_velix_1d_links(grid_solver_coupling::VelixModel& m);
// What the hand-over left for the exchanges: the SX cells the library holds, in its order.
void keep_velix_link_order(const grid_solver_coupling::VelixModel& m);
// The exchanges: the 1D side's SX flows and HX levels to the library; its SX depths and HX
// inflows back into the link lists.
void push_velix_links();
void pull_velix_links();
// Each 1D node's inflow from the drains (SH and SD boundaries) whose SC line ends on it, over
// the exchange pulled last (m3/s; per_node keeps its size, nodes without a drain get 0).
void velix_drain_node_flows(std::vector<double>& per_node);
// The link lists and the SX cells' levels and weights from the domain's start state, before
// the 1D network's first step sets up its connections from them.
void velix_link_cell_levels(int domain, const run_state::Workspace5& w);

void reset_velix_links();

}  // namespace kivran::grid_solver_run
