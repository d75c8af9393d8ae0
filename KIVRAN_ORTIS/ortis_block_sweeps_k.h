#pragma once
// The flux evaluation and the rates of one block of uniform cells (ortis_blocks.h): the
// block's fields gathered into tiles, each of its elements in the uniform neighbourhood
// computed from neighbours at fixed strides by the same arithmetic the element functions
// use for such an element, a row of the tile at a time, and the rest through the element
// functions. Each element writes only its own outputs, as in the face-slot path, so a face
// between two levels is computed once and both of its cells read the one result.
//
// A sweep reads the tiles it gathers and writes the block's own cells and faces; it
// allocates nothing (the scratch tiles are the caller's).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ortis_blocks.h"
#include "ortis_fluxes_k.h"
#include "ortis_momentum_k.h"

namespace kivran::ortis::tiles {

using rules::i32;
using rules::T;

// One block of a layout: its maps and kinds, each P x P (ortis_blocks.h).
// A map of one kind of element: per slot the element, per column the run, and the slots
// outside the runs as pairs of slot and element.
struct SlotMap {
  const i32 *map, *run, *extra;
  int nExtra;
};

struct BlockView {
  int B, P;
  const i32 *cell, *uface, *vface, *cellRun, *uRun, *vRun;
  const std::uint8_t *cellKind, *uKind, *vKind, *columnKinds;
  SlotMap cells, us, vs;
};

inline BlockView view(const BlockLayout& L, std::size_t b) {
  const std::size_t o = L.at(b), c = 3 * b * static_cast<std::size_t>(L.P);
  return {L.B,
          L.P,
          L.cell.data() + o,
          L.uface.data() + o,
          L.vface.data() + o,
          L.cellRun.data() + c,
          L.uRun.data() + c,
          L.vRun.data() + c,
          L.cellKind.data() + o,
          L.uKind.data() + o,
          L.vKind.data() + o,
          L.columnKinds.data() + b * static_cast<std::size_t>(L.P),
          {L.cell.data() + o, L.cellRun.data() + c, L.cellExtra.data() + 2 * L.cellExtraAt[b],
           static_cast<int>(L.cellExtraAt[b + 1] - L.cellExtraAt[b])},
          {L.uface.data() + o, L.uRun.data() + c, L.uExtra.data() + 2 * L.uExtraAt[b],
           static_cast<int>(L.uExtraAt[b + 1] - L.uExtraAt[b])},
          {L.vface.data() + o, L.vRun.data() + c, L.vExtra.data() + 2 * L.vExtraAt[b],
           static_cast<int>(L.vExtraAt[b + 1] - L.vExtraAt[b])}};
}

// Scratch tiles of one thread: kReal tiles of reals and kInt of integers, each P x P.
inline constexpr int kRealTiles = 40, kIntTiles = 4;
struct Scratch {
  T* r;
  i32* n;
  int P;
  T* t(int k) const { return r + static_cast<std::size_t>(k) * static_cast<std::size_t>(P * P); }
  i32* ti(int k) const { return n + static_cast<std::size_t>(k) * static_cast<std::size_t>(P * P); }
};

// The values of an element array at every slot of a map: the run of each column copied,
// the other slots with an element gathered (a slot without an element keeps what it held,
// which no element of the block reads).
template <class V, class S>
inline void gather_as(V* __restrict tile, const S* __restrict src, const SlotMap& sm, int P) {
  for (int c = 0; c < P; ++c) {
    const i32* rn = sm.run + 3 * c;
    const int len = rn[2];
    if (len == 0) continue;
    V* __restrict t = tile + c * P + rn[1];
    const S* __restrict s = src + rn[0];
#pragma omp simd
    for (int q = 0; q < len; ++q) t[q] = static_cast<V>(s[q]);
  }
  for (int x = 0; x < sm.nExtra; ++x) tile[sm.extra[2 * x]] = static_cast<V>(src[sm.extra[2 * x + 1]]);
}
template <class V>
inline void gather(V* tile, const V* src, const SlotMap& sm, int P) {
  gather_as(tile, src, sm, P);
}
// The same, an integer array's values as reals (codes and flags for the vector arithmetic).
inline void gather_real(T* tile, const i32* src, const SlotMap& sm, int P) { gather_as(tile, src, sm, P); }

// The block's own slots of a kind of element: tile columns c0 .. c1 - 1, rows r0 .. r1 - 1
// (cells: the block; u-faces: one column more; v-faces: one row more).
struct OwnSlots {
  int c0, c1, r0, r1;
};
inline OwnSlots own_cells(int B) { return {1, B + 1, 1, B + 1}; }
inline OwnSlots own_faces(bool u, int B) { return u ? OwnSlots{1, B + 2, 1, B + 1} : OwnSlots{1, B + 1, 1, B + 2}; }

// Writes the tile's values of the own slots of the given kind (any of the block's own with
// kSlotNone) to their elements: a column whose own slots all are so (`all`, a bit of the
// column's kinds) and lie in its run as one copy.
template <class V>
inline void scatter(V* __restrict dst, const V* __restrict tile, const i32* map, const i32* run,
                    const std::uint8_t* kind, const std::uint8_t* columns, std::uint8_t all, int P, OwnSlots own,
                    std::uint8_t which) {
  for (int c = own.c0; c < own.c1; ++c) {
    const int o = c * P;
    const i32* rn = run + 3 * c;
    if ((columns[c] & all) && rn[1] <= own.r0 && rn[1] + rn[2] >= own.r1) {
      V* __restrict d = dst + rn[0] + (own.r0 - rn[1]);
      const V* __restrict t = tile + o + own.r0;
#pragma omp simd
      for (int q = 0; q < own.r1 - own.r0; ++q) d[q] = t[q];
      continue;
    }
    for (int r = own.r0; r < own.r1; ++r)
      if (which == kSlotNone ? kind[o + r] != kSlotNone : kind[o + r] == which) dst[map[o + r]] = tile[o + r];
  }
}
// The column bits of ortis_blocks.h.
inline constexpr std::uint8_t kAllCells = 1, kAllPlainCells = 2, kAllU = 4, kAllPlainU = 8, kAllV = 16,
                              kAllPlainV = 32;

// The slots of a direction's faces in tile column c (1 .. B + 1 for u-faces, 1 .. B for
// v-faces): the first and the count, and the step back to the left (lower) cell.
struct FaceRows {
  int first, count, back;
};
inline FaceRows face_rows(bool u, int B, int P, int c) { return {c * P + 1, u ? B : B + 1, u ? P : 1}; }
inline int face_columns(bool u, int B) { return u ? B + 1 : B; }

// Face wet state, flow area and n of the block's own faces of one direction; every face
// of a block takes the tile, whatever its neighbourhood.
template <bool Plain>
inline void face_depth_block(const rules::FaceDepthPass& p, bool u, const BlockView& v, const Scratch& s) {
  const int B = v.B, P = v.P;
  const i32* faces = u ? v.uface : v.vface;
  const SlotMap& fm = u ? v.us : v.vs;
  const std::uint8_t* kind = u ? v.uKind : v.vKind;
  T *__restrict z = s.t(0), *__restrict hy = s.t(1), *__restrict h = s.t(2), *__restrict dx = s.t(3),
    *__restrict dh = s.t(4), *__restrict dz = s.t(5), *__restrict vel = s.t(6), *__restrict fz = s.t(7),
    *__restrict width = s.t(8), *__restrict area = s.t(9), *__restrict dN = s.t(10), *__restrict S = s.t(11),
    *__restrict wet = s.t(12);
  gather(z, p.z, v.cells, P);
  gather(hy, p.hy, v.cells, P);
  gather(h, p.h, v.cells, P);
  gather(dx, p.dx, v.cells, P);
  gather(dh, p.f.dh, v.cells, P);
  if (!Plain && p.sgs) gather(dz, p.dz, v.cells, P);
  gather(vel, p.f.vel, fm, P);
  gather(fz, p.f.z, fm, P);
  if (!Plain && p.widths) gather(width, p.f.width, fm, P);
  for (int c = 1; c <= face_columns(u, B); ++c) {
    const FaceRows rows = face_rows(u, B, P, c);
    auto one = [&](int k) {
      const int l = k - rows.back;
      const rules::DepthCells cc{z[l], z[k], hy[l], hy[k], h[l], h[k], dx[l], dx[k], dh[l], dh[k], dz[l], dz[k]};
      const std::size_t i = static_cast<std::size_t>(faces[k] < 0 ? 0 : faces[k]);
      const rules::DepthResult r = rules::face_depth_values<Plain>(p, i, vel[k], fz[k], Plain ? T(1) : width[k], cc);
      area[k] = r.area, dN[k] = r.dN, S[k] = r.S, wet[k] = r.wet;
    };
    if constexpr (Plain) {
#pragma omp simd
      for (int q = 0; q < rows.count; ++q) one(rows.first + q);
    } else {
      for (int q = 0; q < rows.count; ++q)
        if (kind[rows.first + q] != kSlotNone) one(rows.first + q);
    }
  }
  const int n = P * P;
  for (int k = 0; k < n; ++k) {
    if (kind[k] == kSlotNone) continue;
    const std::size_t i = static_cast<std::size_t>(faces[k]);
    p.f.wet[i] = wet[k] != T(0) ? 1 : 0;
    p.f.area[i] = area[k];
    rules::face_roughness(p, i, rules::DepthResult{area[k], dN[k], S[k], wet[k]});
  }
}

// Cell-centred velocities of the block's own cells.
inline void cell_uv_block(const rules::CellUVPass& p, const BlockView& v, const Scratch& s) {
  const int B = v.B, P = v.P;
  T *hy = s.t(0), *uu = s.t(1), *vv = s.t(2), *uc = s.t(3), *vc = s.t(4);
  gather(hy, p.hy, v.cells, P);
  gather(uu, p.uu, v.us, P);
  gather(vv, p.vv, v.vs, P);
  const T wet = p.s.wet;
  for (int c = 1; c <= B; ++c) {
    const int first = c * P + 1;
    const T *__restrict hc = hy + first, *__restrict uw = uu + first, *__restrict ue = uu + first + P,
                        *__restrict vs = vv + first, *__restrict vn = vv + first + 1;
    T *__restrict uo = uc + first, *__restrict vo = vc + first;
#pragma omp simd
    for (int q = 0; q < B; ++q) {
      const T mu = rules::single_mean(uw[q], ue[q]), mv = rules::single_mean(vs[q], vn[q]);
      const bool w = hc[q] > wet;
      uo[q] = w ? mu : T(0);
      vo[q] = w ? mv : T(0);
    }
  }
  if (!p.approachB) {
    scatter(p.uc, uc, v.cell, v.cellRun, v.cellKind, v.columnKinds, kAllPlainCells, P, own_cells(B), kSlotPlain);
    scatter(p.vc, vc, v.cell, v.cellRun, v.cellKind, v.columnKinds, kAllPlainCells, P, own_cells(B), kSlotPlain);
  }
  const int n = P * P;
  for (int k = 0; k < n; ++k)
    if (v.cellKind[k] == kSlotGeneral || (p.approachB && v.cellKind[k] == kSlotPlain))
      rules::cell_uv(p, static_cast<std::size_t>(v.cell[k]));
}

// Gradients, n and eddy viscosity of the block's own cells.
inline void gradients_block(const rules::GradientsPass& p, const BlockView& v, const Scratch& s) {
  const int B = v.B, P = v.P;
  T *__restrict z = s.t(0), *__restrict hy = s.t(1), *__restrict uc = s.t(2), *__restrict vc = s.t(3),
    *__restrict dx = s.t(4), *__restrict uu = s.t(5), *__restrict vv = s.t(6);
  T *__restrict g0 = s.t(7), *__restrict g1 = s.t(8), *__restrict g2 = s.t(9), *__restrict g3 = s.t(10),
    *__restrict g4 = s.t(11), *__restrict g5 = s.t(12), *__restrict g6 = s.t(13), *__restrict g7 = s.t(14);
  T* g[8] = {g0, g1, g2, g3, g4, g5, g6, g7};
  i32* __restrict bc = s.ti(0);
  const bool tile = !p.approachB;
  const T wet = p.s.wet;
  if (tile) {
    gather(z, p.z, v.cells, P);
    gather(hy, p.hy, v.cells, P);
    gather(uc, p.uc, v.cells, P);
    gather(vc, p.vc, v.cells, P);
    gather(dx, p.dx, v.cells, P);
    gather(uu, p.uu, v.us, P);
    gather(vv, p.vv, v.vs, P);
    gather(bc, p.bc, v.cells, P);
    for (int c = 1; c <= B; ++c) {
      const int first = c * P + 1;
#pragma omp simd
      for (int q = 0; q < B; ++q) {
        const int k = first + q;
        const rules::Gradients gx = rules::single_gradients(z[k], hy[k], vc[k], uc[k], dx[k],
                                                            {z[k - P], hy[k - P], vc[k - P], uu[k], dx[k - P]},
                                                            {z[k + P], hy[k + P], vc[k + P], uu[k + P], dx[k + P]});
        const rules::Gradients gy = rules::single_gradients(z[k], hy[k], uc[k], vc[k], dx[k],
                                                            {z[k - 1], hy[k - 1], uc[k - 1], vv[k], dx[k - 1]},
                                                            {z[k + 1], hy[k + 1], uc[k + 1], vv[k + 1], dx[k + 1]});
        g0[k] = gx.z, g1[k] = gy.z, g2[k] = gx.h, g3[k] = gy.h, g4[k] = gx.n, g5[k] = gy.q, g6[k] = gx.q, g7[k] = gy.n;
      }
    }
  }
  const int n = P * P;
  for (int k = 0; k < n; ++k) {
    if (v.cellKind[k] == kSlotNone) continue;
    const std::size_t i = static_cast<std::size_t>(v.cell[k]);
    if (!tile || v.cellKind[k] == kSlotGeneral) {
      rules::gradients_and_nut(p, i);
      continue;
    }
    T* out[8] = {p.dzdx, p.dzdy, p.dhdx, p.dhdy, p.dudx, p.dudy, p.dvdx, p.dvdy};
    if (rules::moving_cell(wet, bc[k], hy[k])) {
      for (int j = 0; j < 8; ++j) out[j][i] = g[j][k];
      rules::cell_n_and_nut(p, i, g[0][k], g[1][k], g[2][k], g[3][k], g[4][k], g[5][k], g[6][k], g[7][k]);
    } else {
      for (int j = 0; j < 8; ++j) out[j][i] = 0;
      p.nut[i] = 0;
    }
  }
}

// Volume and momentum fluxes of the block's own faces of one direction (Aniso: turbulence
// model 2).
template <bool Aniso>
inline void face_flux_block(const rules::FaceFluxPass& p, bool u, const BlockView& v, const Scratch& s) {
  const int B = v.B, P = v.P;
  const i32 *faces = u ? v.uface : v.vface, *faceRun = u ? v.uRun : v.vRun;
  const SlotMap& fm = u ? v.us : v.vs;
  const std::uint8_t* kind = u ? v.uKind : v.vKind;
  const rules::Faces& f = p.f;
  T *__restrict nut = s.t(0), *__restrict dx = s.t(1), *__restrict h = s.t(2), *__restrict tv = s.t(3),
    *__restrict tg = s.t(4), *__restrict nv = s.t(5), *__restrict xn = s.t(6), *__restrict xt = s.t(7),
    *__restrict area = s.t(8), *__restrict vel = s.t(9), *__restrict ph = s.t(10), *__restrict pn = s.t(11),
    *__restrict pt = s.t(12);
  i32* __restrict bc = s.ti(0);
  gather(bc, p.bc, v.cells, P);
  gather(nut, p.nut, v.cells, P);
  gather(dx, p.dx, v.cells, P);
  gather(h, p.h, v.cells, P);
  gather(tv, f.cellTransverse, v.cells, P);
  gather(tg, f.dTransverse, v.cells, P);
  gather(nv, f.cellNormal, v.cells, P);
  gather(xn, f.crossNormal, v.cells, P);
  gather(xt, f.crossTransverse, v.cells, P);
  gather(area, f.area, fm, P);
  gather(vel, f.vel, fm, P);
  const rules::Scalars sc = p.s;
  for (int c = 1; c <= face_columns(u, B); ++c) {
    const FaceRows rows = face_rows(u, B, P, c);
#pragma omp simd
    for (int q = 0; q < rows.count; ++q) {
      const int k = rows.first + q, l = k - rows.back;
      const rules::FluxCells cc{bc[l], bc[k], nut[l], nut[k], dx[l], dx[k], h[l], h[k], tv[l],
                                tv[k], tg[l], tg[k], nv[l], nv[k], xn[l], xn[k], xt[l], xt[k]};
      const rules::FluxResult r = rules::face_flux_values_of<Aniso>(sc, area[k], vel[k], cc);
      ph[k] = r.ph, pn[k] = r.normal, pt[k] = r.transverse;
    }
  }
  const std::uint8_t all = u ? kAllU : kAllV;
  scatter(f.ph, ph, faces, faceRun, kind, v.columnKinds, all, P, own_faces(u, B), kSlotNone);
  scatter(f.phNormal, pn, faces, faceRun, kind, v.columnKinds, all, P, own_faces(u, B), kSlotNone);
  scatter(f.phTransverse, pt, faces, faceRun, kind, v.columnKinds, all, P, own_faces(u, B), kSlotNone);
}

// The centre-line fluxes of the block's own cells (Aniso: turbulence model 2).
template <bool Aniso>
inline void internal_flux_block(const rules::InternalFluxPass& p, const BlockView& v, const Scratch& s) {
  const int B = v.B, P = v.P;
  const bool tile = !p.approachB;
  if (tile) {
    T *__restrict hy = s.t(0), *__restrict h = s.t(1), *__restrict dx = s.t(2), *__restrict nut = s.t(3),
      *__restrict uc = s.t(4), *__restrict vc = s.t(5), *__restrict dudx = s.t(6), *__restrict dudy = s.t(7),
      *__restrict dvdx = s.t(8), *__restrict dvdy = s.t(9), *__restrict phu = s.t(10), *__restrict uu = s.t(11),
      *__restrict phv = s.t(12), *__restrict vv = s.t(13);
    T *__restrict o0 = s.t(14), *__restrict o1 = s.t(15), *__restrict o2 = s.t(16), *__restrict o3 = s.t(17),
      *__restrict o4 = s.t(18), *__restrict o5 = s.t(19), *__restrict o6 = s.t(20), *__restrict o7 = s.t(21);
    T* out[8] = {o0, o1, o2, o3, o4, o5, o6, o7};
    gather(hy, p.hy, v.cells, P);
    gather(h, p.h, v.cells, P);
    gather(dx, p.dx, v.cells, P);
    gather(nut, p.nut, v.cells, P);
    gather(uc, p.uc, v.cells, P);
    gather(vc, p.vc, v.cells, P);
    gather(dudx, p.dudx, v.cells, P);
    gather(dudy, p.dudy, v.cells, P);
    gather(dvdx, p.dvdx, v.cells, P);
    gather(dvdy, p.dvdy, v.cells, P);
    gather(phu, p.phu, v.us, P);
    gather(uu, p.uu, v.us, P);
    gather(phv, p.phv, v.vs, P);
    gather(vv, p.vv, v.vs, P);
    const rules::Scalars sc = p.s;
    for (int c = 1; c <= B; ++c) {
      const int first = c * P + 1;
#pragma omp simd
      for (int q = 0; q < B; ++q) {
        const int k = first + q;
        const rules::LineStress st =
            rules::line_stress_of<Aniso>(sc, dx[k], h[k], nut[k], uc[k], vc[k], dudx[k], dudy[k], dvdx[k], dvdy[k]);
        const rules::SingleLines l = rules::single_lines(
            st, {phu[k] / T(2), uu[k], dudx[k - P]}, {phu[k + P] / T(2), uu[k + P], dudx[k + P]},
            {phv[k] / T(2), vv[k], dvdy[k - 1]}, {phv[k + 1] / T(2), vv[k + 1], dvdy[k + 1]});
        o0[k] = l.pu, o1[k] = l.uu, o2[k] = l.uv1, o3[k] = l.uv2, o4[k] = l.pv, o5[k] = l.vu1, o6[k] = l.vu2, o7[k] = l.vv;
      }
    }
    // pu, uu, uv1, uv2, pv, vu1, vu2, vv in the order of out; a dry cell has none.
    T* dst[12] = {p.phu1, p.phu2, p.phuu1, p.phuu2, p.phuv1, p.phuv2, p.phv1, p.phv2, p.phvu1, p.phvu2, p.phvv1, p.phvv2};
    const int from[12] = {0, 0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7};
    const int n = P * P;
    for (int k = 0; k < n; ++k) {
      if (v.cellKind[k] != kSlotPlain) continue;
      const std::size_t i = static_cast<std::size_t>(v.cell[k]);
      const bool w = hy[k] > sc.wet;
      for (int j = 0; j < 12; ++j) dst[j][i] = w ? out[from[j]][k] : T(0);
    }
  }
  const int n = P * P;
  for (int k = 0; k < n; ++k)
    if (v.cellKind[k] == kSlotGeneral || (!tile && v.cellKind[k] == kSlotPlain))
      rules::internal_flux(p, static_cast<std::size_t>(v.cell[k]));
}

// The rates of the block's own cells; with the mass balance on, each cell's group and value
// into group[] and value[] by its mesh index.
inline void cell_deriv_block(const rules::CellDerivPass& p, const BlockView& v, const Scratch& s,
                             std::int8_t* group, float* value) {
  const int B = v.B, P = v.P;
  T *__restrict phu = s.t(0), *__restrict phv = s.t(1), *__restrict Q = s.t(2);
  gather(phu, p.phu, v.us, P);
  gather(phv, p.phv, v.vs, P);
  for (int c = 1; c <= B; ++c) {
    const int first = c * P + 1;
#pragma omp simd
    for (int q = 0; q < B; ++q) {
      const int k = first + q;
      Q[k] = rules::single_inflow(phu[k], phv[k], phu[k + P], phv[k + 1]);
    }
  }
  const int n = P * P;
  for (int k = 0; k < n; ++k) {
    if (v.cellKind[k] == kSlotNone) continue;
    const std::size_t i = static_cast<std::size_t>(v.cell[k]);
    int g;
    float val;
    if (v.cellKind[k] == kSlotPlain)
      rules::cell_rate(p, i, Q[k], &g, &val);
    else
      rules::cell_deriv(p, i, &g, &val);
    if (group) group[i] = static_cast<std::int8_t>(g), value[i] = val;
  }
}

// The rates of the block's own faces of one direction under a plain pass: the explicit
// terms of a row of faces, then the friction of those that need it as one lane each.
inline void face_deriv_block(const rules::FaceDerivPass& p, bool u, const BlockView& v, const Scratch& s) {
  const int B = v.B, P = v.P;
  const i32 *faces = u ? v.uface : v.vface, *faceRun = u ? v.uRun : v.vRun;
  const SlotMap &fm = u ? v.us : v.vs, &tm_ = u ? v.vs : v.us;
  const std::uint8_t* kind = u ? v.uKind : v.vKind;
  const rules::MomentumFaces& f = p.f;
  T *__restrict h = s.t(0), *__restrict hy = s.t(1), *__restrict z = s.t(2), *__restrict dx = s.t(3),
    *__restrict velT = s.t(4), *__restrict n1 = s.t(5), *__restrict n2 = s.t(6), *__restrict nm1 = s.t(7),
    *__restrict nm2 = s.t(8), *__restrict tq = s.t(9), *__restrict tm = s.t(10), *__restrict vel = s.t(11),
    *__restrict fz = s.t(12), *__restrict area = s.t(13), *__restrict rough = s.t(14), *__restrict rate = s.t(15);
  // Lanes of one column's faces that need the friction solve.
  T *__restrict lu = s.t(16), *__restrict lS = s.t(17), *__restrict lG = s.t(18), *__restrict ldN = s.t(19),
    *__restrict lvb = s.t(20), *__restrict lx = s.t(21), *__restrict lon = s.t(22), *__restrict acc = s.t(23),
    *__restrict dNr = s.t(24), *__restrict vbr = s.t(25), *__restrict nnr = s.t(26), *__restrict bc = s.t(27),
    *__restrict wet = s.t(28), *__restrict need = s.t(29);
  i32* __restrict at = s.ti(0);
  gather_real(bc, p.bc, v.cells, P);
  gather(h, p.h, v.cells, P);
  gather(hy, p.hy, v.cells, P);
  gather(z, p.z, v.cells, P);
  gather(dx, p.dx, v.cells, P);
  gather(velT, f.velT, v.cells, P);
  gather(n1, f.n1, v.cells, P);
  gather(n2, f.n2, v.cells, P);
  gather(nm1, f.nm1, v.cells, P);
  gather(nm2, f.nm2, v.cells, P);
  gather(tq, f.transFlux, tm_, P);
  gather(tm, f.transMomentum, tm_, P);
  gather(vel, f.vel, fm, P);
  gather_real(wet, f.wet, fm, P);
  gather(fz, f.z, fm, P);
  gather(area, f.area, fm, P);
  gather(rough, f.rough, fm, P);
  const T dt = p.dt, g = p.o.g;
  // The transverse faces of a cell slot: below and above along the other direction.
  const int across = u ? 1 : P;
  for (int c = 1; c <= face_columns(u, B); ++c) {
    const FaceRows rows = face_rows(u, B, P, c);
#pragma omp simd
    for (int q = 0; q < rows.count; ++q) {
      const int k = rows.first + q, l = k - rows.back;
      const rules::BalanceCell cl{bc[l], h[l], hy[l], z[l], dx[l], velT[l], n1[l], n2[l], nm1[l], nm2[l],
                                  tq[l], tm[l], tq[l + across], tm[l + across]};
      const rules::BalanceCell cr{bc[k], h[k], hy[k], z[k], dx[k], velT[k], n1[k], n2[k], nm1[k], nm2[k],
                                  tq[k], tm[k], tq[k + across], tm[k + across]};
      rules::FaceDrive d;
      rules::single_face_terms(p, vel[k], fz[k], area[k], rough[k], cl, cr, d);
      rate[k] = d.rate, acc[k] = d.acc, dNr[k] = d.dN, vbr[k] = d.vbar, nnr[k] = d.nn;
    }
    const T wetDepth = p.o.wet;
#pragma omp simd
    for (int q = 0; q < rows.count; ++q) {
      const int k = rows.first + q, l = k - rows.back;
      acc[k] = rules::dry_limits(acc[k], rate[k], h[l], h[k], wetDepth);
      T r;
      need[k] = rules::needs_friction(bc[l], bc[k], wet[k], rate[k], r);
      rate[k] = r;
    }
    int m = 0;
    for (int q = 0; q < rows.count; ++q) {
      const int k = rows.first + q;
      if (kind[k] != kSlotPlain || need[k] == T(0)) continue;
      at[m] = k, lu[m] = vel[k], lS[m] = acc[k] * dt + vel[k], lG[m] = g * dt * nnr[k] * nnr[k], ldN[m] = dNr[k];
      lvb[m] = vbr[k];
      ++m;
    }
    rules::friction_lanes(m, lS, lG, ldN, lvb, lu, lx, lon);
    for (int q = 0; q < m; ++q) rate[at[q]] = (lx[q] - lu[q]) / dt;
  }
  scatter(f.rate, rate, faces, faceRun, kind, v.columnKinds, u ? kAllPlainU : kAllPlainV, P, own_faces(u, B), kSlotPlain);
  const int n = P * P;
  for (int k = 0; k < n; ++k)
    if (kind[k] == kSlotGeneral) rules::face_deriv<true>(p, static_cast<std::size_t>(faces[k]));
}

}  // namespace kivran::ortis::tiles
