/*
 * Binds the GPU library's C exports to the function table through which the fast engine calls
 * them, and holds the one table in use. A builder fills a fresh table with the exports, the
 * file-level table starts as such a copy, and the accessor hands out a reference to it. A slot
 * replaced through that reference stays replaced for later callers until the module reset rebuilds
 * the whole table.
 */
#include "fast_engine_coupling/gpu_exchange.h"

#include "kivran/module_reset.h"

// The GPU library's C interface, as the library exports it.
extern "C" {
using R = kivran::real;
using I = std::int32_t;
// C linkage leaves argument types out of the symbol name, so the linker cannot notice a
// declaration here that differs from the library's. A wrong type or order would link and then
// misread memory at the call.
void gpuSetLogFilename(const char* name, std::size_t length);
void gpuDLLVersion(I* major, I* minor, I* patch);
void gpuCheckGPUs(I* count);
void gpuSetHardware(I* option, I* nDevices, I* deviceIds, I* error);
void gpuInitialiseModel(I* integerOptions, R* realOptions, I* error);
void gpuSetzhuv(R* z, R* h, R* u, R* v, I* error);
void gpuAddPlotOutput(I* nPoints, I* columns, I* rows, I* types, I* error);
void gpuAddMaterialType(R* fractionImpervious, R* manningsN, R* roughnessHeight, R* kappa, R* hTable, R* nTable,
                        I* error);
void gpuSetMaterialIdLayer(I* ids, I* error);
void gpuSetManningsNLayer(R* n, I* error);
void gpuSetStorageReductionFactor(R* factors, I* error);
void gpuSetFlowConstrictionFactors(R* u, R* v, I* error);
void gpuSetFormLossCoeff(R* f, I* error);
void gpuSetSoilCapacity(R* capacity, I* error);
void gpuAddSoilType(I* infiltrationType, R* param, I* error);
void gpuSetSoilIdLayer(I* ids, I* error);
void gpuAddVarZ(I* nVarZ, I* rows, I* columns, I* kinds, R* triggers, R* elevations, I* error);
void gpuSetUKHazardFormulation(I* formulaChoice, I* landUse, R* debrisFactor, I* error);
void gpuAddBoundaryLevelgraph(I* type, I* interpolation, I* nPoints, R* tData, R* data, I* triggerIndex,
                              I* triggerDirection, R* triggerValue, I* error);
void gpuAddHydrograph(I* type, I* interpolation, I* nPoints, R* tData, R* data, I* triggerIndex, I* triggerDirection,
                      R* triggerValue, I* error);
void gpuAddPitDischargeCurve(I* nPoints, R* depths, R* flows, I* error);
void gpuSetActiveLayer(I* codes, I* error);
void gpuSetStreamOrder(I* orders, I* error);
void gpuAddHydrographMap(I* numbers, I* error);
void gpuAddHydrographWeights(R* weights, I* error);
void gpuAddPipeNetworksType0(I* nsh, I* pitColumns, I* pitRows, I* pitCurves, I* outletColumns, I* outletRows,
                             I* error);
// The three real arrays run counts, capacities, priorities; the table's slot calls the same
// positions r3, r1 and r2.
void gpuAddPipeNetworksType1(I* nsh, I* networkIds, I* nodeIds, I* columns, I* rows, I* curves, R* counts,
                             R* capacities, R* priorities, I* error);
void gpuPreRun(R* z, I* error);
void gpuRunModel(R* endTime, R* plotOutputResults, R* timeOfLastMaximum, R* targetTimestep, I* error);
// Unlike gpuSetzhuv, this has no error argument, so a caller gets no return code to check.
void gpuPullzhuv(R* z, R* h, R* u, R* v);
void gpuPullciscir(R* ci, R* sc, R* ir);
void gpuSetGriddedRainfall(R* rate, I* error);
void gpuGetNanCount(std::uint32_t* counts);
void gpuGetMaximums(R* uMax, R* vMax, R* eMax, R* tMax);
void gpuGetHazardMaximums(R* UHMax, R* UMax, R* HMax);
void gpuGetPipeNetwork1FlowDataSize(I* nodes, I* records);
void gpuGetPipeNetwork1FlowData(I* networkIds, I* nodeIds, R* minFlow, R* minFlowTime, R* maxFlow, R* maxFlowTime,
                                R* levels, R* flows);
void gpuFinalise();
}

namespace kivran::fast_engine_coupling {

// Each assignment makes the compiler compare the declaration above with the slot's pointer type,
// so a mismatch between the two stops the build. A slot forgotten here would keep its null default
// and fail only when called. A new export therefore needs its declaration, its slot and its line
// here.
GpuExchange gpu_library_exchange() {
  GpuExchange x;
  x.set_log_filename = gpuSetLogFilename;
  x.dll_version = gpuDLLVersion;
  x.check_gpus = gpuCheckGPUs;
  x.set_hardware = gpuSetHardware;
  x.initialise_model = gpuInitialiseModel;
  x.set_zhuv = gpuSetzhuv;
  x.add_plot_output = gpuAddPlotOutput;
  x.add_material_type = gpuAddMaterialType;
  x.set_material_id_layer = gpuSetMaterialIdLayer;
  x.set_mannings_n_layer = gpuSetManningsNLayer;
  x.set_storage_reduction_factor = gpuSetStorageReductionFactor;
  x.set_flow_constriction_factors = gpuSetFlowConstrictionFactors;
  x.set_form_loss_coeff = gpuSetFormLossCoeff;
  x.set_soil_capacity = gpuSetSoilCapacity;
  x.add_soil_type = gpuAddSoilType;
  x.set_soil_id_layer = gpuSetSoilIdLayer;
  x.add_var_z = gpuAddVarZ;
  x.set_uk_hazard_formulation = gpuSetUKHazardFormulation;
  x.add_boundary_levelgraph = gpuAddBoundaryLevelgraph;
  x.add_hydrograph = gpuAddHydrograph;
  x.add_pit_discharge_curve = gpuAddPitDischargeCurve;
  x.set_active_layer = gpuSetActiveLayer;
  x.set_stream_order = gpuSetStreamOrder;
  x.add_hydrograph_map = gpuAddHydrographMap;
  x.add_hydrograph_weights = gpuAddHydrographWeights;
  x.add_pipe_networks_type0 = gpuAddPipeNetworksType0;
  x.add_pipe_networks_type1 = gpuAddPipeNetworksType1;
  x.pre_run = gpuPreRun;
  x.run_model = gpuRunModel;
  x.pull_zhuv = gpuPullzhuv;
  x.pull_ciscir = gpuPullciscir;
  x.set_gridded_rainfall = gpuSetGriddedRainfall;
  x.get_nan_count = gpuGetNanCount;
  x.get_maximums = gpuGetMaximums;
  x.get_hazard_maximums = gpuGetHazardMaximums;
  x.get_pipe_network1_flow_data_size = gpuGetPipeNetwork1FlowDataSize;
  x.get_pipe_network1_flow_data = gpuGetPipeNetwork1FlowData;
  x.finalise = gpuFinalise;
  return x;
}

namespace {
// Defined ahead of the reset registration, so it is initialised first. Static initialisers in
// other source files have no such guarantee of order.
GpuExchange g_exchange = gpu_library_exchange();
// The constant exists for the side effect of its initialiser, which registers the reset at
// start-up. The reset assigns into the same object, so references taken earlier stay valid and see
// the library's exports again.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_exchange = gpu_library_exchange(); });
}  // namespace

// Bind the result to a reference: a copy would not follow later replacements, and changes made to
// the copy would not reach the engine.
GpuExchange& gpu_exchange() { return g_exchange; }

}  // namespace kivran::fast_engine_coupling
