#pragma once
// The quadtree's cell picker for boundary objects (boundary_database/bc_cell_picker.h): a point
// selects the mesh cell that holds it, a line the cells it crosses in the order met, a region
// the cells whose centres lie inside its first ring (or, given its ring ends, inside its rings,
// holes left out). Cells are the mesh's cell numbers.

#include <vector>

#include "boundary_database/bc_cell_picker.h"

namespace kivran::quadtree_results {

// The cells whose centres lie inside a region given as rings (ends: the last vertex of each
// ring, 1-based), level by level.
std::vector<int> qt_region_cells(const std::vector<double>& x, const std::vector<double>& y,
                                 const std::vector<int>& ends);

class MeshCellPicker final : public boundary_database::BcCellPicker {
 public:
  // Every object is taken as read (the mesh's readers leave BcObjectRead::grid_cells off): the
  // reader picks its cells by its geometry, and an object that selects none is the reader's to
  // report.
  int pick(const boundary_database::BcShape& shape,
           const std::function<bool(const boundary_database::BcCell&, int)>& visit) override;
  bool point_cell(double x, double y, boundary_database::BcCell& cell) override;
};

}  // namespace kivran::quadtree_results
