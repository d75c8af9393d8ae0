#pragma once
// What the engine copies out of a quadtree model between runs: cell and face results,
// roughness, rainfall and soil stores, source rates, NaN counts and minimum steps, tracked
// maxima and hazard exceedance, and the pipe network flow data. Each fills arrays the caller
// owns, one element per cell, u-face or v-face; a pull whose condition is not met leaves
// them as they were.

#include <cstdint>

#include "kivran/real.h"

namespace kivran::ortis {

using i32 = std::int32_t;

void pull_cell_zhuv(real* z, real* hy, real* u, real* v);
void pull_cell_h(real* h);
void pull_face_zv(bool uFaces, real* z, real* velocity);
void pull_cell_nut(real* nut);
void pull_cell_lm(real* lm);
void pull_b(real* b);
void pull_mannings(real* cellN, real* uN, real* vN);
void pull_rf(real* rf);
void pull_cr(real* cr);
void pull_cml(real* cml);
// Rainfall, source-area, point and infiltration rates summed per cell.
void pull_ss(real* ss);
// Infiltrated depth, what the soil can still take, and the infiltration rate.
void pull_ci_sc_ir(real* ci, real* residual, real* ir);
void pull_nan_count(i32* counts);
void pull_dt_min(real* dtMin);
void pull_maximums(real* eMax, real* uMax, real* vMax, real* eTime, real* uTime);
// Field or threshold index from 1; one outside the registered range leaves every argument.
void pull_scalar_maximum(const i32* index, real* maximum, real* time);
void pull_vector_maximum(const i32* index, real* u, real* v, real* time);
void pull_hazard_exceedance(const i32* index, real* first, real* duration);
void pull_kl();
void pipe_network1_flow_data_size(i32* nNodes, i32* nTimes);
void pull_pipe_network1_flow_data(i32* netId, i32* nodeId, real* minFlow, real* minFlowTime, real* maxFlow,
                                  real* maxFlowTime, real* levelSeries, real* flowSeries);

}  // namespace kivran::ortis
