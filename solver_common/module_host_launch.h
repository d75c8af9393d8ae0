#pragma once
// What a kernel of a device-code module knows of its launch in the module's host build
// (the module the stand-in driver runs, compiled by the host compiler): the CUDA names of
// the launch's indices, set by the block runner below for each thread of a block in turn,
// x fastest. Every module's host build includes it; a device compilation never does.

#if defined(__CUDACC__)
#error "the host build's launch; a device compilation has its own indices"
#endif

#include <cstddef>
#include <type_traits>
#include <utility>

namespace kivran::solvers::device {

struct Index3 {
  unsigned x = 0, y = 0, z = 0;
};

}  // namespace kivran::solvers::device

// The launch of the block being run, defined once in each module's host build. Each load of
// a host module is a copy of its own, driven by one thread at a time; plain globals, not
// thread-local storage, which a module closed again would leave behind.
extern kivran::solvers::device::Index3 threadIdx, blockIdx, blockDim, gridDim;

namespace kivran::solvers::device {

// Runs every thread of one block of a launch of kernel K: the stand-in driver calls it once
// a block with the launch's grid and block sizes, the block's index and the arguments (one
// pointer to each argument's value, as a launch passes them).
template <class... A, std::size_t... I>
void call_with(void (*kernel)(A...), void** arguments, std::index_sequence<I...>) {
  kernel(*static_cast<std::remove_reference_t<A>*>(arguments[I])...);
}

template <class... A>
constexpr std::size_t arity(void (*)(A...)) {
  return sizeof...(A);
}

template <auto K>
void run_block(const unsigned* grid, const unsigned* block, const unsigned* at, void** arguments) {
  gridDim = {grid[0], grid[1], grid[2]};
  blockDim = {block[0], block[1], block[2]};
  blockIdx = {at[0], at[1], at[2]};
  for (unsigned z = 0; z < block[2]; ++z)
    for (unsigned y = 0; y < block[1]; ++y)
      for (unsigned x = 0; x < block[0]; ++x) {
        threadIdx = {x, y, z};
        call_with(K, arguments, std::make_index_sequence<arity(K)>{});
      }
}

}  // namespace kivran::solvers::device
