#pragma once
// Point networks that exchange water with single cells every step: pits and drains
// (type 0), lumped pipe networks (type 1) and external sources (type 2), their inputs, the
// two exchange stages of the run loop and the exports that give their flows back.

#include <cstdint>

#include "gpu_state.h"

namespace kivran::gpu {

using i32 = std::int32_t;

void add_pit_discharge_curve(const i32* nPoints, const real* depths, const real* flows, i32* error);
void add_pipe_networks_type0(const i32* nsh, const i32* pitColumns, const i32* pitRows, const i32* pitCurves,
                             const i32* outletColumns, const i32* outletRows, i32* error);
void add_pipe_networks_type1(const i32* nsh, const i32* networkIds, const i32* nodeIds, const i32* columns,
                             const i32* rows, const i32* curves, const real* counts, const real* capacities,
                             const real* priorities, i32* error);
void add_external_sources(const i32* nsh, const i32* columns, const i32* rows, i32* error);
void push_external_sources_q(const real* flows);
void pull_external_sources_h(real* depths);
void get_pipe_network1_flow_data_size(i32* nodes, i32* records);
void get_pipe_network1_flow_data(i32* networkIds, i32* nodeIds, real* minFlow, real* minFlowTime, real* maxFlow,
                                 real* maxFlowTime, real* levels, real* flows);

// The flow of a curve at depth d.
real curve_flow(const PitDischargeCurve& c, real d);
// One step of a lumped network at model time t: node flows from the point depths, and
// the flow of every point of the network into flowOut.
void pipe_network1_step(PipeNetwork1& n, real t, const real* depth, real* flowOut);

// The run loop's stages (no allocation).
void pipe_network0_exchange();
void pipe_network1_exchange(real t);
void pipe_network1_record();
// The point sources of every network kind that is given, into slab d's hDot.
void add_network_point_sources(int d, real* hDot);
// qInlet, qSurcharge and qOutlet over every lumped network.
void sum_pipe_network_flows(double& inlet, double& surcharge, double& outlet);

}  // namespace kivran::gpu
