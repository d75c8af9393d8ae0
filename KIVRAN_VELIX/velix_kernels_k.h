#pragma once
// Arithmetic of one cell or one face of the explicit finite-volume scheme.
// The per-slab loops (velix_stages.cpp) call these; a device build would call the
// same functions from its kernels, so the two paths cannot drift.
//
// Grid: cell e = j + i*s (s = nyPadded). The u-face of e lies between e and e+s,
// the v-face between e and e+1. Face routines are written once for a normal
// stride sN and a transverse stride sT: (s, 1) for u-faces, (1, s) for v-faces.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "material_roughness_k.h"
#include "sub_grid_curves_k.h"
#include "velix_state.h"

namespace kivran::velix::kern {

using T = kivran::real;
using Idx = std::ptrdiff_t;

#if defined(__CUDACC__)
#define VELIX_KERNEL __host__ __device__ inline __attribute__((always_inline))
#else
#define VELIX_KERNEL inline __attribute__((always_inline))
#endif

// Calls fn(std::bool_constant<a>, std::bool_constant<b>), so that each of the four
// cases is code of its own with the flags known at compile time. fn should be an
// always_inline lambda: one left out of line is not built for the wider vectors of
// the pass that calls it.
template <class Fn>
VELIX_KERNEL void with_flags(bool a, bool b, Fn&& fn) {
  if (a) {
    if (b)
      fn(std::true_type{}, std::true_type{});
    else
      fn(std::true_type{}, std::false_type{});
  } else {
    if (b)
      fn(std::false_type{}, std::true_type{});
    else
      fn(std::false_type{}, std::false_type{});
  }
}

// Plain comparisons: the library's min and max need no NaN rules of their own
// (a NaN in the state is caught by the step evaluation) and inline to one instruction.
VELIX_KERNEL T kmax(T a, T b) { return a > b ? a : b; }
VELIX_KERNEL T kmin(T a, T b) { return a < b ? a : b; }

VELIX_KERNEL int code(std::int32_t word) { return word & 0xFF; }

// d^(-4/3) of a friction depth, the Manning factor's power, without a division: the
// reciprocal cube root r by Newton steps r (4 - d r^3) / 3 from a bit-level first
// guess within 3.5 % (three steps reach float precision, four double), then r^4.
// A depth that is not positive gives +inf, as 1 / (d d^(1/3)) does at 0: such a face
// has no finite friction. Inline, call-free and branch-free, so face loops vectorise.
VELIX_KERNEL T inv_depth_4_3(T d) {
  const float xf = static_cast<float>(d);
  std::uint32_t bits;
  std::memcpy(&bits, &xf, sizeof bits);
  bits = 0x54a23000u - bits / 3u;
  float guess;
  std::memcpy(&guess, &bits, sizeof guess);
  T r = static_cast<T>(guess);
  constexpr int kSteps = sizeof(T) == 4 ? 3 : 4;
  for (int i = 0; i < kSteps; ++i) r = r * (T(4) - d * (r * r * r)) * (T(1) / T(3));
  const T r2 = r * r;
  return d > T(0) ? r2 * r2 : T(INFINITY);
}

VELIX_KERNEL bool is_boundary_code(int c) { return c != 0 && c != 255; }
VELIX_KERNEL T clamp01(T x) { return x < T(0) ? T(0) : (x > T(1) ? T(1) : x); }
VELIX_KERNEL T clamped_h(const Constants& k, T h) { return h > k.wet ? h : k.dry; }

// Limited upwind value of p at the face between p1 and p2 for a flow of sign s.
// Written with selects rather than early returns so that face loops vectorise; the
// value chosen is computed exactly as by the branches it replaces.
VELIX_KERNEL T blended_upwind(int order, T p0, T p1, T p2, T p3, T s) {
  const bool fwd = s > T(0);
  const T U = fwd ? p1 : p2;
  const T G = fwd ? p1 - p0 : p2 - p3;
  const T D = fwd ? p2 - p1 : p1 - p2;
  // G and D share a sign, so r = G / (G + D) lies in (0, 1) and the folded ratio
  // min(r, 1 - r) is min(|G|, |D|) / (|G| + |D|): the blend weight w = 10 times
  // that reaches 1 without a division in smooth flow.
  const T g = std::fabs(G), d = std::fabs(D);
  const T small = kmin(g, d), total = g + d;
  const T mean = (p1 + p2) * T(0.5);
  const T w = T(10) * small / total;
  const T blended = T(10) * small >= total ? mean : (T(1) - w) * U + w * mean;
  return (order < 2 || G * D <= T(0)) ? U : blended;
}

// Sub-grid storage curve: depth above the invert from the stored volume h.
VELIX_KERNEL T sgs_h_to_hy(const Constants& k, T x, T zc1, T zc2, T zc3, T zc4) {
  return solvers::sgs::cell_depth_from_volume(x, zc1, zc2, zc3, zc4, k.SGS_rMin);
}

// Inverse of the storage curve: the stored volume of a depth above the invert.
VELIX_KERNEL T sgs_hy_to_h(const Constants& k, T y, T zc1, T zc2, T zc3, T zc4) {
  if (!(y > T(0) && zc1 > T(0))) return y;
  const T Lc = std::log(zc1) / T(5);
  const T hFull = kmin(std::exp(zc2 + zc3 * Lc + zc4 * Lc * Lc), zc1 / k.SGS_rMin);
  if (y > hFull) return y + zc1 - hFull;
  const T q = std::log(y);
  const T L =
      zc4 == T(0) ? (q - zc2) / zc3 : (std::sqrt(zc3 * zc3 + T(4) * zc4 * (q - zc2)) - zc3) / (T(2) * zc4);
  return kmax(std::exp(T(5) * L), y * k.SGS_rMin);
}

// Wetted area per unit length of a sub-grid face section at depth d.
VELIX_KERNEL T sgs_face_area(T d, T z1, T z2, T z3) {
  return d >= z1 ? d - z1 + std::exp(z2 + z3 * std::log(z1) / T(5)) : std::exp(z2 + z3 * std::log(d) / T(5));
}

// Fields a face routine reads; pointers of absent features may be null.
struct CellFields {
  const T* h;
  const T* hy;
  const T* zc;
  const T* nut;
  const T* taup;
  const std::int32_t* a;
};

struct FaceFields {
  const T* vel;       // normal velocity (u for u-faces)
  const T* other;     // transverse velocity
  const T* phiN;      // flux through faces of this direction
  const T* phiT;      // flux through faces of the other direction
  const T* zF;        // face elevation
  const T* mn;        // Manning's n
  const T* width;     // flow width factor (switch 0x400)
  const T* formLoss;  // form loss (switch 0x400)
  const T* wrf;       // spatial weir factor (switch 0x10000000)
  const T* tau0;      // gridded surface stress, earlier and later frame (switch 0x40)
  const T* tau1;
  const T* sgs[7];  // sub-grid face curves 1..7 (switch 0x800000)
  Idx sN, sT;
  T dN, dT;
  T uniformShear;  // this direction's component of the uniform stress
  // Ratios of the spacings, formed once per pass rather than divided per face.
  T gOverDN, dNOverDT, dTOverDN, invArea;
};

// Fills the derived ratios of a face set from its spacings.
VELIX_KERNEL void set_ratios(const Constants& k, FaceFields& f) {
  f.gOverDN = k.g / f.dN;
  f.dNOverDT = f.dN / f.dT;
  f.dTOverDN = f.dT / f.dN;
  f.invArea = T(1) / (f.dN * f.dT);
}

// What the explicit part of a face's momentum leaves for the implicit friction.
struct FaceDrive {
  T P, vbar, n, dF, uF, formLoss, tL, tR;
};
enum FaceState { kSkipped, kDry, kDriven };

// One transverse side of a face's momentum balance: the flux g through it carries
// the blended velocity uc in (or out, kOut), and where both eddy viscosities n0 and
// n1 are positive, momentum diffuses from the neighbouring face velocity uN across
// the shallower of the depths h0 and h1. Selects rather than branches, so face
// loops vectorise; each sum is formed exactly as by the branches.
template <bool kOut>
VELIX_KERNEL void transverse_side(T g, T uc, T n0, T n1, T h0, T h1, T uN, T uF, T dNOverDT, T& G, T& A) {
  const bool flows = g != T(0);
  if constexpr (kOut) {
    G = flows ? G - g * T(0.5) : G;
    A = flows ? A - g * T(0.5) * uc : A;
  } else {
    G = flows ? G + g * T(0.5) : G;
    A = flows ? A + g * T(0.5) * uc : A;
  }
  A = (flows && n0 > T(0) && n1 > T(0)) ? A + dNOverDT * T(0.25) * kmin(h0, h1) * (uN - uF) * (n0 + n1) : A;
}

// Explicit momentum terms of one face. kSkipped: the face is not computed (its rate
// keeps its previous value); kDry: *rate holds the decay of a dry face; kDriven:
// *drive holds what face_friction needs.
VELIX_KERNEL FaceState face_momentum(const Constants& k, const CellFields& c, const FaceFields& f, Idx e,
                                     T dt, T wShear, T* rate, FaceDrive* drive) {
  const std::uint32_t swi = k.switches;
  const Idx sN = f.sN, sT = f.sT;
  const Idx L = e, R = e + sN;
  const int aL = code(c.a[L]), aR = code(c.a[R]);
  if (!((aL == 0 && aR != 255) || (aR == 0 && aL != 255))) return kSkipped;

  const T uF = f.vel[e];
  const T hL = clamped_h(k, c.h[L]), hR = clamped_h(k, c.h[R]);
  const T hM = (hL + hR) * T(0.5);
  const T invHM = T(1) / hM;
  const T dL = c.hy[L], dR = c.hy[R];
  const T zcL = c.zc[L], zcR = c.zc[R];
  const bool sgs = (swi & sw::kSgs) != 0;
  T zF = f.zF[e];
  if (sgs) zF = kmax(zF, kmax(zcL, zcR));

  const bool wet =
      (dL > k.wet && dL > zcR - zcL && dL > zF - zcL) || (dR > k.wet && dR > zcL - zcR && dR > zF - zcR);
  if (!wet) {
    *rate = -(sgs ? T(0.001) : T(0.4)) * uF / dt;
    return kDry;
  }

  T yL = zcL + dL, yR = zcR + dR;
  if (aL != 0 && uF > T(0))
    yL -= k.HTFormLoss * uF * uF / (T(2) * k.g);
  else if (aR != 0 && uF < T(0))
    yR -= k.HTFormLoss * uF * uF / (T(2) * k.g);

  // Weir limiting of the downstream level.
  T C1 = k.weirC1, C2 = k.weirC2;
  if (swi & sw::kSpatialWeir) {
    C1 = kmax(T(0), T(1) - (T(1) - C1) / f.wrf[e]);
    C2 = kmax(T(0), T(1) - (T(1) - C2) / f.wrf[e]);
  }
  const T q = T(2) * (zF - kmax(zcL, zcR));
  if (yL > yR) {
    const T r = clamp01(q / dL);
    const T C = C1 * (T(1) - r) + C2 * r;
    yR = kmax(yR, C * yL - kmax(zcL, zF) + zF + (T(1) - C) * zF);
  } else {
    const T r = clamp01(q / dR);
    const T C = C1 * (T(1) - r) + C2 * r;
    yL = kmax(yL, C * yR - kmax(zcR, zF) + zF + (T(1) - C) * zF);
  }

  // Friction depth.
  T dF;
  if (!sgs) {
    if (!(swi & sw::kManningsDepthB))
      dF = (hL * dL + hR * dR) * T(0.5) * invHM;
    else
      dF = uF > T(0.001) ? dL : (uF < T(-0.001) ? dR : (dL + dR) * T(0.5));
  } else {
    dF = (yL + yR) * T(0.5) - zF;
    const T z1 = f.sgs[0][e];
    if (dF > k.wet && z1 > T(0)) {
      if (dF >= z1) {
        dF = sgs_face_area(dF, z1, f.sgs[1][e], f.sgs[2][e]);
      } else {
        const T cw = f.sgs[3][e] + f.sgs[4][e] * std::tanh(f.sgs[5][e] * (dF / z1 - f.sgs[6][e]));
        if (cw > T(0.01)) dF = sgs_face_area(dF, z1, f.sgs[1][e], f.sgs[2][e]) / cw;
      }
    }
    const T hUp = uF > T(0.001) ? hL : (uF < T(-0.001) ? hR : hM);
    dF = kmax(dF, hUp);
  }

  // Stencil.
  const T* h = c.h;
  const T* vel = f.vel;
  const T* oth = f.other;
  const T hLm = clamped_h(k, h[L - sT]), hRm = clamped_h(k, h[R - sT]);
  const T hLp = clamped_h(k, h[L + sT]), hRp = clamped_h(k, h[R + sT]);
  T nL = c.nut[L], nR = c.nut[R], nLm = c.nut[L - sT], nRm = c.nut[R - sT], nLp = c.nut[L + sT],
    nRp = c.nut[R + sT];
  T uJm = vel[e - sT], uJp = vel[e + sT], uLL = vel[e - sN], uRR = vel[e + sN];
  T vL = oth[L], vLm = oth[L - sT], vR = oth[R], vRm = oth[R - sT];
  const T fF = f.phiN[e];
  T fLL = f.phiN[e - sN], fRR = f.phiN[e + sN];
  T gL = f.phiT[L], gLm = f.phiT[L - sT], gR = f.phiT[R], gRm = f.phiT[R - sT];
  const int aLm = code(c.a[L - sT]), aRm = code(c.a[R - sT]), aLp = code(c.a[L + sT]),
            aRp = code(c.a[R + sT]);

  if (aLm != 0 && aRm != 0) uJm = uF;
  if (aL != 0) {
    fLL = fF;
    vL = vR;
    vLm = vRm;
    uLL = uF;
    gL = gR;
    gLm = gRm;
  }
  if (aR != 0) {
    vR = vL;
    vRm = vLm;
    gRm = gLm;
    gR = gL;
    fRR = fF;
    uRR = uF;
  }
  if (aLp != 0 && aRp != 0) uJp = uF;

  if (swi & sw::kViscosityB) {
    if (fLL == T(0)) uLL = dL < dR ? (dL / dR) * uF : uF;
    if (fRR == T(0)) uRR = dR < dL ? (dR / dL) * uF : uF;
    if (f.phiN[e - sT] == T(0)) {
      const T r1 = dL <= c.hy[L - sT] ? T(1) : c.hy[L - sT] / dL;
      const T r2 = dR <= c.hy[R - sT] ? T(1) : c.hy[R - sT] / dR;
      uJm = kmax(r1, r2) * uF;
    }
    if (f.phiN[e + sT] == T(0)) {
      const T r1 = dL <= c.hy[L + sT] ? T(1) : c.hy[L + sT] / dL;
      const T r2 = dR <= c.hy[R + sT] ? T(1) : c.hy[R + sT] / dR;
      uJp = kmax(r1, r2) * uF;
    }
    if (aL + aR != 0) {
      if (aL == 0) {
        if (aLm != 0) nLm = nL;
        if (aLp != 0) nLp = nL;
        if (aRm != 0) nRm = nLm;
        nR = nL;
        if (aRp != 0) nRp = nLp;
      } else {
        if (aRm != 0) nRm = nR;
        if (aRp != 0) nRp = nR;
        if (aLm != 0) nLm = nRm;
        nL = nR;
        if (aLp != 0) nLp = nRp;
      }
    }
  }
  if (aL + aR != 0 && k.HTViscMult != T(1)) {
    nLm *= k.HTViscMult;
    nL *= k.HTViscMult;
    nR *= k.HTViscMult;
    nRm *= k.HTViscMult;
    nLp *= k.HTViscMult;
    nRp *= k.HTViscMult;
  }

  // Transport of momentum.
  const T QL = (fLL + fF) * T(0.5), QR = (fRR + fF) * T(0.5);
  const T GM = gLm + gRm, GP = gL + gR;
  const int order = k.spatialOrder;
  T uLLL = uLL, uRRR = uRR, uJmm = uJm, uJpp = uJp;
  if (order >= 2) {
    uLLL = (aL != 0 || is_boundary_code(code(c.a[e - sN]))) ? uLL : vel[e - 2 * sN];
    uRRR = (aR != 0 || is_boundary_code(code(c.a[e + 2 * sN]))) ? uRR : vel[e + 2 * sN];
    uJmm = ((aLm != 0 && aRm != 0) || (code(c.a[L - 2 * sT]) != 0 && code(c.a[R - 2 * sT]) != 0))
               ? uJm
               : vel[e - 2 * sT];
    uJpp = ((aLp != 0 && aRp != 0) || (code(c.a[L + 2 * sT]) != 0 && code(c.a[R + 2 * sT]) != 0))
               ? uJp
               : vel[e + 2 * sT];
  }
  const T uLc = blended_upwind(order, uLLL, uLL, uF, uRR, QL);
  const T uRc = blended_upwind(order, uLL, uF, uRR, uRRR, QR);
  const T uMc = blended_upwind(order, uJmm, uJm, uF, uJp, GM);
  const T uPc = blended_upwind(order, uJm, uF, uJp, uJpp, GP);

  const T dN = f.dN;
  T G = 0, A = 0;
  transverse_side<false>(gLm, uMc, nLm, nL, hL, hLm, uJm, uF, f.dNOverDT, G, A);
  G += QL;
  A += QL * uLc;
  A = nL > T(0) ? A + hL * f.dTOverDN * (uLL - uF) * nL : A;
  transverse_side<true>(gL, uPc, nL, nLp, hL, hLp, uJp, uF, f.dNOverDT, G, A);
  transverse_side<false>(gRm, uMc, nRm, nR, hR, hRm, uJm, uF, f.dNOverDT, G, A);
  G -= QR;
  A -= QR * uRc;
  A = nR > T(0) ? A + hR * f.dTOverDN * (uRR - uF) * nR : A;
  transverse_side<true>(gR, uPc, nR, nRp, hR, hRp, uJp, uF, f.dNOverDT, G, A);

  T P = f.gOverDN * (yL - yR) + (A - G * uF) * f.invArea * invHM;
  const T vbar = (hL * (vLm + vL) + hR * (vRm + vR)) * T(0.25) * invHM;
  const T n = k.nUnitsFactor * f.mn[e];

  const T theta = (swi & sw::kDryFaceInertiaB) ? k.g * T(1e-6) * std::sqrt(dN * k.g) : T(0);
  if (fF == T(0) && uF * P > theta) P = T(0);

  if (dF > k.shearStressH0) {
    T tau = f.uniformShear;
    if (swi & sw::kExternalStress) tau += f.tau0[e] * (T(1) - wShear) + f.tau1[e] * wShear;
    if (dF < k.shearStressH1) tau *= (dF - k.shearStressH0) / (k.shearStressH1 - k.shearStressH0);
    P += tau / (dF * k.rho);
  }

  drive->P = P;
  drive->vbar = vbar;
  drive->n = n;
  drive->dF = dF;
  drive->uF = uF;
  drive->formLoss = (swi & sw::kAreaWidthLoss) ? f.formLoss[e] / (T(2) * dN) : T(0);
  drive->tL = c.taup ? c.taup[L] : T(1);
  drive->tR = c.taup ? c.taup[R] : T(1);
  return kDriven;
}

// Implicit friction and the new face velocity of a driven face: the rate d(vel)/dt.
VELIX_KERNEL T face_friction(const Constants& k, const FaceDrive& d, T dt) {
  T P = d.P;
  const T vbar = d.vbar, n = d.n, dF = d.dF, uF = d.uF;
  const T invDF43 = inv_depth_4_3(dF);
  T u1;
  if (k.turbulenceModel == 3) {
    bool stopped = false;
    if (k.tau0 > T(0)) {
      const T us = dt * P + uF;
      const T m = std::sqrt(us * us + vbar * vbar);
      if (m <= T(0)) {
        stopped = true;
      } else {
        const T ay = (k.tau0 / (dF * k.rho)) * us / m;
        if (us * (us - dt * ay) <= T(0))
          stopped = true;
        else
          P -= ay;
      }
    }
    if (stopped) {
      u1 = T(0);
    } else {
      T tL = d.tL, tR = d.tR;
      if (tL == T(1)) tL = tR;
      if (tR == T(1)) tR = tL;
      u1 = (P * dt + uF) /
           ((k.g * std::sqrt(uF * uF + vbar * vbar) * n * n * invDF43 + (tL + tR) * T(0.5)) * dt + T(1));
    }
  } else {
    T K = n == T(0) ? T(0) : k.g * dt * n * n * invDF43;
    K += d.formLoss * dt;
    const T drive = P * dt + uF;
    T uPrev = uF;
    T uNew = drive / (std::sqrt(uPrev * uPrev + vbar * vbar) * K + T(1));
    // Relaxed fixed point; the weight falls by 0.05 a pass, so it ends by the 21st.
    for (int pass = 1; std::fabs(uPrev - uNew) > T(1e-6) && pass <= 20; ++pass) {
      uPrev = uNew;
      const T w = T(1) - T(0.05) * static_cast<T>(pass);
      uNew = w * drive / (std::sqrt(uPrev * uPrev + vbar * vbar) * K + T(1)) + (T(1) - w) * uPrev;
    }
    u1 = uNew;
  }
  return (u1 - uF) * (T(1) / dt);
}

// Faces are solved in blocks along a row: the explicit terms of a block first, then
// the implicit friction of the whole block, pass by pass, so both vectorise. Each
// block has set-up of its own (its dry test and marks, the calls and the loops'
// remainders), which on rows of a few hundred cells weighed more at 64 lanes than the
// larger working set does at 128; longer blocks gain little more, and a block is
// skipped as dry only when all of it is.
inline constexpr int kFaceBlock = 128;

// Lanes of the widest vector a pass is built for (64 bytes). A loop over a whole
// number of them runs no remainder in any build: a block of a few dozen lanes, as the
// wet band of a valley gives, spent more in its loops' narrower and scalar remainders
// than in their full vectors. So the loops that compute into a block's own lanes run
// on to whole vectors where the fields they read go on that far (padded_lanes): the
// lanes past the block read the cells beyond it, and what they compute is never
// stored. Loops that store to a field, or that count over the block, stop at its end.
inline constexpr int kVectorLanes = 64 / static_cast<int>(sizeof(T));
VELIX_KERNEL int whole_vectors(int n) { return (n + kVectorLanes - 1) / kVectorLanes * kVectorLanes; }

// The lanes to compute for a block of n faces or cells from e0 (n <= kFaceBlock) of a
// slab of `cells` stored cells and row pitch s: whole vectors, one lane more along the
// row for the upwind values between lanes, where a stencil reaching two rows and two
// columns on stays within the slab's fields; else n.
VELIX_KERNEL int padded_lanes(Idx e0, int n, Idx s, Idx cells) {
  const int whole = whole_vectors(n);
  return e0 + whole + kVectorLanes + 2 * s + 2 <= cells ? whole : n;
}

// The lanes a loop that stores to a field may run to, for n cells from column j0 of a
// row of pitch s: whole vectors where they end within the row, with the lanes past n
// storing back what they loaded (no other thread writes the row in that pass, and a
// later block of the row writes its own cells after), else n.
VELIX_KERNEL int store_lanes(int j0, int n, Idx s) {
  const int whole = whole_vectors(n);
  return j0 + whole <= s ? whole : n;
}

// What the explicit terms leave for the friction solve, one lane per face of a block.
// wet is 1 for a driven face and 0 for a dry one, whose rate is dryRate. The open
// routine leaves formLoss alone (it has none): the owner zeroes it once.
struct DriveBlock {
  T P[kFaceBlock], vbar[kFaceBlock], n[kFaceBlock], dF[kFaceBlock], uF[kFaceBlock];
  T formLoss[kFaceBlock], dryRate[kFaceBlock], wet[kFaceBlock];
};

// Switches whose terms only the general face routine handles.
inline constexpr std::uint32_t kGeneralFaceSwitches =
    sw::kSgs | sw::kSpatialWeir | sw::kExternalStress | sw::kAreaWidthLoss;

// Whether the open-stencil face routines may stand in for the general ones.
inline bool open_faces_allowed(const Constants& k) {
  return (k.switches & kGeneralFaceSwitches) == 0 && k.turbulenceModel != 3;
}

// face_momentum for a face whose stencil (the 5 x 5 cells around its left cell) is
// all ordinary cells and none of kGeneralFaceSwitches is on. The code-dependent
// substitutions then all fall away and the rest is the same arithmetic in the same
// order, with selects in place of branches, so the result is bit-identical and a
// loop over faces vectorises. Writes lane q of b, all but dryRate (dry_rates).
// kShear = false leaves out the surface stress, for faces where it is +0 (see
// shear_free): the stress terms then add exactly +0 to P, which costs two divisions.
// The four limited upwind velocities come formed (open_block_momentum), and so do the
// velocities of the neighbour faces along the normal (uLL, uRR) and across it (uJm,
// uJp): sealed_block_momentum substitutes them where sealed cells lie on both sides or,
// with the viscosity's method B, where no flux passes, as face_momentum does.
template <bool kShear>
VELIX_KERNEL void face_momentum_open(const Constants& k, const CellFields& c, const FaceFields& f, Idx e,
                                     T dt, DriveBlock& b, int q, T uLc, T uRc, T uMc, T uPc, T uLL, T uRR,
                                     T uJm, T uJp) {
  const Idx sN = f.sN, sT = f.sT;
  // Read once, outside any select: a load under a condition would keep the loop scalar.
  const T dNOverDT = f.dNOverDT, dTOverDN = f.dTOverDN;
  const Idx L = e, R = e + sN;
  const T uF = f.vel[e];
  const T hL = clamped_h(k, c.h[L]), hR = clamped_h(k, c.h[R]);
  const T hM = (hL + hR) * T(0.5);
  const T invHM = T(1) / hM;
  const T dL = c.hy[L], dR = c.hy[R];
  const T zcL = c.zc[L], zcR = c.zc[R];
  const T zF = f.zF[e];
  // As a real rather than a bool: masks of one width keep the loop vectorisable.
  const T wet =
      ((dL > k.wet && dL > zcR - zcL && dL > zF - zcL) || (dR > k.wet && dR > zcL - zcR && dR > zF - zcR))
          ? T(1)
          : T(0);

  // Weir limiting of the downstream level.
  T yL = zcL + dL, yR = zcR + dR;
  const T C1 = k.weirC1, C2 = k.weirC2;
  const T q2 = T(2) * (zF - kmax(zcL, zcR));
  const bool leftHigh = yL > yR;
  const T r = clamp01(q2 / (leftHigh ? dL : dR));
  const T C = C1 * (T(1) - r) + C2 * r;
  const T limit = C * (leftHigh ? yL : yR) - kmax(leftHigh ? zcL : zcR, zF) + zF + (T(1) - C) * zF;
  yR = leftHigh ? kmax(yR, limit) : yR;
  yL = leftHigh ? yL : kmax(yL, limit);

  // Friction depth.
  const T dF = !(k.switches & sw::kManningsDepthB)
                   ? (hL * dL + hR * dR) * T(0.5) * invHM
                   : (uF > T(0.001) ? dL : (uF < T(-0.001) ? dR : (dL + dR) * T(0.5)));

  // Stencil.
  const T* h = c.h;
  const T* oth = f.other;
  const T hLm = clamped_h(k, h[L - sT]), hRm = clamped_h(k, h[R - sT]);
  const T hLp = clamped_h(k, h[L + sT]), hRp = clamped_h(k, h[R + sT]);
  const T nL = c.nut[L], nR = c.nut[R], nLm = c.nut[L - sT], nRm = c.nut[R - sT], nLp = c.nut[L + sT],
          nRp = c.nut[R + sT];
  const T vL = oth[L], vLm = oth[L - sT], vR = oth[R], vRm = oth[R - sT];
  const T fF = f.phiN[e];
  const T fLL = f.phiN[e - sN], fRR = f.phiN[e + sN];
  const T gL = f.phiT[L], gLm = f.phiT[L - sT], gR = f.phiT[R], gRm = f.phiT[R - sT];

  // Transport of momentum.
  const T QL = (fLL + fF) * T(0.5), QR = (fRR + fF) * T(0.5);

  T G = 0, A = 0;
  transverse_side<false>(gLm, uMc, nLm, nL, hL, hLm, uJm, uF, dNOverDT, G, A);
  G += QL;
  A += QL * uLc;
  A = nL > T(0) ? A + hL * dTOverDN * (uLL - uF) * nL : A;
  transverse_side<true>(gL, uPc, nL, nLp, hL, hLp, uJp, uF, dNOverDT, G, A);
  transverse_side<false>(gRm, uMc, nRm, nR, hR, hRm, uJm, uF, dNOverDT, G, A);
  G -= QR;
  A -= QR * uRc;
  A = nR > T(0) ? A + hR * dTOverDN * (uRR - uF) * nR : A;
  transverse_side<true>(gR, uPc, nR, nRp, hR, hRp, uJp, uF, dNOverDT, G, A);

  T P = f.gOverDN * (yL - yR) + (A - G * uF) * f.invArea * invHM;
  const T vbar = (hL * (vLm + vL) + hR * (vRm + vR)) * T(0.25) * invHM;

  const T inertia = k.g * T(1e-6) * std::sqrt(f.dN * k.g);
  const T theta = (k.switches & sw::kDryFaceInertiaB) ? inertia : T(0);
  P = (fF == T(0) && uF * P > theta) ? T(0) : P;

  if constexpr (kShear) {
    T tau = f.uniformShear;
    tau = dF < k.shearStressH1 ? tau * ((dF - k.shearStressH0) / (k.shearStressH1 - k.shearStressH0)) : tau;
    P = dF > k.shearStressH0 ? P + tau / (dF * k.rho) : P;
  } else {
    P = dF > k.shearStressH0 ? P + T(0) : P;  // +0 turns a P of -0 into +0, as the stress term does
  }

  b.P[q] = P;
  b.vbar[q] = vbar;
  b.n[q] = k.nUnitsFactor * f.mn[e];
  b.dF[q] = dF;
  b.uF[q] = uF;
  b.wet[q] = wet;
}

// Whether the surface stress of a face set adds exactly +0 to every face's P: a
// stress of +0 scaled by a depth ratio in [0, 1] over a positive depth, for faces
// deeper than a threshold that is not negative.
inline bool shear_free(const Constants& k, const FaceFields& f) {
  return std::signbit(f.uniformShear) == false && f.uniformShear == T(0) && k.shearStressH0 >= T(0) &&
         k.rho > T(0);
}

// The limited upwind velocities of the faces e0 + q, q in [0, count), on their low
// side along a stride: along the face normal (kNormal, stride sN) uLc, across it
// (stride sT) uMc, each formed as face_momentum forms it. The high value of a face,
// uRc or uPc, is the low value of the face one stride on: the same four velocities
// and the same flux (its two halves added the other way round, which is exact).
template <bool kNormal>
VELIX_KERNEL void low_upwinds(const Constants& k, const FaceFields& f, Idx e0, Idx stride, int count,
                              T* __restrict up) {
  const T* vel = f.vel;
  const int order = k.spatialOrder;
  const Idx sN = f.sN;
#pragma omp simd
  for (int q = 0; q < count; ++q) {
    const Idx e = e0 + q;
    T flux;
    if constexpr (kNormal)
      flux = (f.phiN[e - stride] + f.phiN[e]) * T(0.5);  // QL
    else
      flux = f.phiT[e - stride] + f.phiT[e - stride + sN];  // GM
    up[q] = blended_upwind(order, vel[e - 2 * stride], vel[e - stride], vel[e], vel[e + stride], flux);
  }
}

// face_momentum_open over the faces e0 .. e0 + n - 1 of a row into lanes [0, n) of a
// block. The faces lie one lane apart, so along the row each upwind value of the one
// pair is formed once for two faces (the high value of lane q is the low value of
// lane q + 1); the other pair goes across rows, and row[0, n) carries it from one row
// to the next: given rowKnown, row holds the low values of these faces (the high
// values of the row below, from the call before), and on return it holds their high
// values, for the row above.
VELIX_KERNEL void sealed_block_momentum(const Constants& k, const CellFields& c, const FaceFields& f, Idx e0,
                                        int lo, int hi, T dt, DriveBlock& b, T* driven);

// With the viscosity's method B a face's neighbour velocities depend on the face's own
// depths, so no upwind value serves two faces: each lane forms its own (as the
// sealed-cell routine does, which gives an open lane the same bits), and row is left
// as it was.
// Lanes [n, np) are computed too (np from padded_lanes) and hold what the cells beyond
// the block give; row is written for lanes [0, n) only.
VELIX_KERNEL void open_block_momentum(const Constants& k, const CellFields& c, const FaceFields& f, Idx e0,
                                      int n, int np, T dt, DriveBlock& b, T* row, bool rowKnown) {
  if (k.switches & sw::kViscosityB) {
    T driven[kFaceBlock];
    sealed_block_momentum(k, c, f, e0, 0, n, dt, b, driven);
    return;
  }
  const Idx s = f.sN == 1 ? f.sT : f.sN;  // the row stride
  const bool normalAlong = f.sN == 1;     // v-faces: the normal pair lies along the row
  const int along = np == n ? n + 1 : np + kVectorLanes;
  T lane[kFaceBlock + kVectorLanes], high[kFaceBlock], low[kFaceBlock];
  // The row's low values: those carried, or formed here (into lanes of the block's
  // own, then the block's part carried on: the carried row holds further blocks' values
  // past this one's end).
  const T* rowLow = rowKnown ? row : low;
  if (normalAlong) {
    low_upwinds<true>(k, f, e0, 1, along, lane);
    if (!rowKnown) low_upwinds<false>(k, f, e0, s, np, low);
    low_upwinds<false>(k, f, e0 + s, s, np, high);
  } else {
    low_upwinds<false>(k, f, e0, 1, along, lane);
    if (!rowKnown) low_upwinds<true>(k, f, e0, s, np, low);
    low_upwinds<true>(k, f, e0 + s, s, np, high);
  }
  auto lanes = [&](auto shear, auto along) __attribute__((always_inline)) {
    constexpr bool kShear = decltype(shear)::value;
#pragma omp simd
    for (int q = 0; q < np; ++q) {
      const T a0 = lane[q], a1 = lane[q + 1], r0 = rowLow[q], r1 = high[q];
      const Idx e = e0 + q;
      const T uJm = f.vel[e - f.sT], uJp = f.vel[e + f.sT];
      const T uLL = f.vel[e - f.sN], uRR = f.vel[e + f.sN];
      if constexpr (decltype(along)::value)
        face_momentum_open<kShear>(k, c, f, e, dt, b, q, a0, a1, r0, r1, uLL, uRR, uJm, uJp);
      else
        face_momentum_open<kShear>(k, c, f, e, dt, b, q, r0, r1, a0, a1, uLL, uRR, uJm, uJp);
    }
  };
  with_flags(!shear_free(k, f), normalAlong, lanes);
  std::copy_n(high, n, row);
}

// face_momentum over the faces e0 + q, q in [lo, hi), of a row whose 5 x 5
// neighbourhoods hold ordinary and sealed cells only (no boundary codes), with none of
// kGeneralFaceSwitches on: into lanes [lo, hi) of a block, with the dry decay of each
// lane and, in driven[q], whether the face is computed at all (both its cells
// ordinary: 1, else 0). The substitutions face_momentum makes for sealed cells are selects here,
// and the four limited upwind velocities are formed lane by lane as face_momentum
// forms them, so the result is bit-identical and the loop vectorises. Lanes whose
// stencil is all ordinary get what face_momentum_open gives them. With the viscosity's
// method B, a neighbour face that passes no flux lends its velocity as this face's
// scaled by the ratio of the depths, as face_momentum has it for a face between two
// ordinary cells (the only faces whose lanes are kept).
VELIX_KERNEL void sealed_block_momentum(const Constants& k, const CellFields& c, const FaceFields& f, Idx e0,
                                        int lo, int hi, T dt, DriveBlock& b, T* driven) {
  auto lanes = [&](auto shear, auto methodB) __attribute__((always_inline)) {
    constexpr bool kShear = decltype(shear)::value;
    constexpr bool kMethodB = decltype(methodB)::value;
    const Idx sN = f.sN, sT = f.sT;
    const int order = k.spatialOrder;
    const T* vel = f.vel;
#pragma omp simd
    for (int q = lo; q < hi; ++q) {
      const Idx e = e0 + q, L = e, R = e + sN;
      const T uF = vel[e];
      const T vLL = vel[e - sN], vRR = vel[e + sN];
      const T fF = f.phiN[e], fLL = f.phiN[e - sN], fRR = f.phiN[e + sN];
      const T QL = (fLL + fF) * T(0.5), QR = (fRR + fF) * T(0.5);
      // Every code is loaded up front, and the tests are joined with & rather than &&:
      // a load behind a short circuit would keep the loop scalar.
      const int aL = code(c.a[L]), aR = code(c.a[R]);
      const int aLm = code(c.a[L - sT]), aRm = code(c.a[R - sT]), aLp = code(c.a[L + sT]),
                aRp = code(c.a[R + sT]);
      const int aLmm = code(c.a[L - 2 * sT]), aRmm = code(c.a[R - 2 * sT]), aLpp = code(c.a[L + 2 * sT]),
                aRpp = code(c.a[R + 2 * sT]);
      const bool sealedM = (aLm != 0) & (aRm != 0), sealedP = (aLp != 0) & (aRp != 0);
      const bool sealedMM = (aLmm != 0) & (aRmm != 0), sealedPP = (aLpp != 0) & (aRpp != 0);
      const T vM = vel[e - sT], vP = vel[e + sT], vMM = vel[e - 2 * sT], vPP = vel[e + 2 * sT];
      const T sJm = sealedM ? uF : vM, sJp = sealedP ? uF : vP;
      // Method B's substitutes, formed whether taken or not (every name a value of its
      // own: a variable assigned twice in the loop becomes a per-lane copy).
      const T dL = c.hy[L], dR = c.hy[R];
      const T dLm = c.hy[L - sT], dRm = c.hy[R - sT], dLp = c.hy[L + sT], dRp = c.hy[R + sT];
      const T fM = f.phiN[e - sT], fP = f.phiN[e + sT];
      const T rLm = dL <= dLm ? T(1) : dLm / dL, rRm = dR <= dRm ? T(1) : dRm / dR;
      const T rLp = dL <= dLp ? T(1) : dLp / dL, rRp = dR <= dRp ? T(1) : dRp / dR;
      const T uLL = (kMethodB && fLL == T(0)) ? (dL < dR ? (dL / dR) * uF : uF) : vLL;
      const T uRR = (kMethodB && fRR == T(0)) ? (dR < dL ? (dR / dL) * uF : uF) : vRR;
      const T uJm = (kMethodB && fM == T(0)) ? kmax(rLm, rRm) * uF : sJm;
      const T uJp = (kMethodB && fP == T(0)) ? kmax(rLp, rRp) * uF : sJp;
      const T uJmm = (sealedM | sealedMM) ? uJm : vMM;
      const T uJpp = (sealedP | sealedPP) ? uJp : vPP;
      const T GM = f.phiT[L - sT] + f.phiT[R - sT], GP = f.phiT[L] + f.phiT[R];
      const T uLc = blended_upwind(order, vel[e - 2 * sN], uLL, uF, uRR, QL);
      const T uRc = blended_upwind(order, uLL, uF, uRR, vel[e + 2 * sN], QR);
      const T uMc = blended_upwind(order, uJmm, uJm, uF, uJp, GM);
      const T uPc = blended_upwind(order, uJm, uF, uJp, uJpp, GP);
      face_momentum_open<kShear>(k, c, f, e, dt, b, q, uLc, uRc, uMc, uPc, uLL, uRR, uJm, uJp);
      const bool computed = (aL == 0) & (aR == 0);
      const T wet = b.wet[q];
      b.wet[q] = computed ? wet : T(0);
      b.dryRate[q] = -T(0.4) * uF / dt;
      driven[q] = computed ? T(1) : T(0);
    }
  };
  with_flags(!shear_free(k, f), (k.switches & sw::kViscosityB) != 0, lanes);
}

// The decay rate of the lanes that stayed dry. A block whose faces are all wet (most
// of the wet area) needs none, and skips the division. Lanes that are not open get
// theirs too: the sealed-cell or the general routine then sets it again, or the lane's
// rate is not stored. The count has no early exit and tests no other array (a bool
// beside the reals keeps the loop scalar): one vector reduction.
VELIX_KERNEL void dry_rates(DriveBlock& b, int n, int np, T dt) {
  int dry = 0;
  for (int q = 0; q < np; ++q) dry += ((q < n) & (b.wet[q] == T(0))) ? 1 : 0;
  if (dry == 0) return;
#pragma omp simd
  for (int q = 0; q < np; ++q) {
    const T w = b.wet[q], rate = -T(0.4) * b.uF[q] / dt, kept = b.dryRate[q];
    b.dryRate[q] = w == T(0) ? rate : kept;
  }
}

// Stores lane q of a block from the general routine's outcome; false when skipped.
VELIX_KERNEL bool put_drive(FaceState state, const FaceDrive& d, T rate, DriveBlock& b, int q) {
  b.wet[q] = state == kDriven ? T(1) : T(0);
  b.dryRate[q] = rate;
  b.P[q] = d.P;
  b.vbar[q] = d.vbar;
  b.n[q] = d.n;
  b.dF[q] = d.dF;
  b.uF[q] = d.uF;
  b.formLoss[q] = d.formLoss;
  return state != kSkipped;
}

// face_friction (all but the non-Newtonian formulation) for lanes [0, n) of a block:
// rate[q] is d(vel)/dt of a driven lane and its dry decay otherwise. Each lane takes
// exactly the passes the single-face solve would take; the block stops when the
// last lane has settled.
// Lanes [n, np) of b are computed along with the block's and then left out; rate is
// written for lanes [0, ns) (ns <= np), the lanes past n with what they held.
inline void block_friction(const Constants& k, DriveBlock& b, int n, int np, int ns, T dt, T* __restrict rate) {
  // Settled-lane counts as integers of the lane width: a max reduction over reals
  // kept its running value in memory, and a narrower count would repack the masks.
  using Count = std::conditional_t<sizeof(T) == 8, std::int64_t, std::int32_t>;
  T drive[kFaceBlock], K[kFaceBlock], uPrev[kFaceBlock], uNew[kFaceBlock], active[kFaceBlock];
  T vbar[kFaceBlock];
  const T invDt = T(1) / dt;
#pragma omp simd
  for (int q = 0; q < np; ++q) {
    const T dF = b.dF[q], mn = b.n[q], vb = b.vbar[q], uF = b.uF[q];
    T Kq = mn == T(0) ? T(0) : k.g * dt * mn * mn * inv_depth_4_3(dF);
    Kq += b.formLoss[q] * dt;
    const T d = b.P[q] * dt + uF;
    const T u1 = d / (std::sqrt(uF * uF + vb * vb) * Kq + T(1));
    drive[q] = d;
    K[q] = Kq;
    uPrev[q] = uF;
    uNew[q] = u1;
    vbar[q] = vb;
    active[q] = (b.wet[q] != T(0) && std::fabs(uF - u1) > T(1e-6)) ? T(1) : T(0);
  }
  // The passes go chunk by chunk; a chunk whose lanes have all settled is left out
  // (its lanes would keep their values anyway), and so are the chunks past the
  // block's n lanes. Lanes past n in the last chunk take part (whole chunks keep the
  // passes' code the same for every n) but hold zeros, which stay finite and are
  // never active. Chunks of 8 lanes: after the first pass about half the lanes of a
  // wet band have settled, scattered among the rest, and a chunk's root and division
  // cost the same per lane at either width; in chunks of 16 the valley bench's passes
  // worked 2.3 lanes for every lane that needed the pass.
  constexpr int kChunk = 8, kChunks = kFaceBlock / kChunk;
  const int chunks = (n + kChunk - 1) / kChunk;
  for (int q = n; q < chunks * kChunk; ++q) {
    drive[q] = K[q] = uPrev[q] = uNew[q] = vbar[q] = active[q] = T(0);
  }
  Count left[kChunks];
  Count any = 0;
  for (int c = 0; c < chunks; ++c) {
    Count m = 0;
    for (int q = c * kChunk; q < (c + 1) * kChunk; ++q) m += active[q] != T(0) ? Count(1) : Count(0);
    left[c] = m;
    any += m;
  }
  // Relaxed fixed point; the weight falls by 0.05 a pass, so it ends by the 21st.
  // A lane stops for good once it has settled, so it takes the same passes it would
  // alone, whatever the other lanes do.
  for (int pass = 1; any != 0 && pass <= 20; ++pass) {
    const T w = T(1) - T(0.05) * static_cast<T>(pass);
    any = 0;
    for (int c = 0; c < chunks; ++c) {
      if (left[c] == 0) continue;
      Count m = 0;
      for (int q = c * kChunk; q < (c + 1) * kChunk; ++q) {
        const bool on = active[q] != T(0);
        const T up = on ? uNew[q] : uPrev[q];
        const T vb = vbar[q];
        const T un = w * drive[q] / (std::sqrt(up * up + vb * vb) * K[q] + T(1)) + (T(1) - w) * up;
        uPrev[q] = up;
        uNew[q] = on ? un : uNew[q];
        const bool a = on && std::fabs(up - un) > T(1e-6);
        active[q] = a ? T(1) : T(0);
        m += a ? Count(1) : Count(0);
      }
      left[c] = m;
      any += m;
    }
  }
  // The lanes from n to ns store back what they loaded (see store_lanes).
#pragma omp simd
  for (int q = 0; q < ns; ++q) {
    const T value = b.wet[q] != T(0) ? (uNew[q] - b.uF[q]) * invDt : b.dryRate[q], old = rate[q];
    rate[q] = q < n ? value : old;
  }
}

// Source rate of a cell (rainfall, inflow and infiltration) per unit area.
VELIX_KERNEL T cell_source_rate(const Constants& k, T hy, T rf, T sa, const T* ir, T F, Idx e) {
  if (hy > k.wet) {
    T W = rf + sa;
    if (k.switches & sw::kInfiltration) W -= F * ir[e];
    return W;
  }
  T W = kmax(rf, T(0));
  if (sa > T(0)) W += sa;
  return W;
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
  const int aL = code(c.a[L]), aR = code(c.a[R]), a0 = code(c.a[e - sN]), a3 = code(c.a[e + 2 * sN]);
  const bool carries = ((aL == 0) & (aR != 255)) | ((aL != 0) & (aL != 255) & (aR == 0));
  const T hy0 = c.hy[e - sN], hy3 = c.hy[e + 2 * sN];
  const T p0 = a0 == 255 ? dL : hy0, p3 = a3 == 255 ? dR : hy3;

  const T A = (uF > T(0) && dL > k.wet && dL > zcR - zcL)
                  ? yL - zF
                  : ((uF < T(0) && dR > k.wet && dR > zcL - zcR) ? yR - zF : T(0));
  // As a real rather than a bool: masks of one width keep the loop vectorisable.
  const T submerged = uF > T(0) ? (yR > zcL ? T(1) : T(0)) : (yL > zcR ? T(1) : T(0));
  T hF = submerged != T(0) ? blended_upwind(k.spatialOrder, p0, dL, dR, p3, uF) : hSide;
  hF = hF > k.wet ? hF : T(0);
  return (!carries || A <= T(0) || hF <= T(0)) ? T(0) : kmin(hF, A) * dT * uF;
}

// cell_nut of formulation 0 for an ordinary cell, whatever its neighbours' codes: the
// same arithmetic with selects, bit-identical (a neighbour that is not ordinary adds
// no weight, as in cell_nut).
VELIX_KERNEL T cell_nut_selects(const Constants& k, const T* __restrict hyF, const T* __restrict u,
                                const T* __restrict v, const std::int32_t* __restrict a, Idx e, Idx s) {
  const T hy = hyF[e];
  const T hm1 = hyF[e - 1], hp1 = hyF[e + 1], hms = hyF[e - s], hps = hyF[e + s];
  // The neighbours' depths where they are ordinary, else below any wet depth; as
  // reals, so that the masks of the selects below are of one width.
  const T lowest = -T(INFINITY);
  const T dm1 = code(a[e - 1]) == 0 ? hm1 : lowest, dp1 = code(a[e + 1]) == 0 ? hp1 : lowest;
  const T dms = code(a[e - s]) == 0 ? hms : lowest, dps = code(a[e + s]) == 0 ? hps : lowest;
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
  const T S2 = dudx * dudx + dvdy * dvdy + T(0.5) * shear * shear;
  const T S = std::sqrt(S2);
  const T nut = k.nutM == T(0) ? k.nutC : k.nutM * k.dx * k.dy * S + k.nutC;
  return hy < k.wet ? T(0) : nut;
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

  const T us2 = (u[e - s] + u[e]) * (u[e - s] + u[e]) + (v[e - 1] + v[e]) * (v[e - 1] + v[e]);
  const T U = std::sqrt(us2 / T(4));
  const T nM = kmin((f.mnu[e - s] + f.mnu[e] + f.mnv[e - 1] + f.mnv[e]) / T(4), k.WuManningsLimit);
  const T ustar =
      k.nUnitsFactor * k.sqrtg * U * nM / static_cast<T>(std::pow(static_cast<float>(hy), 1.0f / 6.0f));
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
VELIX_KERNEL T cell_mixing_length(const Constants& k, const T* Lm0, const T* hy, const std::int32_t* a, Idx e,
                                  Idx s) {
  if (hy[e] < k.wet) return T(0);
  T m = T(1e37);
  const Idx around[4] = {e - s, e + s, e - 1, e + 1};
  for (Idx n : around) {
    const int cn = code(a[n]);
    if (cn == 0 || cn == 255) m = kmin(m, Lm0[n]);
  }
  const T Lm = m == T(0) ? k.dx / T(2) : m + k.dx;
  return kmin(Lm, hy[e]);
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
