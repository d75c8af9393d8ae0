#pragma once
// The quadtree's cell picker for boundary objects (boundaries_2d/bc_cell_picker.h): a point
// selects the mesh cell that holds it, a line the cells it crosses in the order met, a region
// the cells whose centres lie inside its first ring. Cells are the mesh's cell numbers.

#include "boundaries_2d/bc_cell_picker.h"

namespace kivran::quadtree_results {

class MeshCellPicker final : public boundaries_2d::BcCellPicker {
 public:
  int pick(const boundaries_2d::BcShape& shape,
           const std::function<bool(const boundaries_2d::BcCell&, int)>& visit) override;
  bool point_cell(double x, double y, boundaries_2d::BcCell& cell) override;
};

}  // namespace kivran::quadtree_results
