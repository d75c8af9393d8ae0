#pragma once
// Set-up stage s2 on the quadtree path: the boundary control file counted by the quadtree
// boundary reader and the boundary and link tables made from its counts.

#include <string>

#include "quadtree_results/qt_bc_reader.h"
#include "stages/sizing_scans.h"

namespace kivran::stages {

// The run's settings the quadtree boundary reader follows, for domain d's .kbc.
quadtree_results::QtBcSettings quadtree_bc_settings(int domain);

// Counts domain d's .kbc and makes the tables (ERROR 2801 when they cannot be made).
void size_quadtree_boundaries(const std::string& kbc, int domain, DomainCounts& counts, int log_unit);

}  // namespace kivran::stages
