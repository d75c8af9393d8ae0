#pragma once
// Set-up stage s2 on the quadtree path: the boundary control file counted by the quadtree
// boundary reader and the boundary and link tables made from its counts.

#include <string>

#include "quadtree_results/qt_bc_reader.h"
#include "stages/sizing_scans.h"

namespace kivran::stages {

// The run's settings the quadtree boundary reader follows, for domain d's .kbc.
quadtree_results::QtBcSettings quadtree_bc_settings(int domain);

// The 1D nodes as the quadtree boundary reader takes them.
quadtree_results::QtBcNetwork quadtree_bc_network();

// The same nodes with their levels, widths and storage for the reading form, and their
// levels as that form left them handed back to the network.
quadtree_results::QtBcNetwork quadtree_bc_network_read();
void return_quadtree_bc_levels(const quadtree_results::QtBcNetwork& net);

// Counts domain d's .kbc and makes the tables (ERROR 2801 when they cannot be made).
void size_quadtree_boundaries(const std::string& kbc, int domain, run_state::DomainCounts& counts, int log_unit);

}  // namespace kivran::stages
