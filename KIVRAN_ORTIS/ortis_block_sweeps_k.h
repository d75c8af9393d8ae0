#pragma once
// The flux evaluation and the rates of one block of uniform cells (ortis_blocks.h): the
// block's fields gathered into tiles, each of its elements in the uniform neighbourhood
// computed from neighbours at fixed strides by the same arithmetic the element functions
// use for such an element, a column of the tile at a time as one vector, and the rest
// through the element functions. Each element writes only its own outputs, as in the
// face-slot path, so a face between two levels is computed once and both of its cells read
// the one result.
//
// The sweeps are built for a block size B (8 or 16), so that every row loop has a fixed
// count. A sweep reads the tiles it gathers and writes the block's own cells and faces; it
// allocates nothing (the scratch tiles are the caller's).

#include <cstddef>
#include <cstdint>

#include "ortis_blocks.h"
#include "ortis_fluxes_k.h"
#include "ortis_momentum_k.h"

namespace kivran::ortis::tiles {

using rules::i32;
using rules::T;

// A map of one kind of element: per slot the element, per column the run, and the slots
// outside the runs as pairs of slot and element.
struct SlotMap {
  const i32 *map, *run, *extra;
  int nExtra;
  const i32 *rows, *ownRun, *ownExtra;  // the ring's rows, and where the block's sweeps write
  int nOwnExtra;
};

// One block of a layout: its maps and kinds, each P x P (ortis_blocks.h).
// A list of elements.
struct Elements {
  const i32* e;
  int n;
  template <class Fn>
  void each(Fn&& fn) const {
    for (int k = 0; k < n; ++k) fn(static_cast<std::size_t>(e[k]));
  }
};

struct BlockView {
  const std::uint8_t *cellKind, *uKind, *vKind, *columnKinds;
  SlotMap cells, us, vs;
  // The elements of the element functions: general cells and faces, and own faces outside
  // the block's B x B slots.
  Elements generalCells, generalU, generalV, outsideU, outsideV;
  const SlotMap& faces(bool u) const { return u ? us : vs; }
  const std::uint8_t* kinds(bool u) const { return u ? uKind : vKind; }
  const Elements& general(bool u) const { return u ? generalU : generalV; }
  const Elements& outside(bool u) const { return u ? outsideU : outsideV; }
};

inline Elements elements_of(const std::vector<std::int32_t>& list, const std::vector<std::uint32_t>& at,
                            std::size_t b) {
  return {list.data() + at[b], static_cast<int>(at[b + 1] - at[b])};
}

inline SlotMap slot_map(const std::vector<i32>& map, const std::vector<i32>& run, const std::vector<i32>& extra,
                        const std::vector<std::uint32_t>& extraAt, const std::vector<i32>& rows,
                        const std::vector<i32>& ownRun, const std::vector<i32>& ownExtra,
                        const std::vector<std::uint32_t>& ownExtraAt, const BlockLayout& L, std::size_t b) {
  const std::size_t c = 3 * b * static_cast<std::size_t>(L.P);
  return {map.data() + L.at(b),
          run.data() + c,
          extra.data() + 2 * extraAt[b],
          static_cast<int>(extraAt[b + 1] - extraAt[b]),
          rows.data() + 6 * b,
          ownRun.data() + c,
          ownExtra.data() + 2 * ownExtraAt[b],
          static_cast<int>(ownExtraAt[b + 1] - ownExtraAt[b])};
}

inline BlockView view(const BlockLayout& L, std::size_t b) {
  const std::size_t o = L.at(b);
  return {L.cellKind.data() + o,
          L.uKind.data() + o,
          L.vKind.data() + o,
          L.columnKinds.data() + b * static_cast<std::size_t>(L.P),
          slot_map(L.cell, L.cellRun, L.cellExtra, L.cellExtraAt, L.cellRows, L.cellOwnRun, L.cellOwnExtra,
                   L.cellOwnExtraAt, L, b),
          slot_map(L.uface, L.uRun, L.uExtra, L.uExtraAt, L.uRows, L.uOwnRun, L.uOwnExtra, L.uOwnExtraAt, L, b),
          slot_map(L.vface, L.vRun, L.vExtra, L.vExtraAt, L.vRows, L.vOwnRun, L.vOwnExtra, L.vOwnExtraAt, L, b),
          elements_of(L.generalCells, L.generalCellsAt, b),
          elements_of(L.generalU, L.generalUAt, b),
          elements_of(L.generalV, L.generalVAt, b),
          elements_of(L.outsideU, L.outsideUAt, b),
          elements_of(L.outsideV, L.outsideVAt, b)};
}

// Manning's n of every material when every one is a constant n (no log law, no depth
// table): the n of material id m at m (0 none); else empty, and the element functions
// take it.
struct ConstantN {
  const T* n = nullptr;
  T last = 0;  // the greatest material id
  bool on() const { return n != nullptr; }
  // The n of material id m (a tile's value; a slot without an element may hold anything,
  // which reads material 0).
  T of(T m) const { return n[static_cast<int>(m >= T(0) && m <= last ? m : T(0))]; }
};

// Scratch tiles of one thread: kRealTiles tiles of reals, each P x P.
inline constexpr int kRealTiles = 48;
struct Scratch {
  T* r;
  int P;
  T* t(int k) const { return r + static_cast<std::size_t>(k) * static_cast<std::size_t>(P * P); }
};

// The column bits of ortis_blocks.h.
inline constexpr std::uint8_t kAllCells = 1, kAllPlainCells = 2, kAllU = 4, kAllPlainU = 8, kAllV = 16,
                              kAllPlainV = 32;

template <int B>
struct Tile {
  static constexpr int P = B + 2, N = P * P;
  // The slots of the block's own cells in tile column c (1 .. B), and of the faces on their
  // west (south) sides: rows 1 .. B, from column c's slot 1.
  static constexpr int first(int c) { return c * P + 1; }

  // The values of an element array at every slot of a map: the run of each column copied,
  // the other slots with an element gathered (a slot without an element keeps what it held,
  // which no element of the block reads).
  template <class V, class S>
  static void gather(V* __restrict tile, const S* __restrict src, const SlotMap& sm) {
    for (int c = 0; c < P; ++c) {
      const i32* rn = sm.run + 3 * c;
      V* __restrict t = tile + c * P + rn[1];
      const S* __restrict s = src + rn[0];
      if (rn[2] == B) {
        // The next block's run of this column, which follows this block's cells in the state.
        __builtin_prefetch(s + B * B);
        __builtin_prefetch(s + B * B + B - 1);
#pragma omp simd
        for (int q = 0; q < B; ++q) t[q] = static_cast<V>(s[q]);
      } else {
        for (int q = 0; q < rn[2]; ++q) t[q] = static_cast<V>(s[q]);
      }
    }
    for (int side = 0; side < 2; ++side) {
      const i32* rw = sm.rows + 3 * side;
      if (!rw[2]) continue;
      V* __restrict t = tile + P + (side == 0 ? 0 : P - 1);
      const S* __restrict s = src + rw[0];
      const i32 stride = rw[1];
      for (int c = 0; c < B; ++c) t[c * P] = static_cast<V>(s[c * stride]);
    }
    for (int x = 0; x < sm.nExtra; ++x) tile[sm.extra[2 * x]] = static_cast<V>(src[sm.extra[2 * x + 1]]);
  }

  // Writes a tile's values of the block's own slots to their elements, by the own runs. A
  // sweep writes every own slot so, and then computes its general elements again through
  // the element functions, which read none of what they write.
  template <class V, class S>
  static void scatter(V* __restrict dst, const S* __restrict tile, const SlotMap& sm) {
    for (int c = 1; c <= B; ++c) {
      const i32* rn = sm.ownRun + 3 * c;
      V* __restrict d = dst + rn[0];
      const S* __restrict t = tile + c * P + rn[1];
      if (rn[2] == B) {
#pragma omp simd
        for (int q = 0; q < B; ++q) d[q] = static_cast<V>(t[q]);
      } else {
        for (int q = 0; q < rn[2]; ++q) d[q] = static_cast<V>(t[q]);
      }
    }
    for (int x = 0; x < sm.nOwnExtra; ++x) dst[sm.ownExtra[2 * x + 1]] = static_cast<V>(tile[sm.ownExtra[2 * x]]);
  }
  // Where tile column c's own slots go when its own run holds all of them (the element of
  // row 1, the others following it), else -1: such a column is written from the sweep's
  // column buffer, and scatter_rest writes the others from the tile.
  static i32 own_column(const SlotMap& sm, int c) {
    const i32* rn = sm.ownRun + 3 * c;
    return rn[1] == 1 && rn[2] == B ? rn[0] : -1;
  }
  template <class V>
  static void put_column(V* __restrict dst, const T* __restrict col) {
#pragma omp simd
    for (int q = 0; q < B; ++q) dst[q] = col[q];
  }
  // scatter for the columns that own_column does not place, and the slots outside the runs.
  template <class V, class S>
  static void scatter_rest(V* __restrict dst, const S* __restrict tile, const SlotMap& sm) {
    for (int c = 1; c <= B; ++c) {
      const i32* rn = sm.ownRun + 3 * c;
      if (rn[1] == 1 && rn[2] == B) continue;
      V* __restrict d = dst + rn[0];
      const S* __restrict t = tile + c * P + rn[1];
      for (int q = 0; q < rn[2]; ++q) d[q] = static_cast<V>(t[q]);
    }
    for (int x = 0; x < sm.nOwnExtra; ++x) dst[sm.ownExtra[2 * x + 1]] = static_cast<V>(tile[sm.ownExtra[2 * x]]);
  }

  // The same for the slots of one kind only.
  template <class V, class S>
  static void scatter_kind(V* __restrict dst, const S* __restrict tile, const SlotMap& sm, const std::uint8_t* kind,
                           std::uint8_t which) {
    for (int c = 1; c <= B; ++c)
      for (int q = 1; q <= B; ++q)
        if (kind[c * P + q] == which) dst[sm.map[c * P + q]] = static_cast<V>(tile[c * P + q]);
  }

  // Face wet state, flow area and n of the block's own faces of both directions, and with
  // the first viscosity approach the cells' velocities (which read the faces' velocities
  // only). Every face of a block takes the tile, whatever its neighbourhood.
  template <bool Plain>
  static void depths_and_uv(const rules::FaceDepthPass (&p)[2], const rules::CellUVPass& uv, bool withUV,
                            ConstantN cn, const BlockView& v, const Scratch& s) {
    T *__restrict z = s.t(0), *__restrict hy = s.t(1), *__restrict h = s.t(2), *__restrict dx = s.t(3),
      *__restrict area = s.t(4), *__restrict dN = s.t(5), *__restrict S = s.t(6), *__restrict wet = s.t(7),
      *__restrict uc = s.t(8), *__restrict vc = s.t(9);
    T* vel[2] = {s.t(10), s.t(11)};
    T *fz = s.t(12), *width = s.t(13), *dh = s.t(14), *dz = s.t(15);
    gather(z, p[0].z, v.cells);
    gather(hy, p[0].hy, v.cells);
    gather(h, p[0].h, v.cells);
    gather(dx, p[0].dx, v.cells);
    for (int d = 0; d < 2; ++d) gather(vel[d], p[d].f.vel, v.faces(d == 0));
    for (int d = 0; d < 2; ++d) {
      const rules::FaceDepthPass& q = p[d];
      const bool u = d == 0;
      const SlotMap& fm = v.faces(u);
      const std::uint8_t* kind = v.kinds(u);
      gather(dh, q.f.dh, v.cells);
      if (!Plain && q.sgs) gather(dz, q.dz, v.cells);
      gather(fz, q.f.z, fm);
      if (!Plain && q.widths) gather(width, q.f.width, fm);
      const int back = u ? P : 1;
      const T* __restrict fv = vel[d];
      auto one = [&](int k) {
        const int l = k - back;
        const rules::DepthCells cc{z[l], z[k], hy[l], hy[k], h[l], h[k], dx[l], dx[k], dh[l], dh[k], dz[l], dz[k]};
        const std::size_t i = static_cast<std::size_t>(fm.map[k] < 0 ? 0 : fm.map[k]);
        const rules::DepthResult r = rules::face_depth_values<Plain>(q, i, fv[k], fz[k], Plain ? T(1) : width[k], cc);
        area[k] = r.area, dN[k] = r.dN, S[k] = r.S, wet[k] = r.wet;
      };
      for (int c = 1; c <= B; ++c) {
        if constexpr (Plain) {
#pragma omp simd
          for (int r = 0; r < B; ++r) one(first(c) + r);
        } else {
          for (int r = 0; r < B; ++r)
            if (kind[first(c) + r] != kSlotNone) one(first(c) + r);
        }
      }
      scatter(q.f.wet, wet, fm);
      scatter(q.f.area, area, fm);
      if (q.griddedN) {
        // n stays as given.
      } else if (cn.on() && !q.faceN) {
        // A wet face takes its material's n, a dry one keeps its n.
        T *__restrict mat = s.t(16), *__restrict rough = s.t(17);
        gather(mat, q.f.mat, fm);
        gather(rough, q.f.rough, fm);
        for (int c = 1; c <= B; ++c) {
          const int o = first(c);
#pragma omp simd
          for (int r = 0; r < B; ++r) {
            const int k = o + r;
            const T n = cn.of(mat[k]);
            rough[k] = wet[k] != T(0) ? n : rough[k];
          }
        }
        scatter(q.f.rough, rough, fm);
      } else {
        for (int c = 1; c <= B; ++c)
          for (int r = 0; r < B; ++r) {
            const int k = first(c) + r;
            if (kind[k] != kSlotNone)
              rules::face_roughness(q, static_cast<std::size_t>(fm.map[k]), rules::DepthResult{area[k], dN[k], S[k], wet[k]});
          }
      }
      v.outside(u).each([&](std::size_t i) {
        if (Plain)
          rules::face_depth<true>(q, i);
        else
          rules::face_depth(q, i);
      });
    }
    if (!withUV) return;
    const T wetDepth = uv.s.wet;
    const T *__restrict uu = vel[0], *__restrict vv = vel[1];
    for (int c = 1; c <= B; ++c) {
      const int o = first(c);
#pragma omp simd
      for (int r = 0; r < B; ++r) {
        const int k = o + r;
        const T mu = rules::single_mean(uu[k], uu[k + P]), mv = rules::single_mean(vv[k], vv[k + 1]);
        const bool w = hy[k] > wetDepth;
        uc[k] = w ? mu : T(0);
        vc[k] = w ? mv : T(0);
      }
    }
    scatter(uv.uc, uc, v.cells);
    scatter(uv.vc, vc, v.cells);
    v.generalCells.each([&](std::size_t i) { rules::cell_uv(uv, i); });
  }

  // Cell-centred velocities of the block's own cells.
  static void cell_uv(const rules::CellUVPass& p, const BlockView& v, const Scratch& s) {
    if (p.approachB) {
      for (int k = 0; k < N; ++k)
        if (v.cellKind[k] != kSlotNone) rules::cell_uv(p, static_cast<std::size_t>(v.cells.map[k]));
      return;
    }
    T *__restrict hy = s.t(0), *__restrict uu = s.t(1), *__restrict vv = s.t(2), *__restrict uc = s.t(3),
      *__restrict vc = s.t(4);
    gather(hy, p.hy, v.cells);
    gather(uu, p.uu, v.us);
    gather(vv, p.vv, v.vs);
    const T wetDepth = p.s.wet;
    for (int c = 1; c <= B; ++c) {
      const int o = first(c);
#pragma omp simd
      for (int r = 0; r < B; ++r) {
        const int k = o + r;
        const T mu = rules::single_mean(uu[k], uu[k + P]), mv = rules::single_mean(vv[k], vv[k + 1]);
        const bool w = hy[k] > wetDepth;
        uc[k] = w ? mu : T(0);
        vc[k] = w ? mv : T(0);
      }
    }
    scatter(p.uc, uc, v.cells);
    scatter(p.vc, vc, v.cells);
    v.generalCells.each([&](std::size_t i) { rules::cell_uv(p, i); });
  }

  // Gradients, n and eddy viscosity of the block's own cells.
  static void gradients(const rules::GradientsPass& p, ConstantN cn, const BlockView& v, const Scratch& s) {
    if (p.approachB) {
      for (int k = 0; k < N; ++k)
        if (v.cellKind[k] != kSlotNone) rules::gradients_and_nut(p, static_cast<std::size_t>(v.cells.map[k]));
      return;
    }
    T *__restrict z = s.t(0), *__restrict hy = s.t(1), *__restrict uc = s.t(2), *__restrict vc = s.t(3),
      *__restrict dx = s.t(4), *__restrict uu = s.t(5), *__restrict vv = s.t(6), *__restrict bc = s.t(7);
    T *__restrict g0 = s.t(8), *__restrict g1 = s.t(9), *__restrict g2 = s.t(10), *__restrict g3 = s.t(11),
      *__restrict g4 = s.t(12), *__restrict g5 = s.t(13), *__restrict g6 = s.t(14), *__restrict g7 = s.t(15),
      *__restrict mv = s.t(16);
    T* g[8] = {g0, g1, g2, g3, g4, g5, g6, g7};
    gather(z, p.z, v.cells);
    gather(hy, p.hy, v.cells);
    gather(uc, p.uc, v.cells);
    gather(vc, p.vc, v.cells);
    gather(dx, p.dx, v.cells);
    gather(uu, p.uu, v.us);
    gather(vv, p.vv, v.vs);
    gather(bc, p.bc, v.cells);
    const T wetDepth = p.s.wet;
    // Every material a constant n and the Smagorinsky viscosity: a cell that moves takes its
    // material's n (unless the n is given) and the viscosity of its strain, any other keeps
    // its n and has none; a column of the block's own cells in the state's order then goes
    // straight to its elements from the column's buffers. Otherwise the n and viscosity
    // take the element functions, from the gradients' tiles.
    const bool direct = p.s.turbulence == 0 && (p.griddedN || cn.on());
    const bool setN = !p.griddedN;
    T *__restrict mat = s.t(17), *__restrict n = s.t(18), *__restrict nut = s.t(19);
    if (direct) {
      gather(mat, p.mat, v.cells);
      gather(n, p.n, v.cells);
    }
    T* out[8] = {p.dzdx, p.dzdy, p.dhdx, p.dhdy, p.dudx, p.dudy, p.dvdx, p.dvdy};
    const rules::Scalars& sc = p.s;
    alignas(64) T col[8][B], cm[B], cnut[B];
    for (int c = 1; c <= B; ++c) {
      const int o = first(c);
#pragma omp simd
      for (int r = 0; r < B; ++r) {
        const int k = o + r;
        const rules::Gradients gx = rules::single_gradients(z[k], hy[k], vc[k], uc[k], dx[k],
                                                            {z[k - P], hy[k - P], vc[k - P], uu[k], dx[k - P]},
                                                            {z[k + P], hy[k + P], vc[k + P], uu[k + P], dx[k + P]});
        const rules::Gradients gy = rules::single_gradients(z[k], hy[k], uc[k], vc[k], dx[k],
                                                            {z[k - 1], hy[k - 1], uc[k - 1], vv[k], dx[k - 1]},
                                                            {z[k + 1], hy[k + 1], uc[k + 1], vv[k + 1], dx[k + 1]});
        col[0][r] = gx.z, col[1][r] = gy.z, col[2][r] = gx.h, col[3][r] = gy.h, col[4][r] = gx.n, col[5][r] = gy.q,
        col[6][r] = gx.q, col[7][r] = gy.n;
      }
#pragma omp simd
      for (int r = 0; r < B; ++r) {
        const T code = bc[o + r];
        cm[r] = ((code >= T(-14)) & (code <= T(-1)) & (hy[o + r] > wetDepth)) ? T(1) : T(0);
      }
      // A cell that is not ordinary or holds no water has no gradients.
      for (T* q : col) {
#pragma omp simd
        for (int r = 0; r < B; ++r) q[r] = cm[r] != T(0) ? q[r] : T(0);
      }
      if (!direct) {
        for (int j = 0; j < 8; ++j) put_column(g[j] + o, col[j]);
        put_column(mv + o, cm);
        continue;
      }
#pragma omp simd
      for (int r = 0; r < B; ++r) {
        const int k = o + r;
        const bool moving = cm[r] != T(0);
        const T nm = setN ? cn.of(mat[k]) : n[k];
        const T visc = rules::smagorinsky_nut(sc, dx[k], rules::strain_rate(col[4][r], col[5][r], col[6][r], col[7][r]));
        n[k] = moving ? nm : n[k];
        cnut[r] = moving ? visc : T(0);
      }
      const i32 at = own_column(v.cells, c);
      for (int j = 0; j < 8; ++j) put_column(at >= 0 ? out[j] + at : g[j] + o, col[j]);
      put_column(at >= 0 ? p.nut + at : nut + o, cnut);
    }
    if (direct) {
      for (int j = 0; j < 8; ++j) scatter_rest(out[j], g[j], v.cells);
      if (setN) scatter_kind(p.n, n, v.cells, v.cellKind, kSlotPlain);
      scatter_rest(p.nut, nut, v.cells);
    } else {
      for (int j = 0; j < 8; ++j) scatter(out[j], g[j], v.cells);
      for (int c = 1; c <= B; ++c)
        for (int r = 0; r < B; ++r) {
          const int k = first(c) + r;
          if (v.cellKind[k] != kSlotPlain) continue;
          const std::size_t i = static_cast<std::size_t>(v.cells.map[k]);
          if (mv[k] != T(0))
            rules::cell_n_and_nut(p, i, g0[k], g1[k], g2[k], g3[k], g4[k], g5[k], g6[k], g7[k]);
          else
            p.nut[i] = 0;
        }
    }
    v.generalCells.each([&](std::size_t i) { rules::gradients_and_nut(p, i); });
  }

  // Volume and momentum fluxes of the block's own faces of both directions (Aniso:
  // turbulence model 2).
  template <bool Aniso>
  static void fluxes(const rules::FaceFluxPass (&p)[2], const BlockView& v, const Scratch& s) {
    T *__restrict bc = s.t(0), *__restrict nut = s.t(1), *__restrict dx = s.t(2), *__restrict h = s.t(3),
      *__restrict uc = s.t(4), *__restrict vc = s.t(5), *__restrict dudx = s.t(6), *__restrict dudy = s.t(7),
      *__restrict dvdx = s.t(8), *__restrict dvdy = s.t(9), *__restrict area = s.t(10), *__restrict vel = s.t(11),
      *__restrict ph = s.t(12), *__restrict pn = s.t(13), *__restrict pt = s.t(14);
    gather(bc, p[0].bc, v.cells);
    gather(nut, p[0].nut, v.cells);
    gather(dx, p[0].dx, v.cells);
    gather(h, p[0].h, v.cells);
    gather(uc, p[0].f.cellNormal, v.cells);
    gather(vc, p[0].f.cellTransverse, v.cells);
    gather(dudx, p[1].f.crossTransverse, v.cells);
    gather(dudy, p[0].f.crossNormal, v.cells);
    gather(dvdx, p[0].f.dTransverse, v.cells);
    gather(dvdy, p[0].f.crossTransverse, v.cells);
    const rules::Scalars sc = p[0].s;
    for (int d = 0; d < 2; ++d) {
      const bool u = d == 0;
      const rules::FaceFluxPass& q = p[d];
      const SlotMap& fm = v.faces(u);
      gather(area, q.f.area, fm);
      gather(vel, q.f.vel, fm);
      // Of a u-face the cells' v velocities are transverse with their x gradients, the
      // cross gradients du/dy and dv/dy; of a v-face the u velocities with du/dy, and dv/dx
      // and du/dx.
      const T *__restrict tv = u ? vc : uc, *__restrict nv = u ? uc : vc, *__restrict tg = u ? dvdx : dudy,
              *__restrict xn = u ? dudy : dvdx, *__restrict xt = u ? dvdy : dudx;
      const int back = u ? P : 1;
      T* const dst[3] = {q.f.ph, q.f.phNormal, q.f.phTransverse};
      T* const out[3] = {ph, pn, pt};
      alignas(64) T col[3][B];
      for (int c = 1; c <= B; ++c) {
        const int o = first(c);
#pragma omp simd
        for (int r = 0; r < B; ++r) {
          const int k = o + r, l = k - back;
          const rules::FluxCells cc{static_cast<i32>(bc[l]), static_cast<i32>(bc[k]), nut[l], nut[k], dx[l], dx[k],
                                    h[l], h[k], tv[l], tv[k], tg[l], tg[k], nv[l], nv[k], xn[l], xn[k], xt[l], xt[k]};
          const rules::FluxResult f = rules::face_flux_values_of<Aniso>(sc, area[k], vel[k], cc);
          col[0][r] = f.ph, col[1][r] = f.normal, col[2][r] = f.transverse;
        }
        const i32 at = own_column(fm, c);
        for (int j = 0; j < 3; ++j) put_column(at >= 0 ? dst[j] + at : out[j] + o, col[j]);
      }
      for (int j = 0; j < 3; ++j) scatter_rest(dst[j], out[j], fm);
      v.outside(u).each([&](std::size_t i) { rules::face_flux(q, i); });
    }
  }

  // The centre-line fluxes of the block's own cells (Aniso: turbulence model 2).
  template <bool Aniso>
  static void internal_fluxes(const rules::InternalFluxPass& p, const BlockView& v, const Scratch& s) {
    if (p.approachB) {
      for (int k = 0; k < N; ++k)
        if (v.cellKind[k] != kSlotNone) rules::internal_flux(p, static_cast<std::size_t>(v.cells.map[k]));
      return;
    }
    T *__restrict hy = s.t(0), *__restrict h = s.t(1), *__restrict dx = s.t(2), *__restrict nut = s.t(3),
      *__restrict uc = s.t(4), *__restrict vc = s.t(5), *__restrict dudx = s.t(6), *__restrict dudy = s.t(7),
      *__restrict dvdx = s.t(8), *__restrict dvdy = s.t(9), *__restrict phu = s.t(10), *__restrict uu = s.t(11),
      *__restrict phv = s.t(12), *__restrict vv = s.t(13);
    T *__restrict o0 = s.t(14), *__restrict o1 = s.t(15), *__restrict o2 = s.t(16), *__restrict o3 = s.t(17),
      *__restrict o4 = s.t(18), *__restrict o5 = s.t(19), *__restrict o6 = s.t(20), *__restrict o7 = s.t(21);
    T* out[8] = {o0, o1, o2, o3, o4, o5, o6, o7};
    // pu, uu, uv1, uv2, pv, vu1, vu2, vv in the order of out.
    T* dst[12] = {p.phu1, p.phu2, p.phuu1, p.phuu2, p.phuv1, p.phuv2, p.phv1, p.phv2, p.phvu1, p.phvu2, p.phvv1, p.phvv2};
    const int from[12] = {0, 0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7};
    alignas(64) T col[8][B];
    gather(hy, p.hy, v.cells);
    gather(h, p.h, v.cells);
    gather(dx, p.dx, v.cells);
    gather(nut, p.nut, v.cells);
    gather(uc, p.uc, v.cells);
    gather(vc, p.vc, v.cells);
    gather(dudx, p.dudx, v.cells);
    gather(dudy, p.dudy, v.cells);
    gather(dvdx, p.dvdx, v.cells);
    gather(dvdy, p.dvdy, v.cells);
    gather(phu, p.phu, v.us);
    gather(uu, p.uu, v.us);
    gather(phv, p.phv, v.vs);
    gather(vv, p.vv, v.vs);
    const rules::Scalars sc = p.s;
    for (int c = 1; c <= B; ++c) {
      const int o = first(c);
#pragma omp simd
      for (int r = 0; r < B; ++r) {
        const int k = o + r;
        const rules::LineStress st =
            rules::line_stress_of<Aniso>(sc, dx[k], h[k], nut[k], uc[k], vc[k], dudx[k], dudy[k], dvdx[k], dvdy[k]);
        const rules::SingleLines l = rules::single_lines(
            st, {phu[k] / T(2), uu[k], dudx[k - P]}, {phu[k + P] / T(2), uu[k + P], dudx[k + P]},
            {phv[k] / T(2), vv[k], dvdy[k - 1]}, {phv[k + 1] / T(2), vv[k + 1], dvdy[k + 1]});
        col[0][r] = l.pu, col[1][r] = l.uu, col[2][r] = l.uv1, col[3][r] = l.uv2, col[4][r] = l.pv, col[5][r] = l.vu1,
        col[6][r] = l.vu2, col[7][r] = l.vv;
      }
      // A dry cell has none.
      for (T* q : col) {
        const T* __restrict w = hy + o;
#pragma omp simd
        for (int r = 0; r < B; ++r) q[r] = w[r] > sc.wet ? q[r] : T(0);
      }
      // A column of the block's own cells in the state's order goes straight to its
      // elements, the others through the tile.
      const i32 at = own_column(v.cells, c);
      if (at >= 0) {
        for (int j = 0; j < 12; ++j) put_column(dst[j] + at, col[from[j]]);
      } else {
        for (int j = 0; j < 8; ++j) put_column(out[j] + o, col[j]);
      }
    }
    for (int j = 0; j < 12; ++j)
      scatter_rest(dst[j], out[from[j]], v.cells);
    v.generalCells.each([&](std::size_t i) { rules::internal_flux(p, i); });
  }

  // The rates of the block's own cells, and under a plain face pass of its own faces of both
  // directions (else faces is false and the faces take the element path): for the faces the
  // explicit terms of a column of faces, then the friction of those that need it as one
  // lane each. With the mass balance on, each cell's group and value into group[] and
  // value[] by its place.
  static void rates(const rules::CellDerivPass& cp, const rules::FaceDerivPass (&p)[2], bool faces,
                    const BlockView& v, const Scratch& s, std::int8_t* group, float* value) {
    T *__restrict phu = s.t(0), *__restrict phv = s.t(1), *__restrict Q = s.t(2);
    gather(phu, cp.phu, v.us);
    gather(phv, cp.phv, v.vs);
    for (int c = 1; c <= B; ++c) {
      const int o = first(c);
#pragma omp simd
      for (int r = 0; r < B; ++r) {
        const int k = o + r;
        Q[k] = rules::single_inflow(phu[k], phv[k], phu[k + P], phv[k + 1]);
      }
    }
    for (int c = 1; c <= B; ++c)
      for (int r = 0; r < B; ++r) {
        const int k = first(c) + r;
        if (v.cellKind[k] != kSlotPlain) continue;
        const std::size_t i = static_cast<std::size_t>(v.cells.map[k]);
        int g;
        float val;
        rules::cell_rate(cp, i, Q[k], &g, &val);
        if (group) group[i] = static_cast<std::int8_t>(g), value[i] = val;
      }
    v.generalCells.each([&](std::size_t i) {
      int g;
      float val;
      rules::cell_deriv(cp, i, &g, &val);
      if (group) group[i] = static_cast<std::int8_t>(g), value[i] = val;
    });
    if (!faces) return;
    T *__restrict bc = s.t(3), *__restrict h = s.t(4), *__restrict hy = s.t(5), *__restrict z = s.t(6),
      *__restrict dx = s.t(7), *__restrict uc = s.t(8), *__restrict vc = s.t(9);
    gather(bc, p[0].bc, v.cells);
    gather(h, p[0].h, v.cells);
    gather(hy, p[0].hy, v.cells);
    gather(z, p[0].z, v.cells);
    gather(dx, p[0].dx, v.cells);
    gather(uc, p[1].f.velT, v.cells);
    gather(vc, p[0].f.velT, v.cells);
    // The transverse fluxes: of a u-face the v-faces' volume and x-momentum fluxes, of a
    // v-face the u-faces' volume and y-momentum fluxes (phu and phv are in place already).
    T *__restrict phvu = s.t(10), *__restrict phuv = s.t(11);
    gather(phvu, p[0].f.transMomentum, v.vs);
    gather(phuv, p[1].f.transMomentum, v.us);
    T *__restrict n1 = s.t(12), *__restrict n2 = s.t(13), *__restrict nm1 = s.t(14), *__restrict nm2 = s.t(15),
      *__restrict vel = s.t(16), *__restrict fz = s.t(17), *__restrict area = s.t(18), *__restrict rough = s.t(19),
      *__restrict wet = s.t(20), *__restrict rate = s.t(21), *__restrict need = s.t(22), *__restrict acc = s.t(23),
      *__restrict dNr = s.t(24), *__restrict vbr = s.t(25), *__restrict nnr = s.t(26);
    // Lanes of one column's faces that need the friction solve.
    T *__restrict lu = s.t(27), *__restrict lS = s.t(28), *__restrict lG = s.t(29), *__restrict ldN = s.t(30),
      *__restrict lvb = s.t(31), *__restrict lx = s.t(32), *__restrict lon = s.t(33);
    for (int d = 0; d < 2; ++d) {
      const bool u = d == 0;
      const rules::FaceDerivPass& q = p[d];
      const rules::MomentumFaces& f = q.f;
      const SlotMap& fm = v.faces(u);
      gather(n1, f.n1, v.cells);
      gather(n2, f.n2, v.cells);
      gather(nm1, f.nm1, v.cells);
      gather(nm2, f.nm2, v.cells);
      gather(vel, f.vel, fm);
      gather(wet, f.wet, fm);
      gather(fz, f.z, fm);
      gather(area, f.area, fm);
      gather(rough, f.rough, fm);
      const T *__restrict velT = u ? vc : uc, *__restrict tq = u ? phv : phu, *__restrict tm = u ? phvu : phuv;
      const T dt = q.dt, g = q.o.g, wetDepth = q.o.wet;
      // The transverse faces of a cell slot: below and above along the other direction.
      const int back = u ? P : 1, across = u ? 1 : P;
      for (int c = 1; c <= B; ++c) {
        const int o = first(c);
#pragma omp simd
        for (int r = 0; r < B; ++r) {
          const int k = o + r, l = k - back;
          const rules::BalanceCell cl{bc[l], h[l], hy[l], z[l], dx[l], velT[l], n1[l], n2[l], nm1[l], nm2[l],
                                      tq[l], tm[l], tq[l + across], tm[l + across]};
          const rules::BalanceCell cr{bc[k], h[k], hy[k], z[k], dx[k], velT[k], n1[k], n2[k], nm1[k], nm2[k],
                                      tq[k], tm[k], tq[k + across], tm[k + across]};
          rules::FaceDrive dr;
          rules::single_face_terms(q, vel[k], fz[k], area[k], rough[k], cl, cr, dr);
          rate[k] = dr.rate, acc[k] = dr.acc, dNr[k] = dr.dN, vbr[k] = dr.vbar, nnr[k] = dr.nn;
        }
#pragma omp simd
        for (int r = 0; r < B; ++r) {
          const int k = o + r, l = k - back;
          acc[k] = rules::dry_limits(acc[k], rate[k], h[l], h[k], wetDepth);
          T rt;
          need[k] = rules::needs_friction(bc[l], bc[k], wet[k], rate[k], rt);
          rate[k] = rt;
        }
        // The friction solve of the column's faces that need it, each as one lane.
#pragma omp simd
        for (int r = 0; r < B; ++r) {
          const int k = o + r;
          lu[r] = vel[k], lS[r] = acc[k] * dt + vel[k], lG[r] = g * dt * nnr[k] * nnr[k], ldN[r] = dNr[k];
          lvb[r] = vbr[k], lon[r] = need[k];
        }
        rules::friction_lanes_of<B>(lS, lG, ldN, lvb, lu, lx, lon);
#pragma omp simd
        for (int r = 0; r < B; ++r) {
          const int k = o + r;
          rate[k] = need[k] != T(0) ? (lx[r] - lu[r]) / dt : rate[k];
        }
      }
      scatter(f.rate, rate, fm);
      v.general(u).each([&](std::size_t i) { rules::face_deriv<true>(q, i); });
    }
  }
};

}  // namespace kivran::ortis::tiles
