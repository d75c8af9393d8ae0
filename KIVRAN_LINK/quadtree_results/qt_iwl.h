#pragma once
// Initial water levels of a quadtree model from the control-file tree: "Set IWL" for every
// mesh cell and IWL layers for the cells of their regions, applied in the order met, each
// overwriting what was there. A region's cells are those `picker` (the mesh's, MeshCellPicker)
// finds inside its rings.

#include "boundary_database/bc_cell_picker.h"

namespace kivran::quadtree_results {

void read_qt_iwl(int control_unit, int log_unit, boundary_database::BcCellPicker& picker);

}  // namespace kivran::quadtree_results
