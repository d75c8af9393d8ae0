#pragma once
// The cells the working domain's vertices name, behind the picker interface, for the readers
// tested here and in the folders above that come before the grid's own picker.

#include "gis_objects/bc_cell_picker.h"

namespace kivran::testing {

class VertexPicker final : public gis_objects::BcCellPicker {
 public:
  // Each vertex's cell in turn, the segment its number.
  int pick(const gis_objects::BcShape& shape,
           const std::function<bool(const gis_objects::BcCell&, int)>& visit) override {
    int n = 0;
    for (std::size_t k = 0; k < shape.x.size(); ++k) {
      gis_objects::BcCell cell;
      point_cell(shape.x[k], shape.y[k], cell);
      ++n;
      if (!visit(cell, static_cast<int>(k) + 1)) break;
    }
    return n;
  }
  bool point_cell(double x, double y, gis_objects::BcCell& cell) override {
    double u, v;
    cell = gis_objects::domain_vertex_cell(x, y, u, v);
    return true;
  }
};

}  // namespace kivran::testing
