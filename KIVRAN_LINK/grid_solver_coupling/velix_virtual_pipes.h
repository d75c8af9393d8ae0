#pragma once
// The virtual pipes of the 1D network for the grid solver: the pit inlet curves, the pit
// channels with their nodes, curves and pit records, and the nodes' inlet grades. The library
// moves the water between the pits of one network itself.

#include "grid_solver_coupling/velix_inputs.h"
#include "network_reader/network_tables.h"

namespace kivran::grid_solver_coupling {

// A pit layer's virtual pit as the library's pit record: network, inlet (1) or outlet (2),
// outlet factor (largest flow per pit), ordering level and flow multiplier (pits open).
grid_solver_coupling::VelixVpRecord velix_vp_record(const network_reader::VirtualPitRecord& r);

void gather_velix_virtual_pipes(grid_solver_coupling::VelixDomain& d);

// At the end of the run: the levels and flows of the library's pits into the network's
// results, in place of what the network's own step knew of them.
void velix_pit_time_series();

}  // namespace kivran::grid_solver_coupling
