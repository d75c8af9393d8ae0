#pragma once
// The terms of a cell's derived fields and accounts: its source rate, the volume flux
// through a face, the eddy viscosity, the bed stress of a non-Newtonian flow and the
// mixing length of a cell, a boundary cell's share of its graph's sums, the control
// numbers' fixed point, and a face's Manning's n.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "velix_kernel_base_k.h"

namespace kivran::velix::kern {

// Source rate of a cell (rainfall, inflow and infiltration) per unit area.
VELIX_KERNEL T cell_source_rate(const Constants& k, T hy, T rf, T sa, const T* ir, T F, Idx e) {
  const T loss = (k.switches & sw::kInfiltration) ? F * ir[e] : T(0);
  return solvers::cell_source_rate(hy > k.wet, rf, sa, loss);
}

// Volume flux through one face (phi2 for u-faces, phi4 for v-faces), with the flux
// depth hFOut (0 when nothing flows) and whether the face is a free overfall.
VELIX_KERNEL T face_flux_depth(const Constants& k, const CellFields& c, const FaceFields& f, Idx e, T& hFOut,
                               bool& overfall) {
  hFOut = T(0);
  overfall = false;
  const std::uint32_t swi = k.switches;
  const Idx sN = f.sN;
  const Idx L = e, R = e + sN;
  const int aL = code(c.a[L]), aR = code(c.a[R]);
  if (!((aL == 0 && aR != 255) || (is_boundary_code(aL) && aR == 0))) return T(0);
  const bool sgs = (swi & sw::kSgs) != 0;
  const T W = (swi & sw::kAreaWidthLoss) ? f.width[e] : T(1);
  const T zcL = c.zc[L], zcR = c.zc[R];
  T zF = f.zF[e];
  if (sgs) zF = kmax(zF, kmin(zcL, zcR));
  const T uF = f.vel[e];
  const T dL = c.hy[L], dR = c.hy[R];
  const T yL = zcL + dL, yR = zcR + dR;

  T A = 0;
  if (uF > T(0) && dL > k.wet && dL > zcR - zcL)
    A = yL - zF;
  else if (uF < T(0) && dR > k.wet && dR > zcL - zcR)
    A = yR - zF;
  if (A <= T(0)) return T(0);

  const bool submerged = uF > T(0) ? yR > zcL : yL > zcR;
  T hF;
  if (!submerged) {
    hF = uF <= T(0) ? c.h[R] : c.h[L];
    if (!sgs && !(hF > k.wet)) hF = T(0);
  } else if (!sgs) {
    const T p0 = code(c.a[e - sN]) == 255 ? dL : c.hy[e - sN];
    const T p3 = code(c.a[e + 2 * sN]) == 255 ? dR : c.hy[e + 2 * sN];
    hF = blended_upwind(k.spatialOrder, p0, dL, dR, p3, uF);
    if (!(hF > k.wet)) hF = T(0);
  } else {
    const T up = uF > T(0) ? dL : dR;
    if (!(up > k.wet)) {
      hF = T(0);
    } else {
      const T p0 = code(c.a[e - sN]) == 255 ? yL : c.zc[e - sN] + c.hy[e - sN];
      const T p3 = code(c.a[e + 2 * sN]) == 255 ? yR : c.zc[e + 2 * sN] + c.hy[e + 2 * sN];
      hF = blended_upwind(k.spatialOrder, p0, yL, yR, p3, uF) - zF;
      if (!(hF > k.wet)) hF = T(0);
      const T z1 = f.sgs[0][e];
      if (hF > T(0) && z1 > T(0)) hF = sgs_face_area(hF, z1, f.sgs[1][e], f.sgs[2][e]);
    }
  }
  if (hF <= T(0)) return T(0);
  hF = kmin(hF, A);
  hFOut = hF;
  overfall = !submerged;
  return hF * W * f.dT * uF;
}

VELIX_KERNEL T face_flux(const Constants& k, const CellFields& c, const FaceFields& f, Idx e) {
  T hF;
  bool overfall;
  return face_flux_depth(k, c, f, e, hF, overfall);
}

// face_flux with none of kGeneralFaceSwitches on, for a face of any codes: the same
// arithmetic with selects, bit-identical, so that a whole block of faces is one
// vector loop. The codes are tested as face_flux tests them: a face that carries
// nothing gives 0, and a sealed cell beyond either side lends the upwind blend the
// depth next to it.
// kOpen: the face's left cell's 5 x 5 neighbourhood is all ordinary cells, so that
// every code test goes one way and is left out.
template <bool kOpen = false>
VELIX_KERNEL T face_flux_selects(const Constants& k, const CellFields& c, const FaceFields& f, Idx e) {
  const Idx sN = f.sN;
  const T dT = f.dT;
  const Idx L = e, R = e + sN;
  const T zcL = c.zc[L], zcR = c.zc[R];
  const T zF = f.zF[e];
  const T uF = f.vel[e];
  const T dL = c.hy[L], dR = c.hy[R];
  const T yL = zcL + dL, yR = zcR + dR;
  // Every value is loaded whether chosen or not, and the code tests are joined with
  // & rather than &&: a load under a condition keeps the loop scalar.
  const T hLs = c.h[L], hRs = c.h[R];
  const T hSide = uF <= T(0) ? hRs : hLs;
  const T hy0 = c.hy[e - sN], hy3 = c.hy[e + 2 * sN];
  bool carries = true;
  T p0 = hy0, p3 = hy3;
  if constexpr (!kOpen) {
    const int aL = code(c.a[L]), aR = code(c.a[R]), a0 = code(c.a[e - sN]), a3 = code(c.a[e + 2 * sN]);
    carries = ((aL == 0) & (aR != 255)) | ((aL != 0) & (aL != 255) & (aR == 0));
    p0 = a0 == 255 ? dL : hy0;
    p3 = a3 == 255 ? dR : hy3;
  }

  const T A = (uF > T(0) && dL > k.wet && dL > zcR - zcL)
                  ? yL - zF
                  : ((uF < T(0) && dR > k.wet && dR > zcL - zcR) ? yR - zF : T(0));
  // As a real rather than a bool: masks of one width keep the loop vectorisable.
  const T submerged = uF > T(0) ? (yR > zcL ? T(1) : T(0)) : (yL > zcR ? T(1) : T(0));
  T hF = submerged != T(0) ? blended_upwind(k.spatialOrder, p0, dL, dR, p3, uF) : hSide;
  hF = hF > k.wet ? hF : T(0);
  return (!carries || A <= T(0) || hF <= T(0)) ? T(0) : kmin(hF, A) * dT * uF;
}

// The squared strain rate S2 of an ordinary cell's velocities, whatever its neighbours'
// codes, as cell_nut forms it: with selects, bit-identical (a neighbour that is not
// ordinary adds no weight, as in cell_nut).
// kOpen: the cell's four neighbours are ordinary, so their code tests are left out.
template <bool kOpen = false>
VELIX_KERNEL T cell_strain2_selects(const Constants& k, const T* __restrict hyF, const T* __restrict u,
                                    const T* __restrict v, const std::int32_t* __restrict a, Idx e, Idx s) {
  const T hy = hyF[e];
  const T hm1 = hyF[e - 1], hp1 = hyF[e + 1], hms = hyF[e - s], hps = hyF[e + s];
  // The neighbours' depths where they are ordinary, else below any wet depth; as
  // reals, so that the masks of the selects below are of one width.
  const T lowest = -T(INFINITY);
  T dm1 = hm1, dp1 = hp1, dms = hms, dps = hps;
  if constexpr (!kOpen) {
    dm1 = code(a[e - 1]) == 0 ? hm1 : lowest;
    dp1 = code(a[e + 1]) == 0 ? hp1 : lowest;
    dms = code(a[e - s]) == 0 ? hms : lowest;
    dps = code(a[e + s]) == 0 ? hps : lowest;
  }
  const T wm1 = dm1 > k.wet ? hy + hm1 : T(0), wp1 = dp1 > k.wet ? hy + hp1 : T(0);
  const T wms = dms > k.wet ? hy + hms : T(0), wps = dps > k.wet ? hy + hps : T(0);
  // The whole stencil is loaded up front: a load under a condition keeps the loop scalar.
  const T u0 = u[e], uS = u[e - s], uSm = u[e - s - 1], uSp = u[e - s + 1], um = u[e - 1], up = u[e + 1];
  const T v0 = v[e], vm = v[e - 1], vSm = v[e - s - 1], vS = v[e - s], vPm = v[e + s - 1], vP = v[e + s];
  const T dudx = (u0 - uS) / k.dx, dvdy = (v0 - vm) / k.dy;
  const T dudy = wm1 + wp1 != T(0)
                     ? ((uS - uSm - um + u0) * wm1 + (uSp - uS - u0 + up) * wp1) / (T(2) * k.dy * (wm1 + wp1))
                     : T(0);
  const T dvdx = wms + wps != T(0)
                     ? ((vm - vSm - vS + v0) * wms + (vPm - vm - v0 + vP) * wps) / (T(2) * k.dx * (wms + wps))
                     : T(0);
  const T shear = dudy + dvdx;
  return dudx * dudx + dvdy * dvdy + T(0.5) * shear * shear;
}

// cell_nut of formulation 0 for an ordinary cell, whatever its neighbours' codes: the
// same arithmetic with selects, bit-identical.
template <bool kOpen = false>
VELIX_KERNEL T cell_nut_selects(const Constants& k, const T* __restrict hyF, const T* __restrict u,
                                const T* __restrict v, const std::int32_t* __restrict a, Idx e, Idx s) {
  const T S = std::sqrt(cell_strain2_selects<kOpen>(k, hyF, u, v, a, e, s));
  const T nut = k.nutM == T(0) ? k.nutC : k.nutM * k.dx * k.dy * S + k.nutC;
  return hyF[e] < k.wet ? T(0) : nut;
}

// Eddy viscosity of one ordinary cell (formulations 0, 1 and 3; Prandtl reads Ck).
struct NutFields {
  const T* hy;
  const T* u;
  const T* v;
  const T* mnu;
  const T* mnv;
  const T* Lm;
  const T* Ck;
  const std::int32_t* a;
  T* Pk = nullptr;  // production of k (Prandtl formulation), when given
};

// A wet cell's depth to the power 1/6, of the friction velocity: in single precision,
// whatever the build's real.
VELIX_KERNEL T depth_root6(T hy) { return static_cast<T>(std::pow(static_cast<float>(hy), 1.0f / 6.0f)); }

// depth_root6 of lanes [0, count) of x (singles, or doubles that are singles' values)
// into out, to the bit, as one vector loop with a few lanes left to the C library. The root goes in double precision as exp(y ln x),
// y the single-precision 1/6 (ln by the series of atanh on the mantissa, exp by its
// series after taking out the powers of 2, each series only as long as that bound
// needs), within 2^-31.2 of the exact value, and is rounded to single precision. Before
// its own rounding the C library's power lies within 2^-30.9 of the exact value for x
// in [2^-16, 2^16] (by its stated bounds on the log2 and exp2 it forms), so the two
// round alike wherever this root lies further than 2^-29 (relative) from a midpoint
// between two singles (2^-31.2 + 2^-30.9 < 2^-29). The lanes nearer
// a midpoint (a few in a hundred) and any x outside that range (zero, a NaN, a
// subnormal) go to depth_root6 one by one.
// Forced inline: left out of line it is built for the baseline's instructions only.
// kFused: the series by fused multiply-adds (only where the build's target has them):
// each rounds once where a product and a sum round twice, so the root stays within its
// bound either way and the rounding test keeps the library's bits.
template <bool kFused>
__attribute__((always_inline)) inline double roots_madd(double a, double b, double c) {
  if constexpr (kFused)
    return __builtin_fma(a, b, c);
  else
    return a * b + c;
}
template <bool kFused = false>
__attribute__((always_inline)) inline void depth_roots6(const double* __restrict x, double* __restrict out, int count) {
  constexpr int kChunk = 64;
  // Every value of the loop 8 bytes wide (doubles and their bits, the depths given as
  // doubles), and no conversion between the bits and doubles (AVX2 has none for 64-bit
  // integers): with either, the loop stayed scalar.
  using U = std::uint64_t;
  for (int c0 = 0; c0 < count; c0 += kChunk) {
    const int m = std::min(kChunk, count - c0);
    U near[kChunk];  // 1 where the lane goes to the C library
#pragma omp simd
    for (int q = 0; q < m; ++q) {
      const double xd = x[c0 + q];
      // The selects go as masks on the bits: the compiler made branches of ?:, and
      // kept the loop scalar. On the bits as unsigned numbers, a NaN, a negative
      // number and -0 all lie above the range.
      const U xb = __builtin_bit_cast(U, xd);
      const U inRange = static_cast<U>(xb >= 0x3ef0000000000000ull) & static_cast<U>(xb <= 0x40f0000000000000ull);
      const U bits = (xb & (0 - inRange)) | (0x3ff0000000000000ull & (inRange - 1));
      // xd = 2^e mm, mm in [sqrt(1/2), sqrt(2)); e from its exponent's bits, as a
      // double by the 2^52 shift.
      const U mb = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
      const U high = static_cast<U>(mb > 0x3ff6a09e667f3bcdull);  // above sqrt(2)
      const double mm = __builtin_bit_cast(double, mb - (high << 52));
      const double e = __builtin_bit_cast(double, ((bits >> 52) + high) | 0x4330000000000000ull) - (0x1p52 + 1023.0);
      const double t = (mm - 1.0) / (mm + 1.0), t2 = t * t;
      const double series = roots_madd<kFused>(
          t2, roots_madd<kFused>(t2, roots_madd<kFused>(t2, roots_madd<kFused>(t2, 1.0 / 9, 1.0 / 7), 1.0 / 5), 1.0 / 3),
          1.0);
      constexpr double kLn2 = 0.69314718055994530942;
      const double lnx = roots_madd<kFused>(e, kLn2, 2.0 * t * series);
      const double w = static_cast<double>(1.0f / 6.0f) * lnx;
      // w = k ln 2 + r, |r| <= ln 2 / 2: k by the 1.5 2^52 shift, 2^k from its low bits.
      constexpr double kShift = 0x1.8p52;
      const double shifted = roots_madd<kFused>(w, 1.0 / kLn2, kShift);
      const double kd = shifted - kShift;
      const double r = roots_madd<kFused>(-kd, kLn2, w);
      double p = 1.0 / 40320;  // 1 / 8!
      p = roots_madd<kFused>(p, r, 1.0 / 5040);
      p = roots_madd<kFused>(p, r, 1.0 / 720);
      p = roots_madd<kFused>(p, r, 1.0 / 120);
      p = roots_madd<kFused>(p, r, 1.0 / 24);
      p = roots_madd<kFused>(p, r, 1.0 / 6);
      p = roots_madd<kFused>(p, r, 0.5);
      p = roots_madd<kFused>(p, r, 1.0);
      p = roots_madd<kFused>(p, r, 1.0);
      const double scale = __builtin_bit_cast(double, (__builtin_bit_cast(U, shifted) + 1023u) << 52);
      const double z = p * scale;
      const double f = static_cast<double>(static_cast<float>(z));
      // The distance from z to the nearer midpoint beside f: half of f's ulp above f,
      // a quarter below a power of 2, half below any other.
      const U fb = __builtin_bit_cast(U, f);
      const double ulp = __builtin_bit_cast(double, fb & 0x7ff0000000000000ull) * 0x1p-23;
      const double d = z - f;
      const U quarter = static_cast<U>(d < 0.0) & static_cast<U>((fb & 0x000fffffffffffffull) == 0u);
      const double half = __builtin_bit_cast(double, __builtin_bit_cast(U, 0.5 * ulp) - (quarter << 52));
      const U clear = inRange & static_cast<U>(half - std::fabs(d) > 0x1p-29 * z);
      out[c0 + q] = f;
      near[q] = 1 - clear;
    }
    for (int q = 0; q < m; ++q)
      if (near[q] != 0) out[c0 + q] = static_cast<double>(depth_root6(static_cast<T>(x[c0 + q])));
  }
}

// The depth-averaged speed U of a cell (from its faces' velocities) and its friction
// velocity from the mean n of its faces (at most the Wu upper limit) and the depth's
// root6 (depth_root6).
VELIX_KERNEL T cell_speed(T uS, T u0, T vm, T v0) {
  const T us2 = (uS + u0) * (uS + u0) + (vm + v0) * (vm + v0);
  return std::sqrt(us2 / T(4));
}
VELIX_KERNEL T friction_velocity(const Constants& k, T U, T nS, T n0, T nm, T nv, T root6) {
  const T nM = kmin((nS + n0 + nm + nv) / T(4), k.WuManningsLimit);
  return k.nUnitsFactor * k.sqrtg * U * nM / root6;
}

// cell_nut of formulations 1 (Wu) and 2 (Prandtl) for an ordinary cell, whatever its
// neighbours' codes: the same arithmetic with selects, bit-identical, with the depth's
// root6 (depth_root6) given, so that the loop that calls this vectorises. Formulation
// 2 leaves the production of k in *pk (wet cells only).
template <bool kOpen, int kModel>
VELIX_KERNEL T cell_nut_mixing_selects(const Constants& k, const NutFields& f, Idx e, Idx s, T root6, T* pk) {
  static_assert(kModel == 1 || kModel == 2, "formulations with a mixing length");
  const T hy = f.hy[e];
  const T S2 = cell_strain2_selects<kOpen>(k, f.hy, f.u, f.v, f.a, e, s);
  const T U = cell_speed(f.u[e - s], f.u[e], f.v[e - 1], f.v[e]);
  const T ustar = friction_velocity(k, U, f.mnu[e - s], f.mnu[e], f.mnv[e - 1], f.mnv[e], root6);
  const T Lm = f.Lm[e];
  T nut;
  if constexpr (kModel == 1) {
    const T S = std::sqrt(S2);
    const T a1 = k.nutM * ustar * Lm, a2 = k.nutC * S * Lm * Lm;
    nut = std::sqrt(a1 * a1 + a2 * a2);
  } else {
    const T cc = kmax(f.Ck ? f.Ck[e] : T(0), T(1e-6));
    nut = std::sqrt(cc) * k.nutM * Lm;
    *pk = U * ustar * ustar / hy + S2 * nut;
  }
  return hy < k.wet ? T(0) : nut;
}

VELIX_KERNEL T cell_nut(const Constants& k, const NutFields& f, Idx e, Idx s) {
  const T hy = f.hy[e];
  if (hy < k.wet) return T(0);
  // A constant viscosity needs no strain (a NaN velocity fails the step anyway).
  if (k.turbulenceModel == 0 && k.nutM == T(0)) return k.nutC;
  auto w = [&](Idx n) { return (code(f.a[n]) == 0 && f.hy[n] > k.wet) ? hy + f.hy[n] : T(0); };
  const T* u = f.u;
  const T* v = f.v;
  const T dudx = (u[e] - u[e - s]) / k.dx, dvdy = (v[e] - v[e - 1]) / k.dy;
  const T wm1 = w(e - 1), wp1 = w(e + 1), wms = w(e - s), wps = w(e + s);
  T dudy = 0, dvdx = 0;
  if (wm1 + wp1 != T(0))
    dudy = ((u[e - s] - u[e - s - 1] - u[e - 1] + u[e]) * wm1 +
            (u[e - s + 1] - u[e - s] - u[e] + u[e + 1]) * wp1) /
           (T(2) * k.dy * (wm1 + wp1));
  if (wms + wps != T(0))
    dvdx = ((v[e - 1] - v[e - s - 1] - v[e - s] + v[e]) * wms +
            (v[e + s - 1] - v[e - 1] - v[e] + v[e + s]) * wps) /
           (T(2) * k.dx * (wms + wps));
  const T shear = dudy + dvdx;
  const T S2 = dudx * dudx + dvdy * dvdy + T(0.5) * shear * shear;
  const T S = std::sqrt(S2);
  if (k.turbulenceModel == 0) return k.nutM * k.dx * k.dy * S + k.nutC;

  const T U = cell_speed(u[e - s], u[e], v[e - 1], v[e]);
  const T ustar = friction_velocity(k, U, f.mnu[e - s], f.mnu[e], f.mnv[e - 1], f.mnv[e], depth_root6(hy));
  if (k.turbulenceModel == 1) {
    const T Lm = f.Lm[e];
    const T a1 = k.nutM * ustar * Lm, a2 = k.nutC * S * Lm * Lm;
    return std::sqrt(a1 * a1 + a2 * a2);
  }
  if (k.turbulenceModel == 2) {
    const T cc = kmax(f.Ck ? f.Ck[e] : T(0), T(1e-6));
    const T nut = std::sqrt(cc) * k.nutM * f.Lm[e];
    if (f.Pk) f.Pk[e] = U * ustar * ustar / hy + S2 * nut;
    return nut;
  }
  T mu = k.nutM;
  if (k.nutC != T(1)) {
    const T gamma = kmax(T(2) * U / hy, S);
    if (gamma > T(0)) mu = k.nutM * k.nutC * std::pow(gamma, k.nutC - T(1));
  }
  mu = kmin(kmax(mu, k.muLow), k.muHigh);
  return T(7) * hy * ustar + mu / k.rho;
}

// Linear bed-friction rate of a non-Newtonian (Herschel-Bulkley) flow in one cell:
// the bed stress that drives the cell's speed, found by bracketing and one secant
// step, as a rate per unit depth and speed. 1 marks a cell without a rate.
struct TauBedFields {
  const T* hy;
  const T* u;
  const T* v;
  const std::int32_t* a;
};

VELIX_KERNEL T cell_tau_bed(const Constants& k, const TauBedFields& f, Idx e, Idx s, T previous) {
  const T hy = f.hy[e];
  if (!(hy > k.wet)) return T(1);
  auto qualifies = [&](Idx n) { return code(f.a[n]) != 255 && f.hy[n] > k.wet; };
  auto centre = [&](const T* vel, Idx stride) {
    const bool lo = qualifies(e - stride), hi = qualifies(e + stride);
    if (lo && hi) return (vel[e - stride] + vel[e]) * T(0.5);
    if (lo) return vel[e - stride];
    if (hi) return vel[e];
    return T(0);
  };
  const T uc = centre(f.u, s), vc = centre(f.v, 1);
  const T Uave = std::sqrt(uc * uc + vc * vc);
  if (Uave <= T(1e-8)) return T(1);
  const T K = k.nutM, ty = k.tau0, m = T(1) / k.nutC + T(1);
  auto Uof = [&](T tau) {
    return std::pow(tau / K, m) * (hy * K) / (m * (ty + tau)) * (T(1) - tau / ((ty + tau) * (m + T(1))));
  };
  T t1 = previous * k.rho * hy * Uave, U1 = Uof(t1);
  T t2 = Uave <= U1 ? t1 * T(0.8) : t1 * T(1.25), U2 = Uof(t2);
  int pairs = 1;
  while ((U1 - Uave) * (U2 - Uave) > T(0)) {
    if (pairs == 1000) {
      std::printf(
          "Failed to bracket taup at icc = %i, hycc = %g, Uave = %g, taup1 = %g, U1 = %g, taup2 = %g, U2 = "
          "%g\n",
          static_cast<int>(e), static_cast<double>(hy), static_cast<double>(Uave), static_cast<double>(t1),
          static_cast<double>(U1), static_cast<double>(t2), static_cast<double>(U2));
      return T(1);
    }
    t1 = t2;
    U1 = U2;
    t2 = Uave <= U1 ? t1 * T(0.8) : t1 * T(1.25);
    U2 = Uof(t2);
    ++pairs;
  }
  T tau;
  if (U2 == U1) {
    std::printf(
        "Newton-Raphson not possible at icc = %i, hycc = %g, Uave = %g, taup1 = %g, U1 = %g, taup2 = %g, U2 "
        "= %g\n",
        static_cast<int>(e), static_cast<double>(hy), static_cast<double>(Uave), static_cast<double>(t1),
        static_cast<double>(U1), static_cast<double>(t2), static_cast<double>(U2));
    tau = t2;
  } else {
    tau = (t1 * (U2 - Uave) - t2 * (U1 - Uave)) / (U2 - U1);
  }
  return tau / (k.rho * hy * Uave);
}

// The mixing length of a wet ordinary cell from the last lengths Lm0 of its four
// neighbours that are ordinary or sealed: a cell beside a wall takes dx / 2, any other
// dx more than the shortest, and never more than its depth; 0 where the cell is not wet.
VELIX_KERNEL bool passes_length(std::int32_t w) {
  const int c = code(w);
  return (c == 0) | (c == 255);
}
VELIX_KERNEL T cell_mixing_length(const Constants& k, const T* Lm0, const T* hy, const std::int32_t* a, Idx e,
                                  Idx s) {
  // Loaded and selected, so that a row of cells goes through vector loops.
  const T below = Lm0[e - s], above = Lm0[e + s], left = Lm0[e - 1], right = Lm0[e + 1], d = hy[e];
  T m = T(1e37);
  m = passes_length(a[e - s]) ? kmin(m, below) : m;
  m = passes_length(a[e + s]) ? kmin(m, above) : m;
  m = passes_length(a[e - 1]) ? kmin(m, left) : m;
  m = passes_length(a[e + 1]) ? kmin(m, right) : m;
  const T Lm = m == T(0) ? k.dx / T(2) : m + k.dx;
  const T shallow = kmin(Lm, d);
  return d < k.wet ? T(0) : shallow;
}

// One boundary cell's share of its level graph's sums: the net inflow F (through single
// precision) with its nearest integer at scale[0] (halves away from zero), and where the
// cell is wet and flows into an ordinary neighbour its depth and (un^2 + vt^2) depth,
// each with its nearest integer at scale[1] and scale[2] (flows: 1, else 0). The
// positive velocity towards the cell above (or right) goes before the negative one
// towards the cell below (or left).
struct BoundaryShare {
  float F = 0, hy = 0, M = 0;
  std::int64_t iF = 0, iHy = 0, iM = 0;
  bool flows = false;
};
VELIX_KERNEL BoundaryShare boundary_share(const Constants& k, const T* phi2, const T* phi4, const T* u, const T* v,
                                          const T* hy, const std::int32_t* a, Idx e, Idx s,
                                          const double* scale) {
  BoundaryShare b;
  b.F = static_cast<float>(phi2[e - s] - phi2[e] + phi4[e - 1] - phi4[e]);
  const double nearest = std::floor(std::fabs(static_cast<double>(b.F)) / scale[0] + 0.5);
  b.iF = static_cast<std::int64_t>(b.F < 0 ? -nearest : nearest);
  const float hyc = static_cast<float>(hy[e]);
  if (!(static_cast<T>(hyc) > k.wet)) return b;
  bool found = false;
  float un = 0, vt = 0;
  if (code(a[e + s]) == 0 && u[e] > T(0)) {
    un = static_cast<float>(u[e]);
    found = true;
  } else if (code(a[e - s]) == 0 && u[e - s] < T(0)) {
    un = static_cast<float>(u[e - s]);
    found = true;
  }
  if (code(a[e + 1]) == 0 && v[e] > T(0)) {
    vt = static_cast<float>(v[e]);
    found = true;
  } else if (code(a[e - 1]) == 0 && v[e - 1] < T(0)) {
    vt = static_cast<float>(v[e - 1]);
    found = true;
  }
  if (!found) return b;
  b.flows = true;
  b.hy = hyc;
  b.M = (un * un + vt * vt) * hyc;
  b.iHy = static_cast<std::int64_t>(std::floor(static_cast<double>(hyc) / scale[1] + 0.5));
  b.iM = static_cast<std::int64_t>(std::floor(static_cast<double>(b.M) / scale[2] + 0.5));
  return b;
}

// Control numbers of an ordinary cell as 16.16 fixed point; saturates below the
// NaN marker so that a huge number still fails the step but is never read as NaN.
VELIX_KERNEL std::uint32_t to_fixed(T n) {
  const T scaled = n * T(65536);
  if (!(scaled < T(4294967040.0))) return kControlNumberCeiling;
  return static_cast<std::uint32_t>(scaled);
}

// Manning's n of one face from its material (log law, constant or depth table).
static_assert(sizeof(MaterialType) == 22 * sizeof(real));
// The cells and the material table (256 records of 22 reals, null without materials)
// the face Manning's n reads, and one direction's faces (sN the normal stride, dN the
// normal spacing, shift the byte of the face's material in mat, curves the sub-grid face
// curves 1..11 where sub-grid sampling is on).
struct MannersCells {
  const T* h;
  const T* hy;
  const T* zc;
  const std::int32_t* a;
  const std::int32_t* mat;
  const real* materials;
};
struct MannersFaces {
  const T* vel;
  const T* zF;
  const T* curves[11];
  Idx sN;
  T dN;
  int shift;
};

// Manning's n of face e at its depth: from the sub-grid n curves where the model has
// them, else from the face's material (old: the face's present n, which the log law and
// the depth table move by at most 10 %).
VELIX_KERNEL T face_mannings_n(const Constants& k, const MannersCells& c, const MannersFaces& f, Idx e, T old) {
  const std::uint32_t swi = k.switches;
  const bool sgs = (swi & sw::kSgs) != 0;
  const bool sgsN = (swi & sw::kSgsManningsN) != 0;
  const bool approachB = (swi & sw::kManningsDepthB) != 0;
  const T* h = c.h;
  const T* hy = c.hy;
  const T* zc = c.zc;
  const std::int32_t* a = c.a;
  const T* const* curves = f.curves;
  const Idx L = e, R = e + f.sN;
  const T uF = f.vel[e];
  const T hL = clamped_h(k, h[L]), hR = clamped_h(k, h[R]);
  T yL = zc[L] + hy[L], yR = zc[R] + hy[R];
  if (code(a[L]) != 0 && uF > T(0))
    yL -= k.HTFormLoss * uF * uF / (T(2) * k.g);
  else if (code(a[R]) != 0 && uF < T(0))
    yR -= k.HTFormLoss * uF * uF / (T(2) * k.g);
  T d;
  if (!sgs) {
    if (!approachB)
      d = (hy[L] * hL + hy[R] * hR) * T(0.5) / ((hL + hR) * T(0.5));
    else
      d = uF > T(0.001) ? hy[L] : (uF < T(-0.001) ? hy[R] : (hy[L] + hy[R]) * T(0.5));
  } else {
    d = (yL + yR) * T(0.5) - f.zF[e];
    const T z1 = curves[0][e];
    if (d > k.wet && !sgsN && z1 > T(0)) {
      if (d >= z1) {
        d = sgs_face_area(d, z1, curves[1][e], curves[2][e]);
      } else {
        const T cw = curves[3][e] + curves[4][e] * std::tanh(curves[5][e] * (d / z1 - curves[6][e]));
        if (cw > T(0.01)) d = sgs_face_area(d, z1, curves[1][e], curves[2][e]) / cw;
      }
    }
    const T hUp = uF > T(0.001) ? hL : (uF < T(-0.001) ? hR : (hL + hR) * T(0.5));
    d = kmax(d, hUp);
  }
  if (sgsN) {
    const T D = kmax(curves[0][e], T(0.01));
    const T n8 = curves[7][e], n9 = curves[8][e], n10 = curves[9][e], n11 = curves[10][e];
    if (d < D / T(4)) return n8;
    if (d < D / T(2)) return n8 + (n9 - n8) * (d - D / T(4)) / (D / T(4));
    if (d < D) return n9 + (n10 - n9) * (d - D / T(2)) / (D / T(2));
    if (d < T(4) * D) {
      const T w = std::exp(T(-2) * (d / D - T(1)));
      return n10 * w + n11 * (T(1) - w);
    }
    return n11;
  }
  const int material = (c.mat[e] >> f.shift) & 0xFF;
  const T slope = k.g * (yL - yR) / f.dN;
  const T nu9 = k.unitsOption == 1 ? T(1.184029e-6) : T(1.1e-7);
  return solvers::material_roughness<T>(c.materials, material, d, std::fabs(slope), old, k.sqrtg, nu9);
}

}  // namespace kivran::velix::kern
