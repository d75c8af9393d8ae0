#pragma once
// The momentum of a face: the explicit terms and the implicit friction of one face,
// and the same over a block of faces along a row (the explicit terms of the block, then
// its friction solve pass by pass), so that both vectorise.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "velix_kernel_base_k.h"

namespace kivran::velix::kern {

// What the explicit part of a face's momentum leaves for the implicit friction.
struct FaceDrive {
  T P, vbar, n, dF, uF, formLoss, tL, tR;
};
enum FaceState { kSkipped, kDry, kDriven };

// One transverse side of a face's momentum balance: the flux g through it carries
// the blended velocity uc in (or out, kOut), and where both eddy viscosities n0 and
// n1 are positive, momentum diffuses from the neighbouring face velocity uN across
// the shallower of the depths h0 and h1. Selects rather than branches, so face
// loops vectorise; each sum is formed exactly as by the branches. kFlowing: the
// caller knows that g is not zero and that n0 and n1 are positive, so both selects
// take their sums.
template <bool kOut, bool kFlowing = false>
VELIX_KERNEL void transverse_side(T g, T uc, T n0, T n1, T h0, T h1, T uN, T uF, T dNOverDT, T& G, T& A) {
  if constexpr (kFlowing) {
    if constexpr (kOut) {
      G = G - g * T(0.5);
      A = A - g * T(0.5) * uc;
    } else {
      G = G + g * T(0.5);
      A = A + g * T(0.5) * uc;
    }
    A = A + dNOverDT * T(0.25) * kmin(h0, h1) * (uN - uF) * (n0 + n1);
    return;
  }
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

// What the explicit terms leave for the friction solve, one lane per face of a block.
// wet is 1 for a driven face and 0 for a dry one, whose rate is dryRate. The open
// routine leaves formLoss alone (it has none): the owner zeroes it once.
struct DriveBlock {
  T P[kFaceBlock], vbar[kFaceBlock], n[kFaceBlock], dF[kFaceBlock], uF[kFaceBlock];
  T formLoss[kFaceBlock], dryRate[kFaceBlock], wet[kFaceBlock];
};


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
// kFull: the face's stencil is fully wet and flowing (see full_block), so that the
// depths need no clamp, every transverse flux passes with a positive viscosity on
// both sides, and the face's own flux is not zero; each select those tests feed would
// take the same side, and leaving them out keeps the bits.
template <bool kShear, bool kFull = false>
VELIX_KERNEL void face_momentum_open(const Constants& k, const CellFields& c, const FaceFields& f, Idx e,
                                     T dt, DriveBlock& b, int q, T uLc, T uRc, T uMc, T uPc, T uLL, T uRR,
                                     T uJm, T uJp) {
  const Idx sN = f.sN, sT = f.sT;
  // Read once, outside any select: a load under a condition would keep the loop scalar.
  const T dNOverDT = f.dNOverDT, dTOverDN = f.dTOverDN;
  const Idx L = e, R = e + sN;
  const T uF = f.vel[e];
  const T hL = kFull ? c.h[L] : clamped_h(k, c.h[L]), hR = kFull ? c.h[R] : clamped_h(k, c.h[R]);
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
  auto depth = [&](Idx x) __attribute__((always_inline)) { return kFull ? h[x] : clamped_h(k, h[x]); };
  const T hLm = depth(L - sT), hRm = depth(R - sT);
  const T hLp = depth(L + sT), hRp = depth(R + sT);
  const T nL = c.nut[L], nR = c.nut[R], nLm = c.nut[L - sT], nRm = c.nut[R - sT], nLp = c.nut[L + sT],
          nRp = c.nut[R + sT];
  const T vL = oth[L], vLm = oth[L - sT], vR = oth[R], vRm = oth[R - sT];
  const T fF = f.phiN[e];
  const T fLL = f.phiN[e - sN], fRR = f.phiN[e + sN];
  const T gL = f.phiT[L], gLm = f.phiT[L - sT], gR = f.phiT[R], gRm = f.phiT[R - sT];

  // Transport of momentum.
  const T QL = (fLL + fF) * T(0.5), QR = (fRR + fF) * T(0.5);

  T G = 0, A = 0;
  transverse_side<false, kFull>(gLm, uMc, nLm, nL, hL, hLm, uJm, uF, dNOverDT, G, A);
  G += QL;
  A += QL * uLc;
  A = (kFull || nL > T(0)) ? A + hL * dTOverDN * (uLL - uF) * nL : A;
  transverse_side<true, kFull>(gL, uPc, nL, nLp, hL, hLp, uJp, uF, dNOverDT, G, A);
  transverse_side<false, kFull>(gRm, uMc, nRm, nR, hR, hRm, uJm, uF, dNOverDT, G, A);
  G -= QR;
  A -= QR * uRc;
  A = (kFull || nR > T(0)) ? A + hR * dTOverDN * (uRR - uF) * nR : A;
  transverse_side<true, kFull>(gR, uPc, nR, nRp, hR, hRp, uJp, uF, dNOverDT, G, A);

  T P = f.gOverDN * (yL - yR) + (A - G * uF) * f.invArea * invHM;
  const T vbar = (hL * (vLm + vL) + hR * (vRm + vR)) * T(0.25) * invHM;

  if constexpr (!kFull) {
    const T inertia = k.g * T(1e-6) * std::sqrt(f.dN * k.g);
    const T theta = (k.switches & sw::kDryFaceInertiaB) ? inertia : T(0);
    P = (fF == T(0) && uF * P > theta) ? T(0) : P;
  }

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
                                        int lo, int hi, T dt, DriveBlock& b, T* driven, bool open = false);

// With the viscosity's method B a face's neighbour velocities depend on the face's own
// depths, so no upwind value serves two faces: each lane forms its own (as the
// sealed-cell routine does, which gives an open lane the same bits), and row is left
// as it was.
// Lanes [n, np) are computed too (np from padded_lanes) and hold what the cells beyond
// the block give; row is written for lanes [0, n) only.
VELIX_KERNEL void open_block_momentum(const Constants& k, const CellFields& c, const FaceFields& f, Idx e0,
                                      int n, int np, T dt, DriveBlock& b, T* row, bool rowKnown, bool full) {
  if (k.switches & sw::kViscosityB) {
    T driven[kFaceBlock];
    sealed_block_momentum(k, c, f, e0, 0, n, dt, b, driven, true);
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
  auto lanes = [&](auto shear, auto along, auto fullC) __attribute__((always_inline)) {
    constexpr bool kShear = decltype(shear)::value, kFull = decltype(fullC)::value;
#pragma omp simd
    for (int q = 0; q < np; ++q) {
      const T a0 = lane[q], a1 = lane[q + 1], r0 = rowLow[q], r1 = high[q];
      const Idx e = e0 + q;
      const T uJm = f.vel[e - f.sT], uJp = f.vel[e + f.sT];
      const T uLL = f.vel[e - f.sN], uRR = f.vel[e + f.sN];
      if constexpr (decltype(along)::value)
        face_momentum_open<kShear, kFull>(k, c, f, e, dt, b, q, a0, a1, r0, r1, uLL, uRR, uJm, uJp);
      else
        face_momentum_open<kShear, kFull>(k, c, f, e, dt, b, q, r0, r1, a0, a1, uLL, uRR, uJm, uJp);
    }
  };
  if (full)
    with_flags(!shear_free(k, f), normalAlong, [&](auto shear, auto along) __attribute__((always_inline)) {
      lanes(shear, along, std::true_type{});
    });
  else
    with_flags(!shear_free(k, f), normalAlong, [&](auto shear, auto along) __attribute__((always_inline)) {
      lanes(shear, along, std::false_type{});
    });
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
// open: the caller keeps only lanes whose stencil is all ordinary (an open block's):
// their codes are all 0, so none is loaded or tested.
VELIX_KERNEL void sealed_block_momentum(const Constants& k, const CellFields& c, const FaceFields& f, Idx e0,
                                        int lo, int hi, T dt, DriveBlock& b, T* driven, bool open) {
  auto lanes = [&](auto shear, auto methodB, auto openC) __attribute__((always_inline)) {
    constexpr bool kShear = decltype(shear)::value;
    constexpr bool kMethodB = decltype(methodB)::value;
    constexpr bool kOpen = decltype(openC)::value;
    auto codeAt = [&](Idx x) __attribute__((always_inline)) { return kOpen ? 0 : code(c.a[x]); };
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
      const int aL = codeAt(L), aR = codeAt(R);
      const int aLm = codeAt(L - sT), aRm = codeAt(R - sT), aLp = codeAt(L + sT), aRp = codeAt(R + sT);
      const int aLmm = codeAt(L - 2 * sT), aRmm = codeAt(R - 2 * sT), aLpp = codeAt(L + 2 * sT),
                aRpp = codeAt(R + 2 * sT);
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
  const bool shear = !shear_free(k, f), methodB = (k.switches & sw::kViscosityB) != 0;
  if (open)
    with_flags(shear, methodB, [&](auto s, auto m) __attribute__((always_inline)) { lanes(s, m, std::true_type{}); });
  else
    with_flags(shear, methodB, [&](auto s, auto m) __attribute__((always_inline)) { lanes(s, m, std::false_type{}); });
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

}  // namespace kivran::velix::kern
