/*
 * Moves a world point into the working domain's local frame and divides by the cell sizes for
 * one-based cells.
 */
#include "gis_objects/bc_cell_picker.h"

#include "core/numbers.h"
#include "gis_objects/domain_2d.h"

namespace kivran::gis_objects {

BcCell domain_vertex_cell(double x, double y, double& u, double& v) {
  const Domain2D& dom = domain_2d();
  dom.to_local(x, y, u, v);
  return BcCell{core::trunc_index(v / dom.cell_b) + 1, core::trunc_index(u / dom.cell_a) + 1};
}

}  // namespace kivran::gis_objects
