/*
 * Selects grid cells for shapes through the shared layer walk, and for single world points by
 * rotating them into the grid's own axes.
 */
#include "boundaries_2d/bc_cell_picker.h"

#include <cmath>

namespace kivran::boundaries_2d {

namespace bd = boundary_database;

// A shape without a vertex list is walked with an empty one.
int GridCellPicker::pick(const BcShape& shape, const std::function<bool(const BcCell&, int)>& visit) {
  static const std::vector<bd::WalkVertex> kNone;
  const std::vector<bd::WalkVertex>& vertices = shape.vertices != nullptr ? *shape.vertices : kNone;
  return bd::walk_object_cells(walk_, vertices, shape.region, [&](const bd::Cell& c, int segment) {
    return visit(BcCell{c.first, c.second}, segment);
  });
}

// `cell` is set even when the result is false, so test the result before indexing with it.
bool GridCellPicker::point_cell(double x, double y, BcCell& cell) {
  const bd::SizingGrid& g = grid_;
  const double dx = x - g.x0, dy = y - g.y0;
  const auto [i, j] = bd::cell_of_local(dx * std::cos(g.angle) + dy * std::sin(g.angle),
                                        dy * std::cos(g.angle) - dx * std::sin(g.angle), g.di, g.dj);
  cell = BcCell{i, j};
  return i >= 1 && j >= 1 && i <= g.n_rows && j <= g.n_cols;
}

}  // namespace kivran::boundaries_2d
