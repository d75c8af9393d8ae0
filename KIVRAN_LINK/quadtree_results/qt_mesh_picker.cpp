/*
 * Turns a point, a line or a region into mesh cell numbers through the mesh queries and hands the
 * cells one by one to the caller's visitor. The region queries run twice: a first call without an
 * output array gives the count, a second fills a list of that size. The visitor ends the walk by
 * returning false.
 */
#include "quadtree_results/qt_mesh_picker.h"

#include <algorithm>
#include <vector>

#include "quadtree_results/mesh_queries.h"

namespace kivran::quadtree_results {

namespace bd = boundary_database;

std::vector<int> qt_region_cells(const std::vector<double>& x, const std::vector<double>& y,
                                 const std::vector<int>& ends) {
  const int n = static_cast<int>(std::min(x.size(), y.size()));
  int count = 0;
  region_elements("C", n, x.data(), y.data(), ends, 0, 0, 0, count, nullptr);
  std::vector<int> cells(static_cast<std::size_t>(count), 0);
  if (count > 0) region_elements("C", n, x.data(), y.data(), ends, 0, 0, count, count, cells.data());
  return cells;
}

bool MeshCellPicker::point_cell(double x, double y, bd::BcCell& cell) {
  int c = 0;
  const bool found = point_to_mesh_cell(x, y, 0, 0, &c, nullptr) && c > 0;
  cell = bd::BcCell{found ? c : 0, 0};
  return found;
}

// The result counts the cells handed to the visitor, including the one at which it returned false.
// For a single point the visitor's answer is not used.
int MeshCellPicker::pick(const bd::BcShape& shape, const std::function<bool(const bd::BcCell&, int)>& visit) {
  if (shape.point) {
    bd::BcCell cell;
    if (shape.x.empty() || !point_cell(shape.x[0], shape.y[0], cell)) return 0;
    visit(cell, 1);
    return 1;
  }
  std::vector<int> cells, segments;
  if (shape.region && shape.ring_ends != nullptr) {
    cells = qt_region_cells(std::vector<double>(shape.x.begin(), shape.x.end()),
                            std::vector<double>(shape.y.begin(), shape.y.end()), *shape.ring_ends);
  } else if (shape.region) {
    // Vertices after the first ring are left out here; a first_ring of 0 or less takes them all as
    // one ring.
    const int nv = shape.first_ring > 0 ? shape.first_ring : static_cast<int>(shape.x.size());
    int n = 0;
    region_elements("C", nv, shape.x.data(), shape.y.data(), 0, 0, 0, n, nullptr);
    if (n <= 0) return 0;
    cells.assign(static_cast<std::size_t>(n), 0);
    region_elements("C", nv, shape.x.data(), shape.y.data(), 0, 0, n, n, cells.data());
    cells.resize(static_cast<std::size_t>(std::max(n, 0)));
  } else {
    get_cell_line(static_cast<int>(shape.x.size()), shape.x.data(), shape.y.data(), cells, segments);
  }
  int visited = 0;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    ++visited;
    // Region cells have no line segment, so they get a running number from 1.
    const int segment = shape.region ? static_cast<int>(k) + 1 : segments[k];
    if (!visit(bd::BcCell{cells[k], 0}, segment)) break;
  }
  return visited;
}

}  // namespace kivran::quadtree_results
