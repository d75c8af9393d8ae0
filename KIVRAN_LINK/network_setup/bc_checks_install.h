#pragma once
// The boundary phases of the 1D set-up: the 1D boundaries read into the run's boundary
// tables, sized as stage 1 counted them, and checked against the nodes.

namespace kivran::network_setup {

// Checks network_bc_tables() against network_1d(), filling its per-node boundary slots.
void check_network_bcs(bool& error);
// Reads the 1D boundaries of the run's control files into network_bc_tables(), over the
// nodes of network_1d().
void read_network_bcs();

}  // namespace kivran::network_setup
