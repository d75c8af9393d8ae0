#pragma once
// The arithmetic of one cell (or one point) of every step kernel, each an inline function
// the CPU loops and the device kernels (device/gpu_module.cu) call the same way. A cell function reads the
// state through its element number c and writes only its own entries; what it adds to the
// reduction block it hands back to the loop, which folds it into the cell's slot.

#include <cmath>
#include <cstdint>

#include "gpu_state.h"
#include "host_device_k.h"

// Host and device: the CPU loops and the device kernels call the same functions.
#define GPU_KERNEL KIVRAN_HD_INLINE

namespace kivran::gpu::kern {

using u32 = std::uint32_t;

inline constexpr u32 kUnstableMark = 0xFFFFFFFFu;
inline constexpr u32 kSlotCeiling = 0xFFFFFFFEu;  // a control number stops here, below the mark

// A control number (already scaled) as a slot value: truncated, and saturated below the
// instability mark, so no number however large reads as a fault or wraps to a small one.
GPU_KERNEL u32 slot_value(real x) {
  const double d = static_cast<double>(x);
  if (!(d < 4294967294.0)) return kSlotCeiling;
  return d > 0.0 ? static_cast<u32>(d) : 0u;
}

GPU_KERNEL int code_of(const DeviceConstants& k, int c) { return static_cast<int>(k.a[c] & 0xFFu); }
GPU_KERNEL bool interior(const DeviceConstants& k, int i, int j) {
  return i >= 2 && i < k.nx - 2 && j >= 2 && j < k.ny - 2;
}
GPU_KERNEL real area_factor(const DeviceConstants& k, int c) {
  return (k.switches & kFactorLayers) ? real(k.areaFactor[c]) / real(65535) : real(1);
}
GPU_KERNEL bool hq_cell(const DeviceConstants& k, int code) {
  return code >= 1 && code <= 254 && k.boundaryLevelGraphTypes[code] == 2;
}

// The face value of the blend of first and second order: a the second-upwind value, b the
// upwind one, c the downwind one.
GPU_KERNEL real limit(real a, real b, real c) {
  if ((b - c) * (b - a) < real(0)) {
    const real r = (b - a) / (c - a);
    const real w = real(2) * r * (real(1) - r);
    return (real(1) - w) * b + w * c;
  }
  return b;
}

// The values of one cell as a face computation reads them.
struct CellValues {
  real z, h, u, v;
};

// The depth that carries a face's flow, 0 for a dry face. q > 0: flow from the neighbour
// into the cell. far: the cell behind the neighbour; opp: the cell's other neighbour.
GPU_KERNEL real face_depth(const DeviceConstants& k, real q, const CellValues& C, const CellValues& nb,
                       const CellValues& far, const CellValues& opp, real& uf, real& vf) {
  const real wdt = k.wetDepthThreshold;
  if (k.spatialOrder != 2) {
    const CellValues& d = q > real(0) ? nb : C;
    const CellValues& r = q > real(0) ? C : nb;
    const real e = d.h + d.z - r.z;
    if (d.h > wdt && e > wdt) {
      uf = d.u, vf = d.v;
      return std::fmin(d.h, e);
    }
    return real(0);
  }
  const real eta = ((nb.h + nb.z) + (C.h + C.z)) / real(2);
  if (q > real(0)) {
    if (!(nb.h > wdt && eta - C.z > wdt)) return real(0);
    uf = limit(far.u, nb.u, C.u), vf = limit(far.v, nb.v, C.v);
    return std::fmin(limit(far.h, nb.h, C.h), eta - C.z);
  }
  if (!(C.h > wdt && eta - nb.z > wdt)) return real(0);
  uf = limit(opp.u, C.u, nb.u), vf = limit(opp.v, C.v, nb.v);
  return std::fmin(limit(opp.h, C.h, nb.h), eta - nb.z);
}

GPU_KERNEL CellValues values_at(const DeviceConstants& k, const real* h, const real* u, const real* v, int c) {
  return {k.z[c], h[c], u[c], v[c]};
}

// Manning's n of a material at depth d and surface slope s.
GPU_KERNEL real material_n(const DeviceConstants& k, int material, real d, real slope) {
  const MaterialType& m = k.materialTypes[material - 1];
  const real ks = m.roughnessHeight;
  if (ks > real(0)) {
    const real nu0 = k.unitsOption == 1 ? real(1.184029e-6) : real(1.1e-7);
    const real ustar = std::sqrt(slope * k.g * d);
    const real n = m.kappa * std::pow(d, real(1) / real(6)) /
                   ((std::log(d / (nu0 / ustar + ks / real(30))) - real(1)) * std::sqrt(k.g));
    return std::fmax(n, m.manningsN);
  }
  if (m.manningsN >= real(0)) return m.manningsN;
  if (m.hTable[0] > d) return m.nTable[0];
  real n = m.nTable[0];
  for (int t = 0; t < 7; ++t) {
    if (m.hTable[t + 1] > d) {
      const real w = (d - m.hTable[t]) / (m.hTable[t + 1] - m.hTable[t]);
      return m.nTable[t] + w * (m.nTable[t + 1] - m.nTable[t]);
    }
    if (m.hTable[t] > real(0)) n = m.nTable[t];
  }
  // Past the last depth of a full table: its last value.
  if (m.hTable[7] > real(0)) n = m.nTable[7];
  return n;
}

// The derivatives of interior cell c; false when the cell's derivatives are not written (a
// slope boundary cell, which the step's post-processing sets). nd, nh: its diffusion and
// depth-change numbers as slot values.
GPU_KERNEL bool derivs_cell(const DeviceConstants& k, const real* h, const real* u, const real* v, int c, real dt,
                        real& hDot, real& uDot, real& vDot, u32& nd, u32& nh) {
  nd = nh = 0;
  const int P = k.nyPadded;
  const int bC = code_of(k, c);
  if (bC == 255) {
    hDot = uDot = vDot = real(0);
    return true;
  }
  if (hq_cell(k, bC)) return false;
  const bool boundary = bC != 0;
  const real wdt = k.wetDepthThreshold, dx = k.dx, dy = k.dy, g = k.g;
  const bool layers = (k.switches & kFactorLayers) != 0;

  const CellValues C = values_at(k, h, u, v, c);
  const int nbIndex[4] = {c - P, c + P, c - 1, c + 1};  // W E S N
  const int farIndex[4] = {c - 2 * P, c + 2 * P, c - 2, c + 2};
  int code[4];
  CellValues nb[4];
  for (int f = 0; f < 4; ++f) {
    code[f] = code_of(k, nbIndex[f]);
    nb[f] = code[f] == 255 ? C : values_at(k, h, u, v, nbIndex[f]);
  }
  // A cell two away that is inactive stands as its near neighbour does, so the two cells
  // of a face see the same four values and carry one flux.
  CellValues far[4];
  if (k.spatialOrder == 2)
    for (int f = 0; f < 4; ++f)
      far[f] = code_of(k, farIndex[f]) == 255 ? nb[f] : values_at(k, h, u, v, farIndex[f]);

  const real A = dx * dy * area_factor(k, c);
  real width[4] = {real(1), real(1), real(1), real(1)};
  real formX = real(0), formY = real(0);
  if (layers) {
    width[0] = real(k.uFlowWidth[c - P]) / real(65535);
    width[1] = real(k.uFlowWidth[c]) / real(65535);
    width[2] = real(k.vFlowWidth[c - 1]) / real(65535);
    width[3] = real(k.vFlowWidth[c]) / real(65535);
    formX = real(k.uFormLoss[c]) / real(10000);
    formY = real(k.vFormLoss[c]) / real(10000);
  }
  if (boundary) formX = formY = k.HTFormLoss;

  real Q = real(0), Mu = real(0), Mv = real(0);
  if (!boundary) {
    for (int f = 0; f < 4; ++f) {
      if (code[f] == 255) continue;
      real q;
      switch (f) {
        case 0: q = (nb[0].u + C.u) / real(2) * width[0] * dy; break;
        case 1: q = -(nb[1].u + C.u) / real(2) * width[1] * dy; break;
        case 2: q = (nb[2].v + C.v) / real(2) * width[2] * dx; break;
        default: q = -(nb[3].v + C.v) / real(2) * width[3] * dx; break;
      }
      if (hq_cell(k, code[f]) && q >= real(0)) q = real(0);
      real uf = real(0), vf = real(0);
      const real hf = face_depth(k, q, C, nb[f], far[f], nb[f ^ 1], uf, vf);
      if (hf > real(0)) {
        const real qf = q * hf;
        Q += qf, Mu += qf * uf, Mv += qf * vf;
      }
    }
  }

  if (C.h > wdt && k.nutC + k.nutM > real(1e-6)) {
    int sw = c - P - 1, ne = c + P + 1, d1 = c - P + 1, d2 = c + P - 1;
    if (k.switches & kHistoricViscosity) {
      const int t = d1;
      d1 = d2, d2 = t;
    }
    auto vel = [&](int n, real& un, real& vn) {
      if (h[n] > wdt && code_of(k, n) == 0)
        un = u[n], vn = v[n];
      else
        un = C.u, vn = C.v;
    };
    real uW, vW, uE, vE, uS, vS, uN, vN, uSW, vSW, uNE, vNE, uD1, vD1, uD2, vD2;
    // An inactive neighbour stands as the cell itself: its values were replaced above.
    auto velNb = [&](int f, real& un, real& vn) {
      if (nb[f].h > wdt && (code[f] == 0 || code[f] == 255))
        un = nb[f].u, vn = nb[f].v;
      else
        un = C.u, vn = C.v;
    };
    velNb(0, uW, vW), velNb(1, uE, vE), velNb(2, uS, vS), velNb(3, uN, vN);
    vel(sw, uSW, vSW), vel(ne, uNE, vNE), vel(d1, uD1, vD1), vel(d2, uD2, vD2);
    auto nu = [&](real ux, real vy, real uy, real vx) {
      const real sh = uy + vx;
      return k.nutM * dx * dy * std::sqrt(ux * ux + vy * vy + real(0.5) * sh * sh) + k.nutC;
    };
    const real q4x = real(4) * dx, q4y = real(4) * dy;
    // W face
    const real uxW = (C.u - uW) / dx, vxW = (C.v - vW) / dx;
    const real uyW = ((uD1 + uN) - (uSW + uS)) / q4y, vyW = ((vD1 + vN) - (vSW + vS)) / q4y;
    // E face
    const real uxE = (uE - C.u) / dx, vxE = (vE - C.v) / dx;
    const real uyE = ((uN + uNE) - (uS + uD2)) / q4y, vyE = ((vN + vNE) - (vS + vD2)) / q4y;
    // S face
    const real uyS = (C.u - uS) / dy, vyS = (C.v - vS) / dy;
    const real uxS = ((uE + uD2) - (uW + uSW)) / q4x, vxS = ((vE + vD2) - (vW + vSW)) / q4x;
    // N face
    const real uyN = (uN - C.u) / dy, vyN = (vN - C.v) / dy;
    const real uxN = ((uE + uNE) - (uW + uD1)) / q4x, vxN = ((vE + vNE) - (vW + vD1)) / q4x;
    real nuW = nu(uxW, vyW, uyW, vxW), nuE = nu(uxE, vyE, uyE, vxE), nuS = nu(uxS, vyS, uyS, vxS),
         nuN = nu(uxN, vyN, uyN, vxN);
    if (boundary) nuW *= k.HTViscMult, nuE *= k.HTViscMult, nuS *= k.HTViscMult, nuN *= k.HTViscMult;
    const real hW = std::fmin(C.h, nb[0].h), hE = std::fmin(C.h, nb[1].h), hS = std::fmin(C.h, nb[2].h),
               hN = std::fmin(C.h, nb[3].h);
    Mu -= nuW * hW * dy * uxW, Mv -= nuW * hW * dy * vxW;
    Mu += nuE * hE * dy * uxE, Mv += nuE * hE * dy * vxE;
    Mu -= nuS * hS * dx * uyS, Mv -= nuS * hS * dx * vyS;
    Mu += nuN * hN * dx * uyN, Mv += nuN * hN * dx * vyN;
    const u32 ndx = slot_value(std::fmax(nuE, nuW) * real(1e6) / (dx * dx));
    const u32 ndy = slot_value(std::fmax(nuN, nuS) * real(1e6) / (dy * dy));
    nd = ndx > ndy ? ndx : ndy;
  }

  real sx = real(0), sy = real(0);
  if (!(k.spatialOrder == 2 && C.h <= wdt)) {
    const real etaC = C.h + C.z;
    auto slope = [&](int lo, int hi, real step) {
      const bool a = etaC > nb[lo].z && code[lo] < 255, b = etaC > nb[hi].z && code[hi] < 255;
      const real etaLo = nb[lo].h + nb[lo].z, etaHi = nb[hi].h + nb[hi].z;
      if (a && b) return (etaLo - etaHi) / (real(2) * step);
      if (a) return (etaLo - etaC) / step;
      if (b) return (etaC - etaHi) / step;
      return real(0);
    };
    sx = slope(0, 1, dx);
    sy = slope(2, 3, dy);
    if (k.spatialOrder == 1) {
      sx = std::fmin(std::fmax(sx, real(-1)), real(1));
      sy = std::fmin(std::fmax(sy, real(-1)), real(1));
    }
  }

  real n = real(0);
  if (k.switches & kGriddedManningsN) {
    n = k.mn[c];
  } else {
    const int material = static_cast<int>((k.a[c] >> 8) & 0xFFu);
    if (material != 0 && k.materialTypes) n = material_n(k, material, C.h, std::sqrt(sx * sx + sy * sy));
  }

  hDot = Q / A;
  nh = slot_value(std::fabs(hDot) * real(1e6) / C.h);
  const real hf = hDot * dt > C.h ? C.h + hDot * dt : C.h;
  const real Ax = (Mu / A - hDot * C.u) / hf + g * sx;
  const real Ay = (Mv / A - hDot * C.v) / hf + g * sy;
  if (n > real(0)) {
    const real Cf = g * n * n / std::pow(hf, real(4) / real(3));
    const real Kx = (formX / (real(2) * dx) + Cf) * dt, Ky = (formY / (real(2) * dy) + Cf) * dt;
    real uu = C.u, vv = C.v, up = real(1e6), vp = real(1e6), w = real(1);
    while (!(std::fabs(up - uu) <= real(0.001) && std::fabs(vp - vv) <= real(0.001))) {
      up = uu, vp = vv;
      const real uh = (C.u + Ax * dt) / (real(1) + Kx * std::sqrt(uu * uu + vv * vv));
      const real vh = (C.v + Ay * dt) / (real(1) + Ky * std::sqrt(uh * uh + vv * vv));
      uu = w * uh + (real(1) - w) * up;
      vv = w * vh + (real(1) - w) * vp;
      w -= real(0.05);
      // Once the weight is spent an update no longer moves the values.
      if (w <= real(0)) break;
    }
    uDot = (uu - C.u) / dt;
    vDot = (vv - C.v) / dt;
  } else if (hf > wdt) {
    uDot = Ax, vDot = Ay;
  } else {
    uDot = real(-0.4) * C.u, vDot = real(-0.4) * C.v;
  }
  return true;
}

// The step evaluation of an active interior cell: its velocity and celerity numbers, or
// false for a cell that is not a number or has no depth.
GPU_KERNEL bool evaluate_cell(const DeviceConstants& k, real h, real u, real v, u32& nu, u32& nc) {
  if (std::isnan(h) || std::isnan(u) || std::isnan(v) || !(h > real(0))) return false;
  const u32 a = slot_value(std::fabs(u) * real(1e6) / k.dx), b = slot_value(std::fabs(v) * real(1e6) / k.dy);
  nu = a > b ? a : b;
  nc = slot_value(std::sqrt(k.g * h) * real(1e6) / std::fmin(k.dx, k.dy));
  return true;
}

// A velocity component within the limit.
GPU_KERNEL real clip(real x, real limit) { return std::fmin(std::fmax(x, -limit), limit); }

// The values of a boundary cell after a step, from its graph: a water level (type 1) or a
// surface slope drawn from its wet ordinary neighbours (type 2). The neighbours' velocities
// are read clipped, whichever order the cells are visited in.
GPU_KERNEL void boundary_cell(const DeviceConstants& k, const real* h, const real* u, const real* v, int c, int b,
                          real& hc, real& uc, real& vc) {
  const real floorDepth = real(0.9) * k.wetDepthThreshold;
  const real level = k.boundaryLevelGraphData[b];
  if (k.boundaryLevelGraphTypes[b] == 1) {
    hc = std::fmax(level - k.z[c], floorDepth);
    uc = u[c], vc = v[c];
    return;
  }
  const int P = k.nyPadded;
  const int nbs[4] = {c - P, c + P, c - 1, c + 1};
  real sw = real(0), su = real(0), sv = real(0), sd = real(0), sl = real(0);
  for (int f = 0; f < 4; ++f) {
    const int n = nbs[f];
    if (code_of(k, n) != 0 || !(h[n] > k.wetDepthThreshold)) continue;
    const real un = clip(u[n], k.uLimit), vn = clip(v[n], k.uLimit);
    const real w = f < 2 ? std::fabs(un) : std::fabs(vn);
    if (w == real(0)) continue;
    const real dPrime = k.z[n] <= k.z[c] ? h[n] + k.z[n] - k.z[c] : h[n];
    sw += w, su += w * un, sv += w * vn, sd += w * dPrime;
    sl += w * (h[n] + k.z[n] - k.dx * level * w / std::sqrt(un * un + vn * vn));
  }
  if (sw > real(0)) {
    uc = su / sw, vc = sv / sw;
    hc = level > real(0) ? std::fmax(sl / sw - k.z[c], floorDepth) : sd / sw;
  } else {
    uc = vc = real(0);
    hc = floorDepth;
  }
}

// The debris factor's fixed point in the UK hazard word: 65.535 per unit, so 0 to 1000
// fills the low 16 bits and no more.
inline constexpr double kDebrisScale = 65.535;

// The debris factor of a land use (1 to 4) in a depth band (0 fast and deep, 1 to 0.25 m,
// 2 to 0.75 m, 3 deeper).
GPU_KERNEL real debris_band(u32 landUse, int band) {
  switch (landUse) {
    case 1: return (band == 0 || band == 3) ? real(0.5) : real(0);
    case 2: return band == 1 ? real(0) : (band == 2 ? real(0.5) : real(1));
    case 3: return band == 1 ? real(0) : real(1);
    default: return band == 1 ? real(0.5) : real(1);
  }
}

// The hazard rating of speed V and depth d under the UK word (0: the plain product).
GPU_KERNEL real hazard_rating(u32 word, real V, real d) {
  if (word == 0) return V * d;
  const u32 formula = word >> 24, landUse = (word >> 16) & 0xFFu;
  if (formula == 1) return d * (V + real(1.5));
  if (formula != 2) return real(0);
  real df;
  const bool fastDeep = d > real(0.1) && V > real(2.0);
  if (landUse >= 1 && landUse <= 4) {
    const int band = fastDeep ? 0 : (d <= real(0.25) ? 1 : (d <= real(0.75) ? 2 : 3));
    df = debris_band(landUse, band);
  } else {
    df = static_cast<real>(static_cast<double>(word & 0xFFFFu) / kDebrisScale);
  }
  return d * (V + real(0.5)) + df;
}

// The bearing of travel, clockwise from +y, in [0, 360].
GPU_KERNEL real bearing(real u, real v) {
  real a;
  if (std::fabs(u) >= real(1e-6)) {
    a = std::atan(v / u) * real(57.29577951308232);
    if (u < real(0)) a += real(180);
  } else {
    a = v > real(1e-6) ? real(90) : (v < real(-1e-6) ? real(-90) : real(0));
  }
  real b = real(90) - a;
  if (b < real(0)) b += real(360);
  if (b > real(360)) b -= real(360);
  return b;
}

// The discharge through face f (0 W, 1 E, 2 S, 3 N) of cell c, along +x or +y.
GPU_KERNEL real face_discharge(const DeviceConstants& k, const real* h, const real* u, const real* v, int c, int f) {
  const int P = k.nyPadded;
  const int off[4] = {-P, P, -1, 1};
  const int n = c + off[f];
  if (code_of(k, c) == 255 || code_of(k, n) == 255) return real(0);
  const bool layers = (k.switches & kFactorLayers) != 0;
  const bool alongX = f < 2;
  real width = real(1);
  if (layers) {
    const int owner = (f == 0 || f == 2) ? n : c;
    width = real(alongX ? k.uFlowWidth[owner] : k.vFlowWidth[owner]) / real(65535);
  }
  const real vel = alongX ? (u[c] + u[n]) / real(2) : (v[c] + v[n]) / real(2);
  const real along = vel * width * (alongX ? k.dy : k.dx);
  // Positive into the cell for the face rules.
  real q = (f == 0 || f == 2) ? along : -along;
  const int bn = code_of(k, n);
  if (hq_cell(k, bn)) {
    const real own = alongX ? u[n] : v[n];
    const bool intoCell = (f == 0 || f == 2) ? own > real(0) : own < real(0);
    if (intoCell) return real(0);
  }
  const CellValues C = values_at(k, h, u, v, c), N = values_at(k, h, u, v, n);
  auto at = [&](int e) { return code_of(k, e) == 255 ? N : values_at(k, h, u, v, e); };
  const CellValues far = k.spatialOrder == 2 ? at(n + off[f]) : N;
  const int o = c - off[f];
  const CellValues opp = k.spatialOrder == 2 ? (code_of(k, o) == 255 ? C : values_at(k, h, u, v, o)) : C;
  real uf = real(0), vf = real(0);
  const real hf = face_depth(k, q, C, N, far, opp, uf, vf);
  return along * hf;
}

}  // namespace kivran::gpu::kern
