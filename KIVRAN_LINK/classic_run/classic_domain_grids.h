#pragma once
// The grids the classic scheme keeps of a domain beyond its start state, as set-up's input
// checks fill them and the classic run binds them.

#include <cstdint>
#include <span>
#include <vector>

#include "classic_solver/fc_face_factors.h"
#include "core/large_pages.h"
#include "kivran/real.h"

namespace kivran::classic_run {

// What the classic scheme keeps of a domain beyond its start state: the cells of each row
// (row_count(j) at [j - 1], row_cells(k, j) as a padded grid), the null, level-boundary and
// flow-boundary cells as flags (and the level-boundary cells as marked at the start, which
// become level boundaries again when they rewet), the faces' upwind factors and friction
// divisors, in the domain's fields of the workspace field table but for the null,
// level-boundary and flow-boundary flags, a byte each in `flags`; and the domain's flow
// constrictions in the solver's terms.
struct ClassicDomainGrids {
  std::span<std::int32_t> row_count, row_cells;
  std::span<classic_solver::Flag> cnull, hbc;
  std::span<classic_solver::Flag> fbc;
  std::span<classic_solver::Flag> hmark;
  core::ZeroedArray<classic_solver::Flag> flags;  // four planes: cnull, hbc, hmark, fbc
  std::span<real> upu, upv, frdu, frdv;
  std::vector<classic_solver::FcFaceItem<real>> fc;
  std::vector<classic_solver::LayeredFcItem<real>> lfc;
};

}  // namespace kivran::classic_run
