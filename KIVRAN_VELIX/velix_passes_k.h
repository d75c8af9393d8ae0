#pragma once
// What the per-slab passes (velix_stages.cpp, velix_combines.cpp, velix_derived.cpp,
// velix_post.cpp) share: the instruction sets they are built for (stage_clones.h), the
// fields a face or cell routine reads, the conversions between stored volume and depth,
// the dry-block test and the live bits of the active cells. Private to the library.

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "stage_clones.h"
#include "velix_kernel_base_k.h"
#include "velix_state.h"

namespace kivran::velix::pass {

using kern::code;
using kern::Idx;
using kern::T;

// Whether dry blocks take their shortcut (set_dry_block_shortcuts).
extern std::atomic<bool> dryShortcuts;

inline const T* ptr(const RealField& f) { return f.empty() ? nullptr : f.data(); }

inline kern::CellFields cell_fields(const Slab& sl) {
  return {sl.h.data(), sl.hy.data(), sl.zc.data(), sl.nut.data(), ptr(sl.taup), sl.a.data()};
}

// The face set of one direction: 0 u-faces (normal along x), 1 v-faces.
inline kern::FaceFields faces(const Slab& sl, int dir) {
  const bool u = dir == 0;
  kern::FaceFields f{};
  f.vel = (u ? sl.u : sl.v).data();
  f.other = (u ? sl.v : sl.u).data();
  f.phiN = (u ? sl.phi2 : sl.phi4).data();
  f.phiT = (u ? sl.phi4 : sl.phi2).data();
  f.zF = (u ? sl.zu : sl.zv).data();
  f.mn = (u ? sl.mnu : sl.mnv).data();
  f.width = ptr(u ? sl.uFlowWidth : sl.vFlowWidth);
  f.formLoss = ptr(u ? sl.uFormLoss : sl.vFormLoss);
  f.wrf = ptr(u ? sl.wrfu : sl.wrfv);
  f.tau0 = ptr(u ? sl.tauU0 : sl.tauV0);
  f.tau1 = ptr(u ? sl.tauU1 : sl.tauV1);
  for (int c = 0; c < 7; ++c) f.sgs[c] = ptr(u ? sl.zus[c] : sl.zvs[c]);
  f.sN = u ? sl.k.nyPadded : 1;
  f.sT = u ? 1 : sl.k.nyPadded;
  f.dN = u ? sl.k.dx : sl.k.dy;
  f.dT = u ? sl.k.dy : sl.k.dx;
  f.uniformShear = sl.uniformShearStress[u ? 0 : 1];
  kern::set_ratios(sl.k, f);
  return f;
}

// Depth above the invert of one cell from its stored volume.
inline T h_to_hy(const Slab& sl, Idx e, T x) {
  const Constants& k = sl.k;
  if (k.switches & sw::kSgs)
    x = kern::sgs_h_to_hy(k, x, sl.zcs[0][e], sl.zcs[1][e], sl.zcs[2][e], sl.zcs[3][e]);
  return x > k.wet ? x : k.dry;
}

inline T hy_to_h(const Slab& sl, Idx e, T y) {
  const Constants& k = sl.k;
  if (!(y > k.wet)) y = k.dry;
  if (k.switches & sw::kSgs)
    return kern::sgs_hy_to_h(k, y, sl.zcs[0][e], sl.zcs[1][e], sl.zcs[2][e], sl.zcs[3][e]);
  return y;
}

// Which kinds of dry a block of faces e0 .. e0+n-1 of a row is. flowless: no cell on
// either side of its u- or v-faces is wet (hy > wet), so every face there gives the
// dry decay of its velocity and carries no flux. still: every cell of the block is
// below the wet depth, so its eddy viscosity is 0. Both are exactly the outcomes of
// the full routines, which test the same depths first.
struct DryBlock {
  bool flowless, still;
};
// The scan runs over np >= n lanes (whole vectors, see kern::padded_lanes), counting
// the first n.
VELIX_KERNEL DryBlock dry_block(const T* hy, Idx e0, Idx s, int n, int np, T wet, bool shortcuts) {
  if (!shortcuts) return {false, false};
  // Counted, not or-ed, and with no early exit: the scan is one vector reduction.
  // A NaN depth counts as not wet but as not below the wet depth either.
  const T* row = hy + e0;
  const T* next = hy + e0 + s;
  int wetCount = row[n] > wet ? 1 : 0, aboveCount = 0;
  for (int q = 0; q < np; ++q) {
    const T x = row[q], below = next[q];
    const bool in = q < n;
    wetCount += ((in & (x > wet)) ? 1 : 0) + ((in & (below > wet)) ? 1 : 0);
    aboveCount += (in & !(x < wet)) ? 1 : 0;
  }
  return {wetCount == 0, aboveCount == 0};
}

// Whether a block of np lanes from e0 (in row i, a block of open faces) is fully wet
// and flowing: every cell of rows i - 1 .. i + 1 over columns j0 - 1 .. j0 + np holds
// more than the wet depth (h, as the face routines clamp it), a positive eddy
// viscosity and a flux other than zero through each of its two faces. That covers the
// transverse stencils of the block's u- and v-faces (see face_momentum_open). Counted,
// with no early exit, so that the scan is one vector reduction; a NaN fails it.
VELIX_KERNEL bool full_block(const T* h, const T* nut, const T* phi2, const T* phi4, Idx e0, Idx s, int np,
                             T wet) {
  int fails = 0;
  for (int r = -1; r <= 1; ++r) {
    const Idx b = e0 + r * s - 1;
    for (int q = 0; q < np + 2; ++q) {
      const Idx e = b + q;
      fails += ((h[e] > wet) & (nut[e] > T(0)) & (phi2[e] != T(0)) & (phi4[e] != T(0))) ? 0 : 1;
    }
  }
  return fails == 0;
}

using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
VELIX_KERNEL Bits bits_of(T x) { return std::bit_cast<Bits>(x); }

// Whether a cell is live (1) or at rest (0), from its code c, its state h, hy and the
// bits of its two faces' velocities, the bits of its fluxes and viscosity (derived),
// and apart: nonzero where its step-start or accumulator copy differs from its state.
// An ordinary cell is at rest when it is dry (its depth the dry depth, formed from a
// stored volume that is not wet, not a NaN, not -0 and not subnormal: each combine then
// gives it back unchanged), its velocities, fluxes and viscosity are +0 and its copies
// equal its state. A sealed cell is live only when it holds a depth above the wet depth
// (or a NaN); a boundary cell always is. A sealed cell at the wet depth itself is at rest:
// no stage changes a sealed cell, the faces to it carry nothing, and where a pass lets a
// neighbour's depth count it asks whether it is above the wet depth. (The ring of sealed
// cells around a domain comes at the wet depth; counted live, it kept every cell beside it
// computed for the whole run.) Each test is a number at once, not a bool:
// masks of one width keep the loops that call this vectorisable.
VELIX_KERNEL Bits live_flag(int c, T h, T hy, Bits ub, Bits vb, Bits derived, Bits apart, T wet, T dry) {
  const T ah = std::fabs(h);
  const Bits hb = bits_of(h);
  const Bits notBelow = hy < wet ? Bits(0) : Bits(1);
  const Bits over = h > wet ? Bits(1) : Bits(0);
  const Bits nan = h == h ? Bits(0) : Bits(1);
  const Bits negative0 = hb == bits_of(-T(0)) ? Bits(1) : Bits(0);
  const Bits tiny = ah < std::numeric_limits<T>::min() ? (ah != T(0) ? Bits(1) : Bits(0)) : Bits(0);
  const Bits restless = notBelow | (bits_of(hy) ^ bits_of(dry)) | over | nan | negative0 | tiny | ub | vb |
                        derived | apart;
  const Bits sealedWet = hy <= wet ? Bits(0) : Bits(1);
  return c == 0 ? (restless != 0 ? Bits(1) : Bits(0)) : (c == 255 ? sealedWet : Bits(1));
}

// Packs n <= 64 flags of 0 or 1 into a word, flag q to bit q: narrowed to bytes (one
// vector loop), then eight at a time by a multiply that gathers the bytes' low bits.
VELIX_KERNEL std::uint64_t pack_flags(const Bits* flag, int n) {
  unsigned char bytes[64];
  for (int q = 0; q < n; ++q) bytes[q] = static_cast<unsigned char>(flag[q]);
  for (int q = n; q < 64; ++q) bytes[q] = 0;
  std::uint64_t out = 0;
  for (int g = 0; g < 8; ++g) {
    std::uint64_t eight;
    std::memcpy(&eight, bytes + 8 * g, 8);
    out |= ((eight * 0x0102040810204080ull) >> 56) << (8 * g);
  }
  return out;
}

// Sets the live bits of columns [j0, j1) of row i's word (all within one word) from
// their flags.
VELIX_KERNEL void put_live(ActiveCells& c, int i, int j0, int j1, const Bits* flag) {
  const int n = j1 - j0, lo = j0 & 63;
  const std::uint64_t range = n == 64 ? ~0ull : ((1ull << n) - 1) << lo;
  std::uint64_t& word = c.live[static_cast<std::size_t>(i) * static_cast<std::size_t>(c.words) +
                               static_cast<std::size_t>(j0 >> 6)];
  word = (word & ~range) | (pack_flags(flag, n) << lo);
}

}  // namespace kivran::velix::pass
