// The GPU library's C interface: every argument by address (text lengths by value), a 0/1
// flag last where a call can fail, and no exception crosses the boundary: one that escapes
// an export becomes its "ERROR: " line and flag 1.

#include <cstddef>
#include <cstdint>

#include "gpu_devices.h"
#include "gpu_inputs.h"
#include "gpu_log.h"
#include "gpu_model.h"
#include "gpu_networks.h"
#include "gpu_run.h"
#include "kivran/export.h"
#include "solver_log.h"

namespace g = kivran::gpu;
using R = kivran::real;
using I = std::int32_t;

namespace {

// Runs an export's body through catching, whose handler turns an escaped exception into a log line
// and a raised flag. error may be null: exports without a flag pass nullptr, so for them the log
// line is the only sign of such a failure.
template <class Fn>
void guarded(I* error, Fn&& fn) {
  kivran::solvers::catching(fn, [error](bool allocation) {
    // The handler needs its own frame: one that the body had opened is already destroyed by stack
    // unwinding when the handler runs.
    g::ExportFrame frame(error);
    // Only the kind of failure survives, since the exception's own text is not passed on.
    frame.fail(allocation ? "ERROR: Memory allocation failure - host memory" : "ERROR: Internal error");
  });
}

}  // namespace

extern "C" {

KIVRAN_EXPORT void gpuSetLogFilename(const char* name, std::size_t length) {
  // Capping before the cast keeps a huge size_t from wrapping to a negative int. Lengths up to
  // 1023 pass unchanged and longer ones all become 1024: 5000 arrives as 1024, still distinct from
  // a name of exactly 1023.
  guarded(nullptr, [&] { g::set_log_filename(name, length > 1023 ? 1024 : static_cast<int>(length)); });
}
KIVRAN_EXPORT void gpuDLLVersion(I* major, I* minor, I* patch) {
  guarded(nullptr, [&] {
    // This body opens a frame itself, with no flag attached, and holds it across the version call;
    // the other bodies go straight to their g:: function.
    g::ExportFrame frame;
    g::dll_version(major, minor, patch);
  });
}
KIVRAN_EXPORT void gpuCheckGPUs(I* count) {
  guarded(nullptr, [&] { g::check_gpus(count); });
}
KIVRAN_EXPORT void gpuSetHardware(I* option, I* nDevices, I* deviceIds, I* error) {
  // The flag goes two ways: to the callee for failures it reports itself, and to guarded for
  // exceptions that escape it.
  guarded(error, [&] { g::set_hardware(option, nDevices, deviceIds, error); });
}
KIVRAN_EXPORT void gpuInitialiseModel(I* integerOptions, R* realOptions, I* error) {
  guarded(error, [&] { g::initialise_model(integerOptions, realOptions, error); });
}
KIVRAN_EXPORT void gpuFinalise() {
  guarded(nullptr, [&] { g::finalise(); });
}

// Arrays come without sizes here and in the layer setters below, so nothing at this boundary can
// check their extent; the caller must match what the callee reads.
KIVRAN_EXPORT void gpuSetzhuv(R* z, R* h, R* u, R* v, I* error) {
  guarded(error, [&] { g::set_zhuv(z, h, u, v, error); });
}
KIVRAN_EXPORT void gpuSetActiveLayer(I* codes, I* error) {
  guarded(error, [&] { g::set_active_layer(codes, error); });
}
KIVRAN_EXPORT void gpuSetMaterialIdLayer(I* ids, I* error) {
  guarded(error, [&] { g::set_material_id_layer(ids, error); });
}
KIVRAN_EXPORT void gpuSetSoilIdLayer(I* ids, I* error) {
  guarded(error, [&] { g::set_soil_id_layer(ids, error); });
}
KIVRAN_EXPORT void gpuAddMaterialType(R* fractionImpervious, R* manningsN, R* roughnessHeight, R* kappa, R* hTable,
                                      R* nTable, I* error) {
  guarded(error, [&] { g::add_material_type(fractionImpervious, manningsN, roughnessHeight, kappa, hTable, nTable, error); });
}
KIVRAN_EXPORT void gpuAddSoilType(I* infiltrationType, R* param, I* error) {
  guarded(error, [&] { g::add_soil_type(infiltrationType, param, error); });
}
KIVRAN_EXPORT void gpuSetManningsNLayer(R* n, I* error) {
  guarded(error, [&] { g::set_mannings_n_layer(n, error); });
}
KIVRAN_EXPORT void gpuSetStorageReductionFactor(R* factors, I* error) {
  guarded(error, [&] { g::set_storage_reduction_factor(factors, error); });
}
KIVRAN_EXPORT void gpuSetSoilCapacity(R* capacity, I* error) {
  guarded(error, [&] { g::set_soil_capacity(capacity, error); });
}
KIVRAN_EXPORT void gpuSetGriddedRainfall(R* rate, I* error) {
  guarded(error, [&] { g::set_gridded_rainfall(rate, error); });
}

KIVRAN_EXPORT void gpuAddHydrograph(I* type, I* interpolation, I* nPoints, R* tData, R* data, I* triggerIndex,
                                    I* triggerDirection, R* triggerValue, I* error) {
  guarded(error, [&] {
    g::add_hydrograph(type, interpolation, nPoints, tData, data, triggerIndex, triggerDirection, triggerValue, error);
  });
}
KIVRAN_EXPORT void gpuAddBoundaryLevelgraph(I* type, I* interpolation, I* nPoints, R* tData, R* data, I* triggerIndex,
                                            I* triggerDirection, R* triggerValue, I* error) {
  guarded(error, [&] {
    g::add_boundary_level_graph(type, interpolation, nPoints, tData, data, triggerIndex, triggerDirection, triggerValue,
                                error);
  });
}
KIVRAN_EXPORT void gpuAddHydrographMap(I* numbers, I* error) {
  guarded(error, [&] { g::add_hydrograph_map(numbers, error); });
}
KIVRAN_EXPORT void gpuAddHydrographWeights(R* weights, I* error) {
  guarded(error, [&] { g::add_hydrograph_weights(weights, error); });
}
KIVRAN_EXPORT void gpuSetStreamOrder(I* orders, I* error) {
  guarded(error, [&] { g::set_stream_order(orders, error); });
}

KIVRAN_EXPORT void gpuSetFlowConstrictionFactors(R* u, R* v, I* error) {
  guarded(error, [&] { g::set_flow_constriction_factors(u, v, error); });
}
KIVRAN_EXPORT void gpuSetFormLossCoeff(R* f, I* error) {
  guarded(error, [&] { g::set_form_loss_coeff(f, error); });
}
KIVRAN_EXPORT void gpuSetUVFormLossCoeff(R* u, R* v, I* error) {
  guarded(error, [&] { g::set_uv_form_loss_coeff(u, v, error); });
}
// var_fc_object splits the depth over three layers and the open water above. With layer tops 1, 2
// and 3 and depth 2.5 the thicknesses are 1, 1, 0.5 and 0, so width factors 0.5, 0.8 and 1 give
// (0.5 + 0.8 + 0.5) / 2.5 = 0.72.
KIVRAN_EXPORT void gpuAddVarFormLossCoeff(I* nVarFC, I* rows, I* columns, I* types, R* depths, R* widths,
                                          R* formLosses, I* error) {
  guarded(error, [&] { g::add_var_form_loss_coeff(nVarFC, rows, columns, types, depths, widths, formLosses, error); });
}
// var_z_object moves a bed linearly between its start and end times: base 5, change 2, start 10
// and end 20 give 6 at time 15.
KIVRAN_EXPORT void gpuAddVarZ(I* nVarZ, I* rows, I* columns, I* kinds, R* triggers, R* elevations, I* error) {
  guarded(error, [&] { g::add_var_z(nVarZ, rows, columns, kinds, triggers, elevations, error); });
}

// Columns come before rows here, but rows before columns in gpuAddVarFormLossCoeff and gpuAddVarZ.
// All are I*, so swapped arguments still compile.
KIVRAN_EXPORT void gpuAddPlotOutput(I* nPoints, I* columns, I* rows, I* types, I* error) {
  guarded(error, [&] { g::add_plot_output(nPoints, columns, rows, types, error); });
}
// Type codes are not shared with plot output. For depth 2 over bed 5, type 10 is 2 in
// plot_point_value but 7, the water level, in evaluation_point_value; the bearing is 25 there and
// 21 here.
KIVRAN_EXPORT void gpuAddEvaluationGroup(I* nPoints, I* mode, I* columns, I* rows, I* types, I* error) {
  guarded(error, [&] { g::add_evaluation_group(nPoints, mode, columns, rows, types, error); });
}

KIVRAN_EXPORT void gpuPreRun(R* z, I* error) {
  guarded(error, [&] { g::pre_run(z, error); });
}

KIVRAN_EXPORT void gpuRunModel(R* endTime, R* plotOutputResults, R* timeOfLastMaximum, R* targetTimestep, I* error) {
  guarded(error, [&] { g::run_model(endTime, plotOutputResults, timeOfLastMaximum, targetTimestep, error); });
}
// With no flag to test, the caller cannot tell from the call that an exception cut the copy short.
KIVRAN_EXPORT void gpuPullzhuv(R* z, R* h, R* u, R* v) {
  guarded(nullptr, [&] { g::pull_zhuv(z, h, u, v); });
}
// evaluate_slab_cell raises a cell's counter only while the counting switch is on, and also for a
// cell rejected for having no depth.
KIVRAN_EXPORT void gpuGetNanCount(std::uint32_t* counts) {
  guarded(nullptr, [&] { g::get_nan_count(counts); });
}
// post_process_cell stores uMax and vMax as a pair, at the greatest speed, not as separate maxima.
// A stored (3, 4) has speed 5, so a later (4, 1) leaves it alone although 4 > 3. tMax belongs to
// eMax, not to the speed.
KIVRAN_EXPORT void gpuGetMaximums(R* uMax, R* vMax, R* eMax, R* tMax) {
  guarded(nullptr, [&] { g::get_maximums(uMax, vMax, eMax, tMax); });
}
KIVRAN_EXPORT void gpuPullciscir(R* ci, R* sc, R* ir) {
  guarded(nullptr, [&] { g::pull_ciscir(ci, sc, ir); });
}
KIVRAN_EXPORT void gpuSetUKHazardFormulation(I* formulaChoice, I* landUse, R* debrisFactor, I* error) {
  guarded(error, [&] { g::set_uk_hazard_formulation(formulaChoice, landUse, debrisFactor, error); });
}
KIVRAN_EXPORT void gpuHazardUserSpecifiedDepthThresholds(R* thresholds, I* error) {
  guarded(error, [&] { g::set_depth_thresholds(thresholds, error); });
}
// UMax and HMax are the speed and depth at the moment the hazard rating peaked, so either may be
// below the largest value the cell reached.
KIVRAN_EXPORT void gpuGetHazardMaximums(R* UHMax, R* UMax, R* HMax) {
  guarded(nullptr, [&] { g::get_hazard_maximums(UHMax, UMax, HMax); });
}
// depth_exceedance_cell counts depths strictly above the threshold and takes a first time of 0 as
// not yet exceeded. Three such steps of 2 add 6 to the total.
KIVRAN_EXPORT void gpuGetHazardExceedance(I* index, R* tFirst, R* tCum) {
  guarded(nullptr, [&] { g::get_hazard_exceedance(index, tFirst, tCum); });
}
KIVRAN_EXPORT void gpuAddPitDischargeCurve(I* nPoints, R* depths, R* flows, I* error) {
  guarded(error, [&] { g::add_pit_discharge_curve(nPoints, depths, flows, error); });
}
KIVRAN_EXPORT void gpuAddPipeNetworksType0(I* nsh, I* pitColumns, I* pitRows, I* pitCurves, I* outletColumns,
                                           I* outletRows, I* error) {
  guarded(error, [&] { g::add_pipe_networks_type0(nsh, pitColumns, pitRows, pitCurves, outletColumns, outletRows, error); });
}
KIVRAN_EXPORT void gpuAddPipeNetworksType1(I* nsh, I* networkIds, I* nodeIds, I* columns, I* rows, I* curves,
                                           R* counts, R* capacities, R* priorities, I* error) {
  guarded(error, [&] {
    g::add_pipe_networks_type1(nsh, networkIds, nodeIds, columns, rows, curves, counts, capacities, priorities, error);
  });
}
KIVRAN_EXPORT void gpuAddExternalSources(I* nsh, I* columns, I* rows, I* error) {
  guarded(error, [&] { g::add_external_sources(nsh, columns, rows, error); });
}
KIVRAN_EXPORT void gpuPushExternalSourcesQ(R* flows) {
  guarded(nullptr, [&] { g::push_external_sources_q(flows); });
}
KIVRAN_EXPORT void gpuPullExternalSourcesH(R* depths) {
  guarded(nullptr, [&] { g::pull_external_sources_h(depths); });
}
// The next export takes no array sizes, so call this one first to learn how much to allocate.
KIVRAN_EXPORT void gpuGetPipeNetwork1FlowDataSize(I* nodes, I* records) {
  guarded(nullptr, [&] { g::get_pipe_network1_flow_data_size(nodes, records); });
}
KIVRAN_EXPORT void gpuGetPipeNetwork1FlowData(I* networkIds, I* nodeIds, R* minFlow, R* minFlowTime, R* maxFlow,
                                              R* maxFlowTime, R* levels, R* flows) {
  guarded(nullptr, [&] {
    g::get_pipe_network1_flow_data(networkIds, nodeIds, minFlow, minFlowTime, maxFlow, maxFlowTime, levels, flows);
  });
}
// The length follows the flag, so error is not the last argument here or in gpuLoadRestartFile.
KIVRAN_EXPORT void gpuSaveRestartFile(const char* fileName, I* error, std::size_t length) {
  guarded(error, [&] { g::save_restart_file(fileName, length, error); });
}
// ny precedes nx, and both have the same type, so a swap would go unnoticed by the compiler.
KIVRAN_EXPORT void gpuLoadRestartFile(const char* fileName, std::uint32_t* ny, std::uint32_t* nx, R* t, R* dtStar,
                                      I* error, std::size_t length) {
  guarded(error, [&] { g::load_restart_file(fileName, length, ny, nx, t, dtStar, error); });
}

}  // extern "C"
