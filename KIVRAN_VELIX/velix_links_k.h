#pragma once
// Per-point arithmetic of the link cells: depths and face fluxes read back by the
// outside networks, sources poured into the grid, and levels imposed on HX cells.
// A point is given by its row (along ny) and column (along nx) on the whole grid.

#include <cmath>
#include <cstdint>

#include "velix_kernels_k.h"
#include "velix_points.h"
#include "velix_state.h"

namespace kivran::velix::links {

using kern::Idx;
using kern::T;

// The element of a point in a slab when the slab's interior holds it, else -1.
using points::slab_element;

// Net inflow through the four faces of a cell.
inline T net_face_inflow(const T* phi2, const T* phi4, Idx e, Idx pitch) {
  return phi2[e - pitch] - phi2[e] + phi4[e - 1] - phi4[e];
}

// The cell's velocity component on one axis for the velocity head: the face
// value, or the upstream face or the mean of both where the neighbours are open.
inline T head_velocity(const T* vel, const std::int32_t* a, Idx e, Idx step) {
  const bool lo = kern::code(a[e - step]) == 0, hi = kern::code(a[e + step]) == 0;
  if (lo && hi) return T(0.5) * (vel[e - step] + vel[e]);
  if (lo) return vel[e - step];
  return vel[e];
}

// One neighbour's share of a smoothed HX level; a weight whose divisor vanishes
// (a factor of exactly +1 or -1) cannot be formed and the neighbour is left out.
inline void smooth_term(T w, T numerator, T divisor, T& W, T& S) {
  if (std::fabs(divisor) < T(1e-6)) return;
  W += w;
  S += w * numerator / divisor;
}

// Depth above the invert that the 1D level H imposes on the cell e.
inline T hx_depth(const Constants& k, const T* zc, const T* hy, const T* u, const T* v, const std::int32_t* a,
                  Idx e, T H, int hxType, T fx, T fy) {
  const Idx s = k.nyPadded;
  if ((k.switches & sw::kBoundaryB) && hxType == 1) {
    const T Ut = head_velocity(u, a, e, s), Vt = head_velocity(v, a, e, 1);
    H -= (Ut * Ut + Vt * Vt) / (T(2) * k.g);
  }
  const T z = zc[e];
  if (H <= z + k.wet) return k.dry;
  T d = H - z;
  if (std::fabs(fx) > T(1e-6) && std::fabs(fy) > T(1e-6)) {
    const T wx = T(1) / kern::kmax(std::fabs(fx), T(0.001)), wy = T(1) / kern::kmax(std::fabs(fy), T(0.001));
    T W = 0, S = 0;
    auto open = [&](Idx n) { return kern::code(a[n]) != 255 && hy[n] > k.wet; };
    auto L = [&](Idx n) { return zc[n] + hy[n]; };
    if (open(e - s)) smooth_term(wx, L(e - s) * fx + H, T(1) + fx, W, S);
    if (open(e + s)) smooth_term(wx, H - L(e + s) * fx, T(1) - fx, W, S);
    if (open(e - 1)) smooth_term(wy, L(e - 1) * fy + H, T(1) + fy, W, S);
    if (open(e + 1)) smooth_term(wy, H - L(e + 1) * fy, T(1) - fy, W, S);
    if (W > T(0)) d = S / W - z;
  }
  return d;
}

}  // namespace kivran::velix::links
