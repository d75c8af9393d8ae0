#pragma once
// Set-up stage 3 of a quadtree model: the geometry of each nesting level read onto its own
// grid and handed to the mesh, then the boundary control file read onto the mesh.

#include "stages/setup_s3.h"

namespace kivran::stages {

// The name of nesting level n: "Qtree_L" and the level, three digits while there are fewer
// than 1000 levels.
std::string quadtree_level_name(int level, int levels);

// The levels' geometry onto the mesh (the stage's first quadtree step).
void quadtree_setup(int log_unit, const run_state::Workspace5& w, bool& errors);

// Domain 1's boundary control file read onto the mesh, with its table check file and its
// boundary cell check layer; a model without one ends the run (ERROR 2129).
void read_quadtree_boundaries(int log_unit);

// The mesh's 2D data initialised from its values and boundaries, then checked: the automatic
// HQ tables of the stage-discharge lines given a slope, written to the boundary tables'
// check file, which closes.
void check_quadtree_2d_data(int log_unit);

// The "1D_TO_2D" check layer of the mesh's HX and SX connection cells, when it has any.
void write_quadtree_link_check(int log_unit);

// The quadtree reporting-location outputs tied by name to the network's reporting locations.
void match_quadtree_reporting_locations();

}  // namespace kivran::stages
