// The boundary cell check's own kind list lives apart from the boundary reader's, so the
// check is called from here alone.
#include "boundaries_2d/bc_cell_checks.h"
#include "stages/setup_s3_checks.h"

namespace kivran::stages {

BcCheckResult run_bc_cell_check(const BcCheckInput& in, bool& errors) {
  namespace b2 = kivran::boundaries_2d;
  b2::BcCellFlags f;
  f.size(in.nrow, in.ncol);
  const auto copy = [&](const std::vector<char>& from, std::vector<char>& to) {
    if (from.size() == to.size()) to = from;
  };
  copy(in.boundary, f.boundary);
  copy(in.active1, f.active1);
  copy(in.active2, f.active2);
  copy(in.null_cell, f.null_cell);
  BcCheckResult r;
  for (const b2::CombinedEntry& e : b2::check_bc_cells_domain(in.lists, f, in.options, errors))
    r.combined.push_back({e.code, e.position, e.i, e.j});
  r.level = std::move(f.level);
  r.flow = std::move(f.flow);
  return r;
}

}  // namespace kivran::stages
