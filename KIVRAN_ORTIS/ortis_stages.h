#pragma once
// Stages of the quadtree solver: every computation on the model's arrays is a kernel of the
// device-code module on GPU hardware or its CPU loop on CPU hardware, chosen at each call by
// the hardware option; any other option computes nothing. Copies between host and device go
// through copy_array.

#include <cstddef>
#include <cstdint>

#include <omp.h>

#include "ortis_model.h"
#include "stage_clones.h"

namespace kivran::ortis {

// The hardware the stages run on; any other choice computes nothing.
bool on_gpu();
bool on_cpu();
int cpu_threads();

// Launches one kernel on the grid with the arguments; a failure is printed and the stage
// returns with the arrays unchanged.
void launch(Kernel kernel, Grid grid, void** args);

// Runs fn over the elements [begin, end) with every call inlined into the loop, built for
// each instruction set the stages are (stage_clones.h).
template <class Fn>
KIVRAN_STAGE_CLONES __attribute__((flatten)) void for_element_range(std::size_t begin, std::size_t end, Fn& fn) {
  for (std::size_t i = begin; i < end; ++i) fn(i);
}

// The calling thread's contiguous share of [0, n) inside a parallel region: the shares go
// in thread order and the first n % threads of them hold one element more.
struct ThreadShare {
  std::size_t begin, end;
};
inline ThreadShare thread_share(std::size_t n) {
  const std::size_t parts = static_cast<std::size_t>(omp_get_num_threads());
  const std::size_t t = static_cast<std::size_t>(omp_get_thread_num());
  const std::size_t share = n / parts, extra = n % parts;
  const std::size_t begin = t * share + (t < extra ? t : extra);
  return {begin, begin + share + (t < extra ? 1 : 0)};
}

// The CPU loops take the element range on the threads the hardware choice asked for, each
// thread one contiguous share in thread order (for_shares hands fn(begin, end) each share; a
// short range stays on the calling thread). Each element writes only its own outputs, so the
// split does not change a bit.
template <class Fn>
void for_shares(std::size_t n, Fn&& fn) {
  if (n <= 4096) {
    fn(std::size_t{0}, n);
    return;
  }
#pragma omp parallel num_threads(cpu_threads())
  {
    const ThreadShare s = thread_share(n);
    fn(s.begin, s.end);
  }
}

template <class Fn>
void for_elements(std::size_t n, Fn&& fn) {
  for_shares(n, [&](std::size_t begin, std::size_t end) { for_element_range(begin, end, fn); });
}

// Runs fn(b, count) over the blocks of [begin, end), count at most block, with every call
// inlined, built for each instruction set the stages are.
template <class Fn>
KIVRAN_STAGE_CLONES __attribute__((flatten)) void for_block_range(std::size_t begin, std::size_t end, int block,
                                                                   Fn& fn) {
  const std::size_t step = static_cast<std::size_t>(block);
  for (std::size_t b = begin; b < end; b += step) fn(b, static_cast<int>(end - b < step ? end - b : step));
}

// for_elements by blocks: each thread's share goes in blocks of at most block elements.
template <class Fn>
void for_blocks(std::size_t n, int block, Fn&& fn) {
  for_shares(n, [&](std::size_t begin, std::size_t end) { for_block_range(begin, end, block, fn); });
}

// Copy directions.
inline constexpr int kToDevice = 1, kOnDevice = 0, kToHost = -1;

// Copies count elements of size bytes: on GPU hardware by the direction (any other copies
// nothing), on CPU hardware as plain memory whatever the direction; a count of 0 copies
// nothing. A failed driver copy is printed and abandoned.
void copy_array(void* dst, const void* src, std::size_t count, std::size_t size, int direction);

// Allocates count elements of size bytes on the current hardware into the slot (zeroed on
// CPU); a count of 0 allocates nothing and succeeds. False when the memory is not given.
bool alloc_array(StateArray& slot, std::size_t count, std::size_t size);
// Releases the slot by the side that gave it and clears it.
void free_array(StateArray& slot);

// The kernel grid of n elements: blocks of 64 threads on a near-square grid.
Grid grid_for(std::size_t n, unsigned* totalBlocks);

// The element-wise stages; grid is the caller's grid for the launch.
// The two 32-bit sets store the same bit pattern for the same value.
void stage_vector_set_int(Grid grid, std::size_t n, std::int32_t value, void* array);
void stage_vector_set_uint(Grid grid, std::size_t n, std::uint32_t value, void* array);
void stage_vector_set_real(Grid grid, std::size_t n, real value, void* array);
void stage_vector_add(Grid grid, std::size_t n, const void* a, const void* b, void* c);
void stage_vector_add_coeff(Grid grid, std::size_t n, const void* a, const void* b, real k, void* c);
// The two depth conversions of every cell, through the cell's storage curve.
void stage_calc_hy2h();
void stage_calc_h2hy();
void stage_areal_density(const void* in, void* out);
void stage_concentration(const void* in, void* out);
void stage_residual_soil_capacity(void* out);

// Weight of the later gridded shear-stress frame at model time t: where t lies between the
// two frame times, clamped to [0, 1]; a quotient that is not a number (equal times at t)
// counts as 0.
double derivative_weight(double t, double time0, double time1);

// The depth above the bed (cc_hy) at each of n listed cells into a table of doubles; an
// entry whose cell is -1 is left as it was.
void stage_extract_depths(Grid grid, std::size_t n, const void* cells, void* depths);

// The values of a cell array (the build's real) at each of n listed cells, in list order;
// one block of threads walks the whole list on a device.
void stage_extract_cell_data(std::size_t n, const void* cells, const void* src, void* out);

// Pipe network type 0: each pit whose inlet is wet takes its curve's discharge out of its
// cell and, where it has one, puts it into its outlet cell.
void stage_pipe_networks0();
// Pipe networks of type 1 at model time t: each network's node flows from its points'
// depths, spread back over its points, one flow per cell.
void stage_pipe_networks1(double t);

}  // namespace kivran::ortis
