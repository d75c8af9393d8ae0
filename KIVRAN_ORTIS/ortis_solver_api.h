#pragma once
// The quadtree library's solver interface, as the engine sees it: every argument by
// address except the text lengths, which follow the texts by value; a call with an error
// argument writes 0 or a code of the library's table there.

#include <cstdint>

#include "kivran/real.h"

extern "C" {

// Before initialisation, in this order: the log file (truncated, then appended to by
// every call), the version (1, 23), the time-step history file, the GPU listing (GPU
// hardware only), the hardware (1 CPU with count threads, 2 GPU with one device).
void ortisSolver_setLogFilename(const char* name, std::int32_t nameLength);
void ortisSolver_DLLVersion(std::int32_t* major, std::int32_t* minor, std::int32_t* error);
void ortisSolver_setTimestepHistoryFilename(const char* name, std::int32_t nameLength);
void ortisSolver_checkGPUs(std::int32_t* nDevices);
void ortisSolver_setHardware(std::int32_t* option, std::int32_t* count, std::int32_t* deviceIds,
                             std::int32_t* error);
// Starts a run: reads, echoes and checks the 64 integer and 64 real options (reals of the
// build's precision), and allocates the model's state on the chosen hardware.
void ortisSolver_initialiseModel(std::int32_t* iOptions, kivran::real* rOptions, std::int32_t* error);
// Inputs after initialisation: the mesh, sub-grid curves, maxima, thresholds, materials,
// soils and the cell and face factors; each array is copied in.
void ortisSolver_setCellMeshZH(std::int32_t* uf1, std::int32_t* uf2, std::int32_t* uf3, std::int32_t* uf4, std::int32_t* vf1, std::int32_t* vf2, std::int32_t* vf3, std::int32_t* vf4, std::int32_t* mat, std::int32_t* bc, std::int32_t* so, kivran::real* dx, kivran::real* spare1, kivran::real* spare2, kivran::real* z, kivran::real* hy, std::int32_t* error);
void ortisSolver_setUFaceMeshZU(std::int32_t* c1, std::int32_t* c2, std::int32_t* mat, kivran::real* spare1, kivran::real* spare2, kivran::real* z, kivran::real* u, std::int32_t* error);
void ortisSolver_setVFaceMeshZV(std::int32_t* c3, std::int32_t* c4, std::int32_t* mat, kivran::real* spare1, kivran::real* spare2, kivran::real* z, kivran::real* v, std::int32_t* error);
void ortisSolver_setCellSGSData(kivran::real* z1, kivran::real* z2, kivran::real* z3, kivran::real* z4, std::int32_t* error);
void ortisSolver_setUFaceSGSData(kivran::real* z1, kivran::real* z2, kivran::real* z3, kivran::real* z4, kivran::real* z5, kivran::real* z6, kivran::real* z7, std::int32_t* error);
void ortisSolver_setVFaceSGSData(kivran::real* z1, kivran::real* z2, kivran::real* z3, kivran::real* z4, kivran::real* z5, kivran::real* z6, kivran::real* z7, std::int32_t* error);
void ortisSolver_setUFaceSGSManningsData(kivran::real* z8, kivran::real* z9, kivran::real* z10, kivran::real* z11, std::int32_t* error);
void ortisSolver_setVFaceSGSManningsData(kivran::real* z8, kivran::real* z9, kivran::real* z10, kivran::real* z11, std::int32_t* error);
void ortisSolver_setkl(kivran::real* k, kivran::real* l, std::int32_t* error);
void ortisSolver_setb(kivran::real* c, std::int32_t* error);
void ortisSolver_addScalarMaximum(std::int32_t* ids, kivran::real* coeffs, std::int32_t* error);
void ortisSolver_addVectorMaximum(std::int32_t* ids, kivran::real* coeffs, std::int32_t* error);
void ortisSolver_hazardUserSpecifiedHazardThresholds(std::int32_t* index, kivran::real* threshold, std::int32_t* error);
void ortisSolver_addMaterialType(double* p, double* n, double* ks, double* kappa, double* il, double* cl, double* nDepths, double* nValues, std::int32_t* error);
void ortisSolver_addSoilType(std::int32_t* type, double* params, std::int32_t* error);
void ortisSolver_setSoilIdLayer(std::int32_t* ids, std::int32_t* error);
void ortisSolver_setSoilCapacity(kivran::real* capacity, std::int32_t* error);
void ortisSolver_setManningsNLayer(kivran::real* cellN, kivran::real* uN, kivran::real* vN, std::int32_t* error);
void ortisSolver_setStorageReductionFactor(kivran::real* factors, std::int32_t* error);
void ortisSolver_setFlowConstrictionFactors(kivran::real* u, kivran::real* v, std::int32_t* error);
void ortisSolver_setUVFormLossCoeff(kivran::real* u, kivran::real* v, std::int32_t* error);
void ortisSolver_addVarFormLossCoeff(std::int32_t* n, std::int32_t* faces, std::int32_t* types, kivran::real* levels, kivran::real* widths, kivran::real* losses, std::int32_t* error);
// Time series: hydrographs, boundary and tracer graphs (times in seconds), the uniform
// shear stress, and one hydrograph layer per hydrograph, right after it.
void ortisSolver_addHydroGraph(std::int32_t* bcType, std::int32_t* interpolationType, std::int32_t* nPoints, double* t, double* data, std::int32_t* triggerIndex, std::int32_t* triggerDirection, double* triggerValue, std::int32_t* error);
void ortisSolver_addBoundaryGraph(std::int32_t* bcType, std::int32_t* interpolationType, std::int32_t* nPoints, double* t, double* data, std::int32_t* triggerIndex, std::int32_t* triggerDirection, double* triggerValue, std::int32_t* error);
void ortisSolver_addBoundaryTracerGraph(std::int32_t* bcType, std::int32_t* interpolationType, std::int32_t* nPoints, double* t, double* data, std::int32_t* triggerIndex, std::int32_t* triggerDirection, double* triggerValue, std::int32_t* error);
void ortisSolver_addHydroTracerGraph(std::int32_t* bcType, std::int32_t* interpolationType, std::int32_t* nPoints, double* t, double* data, std::int32_t* triggerIndex, std::int32_t* triggerDirection, double* triggerValue, std::int32_t* error);
void ortisSolver_setUniformShearStressVectorgraph(std::int32_t* nPoints, double* t, double* sx, double* sy, std::int32_t* error);
void ortisSolver_addHydroGraphLayer(std::int32_t* nCells, std::int32_t* cells, double* shares, std::int32_t* error);
// Drainage, the 1D connections (cells 1-based), evaluation groups, plot output and the
// gridded inputs.
void ortisSolver_addPitDischargeCurve(std::int32_t* nPoints, double* depths, double* discharges, double* coefficient, std::int32_t* error);
void ortisSolver_addPipeNetworksType0(std::int32_t* nsh, std::int32_t* pitCells, std::int32_t* pitCurves, std::int32_t* outletCells, std::int32_t* error);
void ortisSolver_addPipeNetworksType1(std::int32_t* nsh, std::int32_t* networkIds, std::int32_t* nodeIds, std::int32_t* pointCells, std::int32_t* pointCurves, double* pointValues1, double* pointValues2, double* pointValues3, double* pointValues4, std::int32_t* error);
void ortisSolver_addSx(std::int32_t* nSx, std::int32_t* cells, std::int32_t* ids, std::int32_t* error);
void ortisSolver_addHx(std::int32_t* nHx, std::int32_t* cells, std::int32_t* nodes, std::int32_t* types, std::int32_t* error);
void ortisSolver_addVarZ(std::int32_t* n, std::int32_t* ids, std::int32_t* triggers, std::int32_t* kinds, double* triggerData, double* levels, std::int32_t* error);
void ortisSolver_pushSxSources(double* flows, double* concentrations);
// The other exchanges between runs: SX depths, face flows (west, east, south, north) and
// concentrations; HX net inflows; HX levels; 1D levels of variable Z shapes; type-1 outlet
// flows.
void ortisSolver_pullSxDepths(double* depths, double* faceFlows, double* concentrations);
void ortisSolver_pullHxSources(double* flows);
void ortisSolver_pushHxLevels(double* levels);
void ortisSolver_pushvarZ1dLevels(double* levels);
void ortisSolver_pullPipeNetworkType1Outflows(double* outflows);
void ortisSolver_addEvaluationGroup(std::int32_t* nPoints, std::int32_t* groupType, std::int32_t* elements, double* factors, double* pointValues, double* pointData1, double* pointData2, std::int32_t* elementKinds, std::int32_t* error);
void ortisSolver_addPlotOutput(std::int32_t* nPoints, std::int32_t* cells, std::int32_t* types, std::int32_t* error);
void ortisSolver_setGriddedRainfall(kivran::real* rainfall, std::int32_t* error);
void ortisSolver_setGriddedShearStress(double* time, kivran::real* uStress, kivran::real* vStress, std::int32_t* error);
void ortisSolver_setSpatialWrF(kivran::real* uWeirFactors, kivran::real* vWeirFactors, std::int32_t* error);
void ortisSolver_addZadj(kivran::real* zAdj, std::int32_t* error);
// The last set-up call, after every input: checks the inputs against each other, runs the
// initial stages and hands back the cell elevations.
void ortisSolver_preRun(kivran::real* cellElevations, std::int32_t* error);
// Advances the model to tEnd (left as it was when reached, else the time reached); a
// negative advanced asks for one accepted step, and comes back as the time advanced. The
// plot-output value of point k at output time j goes to plotOutput[j + k x times].
void ortisSolver_runModel(double* tEnd, double* plotOutput, double* tLastMaximum, double* advanced,
                          std::int32_t* error);
// Step counters, wet cells, volume, mass-balance totals, target step, time of the last
// rise of a maximum, and the level of the 1-based cell in stats[0] (-99999 off the mesh).
void ortisSolver_runStats(std::int32_t* stats, double* out);
// The restart file: saved at any time after pre-run; loaded after pre-run into a model of
// the same mesh and switches (elevations only when loadZ is not 0).
void ortisSolver_saveRestartFile(const char* name, std::int32_t* error, std::int32_t nameLength);
void ortisSolver_loadRestartFile(const char* name, std::int32_t* nCells, std::int32_t* nUFaces, std::int32_t* nVFaces,
                                 kivran::real* time, kivran::real* dtStar, std::int32_t* loadZ, std::int32_t* error,
                                 std::int32_t nameLength);
// Results between runs into the caller's arrays (one element per cell, u-face or v-face);
// a pull whose array or switch the model lacks, or whose 1-based index is out of range,
// leaves its arguments as they were.
void ortisSolver_pullCellZHUV(kivran::real* z, kivran::real* hy, kivran::real* u, kivran::real* v);
void ortisSolver_pullCellhAve(kivran::real* hAve);
void ortisSolver_pullUFaceZU(kivran::real* z, kivran::real* u);
void ortisSolver_pullVFaceZV(kivran::real* z, kivran::real* v);
void ortisSolver_pullCellNut(kivran::real* nut);
void ortisSolver_pullCellLm(kivran::real* lm);
void ortisSolver_pullb(kivran::real* b);
void ortisSolver_pullManningsNLayer(kivran::real* cellN, kivran::real* uN, kivran::real* vN);
void ortisSolver_pullrf(kivran::real* rf);
void ortisSolver_pullcr(kivran::real* cr);
void ortisSolver_pullcml(kivran::real* cml);
void ortisSolver_pullss(kivran::real* ss);
void ortisSolver_pullciscir(kivran::real* ci, kivran::real* residual, kivran::real* ir);
void ortisSolver_pullNanCount(std::int32_t* counts);
void ortisSolver_pulldtMin(kivran::real* dtMin);
void ortisSolver_pullMaximums(kivran::real* eMax, kivran::real* uMax, kivran::real* vMax, kivran::real* eTimeMax,
                              kivran::real* uTimeMax);
void ortisSolver_pullScalarMaximum(std::int32_t* index, kivran::real* maximum, kivran::real* time);
void ortisSolver_pullVectorMaximum(std::int32_t* index, kivran::real* u, kivran::real* v, kivran::real* time);
void ortisSolver_pullHazardExceedance(std::int32_t* index, kivran::real* first, kivran::real* duration);
void ortisSolver_pullEvaluationGroupData(double* groupValues, std::int32_t* groupIndices);
void ortisSolver_pullkl();
void ortisSolver_getPipeNetwork1FlowDataSize(std::int32_t* nNodes, std::int32_t* nTimes);
void ortisSolver_pullPipeNetwork1FlowData(std::int32_t* netId, std::int32_t* nodeId, kivran::real* minFlow,
                                          kivran::real* minFlowTime, kivran::real* maxFlow, kivran::real* maxFlowTime,
                                          kivran::real* levelSeries, kivran::real* flowSeries);
// Ends a run: releases every file and table and returns the library to its loaded state.
void ortisSolver_finalise();
}
