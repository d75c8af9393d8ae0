#pragma once
// The C interface of the grid solver library, as the engine, the tests and the
// benchmark call it. Reals have the build's width; times of the run are doubles.

#include <cstddef>

#include "kivran/export.h"
#include "kivran/real.h"

extern "C" {
KIVRAN_EXPORT void velixSetLogFilename(const char* name, std::size_t length);
KIVRAN_EXPORT void velixSetTimestepHistoryFilename(const char* name, std::size_t length);
KIVRAN_EXPORT void velixDLLVersion(int* major, int* minor, int* patch);
KIVRAN_EXPORT void velixCheckGPUs(int* count);
KIVRAN_EXPORT void velixSetHardware(int* hardware, int* count, int* peer, int* ids, double* weights,
                                    int* err);
KIVRAN_EXPORT void velixInitialiseModel(int* intOptions, kivran::real* realOptions, int* err);
KIVRAN_EXPORT void velixSetzhuv(kivran::real* zc, kivran::real* zu, kivran::real* zv, kivran::real* zh,
                                kivran::real* h, kivran::real* u, kivran::real* v, int* err);
KIVRAN_EXPORT void velixSetSGSData(kivran::real* zc1, kivran::real* zc2, kivran::real* zc3, kivran::real* zc4,
                                   kivran::real* zu1, kivran::real* zu2, kivran::real* zu3, kivran::real* zu4,
                                   kivran::real* zu5, kivran::real* zu6, kivran::real* zu7, kivran::real* zv1,
                                   kivran::real* zv2, kivran::real* zv3, kivran::real* zv4, kivran::real* zv5,
                                   kivran::real* zv6, kivran::real* zv7, int* err);
KIVRAN_EXPORT void velixSetSGSManningsNData(kivran::real* zu8, kivran::real* zu9, kivran::real* zu10,
                                            kivran::real* zu11, kivran::real* zv8, kivran::real* zv9,
                                            kivran::real* zv10, kivran::real* zv11, int* err);
KIVRAN_EXPORT void velixSetActiveLayer(int* codes, int* err);
KIVRAN_EXPORT void velixSetMaterialIdLayer(int* cell, int* uFace, int* vFace, int* err);
KIVRAN_EXPORT void velixSetSoilIdLayer(int* soil, int* err);
KIVRAN_EXPORT void velixSetSoilCapacity(kivran::real* capacity, int* err);
KIVRAN_EXPORT void velixSetManningsNLayer(kivran::real* nU, kivran::real* nV, int* err);
KIVRAN_EXPORT void velixAddHydrographMap(int* numbers, int* err);
KIVRAN_EXPORT void velixAddHydrographWeights(kivran::real* weights, int* err);
KIVRAN_EXPORT void velixSetStorageReductionFactor(kivran::real* factors, int* err);
KIVRAN_EXPORT void velixSetFlowConstrictionFactors(kivran::real* uFactor, kivran::real* vFactor, int* err);
KIVRAN_EXPORT void velixAddMaterialType(kivran::real* fractionImpervious, kivran::real* n, kivran::real* Ks,
                                        kivran::real* kappa, kivran::real* initialLoss,
                                        kivran::real* continuingLoss, kivran::real* depths,
                                        kivran::real* nValues, int* err);
KIVRAN_EXPORT void velixAddSoilType(int* infiltrationType, kivran::real* params, int* err);
KIVRAN_EXPORT void velixSetUniformShearStressVectorgraph(int* nPoints, kivran::real* t, kivran::real* tauX,
                                                         kivran::real* tauY, int* err);
KIVRAN_EXPORT void velixHazardUserSpecifiedHazardThresholds(int* index, kivran::real* threshold, int* err);
KIVRAN_EXPORT void velixPreRun(kivran::real* zc, int* err);
KIVRAN_EXPORT void velixRunModel(double* tEnd, double* poValues, double* tMaxUpdated, double* dtRun,
                                 int* err);
KIVRAN_EXPORT void velixRunStats(int* counts, double* stats, double* deviceLoads);
KIVRAN_EXPORT void velixPullz(kivran::real* zc, kivran::real* zu, kivran::real* zv, kivran::real* zh);
KIVRAN_EXPORT void velixPullhuv(kivran::real* h, kivran::real* u, kivran::real* v);
KIVRAN_EXPORT void velixPullhAve(kivran::real* hAve);
KIVRAN_EXPORT void velixPullElev(kivran::real* elev);
KIVRAN_EXPORT void velixPullnut(kivran::real* nut);
KIVRAN_EXPORT void velixPullManningsNLayer(kivran::real* nU, kivran::real* nV);
KIVRAN_EXPORT void velixPullrf(kivran::real* rf);
KIVRAN_EXPORT void velixPullss(kivran::real* ss);
KIVRAN_EXPORT void velixGetNanCount(int* counts);
KIVRAN_EXPORT void velixPulldtMin(kivran::real* dtMin);
KIVRAN_EXPORT void velixGetMaximums(kivran::real* eMax, kivran::real* tMax);
KIVRAN_EXPORT void velixPullcr(kivran::real* cr);
KIVRAN_EXPORT void velixPullcml(kivran::real* cml);
KIVRAN_EXPORT void velixGetHazardExceedance(int* index, kivran::real* tFirst, kivran::real* tCumulative);
KIVRAN_EXPORT void velixFinalise();
KIVRAN_EXPORT void velixAddHydrograph(int* bcType, int* interpolationType, int* nPoints, kivran::real* t,
                                      kivran::real* data, int* triggerIndex, int* triggerDirection,
                                      kivran::real* triggerValue, int* err);
KIVRAN_EXPORT void velixAddTracergraph(int* bcType, int* interpolationType, int* nPoints, kivran::real* t,
                                       kivran::real* data, int* triggerIndex, int* triggerDirection,
                                       kivran::real* triggerValue, int* err);
KIVRAN_EXPORT void velixAddBoundaryLevelgraph(int* bcType, int* interpolationType, int* nPoints,
                                              kivran::real* t, kivran::real* data, int* triggerIndex,
                                              int* triggerDirection, kivran::real* triggerValue, int* err);
KIVRAN_EXPORT void velixAddBoundaryTracergraph(int* bcType, int* interpolationType, int* nPoints,
                                               kivran::real* t, kivran::real* data, int* triggerIndex,
                                               int* triggerDirection, kivran::real* triggerValue, int* err);
}
