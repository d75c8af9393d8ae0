#pragma once
// Element functions of the losses and the soil: a cell's material losses of rainfall, its
// infiltration rate, its soil store after an accepted step, and the soil water through a
// face. The CPU loops and the kernels of the device-code module make the same calls.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ortis_sources_k.h"

namespace kivran::ortis::rules {

// The materials and soils as the kernels read them.
struct SoilTables {
  const Material* materials;
  std::size_t nMaterials;
  const Soil* soils;
  std::size_t nSoils;
};

// Stored water per unit area of a depth through the cell's curve, the depth itself where
// the cell has none.
ORTIS_HD T cell_storage(const Arrays& a, std::uint32_t switches, T rMin, std::size_t i, T y) {
  const T* z1 = a.cc_z1.as<T>();
  if ((switches & sw::kSgs) && z1 && y > T(0) && z1[i] > T(0))
    return solvers::sgs::cell_volume_from_depth(y, z1[i], a.cc_z2.as<T>()[i], a.cc_z3.as<T>()[i], a.cc_z4.as<T>()[i],
                                                rMin);
  return y;
}

// Rainfall first fills a material's initial loss, then loses its continuing loss.
ORTIS_HD void material_loss(const Arrays& a, const SoilTables& t, T dt, std::size_t i) {
  T *rf = a.cc_rf.as<T>(), *dml = a.cc_dml.as<T>();
  const T* cml = a.cc_cml.as<T>();
  const i32* mat = a.cc_mat.as<i32>();
  T r = rf[i];
  // No rain, or a cell without material (it has no losses to fill): nothing is lost.
  if (!(r > T(0)) || mat[i] <= 0 || static_cast<std::size_t>(mat[i]) > t.nMaterials) {
    dml[i] = 0;
    return;
  }
  const Material& mt = t.materials[static_cast<std::size_t>(mat[i]) - 1];
  const T il = static_cast<T>(mt.il), cl = static_cast<T>(mt.cl), R = il - cml[i];
  T d = 0;
  if (R > T(0)) {
    d = r * dt;
    if (d > R) {
      d = R;
      r -= R / dt;
    } else {
      r = 0;
    }
  }
  if (r > cl) {
    dml[i] = cl * dt + d;
    rf[i] = r - cl;
  } else {
    dml[i] = d + r * dt;
    rf[i] = 0;
  }
}

// The scalars of the soil stages.
struct SoilScalars {
  T wet, dry, SGS_rMin;
  int SGSInfilApproach;
  std::uint32_t sw;
};

// The infiltration rate of a cell for a step of dt.
ORTIS_HD void infiltration(const Arrays& a, const SoilTables& t, const SoilScalars& o, T dt, std::size_t i) {
  const std::uint32_t swd = o.sw;
  const T *h = a.cc_h.as<T>(), *hy = a.cc_hy.as<T>(), *ci = a.cc_ci.as<T>(), *sc = a.cc_sc.as<T>(),
          *rf = a.cc_rf.as<T>(), *cwt = a.cc_cwt.as<T>(), *c = a.cc_c.as<T>(), *af = a.cc_areaFactor.as<T>();
  const i32 *soilId = a.cc_soilId.as<i32>(), *mat = a.cc_mat.as<i32>();
  T *ir = a.cc_ir.as<T>(), *sb = a.cc_sb.as<T>();
  const T r = rf ? rf[i] : T(0), s = h[i];
  if (!(hy[i] > o.wet)) {
    ir[i] = r < T(0) ? r : T(0);
    return;
  }
  const bool hasMat = mat[i] > 0 && static_cast<std::size_t>(mat[i]) <= t.nMaterials;
  const T fi = hasMat ? static_cast<T>(t.materials[static_cast<std::size_t>(mat[i]) - 1].fractionImpervious) : T(0);
  T u = 1, hd = s;
  if (o.SGSInfilApproach == 1 || (o.SGSInfilApproach == 2 && !(r > T(0)))) {
    u = wet_fraction(a, swd, o.SGS_rMin, i);
    hd = u > T(0) ? s / u : s;
  }
  const i32 id = soilId[i];
  if (id <= 0 || static_cast<std::size_t>(id) > t.nSoils || fi >= T(1)) {
    ir[i] = 0;
    return;
  }
  const Soil& sl = t.soils[static_cast<std::size_t>(id) - 1];
  const double* p = sl.params;
  T C = 0;
  switch (sl.infiltrationType) {
    case 1: C = static_cast<T>(p[1]); break;
    case 2: {
      const T x = static_cast<T>(p[3]) * cwt[i];
      C = x < T(60) ? static_cast<T>(p[2] + (p[1] - p[2]) * std::exp(-static_cast<double>(x))) : static_cast<T>(p[2]);
      break;
    }
    case 3: {
      // The suction term divides by the infiltrated depth over the moisture deficit; a
      // deficit of 0 leaves only the conductivity.
      const T cip = ci[i] > o.wet ? ci[i] : o.dry;
      const T head = (hd < static_cast<T>(p[4]) ? hd : static_cast<T>(p[4])) + static_cast<T>(p[2]);
      C = p[3] > 0 && cip > T(0) ? static_cast<T>(p[1]) * (head / (cip / static_cast<T>(p[3])) + T(1))
                                 : static_cast<T>(p[1]);
      break;
    }
    default: C = 0;
  }
  T m0 = (swd & sw::kInfilDrying) && r > T(0) ? o.wet : o.dry;
  m0 = cell_storage(a, swd, o.SGS_rMin, i, m0);
  const T il0 = (swd & sw::kSoilImpervious) ? static_cast<T>(p[0]) * (T(1) - fi) : static_cast<T>(p[0]);
  const T f = (il0 - ci[i]) / dt, soilRate = (T(1) - fi) * C;
  T q = u * (f > soilRate ? f : soilRate);
  const T keep = (s - m0) / dt;
  q = q < keep ? q : keep;
  if (sc[i] < T(99999)) {
    const T room = (sc[i] - ci[i]) / dt;
    q = q < room ? q : room;
  }
  ir[i] = q;
  if ((swd & sw::kAdvection) && sb && c) sb[i] -= q * c[i] * ((swd & sw::kWidthFormLoss) && af ? af[i] : T(1));
}

// The soil store of a cell after an accepted step of dt; with groundwater advection its
// faces' soil water too, and true when a full soil handed water back to the surface.
ORTIS_HD bool update_infiltration(const Arrays& a, const CellSides& sides, const SoilScalars& o, bool groundwater,
                                  T dt, std::size_t i) {
  const T *ir = a.cc_ir.as<T>(), *sc = a.cc_sc.as<T>();
  T *ci = a.cc_ci.as<T>(), *cwt = a.cc_cwt.as<T>(), *h = a.cc_h.as<T>(), *hy = a.cc_hy.as<T>();
  const k::DepthScalars<T> ds{o.wet, o.dry, o.SGS_rMin, (o.sw & sw::kSgs) != 0};
  const T *z1 = a.cc_z1.as<T>(), *z2 = a.cc_z2.as<T>(), *z3 = a.cc_z3.as<T>(), *z4 = a.cc_z4.as<T>();
  const T *qu = a.uf_interflow.as<T>(), *qv = a.vf_interflow.as<T>(), *dx = a.cc_dx.as<T>(),
          *area = a.cc_areaFactor.as<T>();
  const bool factors = (o.sw & sw::kWidthFormLoss) && area;
  bool returned = false;
  const T q = ir[i];
  if (!groundwater) {
    ci[i] += q * dt;
  } else {
    // The store takes the soil water its faces bring in with the infiltration; what a
    // full soil cannot take comes back to the surface.
    const T Qi = net_inflow(sides, i, qu, qv);
    const T A = dx[i] * dx[i] * (factors ? area[i] : T(1));
    const T n = ci[i] + (Qi / A + q) * dt;
    if (n <= sc[i]) {
      ci[i] = n;
    } else {
      ci[i] = sc[i];
      h[i] += n - sc[i];
      returned = true;
      hy[i] = z1 ? k::hy_from_h(h[i], z1[i], z2[i], z3[i], z4[i], ds) : k::hy_from_h(h[i], T(0), T(0), T(0), T(0), ds);
    }
  }
  if (q > T(0)) cwt[i] += dt;
  return returned;
}

// The soil water through a face between two cells with soils; none where either has none.
ORTIS_HD void face_interflow(const Arrays& a, const SoilTables& t, T g, bool u, std::size_t f) {
  const T *z = a.cc_z.as<T>(), *dx = a.cc_dx.as<T>(), *ci = a.cc_ci.as<T>();
  const i32* soilId = a.cc_soilId.as<i32>();
  const i32 *c1 = (u ? a.uf_c1 : a.vf_c3).as<i32>(), *c2 = (u ? a.uf_c2 : a.vf_c4).as<i32>();
  T* flux = (u ? a.uf_interflow : a.vf_interflow).as<T>();
  auto conductivity = [&](i32 c, T& kc) {
    const i32 id = soilId[c];
    if (id <= 0 || static_cast<std::size_t>(id) > t.nSoils) return false;
    kc = static_cast<T>(t.soils[static_cast<std::size_t>(id) - 1].params[5]);
    return true;
  };
  const i32 L = c1[f], R = c2[f];
  T kL = 0, kR = 0;
  if (!conductivity(L, kL) || !conductivity(R, kR)) {
    flux[f] = 0;
    return;
  }
  flux[f] = k::interflow(z[L], z[R], dx[L], dx[R], kL, kR, ci[L], ci[R], g);
}

}  // namespace kivran::ortis::rules
