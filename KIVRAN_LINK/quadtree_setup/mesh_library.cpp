#include "quadtree_setup/mesh_library.h"

#include "kivran/module_reset.h"
#include "ortis_mesh_api.h"

namespace kivran::quadtree_setup {

MeshLibrary ortis_library_exports() {
  MeshLibrary x;
  x.add_layer = ortisMesh_addLayer;
  x.calculate = ortisMesh_calculate;
  x.get_error = ortisMesh_getError;
  x.free_mesh = ortisMesh_free;
  x.pull_cell_data = ortisMesh_pullCellData;
  x.pull_uface_data = ortisMesh_pullUFaceData;
  x.pull_vface_data = ortisMesh_pullVFaceData;
  x.pull_corner_data = ortisMesh_pullCornerData;
  x.pull_cell_coords = ortisMesh_pullCellCoords;
  x.pull_uface_coords = ortisMesh_pullUFaceCoords;
  x.pull_vface_coords = ortisMesh_pullVFaceCoords;
  x.pull_corner_coords = ortisMesh_pullCornerCoords;
  x.calc_cell_traverse = ortisMesh_calcCellTraverse;
  x.pull_cell_list = ortisMesh_pullCellList;
  x.calc_line_traverse = ortisMesh_calcLineTraverse;
  x.pull_face_lists = ortisMesh_pullFaceLists;
  return x;
}

namespace {
MeshLibrary g_library = ortis_library_exports();
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  // A new run starts without the last run's mesh.
  if (g_library.free_mesh != nullptr) g_library.free_mesh();
  g_library = ortis_library_exports();
});
}  // namespace

MeshLibrary& mesh_library() { return g_library; }

}  // namespace kivran::quadtree_setup
