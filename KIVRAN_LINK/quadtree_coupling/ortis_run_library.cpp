/*
 * Binds the library's exported functions to the one table through which the run calls them.
 * ortis_run_exports builds a fresh table, g_library holds the one in use, and ortis_run_library
 * hands out a reference to it, so an entry replaced there takes effect at the next call through
 * the table.
 */
#include "quadtree_coupling/ortis_run_library.h"

#include "kivran/module_reset.h"
#include "ortis_mesh_api.h"
#include "ortis_solver_api.h"

namespace kivran::quadtree_coupling {

// Members start as null, so an export added to the struct but not assigned here stays null. Each
// assignment also has the compiler check the export's signature against the member's type.
OrtisRunLibrary ortis_run_exports() {
  OrtisRunLibrary x;
  x.run_model = ortisSolver_runModel;
  x.run_stats = ortisSolver_runStats;
  x.save_restart = ortisSolver_saveRestartFile;
  x.load_restart = ortisSolver_loadRestartFile;
  x.pull_cell_zhuv = ortisSolver_pullCellZHUV;
  x.pull_uface_zu = ortisSolver_pullUFaceZU;
  x.pull_vface_zv = ortisSolver_pullVFaceZV;
  x.pull_cell_nut = ortisSolver_pullCellNut;
  x.pull_ciscir = ortisSolver_pullciscir;
  x.pull_rf = ortisSolver_pullrf;
  x.pull_cr = ortisSolver_pullcr;
  x.pull_cml = ortisSolver_pullcml;
  x.pull_dt_min = ortisSolver_pulldtMin;
  x.pull_mannings_n = ortisSolver_pullManningsNLayer;
  x.pull_cell_h_ave = ortisSolver_pullCellhAve;
  x.pull_nan_count = ortisSolver_pullNanCount;
  x.add_evaluation_group = ortisSolver_addEvaluationGroup;
  x.pull_evaluation_groups = ortisSolver_pullEvaluationGroupData;
  x.set_gridded_rainfall = ortisSolver_setGriddedRainfall;
  x.add_pit_discharge_curve = ortisSolver_addPitDischargeCurve;
  x.add_pipe_networks_type1 = ortisSolver_addPipeNetworksType1;
  x.pipe_flow_data_size = ortisSolver_getPipeNetwork1FlowDataSize;
  x.pull_pipe_flow_data = ortisSolver_pullPipeNetwork1FlowData;
  x.pull_maximums = ortisSolver_pullMaximums;
  x.pull_scalar_maximum = ortisSolver_pullScalarMaximum;
  x.pull_vector_maximum = ortisSolver_pullVectorMaximum;
  x.pull_hazard_exceedance = ortisSolver_pullHazardExceedance;
  x.finalise = ortisSolver_finalise;
  x.free_mesh = ortisMesh_free;
  x.push_sx_sources = ortisSolver_pushSxSources;
  x.pull_sx_depths = ortisSolver_pullSxDepths;
  x.push_hx_levels = ortisSolver_pushHxLevels;
  x.pull_hx_sources = ortisSolver_pullHxSources;
  return x;
}

namespace {
OrtisRunLibrary g_library = ortis_run_exports();
// A module reset assigns a new table over the old one, which drops replaced entries; references
// already handed out stay valid because the object itself remains.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_library = ortis_run_exports(); });
}  // namespace

OrtisRunLibrary& ortis_run_library() { return g_library; }

}  // namespace kivran::quadtree_coupling
