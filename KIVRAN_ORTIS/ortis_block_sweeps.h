#pragma once
// The CPU stages' blocks of uniform cells (ortis_blocks.h): the layout of the model's mesh,
// built from its links on the first stage that needs it, and the loop that runs a block
// sweep (ortis_block_sweeps_k.h) over every block on the threads the hardware choice asked
// for, each thread taking one contiguous share of the blocks in their fixed order.

#include <cstddef>

#include <omp.h>

#include "ortis_block_slots_k.h"
#include "ortis_block_sweeps_k.h"
#include "ortis_solver_state.h"
#include "ortis_stages.h"
#include "stage_clones.h"

namespace kivran::ortis {

// The blocks of the model's mesh for the CPU stages; null where the stages take the
// face-slot path (GPU hardware, a block size other than 8 or 16, or links off one lattice).
const BlockLayout* cpu_blocks();
// Forgets the blocks (the mesh's links changed): the next stage builds them again.
void forget_blocks(Model& m);
// The blocks of the mesh for the device stages (GPU hardware, a block size of 8 or 16),
// from the mesh's links as given; a mesh off one lattice leaves none, and the device stages
// take one element a thread.
void build_device_blocks(Model& m, const MeshLinks& links);
// Their tables on the device, once a run at pre-run; false when the memory is not given.
bool upload_device_blocks(Model& m);
void release_device_blocks(Model& m);
// The device tables of the blocks, false where there are none.
bool device_blocks(slots::DeviceBlocks& out);
// Launches a block kernel: one thread block of B x B threads a mesh block, and one more.
void launch_blocks(Kernel kernel, void** args);

// Manning's n of the model's materials when each is a constant n (tiles::ConstantN).
tiles::ConstantN constant_n();

template <int B, class Fn>
KIVRAN_STAGE_CLONES __attribute__((flatten)) void block_range(const BlockLayout& L, std::size_t begin,
                                                               std::size_t end, const tiles::Scratch& s, Fn& fn) {
  for (std::size_t b = begin; b < end; ++b) fn(tiles::Tile<B>{}, tiles::view(L, b), s);
}

inline tiles::Scratch block_scratch(Model& m, int thread) {
  const std::size_t t = m.blocks.tile();
  return {m.blockTiles.data() + static_cast<std::size_t>(thread) * tiles::kRealTiles * t, m.blocks.P};
}

template <int B, class Fn>
void each_block(Model& m, Fn& fn) {
  const BlockLayout& L = m.blocks;
  if (cpu_threads() <= 1 || L.nCells <= 4096) {
    block_range<B>(L, 0, L.nBlocks, block_scratch(m, 0), fn);
    return;
  }
#pragma omp parallel num_threads(cpu_threads())
  {
    const ThreadShare s = thread_share(L.nBlocks);
    block_range<B>(L, s.begin, s.end, block_scratch(m, omp_get_thread_num()), fn);
  }
}

// Runs fn(tile, block view, scratch) over every block of the model's layout, tile a
// tiles::Tile<B> of the layout's block size.
template <class Fn>
void for_each_block(Fn&& fn) {
  Model& m = solver().m;
  if (m.blocks.B == 8)
    each_block<8>(m, fn);
  else
    each_block<16>(m, fn);
}

}  // namespace kivran::ortis
