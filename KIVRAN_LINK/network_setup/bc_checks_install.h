#pragma once
// The boundary check of the 1D set-up over the run's boundary tables.

namespace kivran::network_setup {

// Checks network_bc_tables() against network_1d(), filling its per-node boundary slots.
void check_network_bcs(bool& error);
// Installs it as the set-up's boundary check.
void install_bc_checks();

}  // namespace kivran::network_setup
