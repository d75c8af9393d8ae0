#pragma once
// Initialisation of a quadtree model and the life of its state: the options read and
// echoed, the GPU context, memory check and module, and every state array allocated with
// its start value; released again by finalise.

#include <cstdint>

#include "ortis_model.h"

namespace kivran::ortis {

// The two option arrays: 64 integers and 64 reals of the build's precision.
void initialise_model(const std::int32_t* iOptions, const real* rOptions, std::int32_t* error);

// Allocates every array and table the model's options ask for, each started at its value;
// carries on after a failure and returns whether every allocation succeeded.
bool allocate_state(Model& m);
// Releases every array and table that exists; the model is then empty.
void release_state(Model& m);
// Releases the state and the driver context and kernel module of a run, as far as they exist.
void release_model(Model& m);
// Megabytes of device memory the model needs, counted from its options.
std::uint64_t required_megabytes(const Model& m);

// The device-code module the library looks for beside the running program.
inline constexpr const char* kModuleFile = kDoublePrecision ? "ORTIS_kernels_nDP.ptx" : "ORTIS_kernels_nSP.ptx";

}  // namespace kivran::ortis
