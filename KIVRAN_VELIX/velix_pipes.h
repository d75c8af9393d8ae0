#pragma once
// Pit discharge curves and the two pipe-network kinds.

#include <cstdint>

#include "velix_state.h"

namespace kivran::velix {

void add_pit_discharge_curve(int n, const real* depths, const real* flows, real width, int* err);
void add_pipe_networks_type0(int n, const std::int32_t* i, const std::int32_t* j, const std::int32_t* curve,
                             const std::int32_t* sourceI, const std::int32_t* sourceJ, int* err);
void add_pipe_networks_type1(int n, const std::int32_t* networkId, const std::int32_t* pitId,
                             const std::int32_t* i, const std::int32_t* j, const std::int32_t* curve,
                             const real* r1, const real* r2, const real* r3, const real* r4, int* err);
void pull_pipe_network_type1_outflows(real* outflow);
// Each type-0 pit's volume drained from its sink cell since the last pull (m3, one per pit,
// whatever its source point), the tally then starting again from nothing.
void pull_pipe_network_type0_volumes(double* volume);
// Flow data of the type-1 networks: one row per pit, network after network in
// the order they were created; the data pull writes nothing without networks.
void get_pipe_network1_flow_data_size(std::int32_t* nRows, std::int32_t* nColumns);
void get_pipe_network1_flow_data(std::int32_t* networkId, std::int32_t* pitId, double* minFlow, double* minTime,
                                 double* maxFlow, double* maxTime, double* levels, double* flows);

// Run-loop stages, called by every slab's thread (they meet at barriers); each
// leaves the step's point flows in the slab's flow table.
void stage_pipe_network_type0(Model& m, int s);
void stage_pipe_network_type1(Model& m, int s, double t);
// By one thread after an accepted step: each type-0 pit's flow over the step into its tally.
void add_pipe_network_type0_volumes(Model& m);
// The run table's pipe-network columns (heading or values; empty without networks),
// in the calling thread's own buffer.
const char* pipe_network_columns(const Model& m, bool heading);
// Slab 0 at a plot-output time: one sample of every type-1 network.
void record_pipe_network_samples(Model& m);

}  // namespace kivran::velix
