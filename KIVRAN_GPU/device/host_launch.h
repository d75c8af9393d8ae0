#pragma once
// The host build of the device code: the same kernel source compiled by the host compiler
// (with no contraction into fused multiply-adds, as the CPU loops are) for the stand-in
// driver, which runs a launch block by block through the kivranHost_<kernel> entries below.
// Within a block the threads run one after the other; the atomics are plain operations.

#define __global__
#define __device__
#define __constant__

// The launch's indices and the block runner, as every module's host build has them.
#include "module_host_launch.h"

inline unsigned atomicMax(unsigned* at, unsigned value) {
  const unsigned old = *at;
  if (value > old) *at = value;
  return old;
}
inline unsigned atomicAdd(unsigned* at, unsigned value) {
  const unsigned old = *at;
  *at = old + value;
  return old;
}

#define GPU_HOST_ENTRY(name)                                                                          \
  extern "C" __attribute__((visibility("default"))) void kivranHost_##name(                           \
      const unsigned* grid, const unsigned* block, const unsigned* at, void** arguments) {            \
    kivran::solvers::device::run_block<&name>(grid, block, at, arguments);                            \
  }
