#pragma once
// The value of each object of an open MapInfo layer onto a per-cell array of a domain:
// points set the cell they fall in, lines the cells they pass through, regions the cells
// whose centre lies inside them.

#include <cstdint>

#include "kivran/real.h"

namespace kivran::morphology {

using kivran::real;

// How an object's value meets what a cell holds.
enum class Combine { kSet, kAdd, kMin, kMax };

struct CellTarget {
  int nx = 0, ny = 0;            // cells of the domain along the first and the second index
  int offset_i = 2, offset_j = 2;  // element (il + offset_i, jl + offset_j) holds local cell (il, jl)
  real size_j = 1, size_i = 1;   // cell sizes along the second (u) and the first (v) index
  double origin_x = 0, origin_y = 0, angle = 0;
  std::int32_t* int_target = nullptr;  // one of the two is given
  real* real_target = nullptr;
  int nxp = 0, nyp = 0;
  Combine combine = Combine::kSet;
};

// Reads the next object of layer `id` and writes its value into the cells it covers.
// Returns the cells set by its last section; false in `more` at the layer's end.
int mor_assign_gis_object(int id, const CellTarget& t, bool& more);

}  // namespace kivran::morphology
