#pragma once
// Set-up stage 3's geometry of a 2D domain: the domain's grids bound to its workspace
// slices, cleared, and filled by the geometry control reader (or a legacy geometry file),
// and the cells of each output zone marked in the zone's flags.

#include <cstdint>
#include <vector>

#include "geometry_control/kgc_state.h"
#include "kivran/real.h"
#include "output_formats/output_zone_cells.h"
#include "stages/setup_s3.h"
#include "run_state/workspace_grids.h"

namespace kivran::stages {

// Clears the domain's grids before the geometry is read: every grid to 0 (a grid for which
// `zeros_as_bound` is true is zeros already and is left unwritten); with the classic scheme
// the two flow-constriction opening grids to -1 (no opening given).
void grid_pass_s3(const geometry_control::KgcGrids& g, bool classic, bool (*zeros_as_bound)(const void*) = nullptr);

// The stage's steps, as installed in its services.
void read_domain_geometry(int domain, int log_unit, const run_state::Workspace5& w);
void define_domain_output_zone(int zone, int domain, const run_state::Workspace5& w);
// What selects an output zone's cells: its GIS layer (blank for every cell) and where it
// sits on the map output grids.
output_formats::ZoneCellRequest zone_cell_request(int zone);
std::vector<real> domain_instability_elevations(int domain, const run_state::Workspace5& w);

// The "Read KGF" command of a geometry control file: the file open on `unit`.
void read_legacy_into(int unit, int log_unit, geometry_control::KgcGrids& grids);

}  // namespace kivran::stages
