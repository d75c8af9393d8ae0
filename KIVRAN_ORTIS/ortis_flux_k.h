#pragma once
// Rules the flux and momentum stages share: the scalars they read, the cell codes that
// carry water, the upwind reconstruction with its fold and blend, a cell's face slots and a
// face's sub-grid curves. The CPU loops and the kernels of the device-code module both
// build on these.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kernel_math_k.h"
#include "kivran/real.h"
#include "material_roughness_k.h"
#include "ortis_arrays.h"
#include "ortis_kernels_k.h"
#include "sub_grid_curves_k.h"

namespace kivran::ortis::rules {

using i32 = std::int32_t;
using T = real;
using solvers::inv_depth_4_3;
using solvers::kmax;
using solvers::kmin;

// The scalars every flux kernel reads, taken once per stage.
struct Scalars {
  T wet, dry, g, sqrtg, nu9, nUnits, nutM, nutC, rho, muLow, muHigh, wuLimit, htVisc;
  int turbulence;
  std::uint32_t sw;
  const Material* materials;
  bool holdRoughness;  // a restart's roughness stays as read
};

// Manning's n of an element: the log law reads the energy slope scaled by gravity.
ORTIS_HD T roughness(const Scalars& s, i32 material, T d, T slope, T old) {
  return solvers::material_roughness<T>(reinterpret_cast<const double*>(s.materials), material, d, s.g * slope,
                                        old, s.sqrtg, s.nu9);
}

// Ordinary cells and the two rings next to level-driven boundaries carry water; boundary
// graph cells and excluded cells do not.
ORTIS_HD bool ordinary(i32 code) { return code >= -14 && code <= -1; }

// x / w, without the division where w is 1, 2 or a half: the face weights of the cell means
// nearly always are, and a quotient by a power of two is the same product to the bit.
ORTIS_HD T over(T x, T w) {
  if (w == T(1)) return x;
  if (w == T(2)) return x * T(0.5);
  if (w == T(0.5)) return x * T(2);
  return x / w;
}

// From the upwind value q0 towards the mean m where the ratio r shows a smooth profile (r
// is read only where formed). Selects, not branches, so that a row of faces is one vector.
ORTIS_HD T fold_blend(T q0, bool formed, T r, T m) {
  const T f = r >= T(0.5) ? T(1) - r : r;
  const T w = T(10) * f;
  const T blended = w < T(1) ? (T(1) - w) * q0 + w * m : m;
  return formed && !(f < T(0)) ? blended : q0;
}

// A value at a face from the upwind side's value q0 and the downwind side's qd, with the
// upwind value extrapolated back to e: blended to the mean m where the extrapolation shows
// no extremum.
ORTIS_HD T upwind_blend(T q0, T qd, T e, T m) {
  const bool formed = (qd - q0) * (q0 - e) > T(0);
  return fold_blend(q0, formed, (q0 - e) / (qd - e), m);
}

// A cell quantity at a face from its two cells: the upwind value, blended to the mean
// where the extrapolation from the upwind cell's gradient shows no extremum. (q - x and
// q + (-x) are the same number, so both directions are one expression.)
ORTIS_HD T reconstruct(T qL, T qR, T gL, T gR, T dxL, T dxR, T u) {
  const bool pos = u > T(0);
  const T q0 = pos ? qL : qR, qd = pos ? qR : qL;
  const T back = pos ? T(2) * dxL * gL : -(T(2) * dxR * gR);
  return upwind_blend(q0, qd, qd - back, (qL + qR) / T(2));
}

// The faces of one cell side: both slots, and whether they name one face.
struct Side {
  i32 s1, s2;
  ORTIS_HD bool one() const { return s1 == s2; }
  // One face fills the side (the neighbour beyond is as large as the cell or larger).
  ORTIS_HD bool single() const { return s1 == s2 && s1 >= 0; }
};

// The eight face slots of every cell, by side.
struct CellSides {
  const i32* slot[8];
  ORTIS_HD explicit CellSides(const Arrays& a)
      : slot{a.cc_uf1.as<i32>(), a.cc_uf2.as<i32>(), a.cc_uf3.as<i32>(), a.cc_uf4.as<i32>(),
             a.cc_vf1.as<i32>(), a.cc_vf2.as<i32>(), a.cc_vf3.as<i32>(), a.cc_vf4.as<i32>()} {}
  ORTIS_HD Side get(int k, std::size_t i) const { return {slot[k][i], slot[k + 1][i]}; }
  ORTIS_HD Side west(std::size_t i) const { return get(0, i); }
  ORTIS_HD Side east(std::size_t i) const { return get(2, i); }
  ORTIS_HD Side south(std::size_t i) const { return get(4, i); }
  ORTIS_HD Side north(std::size_t i) const { return get(6, i); }
  // Each of the four sides one face: the common case away from level changes and edges.
  ORTIS_HD bool plain(std::size_t i) const {
    return west(i).single() && east(i).single() && south(i).single() && north(i).single();
  }
};

// The sub-grid curve arrays of one face direction (z1 to z11), or none without sub-grid
// sampling.
struct FaceCurves {
  const T* z[11] = {};
  ORTIS_HD FaceCurves(const Arrays& a, std::uint32_t switches, bool u) {
    if (!(switches & sw::kSgs)) return;
    for (int k = 0; k < 11; ++k) z[k] = (u ? a.uf_zs : a.vf_zs)[static_cast<std::size_t>(k)].template as<T>();
  }
  ORTIS_HD bool on() const { return z[0] && z[1] && z[2]; }
  ORTIS_HD bool has(std::size_t f) const { return on() && z[0][f] > T(0); }
  // Flow depth through the face from the water depth above its lowest point.
  ORTIS_HD T area_depth(std::size_t f, T d) const { return solvers::sgs::face_area(d, z[0][f], z[1][f], z[2][f]); }
  // Friction depth: the flow depth over the wetted share of the face.
  ORTIS_HD T friction_depth(std::size_t f, T d) const {
    return solvers::sgs::face_hydraulic_depth(d, z[0][f], z[1][f], z[2][f], z[3][f], z[4][f], z[5][f], z[6][f]);
  }
  ORTIS_HD T mannings_n(std::size_t f, T d) const {
    return solvers::sgs::face_mannings_n(d, z[0][f], z[7][f], z[8][f], z[9][f], z[10][f]);
  }
};

}  // namespace kivran::ortis::rules
