/*
 * Binds the grid solver library's exports into a table of function pointers and keeps the
 * process-wide state that decides which table is used. One table is the default and can be
 * modified in place through the reference handed out; a separate pointer may send the stepping
 * calls to another record. With no such record selected, both accessors return the same table. A
 * module reset restores the library's bindings and drops the selection.
 */
#include "grid_solver_coupling/solver_exchange.h"

#include "kivran/module_reset.h"
#include "sgs/sgs_curves.h"
#include "velix_exports.h"

namespace kivran::grid_solver_coupling {

// Builds a fresh table on each call, so changing the returned copy leaves the table in use alone.
// The compiler checks each export against its member's signature, but a member added to the struct
// and forgotten here would silently stay null.
SolverExchange velix_library_exchange() {
  SolverExchange x;
  x.set_log_filename = velixSetLogFilename;
  x.dll_version = velixDLLVersion;
  x.set_timestep_history_filename = velixSetTimestepHistoryFilename;
  x.check_gpus = velixCheckGPUs;
  x.set_hardware = velixSetHardware;
  x.initialise_model = velixInitialiseModel;
  x.set_zhuv = velixSetzhuv;
  x.add_plot_output = velixAddPlotOutput;
  x.add_material_type = velixAddMaterialType;
  x.set_material_id_layer = velixSetMaterialIdLayer;
  x.set_mannings_n_layer = velixSetManningsNLayer;
  x.set_storage_reduction_factor = velixSetStorageReductionFactor;
  x.set_flow_constriction_factors = velixSetFlowConstrictionFactors;
  x.set_uv_form_loss_coeff = velixSetUVFormLossCoeff;
  x.set_soil_capacity = velixSetSoilCapacity;
  x.add_soil_type = velixAddSoilType;
  x.set_soil_id_layer = velixSetSoilIdLayer;
  x.hazard_thresholds = velixHazardUserSpecifiedHazardThresholds;
  x.add_var_form_loss_coeff = velixAddVarFormLossCoeff;
  x.add_var_z = velixAddVarZ;
  x.add_scalar_maximum = velixAddScalarMaximum;
  x.add_vector_maximum = velixAddVectorMaximum;
  x.add_boundary_levelgraph = velixAddBoundaryLevelgraph;
  x.add_hydrograph = velixAddHydrograph;
  x.add_pit_discharge_curve = velixAddPitDischargeCurve;
  x.set_active_layer = velixSetActiveLayer;
  x.set_stream_order = velixSetStreamOrder;
  x.add_hydrograph_map = velixAddHydrographMap;
  x.add_hydrograph_weights = velixAddHydrographWeights;
  x.add_pipe_networks_type0 = velixAddPipeNetworksType0;
  x.set_uniform_shear_stress = velixSetUniformShearStressVectorgraph;
  x.pre_run = velixPreRun;
  x.add_evaluation_group = velixAddEvaluationGroup;
  x.add_boundary_tracergraph = velixAddBoundaryTracergraph;
  x.add_tracergraph = velixAddTracergraph;
  x.add_pipe_networks_type1 = velixAddPipeNetworksType1;
  x.add_sx = velixAddSx;
  x.add_hx = velixAddHx;
  x.set_sgs_data = velixSetSGSData;
  x.set_sgs_mannings_n = velixSetSGSManningsNData;
  x.add_zadj = velixAddZadj;
  x.set_spatial_wrf = velixSetSpatialWrF;
  x.set_b = velixSetb;
  x.sgs_z_area_frac = SGSGetZAreaFrac;
  x.pull_z = velixPullz;
  x.pull_huv = velixPullhuv;
  x.pull_manning_n = velixPullManningsNLayer;
  x.run_model = velixRunModel;
  x.pull_evaluation_groups = velixPullEvaluationGroupData;
  x.pull_b = velixPullb;
  x.finalise = velixFinalise;
  x.run_stats = velixRunStats;
  x.save_restart = velixSaveRestartFile;
  x.load_restart = velixLoadRestartFile;
  x.pull_sx_depths = velixPullSxDepths;
  x.push_sx_sources = velixPushSxSources;
  x.pull_hx_sources = velixPullHxSources;
  x.pull_hx_exchange_inflows = velixPullHxExchangeInflows;
  x.push_hx_levels = velixPushHxLevels;
  x.pull_pipe_outflows = velixPullPipeNetworkType1Outflows;
  x.pull_drained_volumes = velixPullPipeNetworkType0Volumes;
  x.get_pipe_flow_data_size = velixGetPipeNetwork1FlowDataSize;
  x.get_pipe_flow_data = velixGetPipeNetwork1FlowData;
  x.pull_eval_groups = velixPullEvaluationGroupData;
  x.push_varz_levels = velixPushvarZ1dLevels;
  x.set_gridded_rainfall = velixSetGriddedRainfall;
  x.set_gridded_shear_stress = velixSetGriddedShearStress;
  x.pull_rf = velixPullrf;
  x.pull_cr = velixPullcr;
  x.pull_dt_min = velixPulldtMin;
  x.pull_cml = velixPullcml;
  x.pull_nut = velixPullnut;
  x.pull_ss = velixPullss;
  x.pull_ciscir = velixPullciscir;
  x.pull_bed_shear_stress = velixPullBedShearStress;
  x.pull_h_ave = velixPullhAve;
  x.get_nan_count = velixGetNanCount;
  x.get_maximums = velixGetMaximums;
  x.get_hazard_exceedance = velixGetHazardExceedance;
  x.get_scalar_maximum = velixGetScalarMaximum;
  x.get_vector_maximum = velixGetVectorMaximum;
  return x;
}

namespace {
// Filled during static initialisation; initialisers in other translation units cannot count on it
// being ready.
SolverExchange g_exchange = velix_library_exchange();
// Not owned: the selected record must stay alive until another selection or a reset replaces it.
SolverExchange* g_stepping = nullptr;
// The constant exists so that its initialiser registers the reset at start-up. The reset assigns
// into the existing table, so references obtained earlier stay valid and see the restored
// bindings.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_exchange = velix_library_exchange();
  g_stepping = nullptr;
});
}  // namespace

SolverExchange& solver_exchange() { return g_exchange; }

// The choice is made anew at each call, so a reference kept from before a selection still leads to
// the previous table.
SolverExchange& stepping_exchange() { return g_stepping != nullptr ? *g_stepping : g_exchange; }
void select_stepping_exchange(SolverExchange* record) { g_stepping = record; }

}  // namespace kivran::grid_solver_coupling
