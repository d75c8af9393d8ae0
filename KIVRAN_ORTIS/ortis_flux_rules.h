#pragma once
// Rules the flux and momentum stages share: the scalars they read, the cell codes that
// carry water, the upwind reconstruction with its fold and blend, and a cell's face slots.

#include <cmath>
#include <cstdint>

#include "material_roughness_k.h"
#include "sub_grid_curves_k.h"
#include "ortis_solver_state.h"
#include "ortis_stages.h"

namespace kivran::ortis::rules {

using i32 = std::int32_t;
using T = real;

// The scalars every flux kernel reads, taken once per stage.
struct Scalars {
  T wet, dry, g, sqrtg, nu9, nUnits, nutM, nutC, rho, muLow, muHigh, wuLimit, htVisc;
  int turbulence;
  std::uint32_t sw;
  const Material* materials;
};

inline Scalars scalars() {
  const Model& m = solver().m;
  const Options& o = m.o;
  return {o.wetDepthThreshold, o.dryDepthThreshold, o.g, std::sqrt(o.g),
          o.unitsOption == 1 ? T(1.184029e-6) : T(1.1e-7), o.nUnitsFactor, o.nutM, o.nutC, o.rho, o.muLow,
          o.muHigh, o.WuManningsLimit, o.HTViscMult, o.turbulenceModel, m.switches,
          m.t.materials.empty() ? nullptr : m.t.materials.data()};
}

// Manning's n of an element: the log law reads the energy slope scaled by gravity.
inline T roughness(const Scalars& s, i32 material, T d, T slope, T old) {
  return solvers::material_roughness<T>(reinterpret_cast<const double*>(s.materials), material, d, s.g * slope,
                                        old, s.sqrtg, s.nu9);
}

// Ordinary cells and the two rings next to level-driven boundaries carry water; boundary
// graph cells and excluded cells do not.
inline bool ordinary(i32 code) { return code >= -14 && code <= -1; }

// x / w, without the division where w is 1, 2 or a half: the face weights of the cell means
// nearly always are, and a quotient by a power of two is the same product to the bit.
inline T over(T x, T w) {
  if (w == T(1)) return x;
  if (w == T(2)) return x * T(0.5);
  if (w == T(0.5)) return x * T(2);
  return x / w;
}

// From the upwind value q0 towards the mean m where the ratio r shows a smooth profile.
inline T fold_blend(T q0, bool formed, T r, T m) {
  if (!formed) return q0;
  if (r >= T(0.5)) r = T(1) - r;
  if (r < T(0)) return q0;
  const T w = T(10) * r;
  return w < T(1) ? (T(1) - w) * q0 + w * m : m;
}

// A cell quantity at a face from its two cells: the upwind value, blended to the mean
// where the extrapolation from the upwind cell's gradient shows no extremum.
inline T reconstruct(T qL, T qR, T gL, T gR, T dxL, T dxR, T u) {
  if (u > T(0)) {
    const T e = qR - T(2) * dxL * gL;
    const bool formed = (qR - qL) * (qL - e) > T(0);
    return fold_blend(qL, formed, formed ? (qL - e) / (qR - e) : T(0), (qL + qR) / T(2));
  }
  const T e = qL + T(2) * dxR * gR;
  const bool formed = (qL - qR) * (qR - e) > T(0);
  return fold_blend(qR, formed, formed ? (qR - e) / (qL - e) : T(0), (qL + qR) / T(2));
}

// The faces of one cell side: both slots, and whether they name one face.
struct Side {
  i32 s1, s2;
  bool one() const { return s1 == s2; }
};

// The eight face slots of every cell, by side.
struct CellSides {
  const i32* slot[8];
  explicit CellSides(const Arrays& a)
      : slot{a.cc_uf1.as<i32>(), a.cc_uf2.as<i32>(), a.cc_uf3.as<i32>(), a.cc_uf4.as<i32>(),
             a.cc_vf1.as<i32>(), a.cc_vf2.as<i32>(), a.cc_vf3.as<i32>(), a.cc_vf4.as<i32>()} {}
  Side get(int k, std::size_t i) const { return {slot[k][i], slot[k + 1][i]}; }
  Side west(std::size_t i) const { return get(0, i); }
  Side east(std::size_t i) const { return get(2, i); }
  Side south(std::size_t i) const { return get(4, i); }
  Side north(std::size_t i) const { return get(6, i); }
};

// The sub-grid curve arrays of one face direction (z1 to z11), or none without sub-grid
// sampling.
struct FaceCurves {
  const T* z[11] = {};
  FaceCurves(const Model& m, bool u) {
    if (!(m.switches & sw::kSgs)) return;
    for (int k = 0; k < 11; ++k) z[k] = (u ? m.a.uf_zs : m.a.vf_zs)[static_cast<std::size_t>(k)].as<T>();
  }
  bool on() const { return z[0] && z[1] && z[2]; }
  bool has(std::size_t f) const { return on() && z[0][f] > T(0); }
  // Flow depth through the face from the water depth above its lowest point.
  T area_depth(std::size_t f, T d) const { return solvers::sgs::face_area(d, z[0][f], z[1][f], z[2][f]); }
  // Friction depth: the flow depth over the wetted share of the face.
  T friction_depth(std::size_t f, T d) const {
    return solvers::sgs::face_hydraulic_depth(d, z[0][f], z[1][f], z[2][f], z[3][f], z[4][f], z[5][f], z[6][f]);
  }
  T mannings_n(std::size_t f, T d) const {
    return solvers::sgs::face_mannings_n(d, z[0][f], z[7][f], z[8][f], z[9][f], z[10][f]);
  }
};

// A stage without arguments: on GPU hardware its kernel is launched; true when the CPU
// version is to run.
inline bool cpu_stage(Kernel kernel, Grid grid) {
  if (on_gpu()) launch(kernel, grid, nullptr);
  return on_cpu();
}

}  // namespace kivran::ortis::rules
