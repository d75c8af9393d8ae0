#pragma once
// The C interface of the grid solver library, as the engine, the tests and the
// benchmark call it.
//
// Widths of the real arguments. Integers are 32-bit signed everywhere. A real
// argument (kivran::real) has the build's width: 8 bytes in the double-precision
// library, 4 bytes in the single-precision one. The exceptions are 8-byte doubles
// in both builds, and a caller of the single-precision library must pass doubles
// to them, not floats:
//   - velixRunModel: every real (stop time, plot-output values, time of the last
//     maximum, run length);
//   - velixRunStats: the statistics and the slab loads;
//   - velixSetHardware: the slab weights;
//   - velixLoadRestartFile: the restart time (its dtStar has the build's width);
//   - the pipe-network flow data of velixGetPipeNetwork1FlowData;
//   - the scalar arguments and results of the sub-grid curve exports
//     (sgs_curves.h), whose sample arrays keep the build's width.
// velixPreRun takes the build's real, like the other grid exports.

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
// Build's real.
KIVRAN_EXPORT void velixPreRun(kivran::real* zc, int* err);
// 8-byte doubles in both builds; poValues holds one value per point and output time,
// point p's value of output k at k + p x (number of output times).
KIVRAN_EXPORT void velixRunModel(double* tEnd, double* poValues, double* tMaxUpdated, double* dtRun,
                                 int* err);
// 8-byte doubles in both builds. counts[0] and counts[1] name the cell whose level
// is reported: 1-based, along ny first, then along nx.
KIVRAN_EXPORT void velixRunStats(int* counts, double* stats, double* deviceLoads);
KIVRAN_EXPORT void velixPullz(kivran::real* zc, kivran::real* zu, kivran::real* zv, kivran::real* zh);
KIVRAN_EXPORT void velixPullhuv(kivran::real* h, kivran::real* u, kivran::real* v);
KIVRAN_EXPORT void velixPullhAve(kivran::real* hAve);
KIVRAN_EXPORT void velixPullElev(kivran::real* elev);
KIVRAN_EXPORT void velixPullnut(kivran::real* nut);
KIVRAN_EXPORT void velixPullkl(kivran::real* k, kivran::real* l);
KIVRAN_EXPORT void velixPullb(kivran::real* b);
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
// SX and HX links, pit curves, pipe networks, form losses, stream order and the 1D exchange.
// Cells of the SX, HX and pit inputs are 1-based: i the row along ny, j the column
// along nx. The variable form-loss objects (and variable z shapes) give the column first.
KIVRAN_EXPORT void velixAddSx(int* nSx, int* i, int* j, int* node, int* err);
KIVRAN_EXPORT void velixAddHx(int* nHx, int* i, int* j, int* node, int* type, kivran::real* fx,
                              kivran::real* fy, int* err);
KIVRAN_EXPORT void velixAddPitDischargeCurve(int* nPoints, kivran::real* depths, kivran::real* flows,
                                             kivran::real* width, int* err);
KIVRAN_EXPORT void velixAddPipeNetworksType0(int* nsh, int* i, int* j, int* curve, int* sourceI, int* sourceJ,
                                             int* err);
KIVRAN_EXPORT void velixAddPipeNetworksType1(int* nsh, int* networkId, int* pitId, int* i, int* j, int* curve,
                                             kivran::real* r1, kivran::real* r2, kivran::real* r3,
                                             kivran::real* r4, int* err);
KIVRAN_EXPORT void velixSetUVFormLossCoeff(kivran::real* uLoss, kivran::real* vLoss, int* err);
KIVRAN_EXPORT void velixAddVarFormLossCoeff(int* nVarFC, int* m, int* n, int* type, kivran::real* h,
                                            kivran::real* ad, kivran::real* fl, int* err);
KIVRAN_EXPORT void velixSetStreamOrder(int* streamOrder, int* err);
KIVRAN_EXPORT void velixPullSxDepths(kivran::real* depth, kivran::real* faceFlux, kivran::real* tracer);
KIVRAN_EXPORT void velixPushSxSources(kivran::real* flow, kivran::real* concentration);
KIVRAN_EXPORT void velixPullHxSources(kivran::real* inflow);
// Each HX cell's mean net inflow over the exchange since its levels were pushed.
KIVRAN_EXPORT void velixPullHxExchangeInflows(kivran::real* inflow);
KIVRAN_EXPORT void velixPushHxLevels(kivran::real* level);
KIVRAN_EXPORT void velixPullPipeNetworkType1Outflows(kivran::real* outflow);
KIVRAN_EXPORT void velixPullPipeNetworkType0Volumes(double* volume);
// Turbulence and tracer fields, maxima, evaluation groups, plot output, restart file.
KIVRAN_EXPORT void velixSetkl(kivran::real* k, kivran::real* l, int* err);
KIVRAN_EXPORT void velixSetb(kivran::real* b, int* err);
KIVRAN_EXPORT void velixAddScalarMaximum(int* descriptor, kivran::real* params, int* err);
KIVRAN_EXPORT void velixAddVectorMaximum(int* descriptor, kivran::real* params, int* err);
KIVRAN_EXPORT void velixGetScalarMaximum(int* index, kivran::real* maximum, kivran::real* time);
KIVRAN_EXPORT void velixGetVectorMaximum(int* index, kivran::real* u, kivran::real* v, kivran::real* time);
// Evaluation-group and plot-output points are 0-based: i the row along ny, j the
// column along nx, the same cell as the 1-based (i + 1, j + 1) of the link inputs.
KIVRAN_EXPORT void velixAddEvaluationGroup(int* nPoints, int* reduction, int* i, int* j, kivran::real* weight,
                                           kivran::real* referenceElevation, kivran::real* layerDepths,
                                           kivran::real* layerFactors, int* pointType, int* err);
KIVRAN_EXPORT void velixPullEvaluationGroupData(kivran::real* values, int* pointIndex);
KIVRAN_EXPORT void velixAddPlotOutput(int* nPoints, int* i, int* j, int* type, int* err);
KIVRAN_EXPORT void velixSaveRestartFile(char* fileName, int* err, std::size_t nameLength);
KIVRAN_EXPORT void velixLoadRestartFile(char* fileName, int* ny, int* nx, double* restartTime,
                                        kivran::real* dtStar, int* loadElevations, int* err,
                                        std::size_t nameLength);
// Gridded forcing, output depth adjustment, variable elevation shapes, soil state.
KIVRAN_EXPORT void velixSetGriddedRainfall(kivran::real* rainfall, int* err);
KIVRAN_EXPORT void velixSetGriddedShearStress(kivran::real* time, kivran::real* tauX, kivran::real* tauY,
                                              int* err);
KIVRAN_EXPORT void velixSetSpatialWrF(kivran::real* wrfU, kivran::real* wrfV, int* err);
KIVRAN_EXPORT void velixAddZadj(kivran::real* zAdj, int* err);
KIVRAN_EXPORT void velixAddVarZ(int* nVarZ, int* m, int* n, int* type, kivran::real* tv, kivran::real* z,
                                int* err);
KIVRAN_EXPORT void velixPushvarZ1dLevels(kivran::real* levels);
KIVRAN_EXPORT void velixPullciscir(kivran::real* ci, kivran::real* sc, kivran::real* ir);
// Bed shear stress of every cell as the tracked maxima compute it (rho g n^2 V^2 / d^(1/3),
// scaled down linearly below cutoffDepth); 0 on dry cells.
KIVRAN_EXPORT void velixPullBedShearStress(kivran::real* cutoffDepth, kivran::real* tau);
// Pipe-network type-1 flow data.
KIVRAN_EXPORT void velixGetPipeNetwork1FlowDataSize(int* nRows, int* nColumns);
KIVRAN_EXPORT void velixGetPipeNetwork1FlowData(int* networkId, int* pitId, double* minFlow, double* minTime,
                                                double* maxFlow, double* maxTime, double* levels,
                                                double* flows);
}
