#pragma once
// The cells a boundary object selects, behind one small interface. A boundary reader reads
// an object (its layer, attributes, type and the checks those take) and hands its shape to
// the picker of the domain it fills; the picker visits the cells the shape selects, and the
// reader's visit stores each one where that domain keeps its boundaries. The grid's picker
// walks rows and columns under the run's cell selection method (the walk the sizing pass
// counts with, boundary_database/bc_layer_walk.h); the quadtree's picks mesh cells
// (quadtree_results/qt_mesh_picker.h).

#include <functional>
#include <span>
#include <vector>

#include "boundary_database/bc_layer_walk.h"
#include "boundary_database/bc_sizing_pass.h"

namespace kivran::boundaries_2d {

// An object's shape as a reader hands it on: a point, a line or a region; its world
// vertices (a region's first ring first, `first_ring` vertices long, 0 meaning all of
// them); and on the grid the cells and grid-frame positions of its vertices (a region's
// cells), as the grid's layer walk found them.
struct BcShape {
  bool point = false, region = false;
  std::span<const double> x, y;
  int first_ring = 0;
  const std::vector<boundary_database::WalkVertex>* vertices = nullptr;
};

// A selected cell: the grid's row and column, both from 1; the mesh's cell number in `i`.
struct BcCell {
  int i = 0, j = 0;
};

class BcCellPicker {
 public:
  virtual ~BcCellPicker() = default;
  // Visits the shape's cells in the order they apply; `visit(cell, segment)` returns false
  // to leave the rest. The segment is k of a line's vertex pair (k-1, k), from 1, or the
  // entry number of a region's cell. Returns the number of cells visited.
  virtual int pick(const BcShape& shape, const std::function<bool(const BcCell&, int)>& visit) = 0;
  // The cell that holds a world point; false when the point lies outside the domain.
  virtual bool point_cell(double x, double y, BcCell& cell) = 0;
  // The number of cells the shape selects.
  int count(const BcShape& shape) {
    return pick(shape, [](const BcCell&, int) { return true; });
  }
};

// The rows and columns of one grid under one walk setting of a layer command.
class GridCellPicker final : public BcCellPicker {
 public:
  GridCellPicker(const boundary_database::SizingGrid& grid, const boundary_database::WalkSettings& walk)
      : grid_(grid), walk_(walk) {}
  int pick(const BcShape& shape, const std::function<bool(const BcCell&, int)>& visit) override;
  // Floored like the sizing pass: a point beyond a low edge is outside the grid.
  bool point_cell(double x, double y, BcCell& cell) override;

 private:
  const boundary_database::SizingGrid& grid_;
  boundary_database::WalkSettings walk_;
};

}  // namespace kivran::boundaries_2d
