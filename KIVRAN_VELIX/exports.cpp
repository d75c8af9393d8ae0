// The library's C interface: every argument by address, the result code in the
// last argument, and no exception crosses the boundary.

#include <new>

#include "velix_api.h"
#include "velix_exports.h"
#include "velix_log.h"

using kivran::velix::real;
namespace vx = kivran::velix;

namespace {

// Runs one export; a failure that escapes it becomes a numbered error line.
template <class Fn>
void guarded(int* err, Fn&& fn) {
  try {
    fn();
  } catch (const std::bad_alloc&) {
    vx::Frame frame(err);
    frame.fail(vx::kAllocation, "ERROR %i: Memory allocation failure - %s", vx::kAllocation,
               "internal field checking arrays");
  } catch (...) {
    vx::Frame frame(err);
    frame.fail(vx::kOther, "ERROR %i: Internal error", vx::kOther);
  }
}

}  // namespace

extern "C" {

KIVRAN_EXPORT void velixSetLogFilename(const char* name, std::size_t length) {
  guarded(nullptr, [&] { vx::set_log_filename(name, length); });
}
KIVRAN_EXPORT void velixSetTimestepHistoryFilename(const char* name, std::size_t length) {
  guarded(nullptr, [&] { vx::set_timestep_history_filename(name, length); });
}
KIVRAN_EXPORT void velixDLLVersion(int* major, int* minor, int* patch) {
  guarded(nullptr, [&] { vx::dll_version(major, minor, patch); });
}
KIVRAN_EXPORT void velixCheckGPUs(int* count) {
  guarded(nullptr, [&] { vx::check_gpus(count); });
}
KIVRAN_EXPORT void velixSetHardware(int* hardware, int* count, int* peer, int* ids, double* weights,
                                    int* err) {
  guarded(err, [&] { vx::set_hardware(*hardware, *count, *peer, ids, weights, err); });
}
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
  const real* arrays[18] = {zc1, zc2, zc3, zc4, zu1, zu2, zu3, zu4, zu5,
                            zu6, zu7, zv1, zv2, zv3, zv4, zv5, zv6, zv7};
  guarded(err, [&] { vx::set_sgs_data(arrays, err); });
}
KIVRAN_EXPORT void velixSetSGSManningsNData(real* zu8, real* zu9, real* zu10, real* zu11, real* zv8,
                                            real* zv9, real* zv10, real* zv11, int* err) {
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
KIVRAN_EXPORT void velixAddMaterialType(real* fractionImpervious, real* n, real* Ks, real* kappa,
                                        real* initialLoss, real* continuingLoss, real* depths, real* nValues,
                                        int* err) {
  guarded(err, [&] {
    vx::add_material_type(*fractionImpervious, *n, *Ks, *kappa, *initialLoss, *continuingLoss, depths,
                          nValues, err);
  });
}
KIVRAN_EXPORT void velixAddSoilType(int* infiltrationType, real* params, int* err) {
  guarded(err, [&] { vx::add_soil_type(*infiltrationType, params, err); });
}

#define KIVRAN_VELIX_GRAPH_EXPORT(name, list)                                                               \
  KIVRAN_EXPORT void name(int* bcType, int* interpolationType, int* nPoints, real* t, real* data,           \
                          int* triggerIndex, int* triggerDirection, real* triggerValue, int* err) {         \
    guarded(err, [&] {                                                                                      \
      vx::add_graph(list, *bcType, *interpolationType, *nPoints, t, data, *triggerIndex, *triggerDirection, \
                    *triggerValue, err);                                                                    \
    });                                                                                                     \
  }
KIVRAN_VELIX_GRAPH_EXPORT(velixAddHydrograph, vx::GraphList::kHydrograph)
KIVRAN_VELIX_GRAPH_EXPORT(velixAddTracergraph, vx::GraphList::kTracergraph)
KIVRAN_VELIX_GRAPH_EXPORT(velixAddBoundaryLevelgraph, vx::GraphList::kBoundaryLevel)
KIVRAN_VELIX_GRAPH_EXPORT(velixAddBoundaryTracergraph, vx::GraphList::kBoundaryTracer)
#undef KIVRAN_VELIX_GRAPH_EXPORT

KIVRAN_EXPORT void velixSetUniformShearStressVectorgraph(int* nPoints, real* t, real* tauX, real* tauY,
                                                         int* err) {
  guarded(err, [&] { vx::set_uniform_shear_stress_vectorgraph(*nPoints, t, tauX, tauY, err); });
}
KIVRAN_EXPORT void velixHazardUserSpecifiedHazardThresholds(int* index, real* threshold, int* err) {
  guarded(err, [&] { vx::set_hazard_thresholds(index, threshold, err); });
}
KIVRAN_EXPORT void velixPreRun(real* zc, int* err) {
  guarded(err, [&] { vx::pre_run(zc, err); });
}
KIVRAN_EXPORT void velixRunModel(double* tEnd, double* poValues, double* tMaxUpdated, double* dtRun,
                                 int* err) {
  guarded(err, [&] { vx::run_model(tEnd, poValues, tMaxUpdated, dtRun, err); });
}
KIVRAN_EXPORT void velixRunStats(int* counts, double* stats, double* deviceLoads) {
  guarded(nullptr, [&] { vx::run_stats(counts, stats, deviceLoads); });
}
KIVRAN_EXPORT void velixPullz(real* zc, real* zu, real* zv, real* zh) {
  guarded(nullptr, [&] {
    vx::pull_grid(vx::Pull::kZc, zc);
    vx::pull_grid(vx::Pull::kZu, zu);
    vx::pull_grid(vx::Pull::kZv, zv);
    vx::pull_grid(vx::Pull::kZh, zh);
  });
}
KIVRAN_EXPORT void velixPullhuv(real* h, real* u, real* v) {
  guarded(nullptr, [&] {
    vx::pull_grid(vx::Pull::kHy, h);
    vx::pull_grid(vx::Pull::kU, u);
    vx::pull_grid(vx::Pull::kV, v);
  });
}
KIVRAN_EXPORT void velixPullhAve(real* hAve) {
  guarded(nullptr, [&] { vx::pull_grid(vx::Pull::kH, hAve); });
}
KIVRAN_EXPORT void velixPullElev(real* elev) {
  guarded(nullptr, [&] { vx::pull_grid(vx::Pull::kElev, elev); });
}
KIVRAN_EXPORT void velixPullnut(real* nut) {
  guarded(nullptr, [&] { vx::pull_grid(vx::Pull::kNut, nut); });
}
KIVRAN_EXPORT void velixPullManningsNLayer(real* nU, real* nV) {
  guarded(nullptr, [&] {
    vx::pull_grid(vx::Pull::kMnu, nU);
    vx::pull_grid(vx::Pull::kMnv, nV);
  });
}
KIVRAN_EXPORT void velixPullrf(real* rf) {
  guarded(nullptr, [&] { vx::pull_grid(vx::Pull::kRf, rf); });
}
KIVRAN_EXPORT void velixPullss(real* ss) {
  guarded(nullptr, [&] { vx::pull_grid(vx::Pull::kSs, ss); });
}
KIVRAN_EXPORT void velixGetNanCount(int* counts) {
  guarded(nullptr, [&] { vx::pull_nan_count(counts); });
}
KIVRAN_EXPORT void velixPulldtMin(real* dtMin) {
  guarded(nullptr, [&] { vx::pull_grid(vx::Pull::kDtMin, dtMin); });
}
KIVRAN_EXPORT void velixGetMaximums(real* eMax, real* tMax) {
  guarded(nullptr, [&] {
    vx::pull_grid(vx::Pull::kEMax, eMax);
    vx::pull_grid(vx::Pull::kTMax, tMax);
  });
}
KIVRAN_EXPORT void velixPullcr(real* cr) {
  guarded(nullptr, [&] { vx::pull_grid(vx::Pull::kCr, cr); });
}
KIVRAN_EXPORT void velixPullcml(real* cml) {
  guarded(nullptr, [&] { vx::pull_grid(vx::Pull::kCml, cml); });
}
KIVRAN_EXPORT void velixGetHazardExceedance(int* index, real* tFirst, real* tCumulative) {
  guarded(nullptr, [&] { vx::pull_hazard_exceedance(*index, tFirst, tCumulative); });
}
KIVRAN_EXPORT void velixFinalise() {
  guarded(nullptr, [&] { vx::finalise(); });
}

}  // extern "C"
