#pragma once
// Running the model: the run loop with its temporal schemes and step control, the slab
// loops of the step kernels, and the pulls that give results back between runs.

#include <cstddef>
#include <cstdint>

#include "gpu_state.h"

namespace kivran::gpu {

void run_model(real* endTime, real* plotOutputResults, real* timeOfLastMaximum, real* targetTimestep,
               std::int32_t* error);

// The derivatives of every slab at model time t (the spatial kernel and every source).
void calc_derivs(real t);

void pull_zhuv(real* z, real* h, real* u, real* v);
void get_nan_count(std::uint32_t* counts);
void get_maximums(real* uMax, real* vMax, real* eMax, real* tMax);
void pull_ciscir(real* ci, real* sc, real* ir);

void set_uk_hazard_formulation(const std::int32_t* formulaChoice, const std::int32_t* landUse,
                               const real* debrisFactor, std::int32_t* error);
void set_depth_thresholds(const real* thresholds, std::int32_t* error);
void get_hazard_maximums(real* UHMax, real* UMax, real* HMax);
void get_hazard_exceedance(const std::int32_t* index, real* tFirst, real* tCum);

void save_restart_file(const char* name, std::size_t length, std::int32_t* error);
void load_restart_file(const char* name, std::size_t length, std::uint32_t* ny, std::uint32_t* nx, real* t,
                       real* dtStar, std::int32_t* error);

}  // namespace kivran::gpu
