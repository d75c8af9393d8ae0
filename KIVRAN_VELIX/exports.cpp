// The library's C interface: every argument by address, the result code in the
// last argument, and no exception crosses the boundary.

#include <new>

#include "velix_api.h"
#include "velix_exports.h"
#include "velix_forcing.h"
#include "velix_links.h"
#include "velix_log.h"
#include "velix_outputs.h"
#include "velix_pipes.h"

using kivran::velix::real;
namespace vx = kivran::velix;

namespace {

// Runs one export that only reads the model (or, as the run call, keeps its own
// account of what it changes); a failure that escapes it becomes a numbered error line.
template <class Fn>
void reading(int* err, Fn&& fn) {
  // The handler runs only when something escapes `fn`. On success this helper leaves `err` alone,
  // so the wrapped function must set its own result code through the same pointer, as the calls
  // below do by passing `err` on.
  kivran::solvers::catching(fn, [err](bool allocation) {
    // The frame is built inside the handler, after the failure, so it belongs to this report alone
    // and not to any work `fn` did before it stopped.
    vx::Frame frame(err);
    // The flag separates a failed allocation from any other failure. In both branches the constant
    // is passed twice, once as the result code and once for the %i of the text, and the two must
    // stay the same so that the number in the message matches the number the caller gets.
    if (allocation)
      frame.fail(vx::kAllocation, "ERROR %i: Memory allocation failure - %s", vx::kAllocation,
                 "internal field checking arrays");
    else
      frame.fail(vx::kOther, "ERROR %i: Internal error", vx::kOther);
  });
}

// Runs any other export: it may change the fields the stages read, so the next run
// call forms its active cells anew, and the stored volume of the state before it is
// summed first.
template <class Fn>
void guarded(int* err, Fn&& fn) {
  // Both steps share one `reading` call: if settling the volume fails, `fn` is not run and the
  // failure is reported through the same `err`.
  reading(err, [&] {
    // This has to come before `fn`. When velixSetzhuv replaces the depths, for example, the sum
    // must still be taken over the old ones; after `fn` they may already be overwritten and the
    // volume of the earlier state could no longer be formed.
    vx::settle_stored_volume();
    fn();
  });
  // Placed after `reading` and not inside it, so it also runs when `fn` failed: a setter that
  // stopped halfway may have changed some of the fields, and active cells kept from before would
  // not match them.
  vx::fields_changed();
}

}  // namespace

extern "C" {

// The signature has no result code, so null goes down as `err` and the caller learns of a failure
// by no return value. The name comes with its length, by value, unlike the other arguments of the
// interface.
KIVRAN_EXPORT void velixSetLogFilename(const char* name, std::size_t length) {
  guarded(nullptr, [&] { vx::set_log_filename(name, length); });
}
KIVRAN_EXPORT void velixSetTimestepHistoryFilename(const char* name, std::size_t length) {
  guarded(nullptr, [&] { vx::set_timestep_history_filename(name, length); });
}
KIVRAN_EXPORT void velixDLLVersion(int* major, int* minor, int* patch) {
  reading(nullptr, [&] { vx::dll_version(major, minor, patch); });
}
// Goes through `reading`, so asking for the count neither settles a volume nor makes the next run
// call form its active cells anew.
KIVRAN_EXPORT void velixCheckGPUs(int* count) {
  reading(nullptr, [&] { vx::check_gpus(count); });
}
// The three scalars are read through their addresses at the call, so none of them may be null.
// `ids` and `weights` go on as pointers, with `count` beside them.
KIVRAN_EXPORT void velixSetHardware(int* hardware, int* count, int* peer, int* ids, double* weights,
                                    int* err) {
  guarded(err, [&] { vx::set_hardware(*hardware, *count, *peer, ids, weights, err); });
}
// This too goes through `guarded`, so `settle_stored_volume` runs before the first model has been
// initialised, and has to cope with there being none yet.
KIVRAN_EXPORT void velixInitialiseModel(int* intOptions, real* realOptions, int* err) {
  guarded(err, [&] { vx::initialise_model(intOptions, realOptions, err); });
}
KIVRAN_EXPORT void velixSetzhuv(real* zc, real* zu, real* zv, real* zh, real* h, real* u, real* v, int* err) {
  guarded(err, [&] { vx::set_zhuv(zc, zu, zv, zh, h, u, v, err); });
}
KIVRAN_EXPORT void velixSetSGSData(real* zc1, real* zc2, real* zc3, real* zc4, real* zu1, real* zu2,
                                   real* zu3, real* zu4, real* zu5, real* zu6, real* zu7, real* zv1,
                                   real* zv2, real* zv3, real* zv4, real* zv5, real* zv6, real* zv7,
                                   int* err) {
  // The position in this table is all that tells `set_sgs_data` which array is which: zc1 to zc4
  // take 0 to 3, zu1 to zu7 take 4 to 10, zv1 to zv7 take 11 to 17. So zu5 is at 4 + 4 = 8 and zv5
  // at 11 + 4 = 15. The table lives on the stack and is gone after the call, so its address must
  // not be kept.
  const real* arrays[18] = {zc1, zc2, zc3, zc4, zu1, zu2, zu3, zu4, zu5,
                            zu6, zu7, zv1, zv2, zv3, zv4, zv5, zv6, zv7};
  guarded(err, [&] { vx::set_sgs_data(arrays, err); });
}
KIVRAN_EXPORT void velixSetSGSManningsNData(real* zu8, real* zu9, real* zu10, real* zu11, real* zv8,
                                            real* zv9, real* zv10, real* zv11, int* err) {
  // The numbering of the names goes on from velixSetSGSData but the positions start again at 0:
  // zu8 to zu11 take 0 to 3 and zv8 to zv11 take 4 to 7, so zv9 is at 5. A swap here would compile
  // without complaint, since all the elements have one type.
  const real* arrays[8] = {zu8, zu9, zu10, zu11, zv8, zv9, zv10, zv11};
  guarded(err, [&] { vx::set_sgs_mannings_data(arrays, err); });
}
KIVRAN_EXPORT void velixSetActiveLayer(int* codes, int* err) {
  guarded(err, [&] { vx::set_active_layer(codes, err); });
}
KIVRAN_EXPORT void velixSetMaterialIdLayer(int* cell, int* uFace, int* vFace, int* err) {
  guarded(err, [&] { vx::set_material_id_layer(cell, uFace, vFace, err); });
}
KIVRAN_EXPORT void velixSetSoilIdLayer(int* soil, int* err) {
  guarded(err, [&] { vx::set_soil_id_layer(soil, err); });
}
KIVRAN_EXPORT void velixSetSoilCapacity(real* capacity, int* err) {
  guarded(err, [&] { vx::set_soil_capacity(capacity, err); });
}
KIVRAN_EXPORT void velixSetManningsNLayer(real* nU, real* nV, int* err) {
  guarded(err, [&] { vx::set_mannings_n_layer(nU, nV, err); });
}
KIVRAN_EXPORT void velixAddHydrographMap(int* numbers, int* err) {
  guarded(err, [&] { vx::add_hydrograph_map(numbers, err); });
}
KIVRAN_EXPORT void velixAddHydrographWeights(real* weights, int* err) {
  guarded(err, [&] { vx::add_hydrograph_weights(weights, err); });
}
KIVRAN_EXPORT void velixSetStorageReductionFactor(real* factors, int* err) {
  guarded(err, [&] { vx::set_storage_reduction_factor(factors, err); });
}
KIVRAN_EXPORT void velixSetFlowConstrictionFactors(real* uFactor, real* vFactor, int* err) {
  guarded(err, [&] { vx::set_flow_constriction_factors(uFactor, vFactor, err); });
}
// Six scalars are read here, while `depths` and `nValues` are passed as bare pointers with no
// count. Their length is an agreement between the caller and `add_material_type`, and a change on
// one side needs the same change on the other.
KIVRAN_EXPORT void velixAddMaterialType(real* fractionImpervious, real* n, real* Ks, real* kappa,
                                        real* initialLoss, real* continuingLoss, real* depths, real* nValues,
                                        int* err) {
  guarded(err, [&] {
    vx::add_material_type(*fractionImpervious, *n, *Ks, *kappa, *initialLoss, *continuingLoss, depths,
                          nValues, err);
  });
}
// `params` carries no count either; the only other thing `add_soil_type` receives to interpret it
// is the infiltration type.
KIVRAN_EXPORT void velixAddSoilType(int* infiltrationType, real* params, int* err) {
  guarded(err, [&] { vx::add_soil_type(*infiltrationType, params, err); });
}

// Defines one export per graph list. The signatures are identical and only `list` differs, so a
// change to the arguments reaches all four at once. `t` and `data` go on as pointers with
// `nPoints` as their count; the type, interpolation and trigger values are read through their
// addresses.
#define KIVRAN_VELIX_GRAPH_EXPORT(name, list)                                                               \
  KIVRAN_EXPORT void name(int* bcType, int* interpolationType, int* nPoints, real* t, real* data,           \
                          int* triggerIndex, int* triggerDirection, real* triggerValue, int* err) {         \
    guarded(err, [&] {                                                                                      \
      vx::add_graph(list, *bcType, *interpolationType, *nPoints, t, data, *triggerIndex, *triggerDirection, \
                    *triggerValue, err);                                                                    \
    });                                                                                                     \
  }
// Each use expands to a whole function definition, which is why no semicolon follows it.
KIVRAN_VELIX_GRAPH_EXPORT(velixAddHydrograph, vx::GraphList::kHydrograph)
KIVRAN_VELIX_GRAPH_EXPORT(velixAddTracergraph, vx::GraphList::kTracergraph)
KIVRAN_VELIX_GRAPH_EXPORT(velixAddBoundaryLevelgraph, vx::GraphList::kBoundaryLevel)
KIVRAN_VELIX_GRAPH_EXPORT(velixAddBoundaryTracergraph, vx::GraphList::kBoundaryTracer)
#undef KIVRAN_VELIX_GRAPH_EXPORT

KIVRAN_EXPORT void velixSetUniformShearStressVectorgraph(int* nPoints, real* t, real* tauX, real* tauY,
                                                         int* err) {
  guarded(err, [&] { vx::set_uniform_shear_stress_vectorgraph(*nPoints, t, tauX, tauY, err); });
}
// `index` is handed on as a pointer here, whereas velixGetHazardExceedance reads a single value
// from its own `index`.
KIVRAN_EXPORT void velixHazardUserSpecifiedHazardThresholds(int* index, real* threshold, int* err) {
  guarded(err, [&] { vx::set_hazard_thresholds(index, threshold, err); });
}
// Being `guarded`, this leaves the fields marked as changed, so the run call that follows forms
// its active cells from the state set up here.
KIVRAN_EXPORT void velixPreRun(real* zc, int* err) {
  guarded(err, [&] { vx::pre_run(zc, err); });
}
// Uses `reading` although it advances the model. Under `guarded`, each run call would settle the
// volume first and discard the active cells at its end, even when nothing was set between two
// runs.
KIVRAN_EXPORT void velixRunModel(double* tEnd, double* poValues, double* tMaxUpdated, double* dtRun,
                                 int* err) {
  reading(err, [&] { vx::run_model(tEnd, poValues, tMaxUpdated, dtRun, err); });
}
KIVRAN_EXPORT void velixRunStats(int* counts, double* stats, double* deviceLoads) {
  reading(nullptr, [&] { vx::run_stats(counts, stats, deviceLoads); });
}
// The four pulls share one `reading` call and run in order, so an exception from one skips those
// after it: if the pull of zv throws, zc and zu have been requested and zh has not.
KIVRAN_EXPORT void velixPullz(real* zc, real* zu, real* zv, real* zh) {
  reading(nullptr, [&] {
    vx::pull_grid(vx::Pull::kZc, zc);
    vx::pull_grid(vx::Pull::kZu, zu);
    vx::pull_grid(vx::Pull::kZv, zv);
    vx::pull_grid(vx::Pull::kZh, zh);
  });
}
// The depth here is taken from `kHy`, while velixPullhAve below takes `kH`. The two selectors are
// distinct, so one export cannot stand in for the other.
KIVRAN_EXPORT void velixPullhuv(real* h, real* u, real* v) {
  reading(nullptr, [&] {
    vx::pull_grid(vx::Pull::kHy, h);
    vx::pull_grid(vx::Pull::kU, u);
    vx::pull_grid(vx::Pull::kV, v);
  });
}
KIVRAN_EXPORT void velixPullhAve(real* hAve) {
  reading(nullptr, [&] { vx::pull_grid(vx::Pull::kH, hAve); });
}
KIVRAN_EXPORT void velixPullElev(real* elev) {
  reading(nullptr, [&] { vx::pull_grid(vx::Pull::kElev, elev); });
}
KIVRAN_EXPORT void velixPullnut(real* nut) {
  reading(nullptr, [&] { vx::pull_grid(vx::Pull::kNut, nut); });
}
KIVRAN_EXPORT void velixPullkl(real* k, real* l) {
  reading(nullptr, [&] {
    vx::pull_grid(vx::Pull::kCk, k);
    vx::pull_grid(vx::Pull::kLm, l);
  });
}
KIVRAN_EXPORT void velixPullb(real* b) {
  reading(nullptr, [&] { vx::pull_grid(vx::Pull::kCb, b); });
}
KIVRAN_EXPORT void velixPullManningsNLayer(real* nU, real* nV) {
  reading(nullptr, [&] {
    vx::pull_grid(vx::Pull::kMnu, nU);
    vx::pull_grid(vx::Pull::kMnv, nV);
  });
}
KIVRAN_EXPORT void velixPullrf(real* rf) {
  reading(nullptr, [&] { vx::pull_grid(vx::Pull::kRf, rf); });
}
KIVRAN_EXPORT void velixPullss(real* ss) {
  reading(nullptr, [&] { vx::pull_grid(vx::Pull::kSs, ss); });
}
// The counts are integers, so they have a pull function of their own and do not go through
// `pull_grid`, which the real grids share.
KIVRAN_EXPORT void velixGetNanCount(int* counts) {
  reading(nullptr, [&] { vx::pull_nan_count(counts); });
}
KIVRAN_EXPORT void velixPulldtMin(real* dtMin) {
  reading(nullptr, [&] { vx::pull_grid(vx::Pull::kDtMin, dtMin); });
}
KIVRAN_EXPORT void velixGetMaximums(real* eMax, real* tMax) {
  reading(nullptr, [&] {
    vx::pull_grid(vx::Pull::kEMax, eMax);
    vx::pull_grid(vx::Pull::kTMax, tMax);
  });
}
KIVRAN_EXPORT void velixPullcr(real* cr) {
  reading(nullptr, [&] { vx::pull_grid(vx::Pull::kCr, cr); });
}
KIVRAN_EXPORT void velixPullcml(real* cml) {
  reading(nullptr, [&] { vx::pull_grid(vx::Pull::kCml, cml); });
}
KIVRAN_EXPORT void velixGetHazardExceedance(int* index, real* tFirst, real* tCumulative) {
  reading(nullptr, [&] { vx::pull_hazard_exceedance(*index, tFirst, tCumulative); });
}
// `fields_changed` still runs after `finalise` has returned, so it must work on whatever state
// that leaves behind.
KIVRAN_EXPORT void velixFinalise() {
  guarded(nullptr, [&] { vx::finalise(); });
}
// Turbulence and tracer fields, maxima, evaluation groups, plot output, restart file.
KIVRAN_EXPORT void velixSetkl(real* k, real* l, int* err) {
  guarded(err, [&] { vx::set_kl(k, l, err); });
}
KIVRAN_EXPORT void velixSetb(real* b, int* err) {
  guarded(err, [&] { vx::set_b(b, err); });
}
// Scalar and vector maxima are registered by one function, told apart by its first argument: false
// here, true in velixAddVectorMaximum. They are read back separately, because a vector maximum
// returns two components and a scalar one a single array.
KIVRAN_EXPORT void velixAddScalarMaximum(int* descriptor, real* params, int* err) {
  guarded(err, [&] { vx::add_maximum(false, descriptor, params, err); });
}
KIVRAN_EXPORT void velixAddVectorMaximum(int* descriptor, real* params, int* err) {
  guarded(err, [&] { vx::add_maximum(true, descriptor, params, err); });
}
KIVRAN_EXPORT void velixGetScalarMaximum(int* index, real* maximum, real* time) {
  reading(nullptr, [&] { vx::pull_scalar_maximum(*index, maximum, time); });
}
KIVRAN_EXPORT void velixPullBedShearStress(real* cutoffDepth, real* tau) {
  reading(nullptr, [&] { vx::pull_bed_shear_stress(*cutoffDepth, tau); });
}
KIVRAN_EXPORT void velixGetVectorMaximum(int* index, real* u, real* v, real* time) {
  reading(nullptr, [&] { vx::pull_vector_maximum(*index, u, v, time); });
}
KIVRAN_EXPORT void velixAddEvaluationGroup(int* nPoints, int* reduction, int* i, int* j, real* weight,
                                           real* referenceElevation, real* layerDepths, real* layerFactors,
                                           int* pointType, int* err) {
  guarded(err, [&] {
    vx::add_evaluation_group(*nPoints, *reduction, i, j, weight, referenceElevation, layerDepths, layerFactors,
                             pointType, err);
  });
}
KIVRAN_EXPORT void velixPullEvaluationGroupData(real* values, int* pointIndex) {
  reading(nullptr, [&] { vx::pull_evaluation_group_data(values, pointIndex); });
}
KIVRAN_EXPORT void velixAddPlotOutput(int* nPoints, int* i, int* j, int* type, int* err) {
  guarded(err, [&] { vx::add_plot_output(*nPoints, i, j, type, err); });
}
// Saving does not change the fields, so `reading` is enough and a save between two runs leaves the
// active cells as they are. The name length follows `err` by value, which makes `err` the last but
// one argument.
KIVRAN_EXPORT void velixSaveRestartFile(char* fileName, int* err, std::size_t nameLength) {
  reading(err, [&] { vx::save_restart_file(fileName, nameLength, err); });
}
// Unlike the save, this is `guarded`, since loading may replace the fields the stages read. Note
// the order of the grid sizes, `ny` before `nx`, which the compiler cannot check because both are
// `int*`.
KIVRAN_EXPORT void velixLoadRestartFile(char* fileName, int* ny, int* nx, double* restartTime, real* dtStar,
                                        int* loadElevations, int* err, std::size_t nameLength) {
  guarded(err, [&] {
    vx::load_restart_file(fileName, nameLength, ny, nx, restartTime, dtStar, loadElevations, err);
  });
}

// SX and HX links, pit curves, pipe networks, form losses, stream order and the 1D exchange.
KIVRAN_EXPORT void velixAddSx(int* nSx, int* i, int* j, int* node, int* err) {
  guarded(err, [&] { vx::add_sx(*nSx, i, j, node, err); });
}
KIVRAN_EXPORT void velixAddHx(int* nHx, int* i, int* j, int* node, int* type, real* fx, real* fy, int* err) {
  guarded(err, [&] { vx::add_hx(*nHx, i, j, node, type, fx, fy, err); });
}
// `width` is one value for the whole curve and is read here; `depths` and `flows` are arrays that
// share the count `nPoints`.
KIVRAN_EXPORT void velixAddPitDischargeCurve(int* nPoints, real* depths, real* flows, real* width, int* err) {
  guarded(err, [&] { vx::add_pit_discharge_curve(*nPoints, depths, flows, *width, err); });
}
KIVRAN_EXPORT void velixAddPipeNetworksType0(int* nsh, int* i, int* j, int* curve, int* sourceI, int* sourceJ,
                                             int* err) {
  guarded(err, [&] { vx::add_pipe_networks_type0(*nsh, i, j, curve, sourceI, sourceJ, err); });
}
KIVRAN_EXPORT void velixAddPipeNetworksType1(int* nsh, int* networkId, int* pitId, int* i, int* j, int* curve,
                                             real* r1, real* r2, real* r3, real* r4, int* err) {
  guarded(err, [&] { vx::add_pipe_networks_type1(*nsh, networkId, pitId, i, j, curve, r1, r2, r3, r4, err); });
}
KIVRAN_EXPORT void velixSetUVFormLossCoeff(real* uLoss, real* vLoss, int* err) {
  guarded(err, [&] { vx::set_uv_form_loss_coeff(uLoss, vLoss, err); });
}
KIVRAN_EXPORT void velixAddVarFormLossCoeff(int* nVarFC, int* m, int* n, int* type, real* h, real* ad, real* fl,
                                            int* err) {
  guarded(err, [&] { vx::add_var_form_loss_coeff(*nVarFC, m, n, type, h, ad, fl, err); });
}
KIVRAN_EXPORT void velixSetStreamOrder(int* streamOrder, int* err) {
  guarded(err, [&] { vx::set_stream_order(streamOrder, err); });
}
KIVRAN_EXPORT void velixPullSxDepths(real* depth, real* faceFlux, real* tracer) {
  reading(nullptr, [&] { vx::pull_sx_depths(depth, faceFlux, tracer); });
}
// Each push counts as a change of the fields, so a caller that exchanges flows between runs makes
// every following run call form its active cells anew. The pulls of the exchange go through
// `reading` and have no such cost.
KIVRAN_EXPORT void velixPushSxSources(real* flow, real* concentration) {
  guarded(nullptr, [&] { vx::push_sx_sources(flow, concentration); });
}
KIVRAN_EXPORT void velixPullHxSources(real* inflow) {
  reading(nullptr, [&] { vx::pull_hx_sources(inflow); });
}
KIVRAN_EXPORT void velixPullHxExchangeInflows(real* inflow) {
  reading(nullptr, [&] { vx::pull_hx_exchange_inflows(inflow); });
}
KIVRAN_EXPORT void velixPushHxLevels(real* level) {
  guarded(nullptr, [&] { vx::push_hx_levels(level); });
}
KIVRAN_EXPORT void velixPullPipeNetworkType1Outflows(real* outflow) {
  reading(nullptr, [&] { vx::pull_pipe_network_type1_outflows(outflow); });
}
KIVRAN_EXPORT void velixPullPipeNetworkType0Volumes(double* volume) {
  reading(nullptr, [&] { vx::pull_pipe_network_type0_volumes(volume); });
}

KIVRAN_EXPORT void velixSetGriddedRainfall(real* rainfall, int* err) {
  guarded(err, [&] { vx::set_gridded_rainfall(rainfall, err); });
}
// `time` is a single value read at the call, so each call hands over the stresses for one time,
// unlike velixSetUniformShearStressVectorgraph, which takes a series of `nPoints` times.
KIVRAN_EXPORT void velixSetGriddedShearStress(real* time, real* tauX, real* tauY, int* err) {
  guarded(err, [&] { vx::set_gridded_shear_stress(*time, tauX, tauY, err); });
}
KIVRAN_EXPORT void velixSetSpatialWrF(real* wrfU, real* wrfV, int* err) {
  guarded(err, [&] { vx::set_spatial_wrf(wrfU, wrfV, err); });
}
KIVRAN_EXPORT void velixAddZadj(real* zAdj, int* err) {
  guarded(err, [&] { vx::add_z_adjustment(zAdj, err); });
}
KIVRAN_EXPORT void velixAddVarZ(int* nVarZ, int* m, int* n, int* type, real* tv, real* z, int* err) {
  guarded(err, [&] { vx::add_var_z(*nVarZ, m, n, type, tv, z, err); });
}
// Levels pushed from outside may change what the stages read, hence `guarded`; with no result code
// in the signature, null is passed for `err`.
KIVRAN_EXPORT void velixPushvarZ1dLevels(real* levels) {
  guarded(nullptr, [&] { vx::push_var_z_1d_levels(levels); });
}
KIVRAN_EXPORT void velixPullciscir(real* ci, real* sc, real* ir) {
  reading(nullptr, [&] { vx::pull_soil_state(ci, sc, ir); });
}
// Pipe-network type-1 flow data.
KIVRAN_EXPORT void velixGetPipeNetwork1FlowDataSize(int* nRows, int* nColumns) {
  reading(nullptr, [&] { vx::get_pipe_network1_flow_data_size(nRows, nColumns); });
}
// No array size is passed in, so all eight arrays must already be large enough when this is
// called. velixGetPipeNetwork1FlowDataSize gives the rows and columns and should be asked first.
KIVRAN_EXPORT void velixGetPipeNetwork1FlowData(int* networkId, int* pitId, double* minFlow, double* minTime,
                                                double* maxFlow, double* maxTime, double* levels,
                                                double* flows) {
  reading(nullptr, [&] {
    vx::get_pipe_network1_flow_data(networkId, pitId, minFlow, minTime, maxFlow, maxTime, levels, flows);
  });
}

}  // extern "C"
