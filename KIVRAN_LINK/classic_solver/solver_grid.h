#pragma once
// The padded grid of the working domain as the classic solver walks it: fields F(i, j) with
// the first index fastest, 1-based, and the active window i1..i2, j1..j2.

#include <cstddef>

#include "geometry_control/domain_2d.h"

namespace kivran::classic_solver {

struct SolverGrid {
  int nx = 0, ny = 0;          // padded extents along i and j
  int i1 = 1, i2 = 0, j1 = 1, j2 = 0;  // active window
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx);
  }
  bool inside(int i, int j) const { return i >= 1 && j >= 1 && i <= nx && j <= ny; }
  std::size_t cells() const { return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny); }
  static SolverGrid of(const geometry_control::Domain2D& d) {
    return {d.nx, d.ny, d.first_row, d.last_row, d.first_col, d.last_col};
  }
};

}  // namespace kivran::classic_solver
