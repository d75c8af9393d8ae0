/*
 * Builds one closed cell outline and its reference text from the grid indices, origin and cell
 * vector, keeping no state between calls.
 */
#include "gis_objects/module_check_cells.h"

#include <algorithm>
#include <utility>

#include "core/numbers.h"

namespace kivran::gis_objects {

ModuleCheckCell module_check_cell(int i, int j, double origin_x, double origin_y, double a, double b, int offset_i,
                                  int offset_j) {
  ModuleCheckCell c;
  std::size_t v = 0;
  // The first corner comes again to close the ring; with a = 10, b = 0, cell (3, 3) spans 0 to 10.
  for (const auto& [p, q] : {std::pair{i, j}, {i, j - 1}, {i - 1, j - 1}, {i - 1, j}, {i, j}}) {
    c.x[v] = origin_x + (q - 2) * a - (p - 2) * b;
    c.y[v] = origin_y + (q - 2) * b + (p - 2) * a;
    ++v;
  }
  c.n = i - 2 + offset_i;
  c.m = j - 2 + offset_j;
  c.grid_ref = core::edit_i(c.n, 6) + "," + core::edit_i(c.m, 6);
  c.grid_ref.erase(std::remove(c.grid_ref.begin(), c.grid_ref.end(), ' '), c.grid_ref.end());
  return c;
}

}  // namespace kivran::gis_objects
