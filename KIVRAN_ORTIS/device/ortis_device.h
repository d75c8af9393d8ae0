#pragma once
// What a kernel of the quadtree solver's device-code module knows of its launch, in both
// builds of the module: under nvcc the device's own block and thread indices; in the host
// build (the module the stand-in driver runs, compiled by the host compiler) the same
// names, set by the block runner of module_host_launch.h for each thread of a block in turn.

#if defined(__CUDACC__)

#define ORTIS_KERNEL extern "C" __global__ void

#else

#define __device__
#define ORTIS_KERNEL extern "C" void

#include "module_host_launch.h"  // the launch of the host build, shared with the other modules

#endif

// Adds to a float slot of a reduction buffer. The host build runs the blocks one after
// another in block order, so a slot's terms come in rising element order.
__device__ inline void ortis_atomic_add(float* slot, float value) {
#if defined(__CUDACC__)
  atomicAdd(slot, value);
#else
  *slot += value;
#endif
}

// Adds to, or raises, an integer slot.
__device__ inline void ortis_atomic_add(unsigned* slot, unsigned value) {
#if defined(__CUDACC__)
  atomicAdd(slot, value);
#else
  *slot += value;
#endif
}
__device__ inline void ortis_atomic_max(unsigned* slot, unsigned value) {
#if defined(__CUDACC__)
  atomicMax(slot, value);
#else
  if (value > *slot) *slot = value;
#endif
}

// The element of the calling thread: blocks of 32 x 2 threads on a two-dimensional grid,
// blocks numbered along x first.
__device__ inline unsigned ortis_element() {
  const unsigned block = blockIdx.y * gridDim.x + blockIdx.x;
  return block * (blockDim.x * blockDim.y) + threadIdx.y * blockDim.x + threadIdx.x;
}
