#pragma once
// What the operating controls of the 1D network read of the 2D domains: the grid and cell
// codes that place an "H2D" variable while the definitions are read, and the domains' water
// levels while the classic scheme runs.

#include <cstdint>
#include <span>
#include <vector>

#include "network_hydraulics/oc_evaluation.h"
#include "run_state/workspace_refs.h"

namespace kivran::grid_solver_run {

// The workspace whose cell codes the definitions being read are placed on (set-up stage 3).
void set_oc_setup_workspace(const run_state::Workspace5& w);

// The grids and cell codes of the 2D domains, and the levels of the classic domains' last
// sweeps.
std::vector<network_hydraulics::OcDomainGrid> oc_domain_grids();
std::span<const network_hydraulics::OcDomainLevels> oc_domain_levels();
// The quadtree cell that holds a point (0: none), and a cell's water level at this exchange.
std::int32_t oc_mesh_cell_at(double x, double y);
double oc_mesh_level(std::int32_t mesh_cell);

}  // namespace kivran::grid_solver_run
