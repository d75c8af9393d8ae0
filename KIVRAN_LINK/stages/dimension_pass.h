#pragma once
// The grid of each 2D domain, established before any of its arrays is laid out: from the
// placement lines of its geometry control file, or derived from its parent for a nested
// domain, then completed (padded size, rotation in radians, cell steps, message location).

#include <array>
#include <cstdint>
#include <string>

#include "run_state/domain_grid.h"

namespace kivran::stages {

// The placement lines of the domain's .kgc (scenario blocks and includes followed).
void read_kgc_dimensions(run_state::DomainGrid& g, int log_unit);
// The grid of a domain whose geometry is a legacy geometry file, from the file's header, with
// the control file's cell size.
void read_legacy_geometry_dimensions(run_state::DomainGrid& g, double cell_size);
// The grid placed by a legacy geometry file that a .kgc reads ("Read KGF").
void read_kgf_dimensions(run_state::DomainGrid& g, const std::string& path, const std::string& command, int log_unit);
// The quadtree model's domain: the optional inputs and layer counts of its .kgc (the scan's
// second stage over the levels of the quadtree set-up) and the base level's grid, widened
// by two cells each way.
void read_quadtree_dimensions(run_state::DomainGrid& g, int log_unit);
// A nested domain placed inside its parent (already completed): over the whole parent, or
// over the whole cells of the parent that enclose the regions of `region_layer` (not blank).
void derive_nested_grid(run_state::DomainGrid& g, const run_state::DomainGrid& parent, const std::string& region_layer);
// N and M from the extents, the padded size, the rotation from the second point, the
// domain's report lines and the message location. `from_kgc`: the grid came from a .kgc
// or a parent (the extents and the grid dimensions line apply).
void complete_grid(run_state::DomainGrid& g, int domain, bool from_kgc, int log_unit);

}  // namespace kivran::stages
