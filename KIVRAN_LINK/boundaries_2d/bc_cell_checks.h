#pragma once
// The boundary cells of one 2D domain: the combined list of every boundary kind's cells,
// the water-level and flow markers the solver reads, and the checks that each boundary
// sits on a cell of the right kind.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "boundaries_2d/bc_check_inputs.h"
#include "core/numbers.h"

namespace kivran::boundaries_2d {

// The kinds in the order of the combined list.
enum BcKind { kHT, kHS, kHQ, kHX, kQT, kQC, kST, kSH, kVG, kVT, kVC, kBcKindCount };

static_assert(kBcKindCount == kCheckedKindCount);

// Per-cell flags over the stored grid (1-based, first index fastest).
struct BcCellFlags {
  int nrow = 0, ncol = 0;
  std::vector<char> boundary, level, flow, active1, active2, null_cell;
  void size(int rows, int cols);
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(nrow);
  }
  bool get(const std::vector<char>& f, int i, int j) const {
    return i >= 1 && j >= 1 && i <= nrow && j <= ncol && f[at(i, j)] != 0;
  }
};

struct CombinedEntry {
  std::int32_t code = 0, position = 0, i = 0, j = 0;
};

// Builds the combined list and markers and writes ERROR 2006-2009 at offending cells,
// setting `error`; a total that differs from the lists ends the run.
std::vector<CombinedEntry> check_bc_cells_domain(const BcCellLists& lists, BcCellFlags& flags,
                                                 const BcCheckOptions& o, bool& error);
void report_not_boundary_cell(int i, int j);

}  // namespace kivran::boundaries_2d
