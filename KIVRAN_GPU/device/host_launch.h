#pragma once
// The host build of the device code: the same kernel source compiled by the host compiler
// (with no contraction into fused multiply-adds, as the CPU loops are) for the stand-in
// driver, which runs a launch block by block through the kivranHost_<kernel> entries below.
// Within a block the threads run one after the other; the atomics are plain operations.

#include <cstddef>
#include <type_traits>
#include <utility>

#define __global__
#define __device__
#define __constant__

struct HostDim {
  unsigned x, y, z;
};
// The launch being run (one launch at a time: the stand-in runs them under a lock).
extern HostDim gridDim, blockDim, blockIdx, threadIdx;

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

template <class... A, std::size_t... I>
void host_call(void (*kernel)(A...), void** arguments, std::index_sequence<I...>) {
  kernel(*static_cast<std::remove_cv_t<std::remove_reference_t<A>>*>(arguments[I])...);
}

// One block of a launch: every thread of it in turn.
template <class... A>
void host_block(void (*kernel)(A...), const unsigned* grid, const unsigned* block, const unsigned* at,
                void** arguments) {
  gridDim = {grid[0], grid[1], grid[2]};
  blockDim = {block[0], block[1], block[2]};
  blockIdx = {at[0], at[1], at[2]};
  for (unsigned z = 0; z < block[2]; ++z)
    for (unsigned y = 0; y < block[1]; ++y)
      for (unsigned x = 0; x < block[0]; ++x) {
        threadIdx = {x, y, z};
        host_call(kernel, arguments, std::index_sequence_for<A...>{});
      }
}

#define GPU_HOST_ENTRY(name)                                                                          \
  extern "C" __attribute__((visibility("default"))) void kivranHost_##name(                           \
      const unsigned* grid, const unsigned* block, const unsigned* at, void** arguments) {            \
    host_block(&name, grid, block, at, arguments);                                                    \
  }
