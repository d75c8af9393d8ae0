#pragma once
// Cells named by the callers' point inputs: a row along ny and a column along nx,
// row first. The link and pit inputs count from 1, the watch points (evaluation
// groups, plot output) and every stored table from 0. Every input and every stage
// that reads a point goes through these few helpers, so the order of the two
// numbers and the interior test cannot differ from one export to the next.

#include <cstddef>

#include "host_device_k.h"
#include "velix_state.h"

#define POINTS_FN KIVRAN_HD_INLINE

namespace kivran::velix::points {

// A cell on the padded grid, 0-based.
struct Cell {
  int row = 0;  // along ny
  int col = 0;  // along nx
};

// The stored form of a 1-based (row, column) pair.
inline Cell from_1based(int i, int j) { return {i - 1, j - 1}; }

// A 0-based cell outside the grid's interior (the two outer rows and columns).
inline bool off_grid(const Model& m, Cell c) {
  return c.row < 2 || c.row > m.ny - 3 || c.col < 2 || c.col > m.nx - 3;
}
// The same test on a 1-based pair, as the link inputs give them.
inline bool off_grid_1based(const Model& m, int i, int j) { return off_grid(m, from_1based(i, j)); }
// The same test on a 0-based pair, as the watch points give them.
inline bool off_grid_0based(const Model& m, int i, int j) { return off_grid(m, Cell{i, j}); }

// The element of a 0-based cell in a slab's fields when the slab's interior holds
// it, else -1. The slabs' interiors split the grid's interior, so a cell inside the
// grid belongs to exactly one slab and an outer cell to none. The slab's fields have
// nx stored columns from grid column offset, ny rows and a pitch of nyPadded; the
// device-code module's point kernels take the same test.
POINTS_FN std::ptrdiff_t slab_element(int row, int col, int offset, int ny, int nx, int nyPadded) {
  const int c = col - offset;
  if (row < 2 || row > ny - 3 || c < 2 || c > nx - 3) return -1;
  return static_cast<std::ptrdiff_t>(row) + static_cast<std::ptrdiff_t>(c) * nyPadded;
}
inline std::ptrdiff_t slab_element(const Slab& sl, int row, int col) {
  return slab_element(row, col, sl.externalOffset, sl.k.ny, sl.nxExternal, sl.k.nyPadded);
}

// Position of a 0-based cell in a whole-model layer (ny values per column).
inline std::size_t grid_index(const Model& m, Cell c) {
  return static_cast<std::size_t>(c.col) * static_cast<std::size_t>(m.ny) + static_cast<std::size_t>(c.row);
}

}  // namespace kivran::velix::points
