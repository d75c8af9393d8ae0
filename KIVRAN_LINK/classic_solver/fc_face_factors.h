#pragma once
// Face factors of flow constrictions, renewed before each sweep's momentum steps from the
// current levels: the open width fraction and form loss of faces under constrictions built
// in up to three layers, the form loss (and for some types the depth cap and friction) of
// the other constriction types, and the per-face depth caps of cells with a bed layer.
//
// Types 3, 13, 23, 33 sit on U faces (between (i, j) and (i, j+1)); 4, 14, 24, 34 on V faces
// (between (i, j) and (i+1, j)). Items of any other type, or off the grid, are passed over.

#include <algorithm>
#include <cstdint>
#include <span>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/solver_grid.h"

namespace kivran::classic_solver {

// A layered constriction: open fractions b, form losses f, layer depths above the face bed
// z and the two layer thicknesses t.
template <class T>
struct LayeredFcItem {
  int type = 0, i = 0, j = 0;
  T b[3] = {1, 1, 1}, f[3] = {0, 0, 0}, z[3] = {0, 0, 0}, t[2] = {0, 0};
};

// Any other constriction: the form loss below and above its cap, the level a of the depth
// types 33/34, and the friction value of types 13/14.
template <class T>
struct FcFaceItem {
  int type = 0, i = 0, j = 0;
  T loss[2] = {0, 0};
  T level = T(99999);
  T extra = 0;
};

template <class T>
struct FcFaceFields {
  std::span<const T> h, du, dv;
  std::span<const Flag> uwet, vwet;
  std::span<T> flu, flv, wfu, wfv, dmu, dmv, frtu, frtv;
};

namespace fc_detail {

inline bool u_type(int t) { return t == 3 || t == 13 || t == 23 || t == 33; }
inline bool v_type(int t) { return t == 4 || t == 14 || t == 24 || t == 34; }

// The face of an item: its cell and the cell across, both on the grid.
inline bool face_on_grid(const SolverGrid& g, int i, int j, bool u) {
  return g.inside(i, j) && (u ? g.inside(i, j + 1) : g.inside(i + 1, j));
}

template <class T>
bool holds(std::span<T> s, const SolverGrid& g) {
  return s.size() >= g.cells();
}

}  // namespace fc_detail

template <class T>
void layered_fc_face_factors(const FcFaceFields<T>& f, const SolverGrid& g, std::span<const LayeredFcItem<T>> items) {
  using namespace fc_detail;
  if (!holds(f.h, g) || !holds(f.du, g) || !holds(f.dv, g) || !holds(f.uwet, g) || !holds(f.vwet, g) ||
      !holds(f.flu, g) || !holds(f.flv, g) || !holds(f.wfu, g) || !holds(f.wfv, g))
    return;
  for (const LayeredFcItem<T>& e : items) {
    const bool u = u_type(e.type);
    if ((!u && !v_type(e.type)) || !face_on_grid(g, e.i, e.j, u)) continue;
    const std::size_t c = g.at(e.i, e.j), o = u ? g.at(e.i, e.j + 1) : g.at(e.i + 1, e.j);
    T& wf = u ? f.wfu[c] : f.wfv[c];
    T& fl = u ? f.flu[c] : f.flv[c];
    if (!flag_set(u ? f.uwet[c] : f.vwet[c])) {
      wf = e.b[0];
      fl = e.f[0];
      continue;
    }
    const T d = std::max(T(0), (f.h[c] + f.h[o]) / T(2) + (u ? f.du[c] : f.dv[c]));
    const T m1 = std::min(e.z[0], d);
    const T e2 = std::max(T(0), std::min(d - e.z[0], e.t[0]));
    const T e3 = std::max(T(0), std::min(d - e.z[1], e.t[1]));
    const T D = std::max(d, T(0.0001));
    wf = (std::max(d - e.z[2], T(0)) + e.b[0] * m1 + e.b[1] * e2 + e.b[2] * e3) / D;
    const T q2 = e2 / std::max(e.t[0], T(0.001)), q3 = e3 / std::max(e.t[1], T(0.001));
    switch (e.type) {
      case 3:
      case 4:
        fl = e.f[1] * q2 + e.f[0] + e.f[2] * q3;
        break;
      case 13:
      case 14:
        fl = (e.f[0] * m1 + e.f[1] * e2 + e.f[2] * e3) / D;
        break;
      case 23:
      case 24:
        fl = (e.f[1] * q2 + e.f[0] + e.f[2] * q3) * (m1 + e2 + e3) / D;
        break;
      default: {  // 33, 34
        const T t = (e.t[0] * (T(1) - e.b[1]) + e.t[1] * (T(1) - e.b[2])) * e.f[2];
        const T r = std::max(T(0), std::min(d - e.z[0], t));
        fl = (r / std::max(t, T(0.001)) * e.f[1] + e.f[0]) * (m1 + r) / D;
        break;
      }
    }
  }
}

template <class T>
void fc_face_update(const FcFaceFields<T>& f, const SolverGrid& g, std::span<const FcFaceItem<T>> items) {
  using namespace fc_detail;
  if (!holds(f.h, g) || !holds(f.du, g) || !holds(f.dv, g) || !holds(f.uwet, g) || !holds(f.vwet, g) ||
      !holds(f.flu, g) || !holds(f.flv, g) || !holds(f.dmu, g) || !holds(f.dmv, g) || !holds(f.frtu, g) ||
      !holds(f.frtv, g))
    return;
  for (const FcFaceItem<T>& e : items) {
    const bool u = u_type(e.type);
    if ((!u && !v_type(e.type)) || !face_on_grid(g, e.i, e.j, u)) continue;
    const std::size_t c = g.at(e.i, e.j), o = u ? g.at(e.i, e.j + 1) : g.at(e.i + 1, e.j);
    const T mean = (f.h[c] + f.h[o]) / T(2);
    const T bed = u ? f.du[c] : f.dv[c];
    T& fl = u ? f.flu[c] : f.flv[c];
    T& dm = u ? f.dmu[c] : f.dmv[c];
    if (e.type == 33 || e.type == 34) {
      dm = std::max(mean - e.level + bed, T(0.0001));
      fl = e.loss[1];
    } else {
      const bool open = flag_set(u ? f.uwet[c] : f.vwet[c]);
      fl = open && dm < mean + bed ? e.loss[1] : e.loss[0];
    }
    if (e.type == 13) f.frtu[c] = e.extra;
    if (e.type == 14) f.frtv[c] = e.extra;
  }
}

// Depth caps of the faces of every wet cell (i, j) of the window whose bed-layer thickness
// b(i, j) is positive, from the two cells' levels less their thicknesses; a dry neighbour
// counts with this cell's level, a neighbour without a layer with this cell's thickness.
template <class T>
void face_depth_limits(std::span<const T> b, std::span<const std::int32_t> cwet, std::span<const T> h,
                       std::span<const T> du, std::span<const T> dv, std::span<T> dmu, std::span<T> dmv,
                       const SolverGrid& g) {
  const std::size_t n = g.cells();
  if (b.size() < n || cwet.size() < n || h.size() < n || du.size() < n || dv.size() < n || dmu.size() < n ||
      dmv.size() < n)
    return;
  for (int j = g.j1; j <= g.j2; ++j)
    for (int i = g.i1; i <= g.i2; ++i) {
      const std::size_t c = g.at(i, j);
      if (!flag_set(cwet[c]) || !(b[c] > T(0))) continue;
      const T own = h[c] - b[c];
      auto across = [&](int ii, int jj) {
        if (!g.inside(ii, jj)) return own;
        const std::size_t k = g.at(ii, jj);
        const T level = flag_set(cwet[k]) ? h[k] : h[c];
        const T thick = b[k] > T(0) ? b[k] : b[c];
        return level - thick;
      };
      auto limit = [&](T other, T bed) { return std::max(T(0.001), (own + other) / T(2) + bed); };
      if (j + 1 <= g.ny) dmu[c] = limit(across(i, j + 1), du[c]);
      if (j - 1 >= 1) dmu[g.at(i, j - 1)] = limit(across(i, j - 1), du[g.at(i, j - 1)]);
      if (i + 1 <= g.nx) dmv[c] = limit(across(i + 1, j), dv[c]);
      if (i - 1 >= 1) dmv[g.at(i - 1, j)] = limit(across(i - 1, j), dv[g.at(i - 1, j)]);
    }
}

}  // namespace kivran::classic_solver
