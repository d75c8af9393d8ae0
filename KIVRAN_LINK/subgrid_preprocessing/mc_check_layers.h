#pragma once
// The faces' samples as a point layer for inspection: every sample of every u and v face
// next to an active cell, with its material id and elevation.

#include <string>

#include "geometry_control/kgc_state.h"

namespace kivran::subgrid_preprocessing {

// Writes `path` (a point layer, u faces first) when sub-grid sampling and its materials are
// on; `code` is the working grid's active-cell code field.
void write_sgs_mat_uvpt_check(int log_unit, const std::string& path, const geometry_control::IntGrid& code);

}  // namespace kivran::subgrid_preprocessing
