#pragma once
// The faces' samples as a point layer for inspection: every sample of every u and v face
// next to an active cell, with its material id and elevation.

#include <functional>
#include <string>

#include "geometry_control/kgc_state.h"

namespace kivran::subgrid_preprocessing {

// Writes `path` (a point layer, u faces first) when sub-grid sampling and its materials are
// on; `code` is the working grid's active-cell code field.
void write_sgs_mat_uvpt_check(int log_unit, const std::string& path, const geometry_control::IntGrid& code);

// The same layer in steps, for a quadtree whose levels are sampled one at a time: opened once,
// each level's wanted faces of the working grid's store written (`wanted` takes the face kind
// and its padded indices), closed after the last level.
using FaceWanted = std::function<bool(int kind, int r, int c)>;
int open_sgs_mat_uvpt_check(const std::string& path);
void write_sgs_mat_uvpt_faces(int log_unit, int id, const FaceWanted& wanted);
void close_sgs_mat_uvpt_check(int id);

}  // namespace kivran::subgrid_preprocessing
