#pragma once
// Arithmetic of one cell for the step's device kernels (device/kernels_step.cuh): the
// volume account of a cell's sources and boundary inflow, a trial state's control
// numbers, and the post-process of an accepted state (boundary levels, maxima, the
// smallest time step, the stored amounts). Each function forms its figures with the
// operations, in the order, of the slab passes that compute the same figures on the
// CPU (velix_stages.cpp, velix_derived.cpp, velix_post.cpp), so both give the same bits.

#include <cmath>
#include <cstdint>

#include "velix_cell_terms_k.h"

namespace kivran::velix::kern {

// The mass-balance slot (0 .. 7, or -1) and volume rate of a cell of code ac with
// source rate W and net boundary inflow B.
VELIX_KERNEL int cell_mass_slot(int ac, T W, T B, T area, T* value) {
  if (ac == 0) {
    if (W >= T(0)) {
      *value = area * W;
      return 0;
    }
    *value = -area * W;
    return 1;
  }
  const int base = ac == 254 ? 4 : (ac == 253 ? 6 : 2);
  if (B <= T(0)) {
    *value = -B;
    return base;
  }
  *value = B;
  return base + 1;
}

// The fields a trial state's control numbers read.
struct ControlFields {
  const T* h;
  const T* u;
  const T* v;
  const T* nut;
  const T* hy;
  const T* areaFactor;  // with the area/width/form-loss layers, else null
  const std::int32_t* a;
  std::int32_t* nanCounter;  // counting on, else null
  const T* mnu = nullptr;    // with the tracer, the faces' Manning's n, else null
  const T* mnv = nullptr;
  const T* kt = nullptr;     // transported k (formulation 2), else null
  const T* b = nullptr;      // the tracer, else null
};

// The diffusivity that bounds the step of wet ordinary cell e: its eddy viscosity, and
// with the tracer the larger of that and the tracer's dispersion coefficient at the
// cell's centre velocity (the largest Manning's n of its four faces; the sixth root in
// single precision, as the dispersion fluxes take it).
VELIX_KERNEL T cell_diffusivity(const Constants& k, const ControlFields& f, Idx e) {
  const T nutE = f.nut[e];
  if (!(k.switches & sw::kTracer) || !f.mnu || !f.mnv) return nutE;
  const Idx s = k.nyPadded;
  const T depth = f.hy[e];
  const T n = kmax(kmax(f.mnu[e], f.mnu[e - s]), kmax(f.mnv[e - 1], f.mnv[e]));
  const T C = static_cast<T>(std::pow(static_cast<float>(depth), 1.0f / 6.0f)) / (n * k.nUnitsFactor);
  auto counts = [&](Idx c) { return code(f.a[c]) != 255 && f.hy[c] > k.wet; };
  const bool l = counts(e - s), r = counts(e + s), lo = counts(e - 1), hi = counts(e + 1);
  const T ux = l && r ? T(0.5) * (f.u[e - s] + f.u[e]) : l ? f.u[e - s] : r ? f.u[e] : T(0);
  const T vy = lo && hi ? T(0.5) * (f.v[e - 1] + f.v[e]) : lo ? f.v[e - 1] : hi ? f.v[e] : T(0);
  const T D = kmax(k.AD_kl, k.AD_kt) * k.sqrtg * depth * std::sqrt(ux * ux + vy * vy) / C + k.AD_Dw;
  return kmax(nutE, D);
}

// Control numbers of cell e for the trial step dtStar as 16.16 fixed point, and
// whether an ordinary cell of it holds a NaN; counts the cell in nanCounter as the
// CPU pass does.
VELIX_KERNEL bool cell_control_numbers(const Constants& k, const ControlFields& f, Idx e, T dtStar, T tN,
                                       std::uint32_t* out) {
  const std::uint32_t swi = k.switches;
  const bool markSlow = (swi & sw::kNanCount) && (swi & sw::kAdaptive);
  const T delta = kmin(k.dx, k.dy);
  const T dtOverDx = dtStar / k.dx, dtOverDy = dtStar / k.dy, dtOverDelta = dtStar / delta,
          dtOverDelta2 = dtStar / (delta * delta);
  const T he = f.h[e], ue = f.u[e], ve = f.v[e], nutE = f.nut[e], depth = f.hy[e];
  const bool ordinary = code(f.a[e]) == 0;
  const bool bad = std::isnan(he) || std::isnan(ue) || std::isnan(ve) || std::isnan(nutE) ||
                   (f.kt && std::isnan(f.kt[e])) || (f.b && std::isnan(f.b[e]));
  const bool wet = ordinary && !bad && depth > k.wet;
  const T invF = f.areaFactor ? T(1) / kmin(f.areaFactor[e], T(1)) : T(1);
  const T Nu = kmax(std::fabs(ue) * dtOverDx, std::fabs(ve) * dtOverDy) * invF;
  const T Nc = std::sqrt(k.g * depth) * dtOverDelta * invF;
  const T Nd = (wet ? cell_diffusivity(k, f, e) : nutE) * dtOverDelta2;
  if (f.nanCounter) {
    const bool slow = markSlow && ((Nu > k.NuLimit * T(1.2) * tN) || (Nc > k.NcLimit * T(1.1) * tN) ||
                                   (Nd > k.NdLimit * T(1.2) * tN));
    if ((ordinary && bad) || (wet && slow)) f.nanCounter[e] = f.nanCounter[e] + 1;
  }
  const T numbers[3] = {Nu, Nc, Nd};
  for (int q = 0; q < 3; ++q) {
    const T x = !wet ? T(0) : (std::isnan(numbers[q]) ? T(INFINITY) : numbers[q]);
    out[q] = to_fixed(kmax(T(0), x));
  }
  return ordinary && bad;
}

// The fields the post-process of an accepted state reads and writes.
struct PostFields {
  T* h;
  T* hy;
  const T* u;
  const T* v;
  const T* zc;
  const T* nut;
  const T* areaFactor;  // with the area/width/form-loss layers, else null
  const T* zc1;         // sub-grid cell curves (with sub-grid sampling), else null
  const T* zc2;
  const T* zc3;
  const T* zc4;
  const std::int32_t* a;
  T* eMax;   // maxima on, else null
  T* tMax;
  T* dtMin;  // smallest time step on, else null
  const std::int32_t* boundaryTypes;
  const T* boundaryData1;
  const T* boundaryData2;
};

// Depth d and level H of boundary cell e (code cc) from its level graph, written to its
// hy and h; false for a graph type that sets no level.
VELIX_KERNEL bool boundary_cell_level(const Constants& k, const PostFields& f, Idx e, int cc, T& d, T& H) {
  const Idx s = k.nyPadded;
  const std::uint32_t swi = k.switches;
  const bool sgs = (swi & sw::kSgs) != 0;
  const std::int32_t* a = f.a;
  const T* u = f.u;
  const T* v = f.v;
  const T* zc = f.zc;
  const T* hy = f.hy;
  const int type = f.boundaryTypes[cc];
  if (type == 1 || type == 2) {
    H = f.boundaryData1[cc];
    if (swi & sw::kBoundaryB) {
      bool found = false;
      T Uo = 0, Vo = 0;
      if (code(a[e + s]) == 0 && u[e] > T(0)) {
        Uo = u[e];
        found = true;
      } else if (code(a[e - s]) == 0 && u[e - s] < T(0)) {
        Uo = u[e - s];
        found = true;
      }
      if (code(a[e + 1]) == 0 && v[e] > T(0)) {
        Vo = v[e];
        found = true;
      } else if (code(a[e - 1]) == 0 && v[e - 1] < T(0)) {
        Vo = v[e - 1];
        found = true;
      }
      if (found) H = H + (f.boundaryData2[cc] - Uo * Uo - Vo * Vo) / (T(2) * k.g);
    }
    d = H - zc[e];
    if (!(d > k.wet)) d = k.dry;
  } else if (type == 3) {
    const T S = f.boundaryData1[cc];
    T Asum = 0, Bsum = 0, M = 0, W = 0;
    const Idx nbs[4] = {e - s, e + s, e - 1, e + 1};
    for (int q = 0; q < 4; ++q) {
      const Idx n = nbs[q];
      if (code(a[n]) != 0 || !(hy[n] > k.wet)) continue;
      const T ux = T(0.5) * (u[n - s] + u[n]), vy = T(0.5) * (v[n - 1] + v[n]);
      const T un = q < 2 ? ux : vy, ut = q < 2 ? vy : ux;
      const T w = std::fabs(un);
      const T speed = std::sqrt(un * un + ut * ut);
      const T Z = speed > T(0) ? k.dx * S * w / speed : T(0);
      const T dz = zc[n] - zc[e];
      Asum += w * (zc[n] + hy[n] - Z);
      Bsum += w * kmin(dz, T(0));
      M += w * (hy[n] + kmin(dz, T(0)));
      W += w;
    }
    if (W > T(0)) {
      if (S > T(0)) {
        H = Asum / W;
        d = H - zc[e];
      } else if (sgs) {
        H = (Bsum + Asum) / W;
        d = H - zc[e];
      } else {
        d = M / W;
        H = zc[e] + d;
      }
      if (!(d > k.wet)) d = k.dry;
    } else {
      H = 0;
      d = k.dry;
    }
  } else {
    H = 0;
    d = 0;
    return false;
  }
  f.hy[e] = d;
  f.h[e] = sgs ? sgs_hy_to_h(k, d, f.zc1[e], f.zc2[e], f.zc3[e], f.zc4[e]) : d;
  return true;
}

// Maxima and smallest time step of a wet cell at depth d and level H; true when its
// maximum rose.
VELIX_KERNEL bool wet_cell_post(const Constants& k, const PostFields& f, Idx e, T d, T H, T t, T tN) {
  bool rose = false;
  if (f.eMax && H > f.eMax[e]) {
    f.eMax[e] = H;
    f.tMax[e] = t;
    rose = true;
  }
  if (f.dtMin) {
    const T delta = kmin(k.dx, k.dy);
    const T F = f.areaFactor ? f.areaFactor[e] : T(1);
    const T D = f.nut[e];
    const T Fc = kmin(F, T(1));
    const T U = std::fabs(f.u[e]), V = std::fabs(f.v[e]);
    const T Eu = U > T(0) ? k.NuLimit * k.dx * Fc / U : T(1e37);
    const T Ev = V > T(0) ? k.NuLimit * k.dy * Fc / V : T(1e37);
    const T Ec = k.NcLimit / std::sqrt(k.g * d) * delta * Fc;
    const T Ed = D > T(0) ? k.NdLimit * delta * delta / D : T(1e37);
    f.dtMin[e] = kmin(f.dtMin[e], tN * kmin(kmin(Eu, Ev), kmin(Ec, Ed)));
  }
  return rose;
}

// The stored water of an ordinary cell above its dry depth, and the stored amount of a
// density x, as the post-process's row sums take them.
VELIX_KERNEL T cell_stored_volume(const Constants& k, const PostFields& f, Idx e) {
  const T F = f.areaFactor ? f.areaFactor[e] : T(1);
  T hDry = k.dry;
  if ((k.switches & sw::kSgs) && f.zc1[e] > T(0)) hDry = sgs_hy_to_h(k, k.dry, f.zc1[e], f.zc2[e], f.zc3[e], f.zc4[e]);
  return F * (k.dx * k.dy) * (f.h[e] - hDry);
}
VELIX_KERNEL T cell_stored_amount(const Constants& k, const PostFields& f, Idx e, T x) {
  const T F = f.areaFactor ? f.areaFactor[e] : T(1);
  return (k.dx * k.dy) * x * F;
}

}  // namespace kivran::velix::kern
