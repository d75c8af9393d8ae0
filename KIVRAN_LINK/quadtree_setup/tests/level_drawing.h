#pragma once
// A quadtree nesting level drawn as text, its top row first: '#' a cell, anything else none.

#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::testing {

inline void add_drawn_level(const std::vector<std::string>& rows, double x0, double y0, double size) {
  cell_selection::QtLevel l;
  l.x0 = x0;
  l.y0 = y0;
  l.cell_size = l.r = size;
  l.n = static_cast<int>(rows.size());
  l.m = static_cast<int>(rows[0].size());
  l.cell_code.assign(static_cast<std::size_t>(l.n * l.m), 0);
  for (int i = 1; i <= l.n; ++i)
    for (int j = 1; j <= l.m; ++j)
      if (rows[static_cast<std::size_t>(l.n - i)][static_cast<std::size_t>(j - 1)] == '#')
        l.cell_code[l.cell_index(i, j)] = 1;
  cell_selection::qt_model().levels.push_back(l);
}

// A coarse cell of twice `size` beside four cells of `size`, its east side carrying the
// middle corner of the fine ones, built by the mesh library.
inline void build_coarse_beside_fine(double size) {
  add_drawn_level({"#."}, 0, 0, 2 * size);
  add_drawn_level({"..##", "..##"}, 0, 0, size);
  cell_selection::qt_model().levels[1].parent = 1;
  quadtree_setup::generate_quadtree_mesh(0);
}

}  // namespace kivran::testing
