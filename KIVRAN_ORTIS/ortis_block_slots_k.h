#pragma once
// The block layout (ortis_blocks.h) as a device launch reads it: one thread block a mesh
// block, one thread a slot of the block's B x B cells (rows along x, columns along y), and
// one block more for the faces no block holds. Each slot's element takes the arithmetic of
// the CPU block sweep (ortis_block_sweeps_k.h), its neighbours read through the slot maps
// at the fixed strides of the tile; a general element and a face beside a coarser cell's
// edge take the element functions, as on the CPU. Every element writes only its own
// outputs, so the threads of a launch may run in any order.

#include <cstddef>
#include <cstdint>

#include "ortis_fluxes_k.h"
#include "ortis_momentum_k.h"

namespace kivran::ortis::slots {

using rules::i32;
using rules::T;

// What a slot is to its block (the values of SlotKind, ortis_blocks.h).
inline constexpr std::uint8_t kNone = 0, kPlain = 1, kGeneral = 2;

// The layout's tables on the device: per block P x P slots of cells, u-faces and v-faces
// and their kinds, the own faces outside the B x B slots of each block (by offsets), and
// the faces no block holds.
struct DeviceBlocks {
  const i32 *cell, *uface, *vface;
  const std::uint8_t *cellKind, *uKind, *vKind;
  const i32 *outsideU, *outsideV;
  const std::uint32_t *outsideUAt, *outsideVAt;
  const i32 *orphanU, *orphanV;
  i32 nOrphanU, nOrphanV, nBlocks, B, P;
};

// The slot a thread takes: its block's first slot and its slot (0 .. P P - 1), or block ==
// nBlocks for the launch's last block, which takes the faces no block holds.
struct Slot {
  std::size_t o;  // the block's first slot in the tables
  int k;          // the slot in the block
  int thread;     // the thread in its block
  std::size_t block;
};

ORTIS_HD Slot slot_of(const DeviceBlocks& L, unsigned block, unsigned x, unsigned y) {
  const int r = static_cast<int>(x) + 1, c = static_cast<int>(y) + 1;
  return {static_cast<std::size_t>(block) * static_cast<std::size_t>(L.P) * static_cast<std::size_t>(L.P),
          c * L.P + r, static_cast<int>(y) * L.B + static_cast<int>(x), block};
}

// Runs fn(face) over a list of faces, the block's threads taking every B B-th in turn.
template <class Fn>
ORTIS_HD void each_listed(const i32* list, std::size_t n, int thread, int threads, Fn&& fn) {
  for (std::size_t e = static_cast<std::size_t>(thread); e < n; e += static_cast<std::size_t>(threads))
    fn(static_cast<std::size_t>(list[e]));
}

// The own faces of a direction outside the B x B slots, then (the last block) the faces no
// block holds, through fn.
template <class Fn>
ORTIS_HD void outside_faces(const DeviceBlocks& L, const Slot& s, bool u, Fn&& fn) {
  const int threads = L.B * L.B;
  if (s.block == static_cast<std::size_t>(L.nBlocks)) {
    each_listed(u ? L.orphanU : L.orphanV, static_cast<std::size_t>(u ? L.nOrphanU : L.nOrphanV), s.thread,
                threads, fn);
    return;
  }
  const std::uint32_t* at = u ? L.outsideUAt : L.outsideVAt;
  each_listed((u ? L.outsideU : L.outsideV) + at[s.block], at[s.block + 1] - at[s.block], s.thread, threads,
              fn);
}

// The face depth, wet flag, flow area and n of the slot's face of a direction: its two cells
// the slots behind it and at it, as every face of a block takes them.
template <bool Plain>
ORTIS_HD void face_depth(const rules::FaceDepthPass& p, const DeviceBlocks& L, const Slot& s, bool u) {
  if ((u ? L.uKind : L.vKind)[s.o + s.k] == kNone) return;
  rules::face_depth_between<Plain>(p, static_cast<std::size_t>((u ? L.uface : L.vface)[s.o + s.k]),
                                   L.cell[s.o + s.k - (u ? L.P : 1)], L.cell[s.o + s.k]);
}

// The cell velocities of the slot's cell: a plain cell the mean of its faces the slots at it
// and beyond it.
ORTIS_HD void cell_uv(const rules::CellUVPass& p, const DeviceBlocks& L, const Slot& s) {
  const std::uint8_t kind = L.cellKind[s.o + s.k];
  if (kind == kNone) return;
  const std::size_t i = static_cast<std::size_t>(L.cell[s.o + s.k]);
  if (kind == kGeneral || p.approachB) {
    rules::cell_uv(p, i);
    return;
  }
  const bool w = p.hy[i] > p.s.wet;
  const T mu = rules::single_mean(p.uu[L.uface[s.o + s.k]], p.uu[L.uface[s.o + s.k + L.P]]);
  const T mv = rules::single_mean(p.vv[L.vface[s.o + s.k]], p.vv[L.vface[s.o + s.k + 1]]);
  p.uc[i] = w ? mu : T(0);
  p.vc[i] = w ? mv : T(0);
}

// The volume and momentum fluxes of the slot's face of a direction.
ORTIS_HD void face_flux(const rules::FaceFluxPass& p, const DeviceBlocks& L, const Slot& s, bool u) {
  if ((u ? L.uKind : L.vKind)[s.o + s.k] == kNone) return;
  rules::face_flux_between(p, static_cast<std::size_t>((u ? L.uface : L.vface)[s.o + s.k]),
                           L.cell[s.o + s.k - (u ? L.P : 1)], L.cell[s.o + s.k]);
}

// The rate of the slot's cell: a plain cell's net inflow from its faces the slots at it and
// beyond it. With group non-null its mass-balance group and value by its place.
ORTIS_HD void cell_rate(const rules::CellDerivPass& p, const DeviceBlocks& L, const Slot& s,
                        std::int8_t* group, float* value) {
  const std::uint8_t kind = L.cellKind[s.o + s.k];
  if (kind == kNone) return;
  const std::size_t i = static_cast<std::size_t>(L.cell[s.o + s.k]);
  int g;
  float v;
  if (kind == kGeneral) {
    rules::cell_deriv(p, i, &g, &v);
  } else {
    const T Q = rules::single_inflow(p.phu[L.uface[s.o + s.k]], p.phv[L.vface[s.o + s.k]],
                                     p.phu[L.uface[s.o + s.k + L.P]], p.phv[L.vface[s.o + s.k + 1]]);
    rules::cell_rate(p, i, Q, &g, &v);
  }
  if (group) group[i] = static_cast<std::int8_t>(g), value[i] = v;
}

// The element of the slot's cell (own cells only), or of its face of a direction, through fn.
template <class Fn>
ORTIS_HD void own_cell(const DeviceBlocks& L, const Slot& s, Fn&& fn) {
  if (L.cellKind[s.o + s.k] != kNone) fn(static_cast<std::size_t>(L.cell[s.o + s.k]));
}
template <class Fn>
ORTIS_HD void own_face(const DeviceBlocks& L, const Slot& s, bool u, Fn&& fn) {
  if ((u ? L.uKind : L.vKind)[s.o + s.k] != kNone)
    fn(static_cast<std::size_t>((u ? L.uface : L.vface)[s.o + s.k]));
}

}  // namespace kivran::ortis::slots
