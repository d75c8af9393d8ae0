#pragma once
// What the boundary cell check of one 2D domain reads besides the cell flags: each kind's
// boundary cells, and what it is told about the run (the scheme, whether null cells are
// checked, the active window). Apart from the check's own header, whose kind list would
// meet the boundary reader's, so that a caller that names the reader's kinds can fill them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kivran::boundaries_2d {

// How many kinds the check lists: HT, HS, HQ, HX, QT, QC, ST, SH, VG, VT, VC, in that order.
inline constexpr std::size_t kCheckedKindCount = 11;

struct BcCellLists {
  // Each kind's cells, stored (i, j); an SH or SD source two per entry.
  std::array<std::vector<std::pair<int, int>>, kCheckedKindCount> cells;
  std::int32_t nbc = 0;  // the total the boundary reader counted for these kinds
};

struct BcCheckOptions {
  bool classic_solver = true;
  bool null_cell_checks = true;
  int first_i = 1, last_i = 0, first_j = 1, last_j = 0;  // the active window, stored indices
};

}  // namespace kivran::boundaries_2d
