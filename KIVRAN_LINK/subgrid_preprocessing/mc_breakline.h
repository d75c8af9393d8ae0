#pragma once
// Cells whose samples hide a ridge or a channel: the depth the water needs above a cell's
// lowest sample before it can cross the cell, in each direction, flagged where it exceeds
// the modeller's delta so that a breakline can be added there.

#include <span>
#include <string>

#include "geometry_control/kgc_state.h"

namespace kivran::subgrid_preprocessing {

// Every active cell (code 1 or more) of the working grid: the larger of its two crossing
// depths kept per cell, CHECK 3543 at the cell centre where either exceeds the delta.
void sgs_breakline_check(int log_unit, const std::string& name, const geometry_control::KgcGrids& grids);
// The quadtree form, on the working level's grid and store: every mesh cell of `level`,
// its larger depth into `delta` at the cell's place in the mesh (cell number - 1).
void sgs_breakline_check_level(int log_unit, int level, const std::string& name, std::span<real> delta);

}  // namespace kivran::subgrid_preprocessing
