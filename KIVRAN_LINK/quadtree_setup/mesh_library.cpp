/*
 * Binds each function pointer of the table to its library export, keeps one table for the whole
 * process and hands it out by reference, so callers see whatever was last stored in it. The table
 * is filled during static initialisation, so static initialisers in other source files must not
 * count on it. A reset hook frees the mesh and then restores the exports, so a table put in place
 * for one run does not last into the next.
 */
#include "quadtree_setup/mesh_library.h"

#include "kivran/module_reset.h"
#include "ortis_mesh_api.h"
#include "ortis_solver_api.h"

namespace kivran::quadtree_setup {

// An assignment compiles only when the export's signature matches the member's pointer type, so a
// changed library header shows up here. A member left out would stay null.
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
  // These four coordinate exports share one signature, so the compiler cannot catch a swapped
  // pair.
  x.pull_cell_coords = ortisMesh_pullCellCoords;
  x.pull_uface_coords = ortisMesh_pullUFaceCoords;
  x.pull_vface_coords = ortisMesh_pullVFaceCoords;
  x.pull_corner_coords = ortisMesh_pullCornerCoords;
  x.calc_cell_traverse = ortisMesh_calcCellTraverse;
  x.pull_cell_list = ortisMesh_pullCellList;
  x.calc_line_traverse = ortisMesh_calcLineTraverse;
  x.pull_face_lists = ortisMesh_pullFaceLists;
  x.set_log_filename = ortisSolver_setLogFilename;
  x.dll_version = ortisSolver_DLLVersion;
  x.set_timestep_history_filename = ortisSolver_setTimestepHistoryFilename;
  x.check_gpus = ortisSolver_checkGPUs;
  x.set_hardware = ortisSolver_setHardware;
  x.initialise_model = ortisSolver_initialiseModel;
  x.set_cell_mesh = ortisSolver_setCellMeshZH;
  x.set_uface_mesh = ortisSolver_setUFaceMeshZU;
  x.set_vface_mesh = ortisSolver_setVFaceMeshZV;
  x.add_material_type = ortisSolver_addMaterialType;
  x.set_mannings_n_layer = ortisSolver_setManningsNLayer;
  x.add_scalar_maximum = ortisSolver_addScalarMaximum;
  x.add_vector_maximum = ortisSolver_addVectorMaximum;
  x.hazard_thresholds = ortisSolver_hazardUserSpecifiedHazardThresholds;
  x.add_boundary_graph = ortisSolver_addBoundaryGraph;
  x.add_hydrograph = ortisSolver_addHydroGraph;
  x.add_hydrograph_layer = ortisSolver_addHydroGraphLayer;
  x.add_sx = ortisSolver_addSx;
  x.add_hx = ortisSolver_addHx;
  x.add_plot_output = ortisSolver_addPlotOutput;
  x.add_soil_type = ortisSolver_addSoilType;
  x.set_soil_id_layer = ortisSolver_setSoilIdLayer;
  x.set_soil_capacity = ortisSolver_setSoilCapacity;
  x.set_storage_reduction_factor = ortisSolver_setStorageReductionFactor;
  x.set_cell_sgs = ortisSolver_setCellSGSData;
  x.set_uface_sgs = ortisSolver_setUFaceSGSData;
  x.set_vface_sgs = ortisSolver_setVFaceSGSData;
  x.set_uface_sgs_mannings = ortisSolver_setUFaceSGSManningsData;
  x.set_vface_sgs_mannings = ortisSolver_setVFaceSGSManningsData;
  x.add_var_form_loss_coeff = ortisSolver_addVarFormLossCoeff;
  x.add_var_z = ortisSolver_addVarZ;
  x.set_uv_form_loss_coeff = ortisSolver_setUVFormLossCoeff;
  x.set_flow_constriction_factors = ortisSolver_setFlowConstrictionFactors;
  x.set_spatial_wrf = ortisSolver_setSpatialWrF;
  x.add_zadj = ortisSolver_addZadj;
  x.pre_run = ortisSolver_preRun;
  return x;
}

namespace {
MeshLibrary g_library = ortis_library_exports();
// Only the registration matters, not the value. It stands after g_library because statics in one
// source file are initialised in order.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  // A new run starts without the last run's mesh.
  if (g_library.free_mesh != nullptr) g_library.free_mesh();
  // Comes after the free, which has to go through the table that was in use during the run.
  g_library = ortis_library_exports();
});
}  // namespace

MeshLibrary& mesh_library() { return g_library; }

}  // namespace kivran::quadtree_setup
