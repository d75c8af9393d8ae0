#pragma once
// Element functions of the momentum half of a step: the centre-line fluxes of a cell and
// the rate of a face velocity. Each stage takes its arrays and scalars once (a pass), then
// one call an element; the CPU loops and the kernels of the device-code module make the
// same calls.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ortis_flux_k.h"

namespace kivran::ortis::rules {

// One half of a cell side as the centre-line fluxes see it: the face's flux, its velocity
// and the velocity gradient of the neighbour beyond it.
struct Half {
  T q = 0, v = 0, g = 0;
};

// Both halves of a side and the mean depth of its distinct neighbours.
struct SideRecord {
  Half h1, h2;
  T depth = 0;
  bool none = true;
};

ORTIS_HD SideRecord side_record(Side sd, const T* flux, const T* vel, const i32* nbr, const T* grad, const T* hy) {
  SideRecord r;
  r.none = sd.s1 < 0 && sd.s2 < 0;
  auto full = [&](i32 f) { return Half{flux[f], vel[f], grad[nbr[f]]}; };
  if (sd.one() && sd.s1 >= 0) {
    const Half h = full(sd.s1);
    r.h1 = r.h2 = Half{h.q / T(2), h.v, h.g};
    r.depth = hy[nbr[sd.s1]];
    return r;
  }
  T sum = 0;
  int count = 0;
  if (sd.s1 >= 0) r.h1 = full(sd.s1), sum += hy[nbr[sd.s1]], ++count;
  if (sd.s2 >= 0) r.h2 = full(sd.s2), sum += hy[nbr[sd.s2]], ++count;
  r.depth = count ? sum / T(count) : T(0);
  return r;
}

ORTIS_HD bool one_face(Side sd) { return sd.one() && sd.s1 >= 0; }
ORTIS_HD bool two_faces(Side sd) { return !sd.one() && sd.s1 >= 0 && sd.s2 >= 0; }

// The velocity on a centre line from the two half records either side of it, upwind by the
// sign of the line's flux.
ORTIS_HD T line_velocity(T flux, const Half& lo, const Half& hi, T dx) {
  const bool pos = flux > T(0);
  const T q0 = pos ? lo.v : hi.v, qd = pos ? hi.v : lo.v;
  const T back = pos ? dx * lo.g : -(dx * hi.g);
  return upwind_blend(q0, qd, q0 - back, (lo.v + hi.v) / T(2));
}

// The arrays of one face direction for the momentum balance. "Normal" is the direction of
// the face velocity, "transverse" the other one; slot pairs are indexed along the normal
// direction's partner axis (1 lower or left, 2 upper or right).
struct MomentumFaces {
  std::size_t n;
  bool u;
  const i32 *c1, *c2;
  const T *vel, *z, *area, *rough, *wrf, *formLoss, *tau0, *tau1;
  const i32* wet;
  T* rate;
  // The cell's own slots on its high side (for the lower cell) and low side (for the upper
  // cell) of the normal direction: index 0 the lower or left half, 1 the other.
  const i32 *highSide1, *highSide2, *lowSide1, *lowSide2;
  // Transverse slot pairs below (south or west) and above (north or east) the volume.
  const i32 *below1, *below2, *above1, *above2;
  const T *transFlux, *transMomentum;
  // Centre-line fluxes: normal (volume, momentum) and transverse (volume, momentum).
  const T *n1, *n2, *nm1, *nm2, *t1, *t2, *tm1, *tm2;
  // Transverse cell gradients for the half-face shift, and the transverse cell velocity.
  const T *dhT, *dzT, *velT;
};

ORTIS_HD MomentumFaces momentum_faces(const Arrays& a, bool u, std::size_t n) {
  if (u)
    return {n, true, a.uf_c1.as<i32>(), a.uf_c2.as<i32>(),
            a.uf_u.as<T>(), a.uf_z.as<T>(), a.uf_a.as<T>(), a.uf_n.as<T>(), a.uf_wrf.as<T>(),
            a.uf_formLoss.as<T>(), a.uf_tauU0.as<T>(), a.uf_tauU1.as<T>(), a.uf_wet.as<i32>(),
            a.uf_uDot.as<T>(), a.cc_uf3.as<i32>(), a.cc_uf4.as<i32>(), a.cc_uf1.as<i32>(), a.cc_uf2.as<i32>(),
            a.cc_vf1.as<i32>(), a.cc_vf2.as<i32>(), a.cc_vf3.as<i32>(), a.cc_vf4.as<i32>(), a.vf_phv.as<T>(),
            a.vf_phvu.as<T>(), a.cc_phu1.as<T>(), a.cc_phu2.as<T>(), a.cc_phuu1.as<T>(), a.cc_phuu2.as<T>(),
            a.cc_phv1.as<T>(), a.cc_phv2.as<T>(), a.cc_phvu1.as<T>(), a.cc_phvu2.as<T>(), a.cc_dhdy.as<T>(),
            a.cc_dzdy.as<T>(), a.cc_vc.as<T>()};
  return {n, false, a.vf_c3.as<i32>(), a.vf_c4.as<i32>(),
          a.vf_v.as<T>(), a.vf_z.as<T>(), a.vf_a.as<T>(), a.vf_n.as<T>(), a.vf_wrf.as<T>(),
          a.vf_formLoss.as<T>(), a.vf_tauV0.as<T>(), a.vf_tauV1.as<T>(), a.vf_wet.as<i32>(),
          a.vf_vDot.as<T>(), a.cc_vf3.as<i32>(), a.cc_vf4.as<i32>(), a.cc_vf1.as<i32>(), a.cc_vf2.as<i32>(),
          a.cc_uf1.as<i32>(), a.cc_uf2.as<i32>(), a.cc_uf3.as<i32>(), a.cc_uf4.as<i32>(), a.uf_phu.as<T>(),
          a.uf_phuv.as<T>(), a.cc_phv1.as<T>(), a.cc_phv2.as<T>(), a.cc_phvv1.as<T>(), a.cc_phvv2.as<T>(),
          a.cc_phu1.as<T>(), a.cc_phu2.as<T>(), a.cc_phuv1.as<T>(), a.cc_phuv2.as<T>(), a.cc_dhdx.as<T>(),
          a.cc_dzdx.as<T>(), a.cc_uc.as<T>()};
}

ORTIS_HD T clamp01(T x) { return x < T(0) ? T(0) : (x > T(1) ? T(1) : x); }

// The scalars of the face rates besides those of every flux stage.
struct MomentumScalars {
  T wet, dry, g, weirC1, weirC2, shearStressH0, shearStressH1, rho, nUnitsFactor, tau0;
  int turbulenceModel;
  std::uint32_t sw;
};

// The rates of one face direction's velocities for a step of dt, with w the weight of the
// later gridded stress frame and tx the uniform surface stress along the faces' normal.
struct FaceDerivPass {
  MomentumFaces f;
  MomentumScalars o;
  T dt, w, tx, kDry;
  bool sgs, depthB, spatialWeir, external, widthLoss, inertiaB;
  const i32* bc;
  const T *h, *hy, *z, *dx, *taup;
  FaceCurves curves;
};

ORTIS_HD FaceDerivPass face_deriv_pass(const Arrays& a, const MomentumScalars& o, bool u, std::size_t n, T dt,
                                       T w, T tx) {
  const std::uint32_t swd = o.sw;
  FaceDerivPass p{momentum_faces(a, u, n), o, dt, w, tx, T(0), false, false, false, false, false, false,
                  a.cc_bc.as<i32>(), a.cc_h.as<T>(), a.cc_hy.as<T>(), a.cc_z.as<T>(), a.cc_dx.as<T>(),
                  a.cc_taup.as<T>(), FaceCurves(a, swd, u)};
  p.sgs = (swd & sw::kSgs) != 0, p.depthB = (swd & sw::kManningsDepthB) != 0;
  p.spatialWeir = (swd & sw::kSpatialWeir) != 0 && p.f.wrf, p.external = (swd & sw::kExternalStress) != 0;
  p.widthLoss = (swd & sw::kWidthFormLoss) != 0 && p.f.formLoss, p.inertiaB = (swd & sw::kDryFaceInertiaB) != 0;
  p.kDry = p.sgs ? T(0.001) : T(0.4);
  return p;
}

// No sub-grid curves, depth rule B, spatial weirs, outside stresses, width losses, dry-face
// inertia rule B or non-Newtonian flow: the common pass, built with those branches gone.
ORTIS_HD bool plain_face_pass(const FaceDerivPass& p) {
  return !p.sgs && !p.depthB && !p.spatialWeir && !p.external && !p.widthLoss && !p.inertiaB &&
         p.o.turbulenceModel != 3;
}

// What the explicit terms of a face leave for its friction solve.
struct FaceDrive {
  T u, acc, dN, vbar, nn, dxL, dxR, rate;
  i32 L, R;
};

// One cell of a face's momentum balance between two cells of one size whose sides across
// the face's normal are each one face: its code, stored water, depth, bed, size and
// transverse velocity, its two normal centre-line volume and momentum fluxes, and the
// volume and momentum fluxes of its faces below and above the volume.
struct BalanceCell {
  T bc;
  T h, hy, z, dx, velT, n1, n2, nm1, nm2, qBelow, pBelow, qAbove, pAbove;
};

// The explicit terms of such a face, with velocity u, wet flag wet, elevation zf, flow area
// and n: as face_drive gives them, in selects, so that a row of faces is one vector. 0
// (else 1) with d.rate the face's rate where that is known without the friction solve.
// The terms up to the surface stress (d.acc before the limits of dry cells, d.rate the dry
// rate).
ORTIS_HD void single_face_terms(const FaceDerivPass& p, T u, T zf, T area, T rough, const BalanceCell& cL,
                                const BalanceCell& cR, FaceDrive& d) {
  const MomentumScalars& o = p.o;
  const T dt = p.dt, tx = p.tx, wet = o.wet, dry = o.dry, g = o.g;
  const T rDry = -p.kDry * u / dt;
  const T sL = cL.h > wet ? cL.h : dry, sR = cR.h > wet ? cR.h : dry;
  const T dxL = cL.dx, dxR = cR.dx;
  const T hL = cL.hy > wet ? cL.hy : dry, hR = cR.hy > wet ? cR.hy : dry, zL = cL.z, zR = cR.z;
  const T c1 = o.weirC1, c2 = o.weirC2;
  T eL = zL + hL, eR = zR + hR;
  const T C = T(2) * (zf - kmax(zL, zR));
  {
    const bool left = eL > eR;
    const T pw = clamp01(C / (left ? hL : hR)), cw = c1 * (T(1) - pw) + c2 * pw;
    const T raised = kmax(left ? eR : eL, zf - kmax(left ? zL : zR, zf) + cw * (left ? eL : eR) + (T(1) - cw) * zf);
    eR = left ? raised : eR;
    eL = left ? eL : raised;
  }
  const T dN = (hL * sL + hR * sR) / (sL + sR);
  const T F = clamp01((std::fabs(u) / std::sqrt(g * dN) - T(1)) / T(2));
  // The control volume: mass, volume and momentum inflows.
  T Qm = cL.n1 + cL.n2, Pm = cL.nm1 + cL.nm2;
  auto transverse = [&](T q, T m, T sign) {
    const T qt = sign * q / T(2), pt = sign * m / T(2);
    Qm += qt;
    Pm += qt < T(0) ? F * u * qt + (T(1) - F) * pt : pt;
  };
  const T partL = dxL * dxL * sL / T(2), partR = dxR * dxR * sR / T(2);
  T M = partL, vSum = partL * cL.velT;
  transverse(cL.qBelow, cL.pBelow, T(1));
  transverse(cL.qAbove, cL.pAbove, T(-1));
  M += partR, vSum += partR * cR.velT;
  Qm -= cR.n1 + cR.n2, Pm -= cR.nm1 + cR.nm2;
  transverse(cR.qBelow, cR.pBelow, T(1));
  transverse(cR.qAbove, cR.pAbove, T(-1));
  const T vbar = vSum / M;
  T acc = (Pm - Qm * u) / M - g * T(2) * (eR - eL) / (dxL + dxR);
  acc = ((area == T(0)) & (u * acc > T(0))) ? T(0) : acc;
  {
    T st = tx;
    st = dN < o.shearStressH1 ? st * ((dN - o.shearStressH0) / (o.shearStressH1 - o.shearStressH0)) : st;
    acc = dN > o.shearStressH0 ? acc + st / (dN * o.rho) : acc;
  }
  d.u = u, d.acc = acc, d.dN = dN, d.vbar = vbar, d.nn = o.nUnitsFactor * rough, d.dxL = dxL, d.dxR = dxR;
  d.rate = rDry;
}

// The limits of dry cells on the acceleration, from the cells' stored water hL, hR:
// kmax(acc, rDry) beside a dry right cell, then kmin(acc, rDry) beside a dry left cell (which
// keeps rDry once the first has given it), as one select.
ORTIS_HD T dry_limits(T acc, T rDry, T hL, T hR, T wet) {
  const bool right = !(hR > wet) & !(acc > rDry), left = !(hL > wet) & !(acc < rDry);
  return (right | left) ? rDry : acc;
}

// Whether the face needs the friction solve (1, else 0 with its rate in rate): not when
// neither cell carries water (rate 0) or the face is dry (rate rDry).
ORTIS_HD T needs_friction(T bcL, T bcR, T wetFace, T rDry, T& rate) {
  auto carries = [](T code) { return (code >= T(-14)) & (code <= T(-1)); };
  const bool carriesL = carries(bcL), carriesR = carries(bcR);
  const bool still = !carriesL & !carriesR;
  rate = still ? T(0) : rDry;
  return (!still & (wetFace != T(0))) ? T(1) : T(0);
}

ORTIS_HD T single_face_drive(const FaceDerivPass& p, T u, T wetFace, T zf, T area, T rough, const BalanceCell& cL,
                             const BalanceCell& cR, FaceDrive& d) {
  single_face_terms(p, u, zf, area, rough, cL, cR, d);
  d.acc = dry_limits(d.acc, d.rate, cL.h, cR.h, p.o.wet);
  return needs_friction(cL.bc, cR.bc, wetFace, d.rate, d.rate);
}

// The explicit terms of face i: false with d.rate the face's rate where that is known
// without the friction solve, else true with d filled for it.
template <bool Plain>
ORTIS_HD bool face_drive(const FaceDerivPass& p, std::size_t i, FaceDrive& d) {
  const MomentumFaces f = p.f;
  const MomentumScalars& o = p.o;
  const T dt = p.dt, w = p.w, tx = p.tx, kDry = p.kDry, wet = o.wet, dry = o.dry, g = o.g;
  const bool sgs = !Plain && p.sgs, depthB = !Plain && p.depthB, spatialWeir = !Plain && p.spatialWeir,
             external = !Plain && p.external, inertiaB = !Plain && p.inertiaB;
  const i32* bc = p.bc;
  const T *h = p.h, *hy = p.hy, *z = p.z, *dx = p.dx;
  const FaceCurves curves = p.curves;
  const i32 L = f.c1[i], R = f.c2[i];
  const T u = f.vel[i];
  if constexpr (Plain) {
    // Two cells of one size, each with one face on its sides across the normal.
    auto one = [](const i32* a, const i32* b, i32 c) { return a[c] == b[c] && a[c] >= 0; };
    if (dx[L] == dx[R] && one(f.below1, f.below2, L) && one(f.above1, f.above2, L) && one(f.below1, f.below2, R) &&
        one(f.above1, f.above2, R)) {
      auto cell = [&](i32 c, const T* n1, const T* n2, const T* nm1, const T* nm2) {
        return BalanceCell{static_cast<T>(bc[c]), h[c], hy[c], z[c], dx[c], f.velT[c], n1[c], n2[c], nm1[c], nm2[c],
                           f.transFlux[f.below1[c]], f.transMomentum[f.below1[c]], f.transFlux[f.above1[c]],
                           f.transMomentum[f.above1[c]]};
      };
      d.L = L, d.R = R;
      return single_face_drive(p, u, static_cast<T>(f.wet[i]), f.z[i], f.area[i], f.rough[i],
                               cell(L, f.n1, f.n2, f.nm1, f.nm2), cell(R, f.n1, f.n2, f.nm1, f.nm2), d) != T(0);
    }
  }
  if (!ordinary(bc[L]) && !ordinary(bc[R])) {
    d.rate = 0;
    return false;
  }
  const T rDry = -kDry * u / dt;
  if (!f.wet[i]) {
    d.rate = rDry;
    return false;
  }
  const T sL = h[L] > wet ? h[L] : dry, sR = h[R] > wet ? h[R] : dry;
  const T dxL = dx[L], dxR = dx[R];
  T hL = hy[L], hR = hy[R], zL = z[L], zR = z[R], zf = f.z[i];
  if (sgs) zf = kmax(zf, kmax(zL, zR));
  const i32 face = static_cast<i32>(i);
  // Beside a larger cell only its quarter next to the face counts, its level shifted a
  // quarter cell along the face.
  const bool upperOfL = dxL > dxR && f.highSide2[L] == face, upperOfR = dxL < dxR && f.lowSide2[R] == face;
  if (dxL > dxR) {
    const T s = upperOfL ? dxL / T(4) : -dxL / T(4);
    hL += s * f.dhT[L], zL += s * f.dzT[L];
  } else if (dxL < dxR) {
    const T s = upperOfR ? dxR / T(4) : -dxR / T(4);
    hR += s * f.dhT[R], zR += s * f.dzT[R];
  }
  if (!(hL > wet)) hL = dry;
  if (!(hR > wet)) hR = dry;
  T c1 = o.weirC1, c2 = o.weirC2;
  if (spatialWeir) {
    c1 = kmax(T(1) - (T(1) - c1) / f.wrf[i], T(0));
    c2 = kmax(T(1) - (T(1) - c2) / f.wrf[i], T(0));
  }
  T eL = zL + hL, eR = zR + hR;
  const T C = T(2) * (zf - kmax(zL, zR));
  if (eL > eR) {
    const T p = clamp01(C / hL), cw = c1 * (T(1) - p) + c2 * p;
    eR = kmax(eR, zf - kmax(zL, zf) + cw * eL + (T(1) - cw) * zf);
  } else {
    const T p = clamp01(C / hR), cw = c1 * (T(1) - p) + c2 * p;
    eL = kmax(eL, zf - kmax(zR, zf) + cw * eR + (T(1) - cw) * zf);
  }
  T dN;
  if (sgs) {
    T H = (eL + eR) / T(2) - zf;
    if (H > wet && curves.has(i)) H = curves.friction_depth(i, H);
    const T s = u > T(0.001) ? sL : (u < T(-0.001) ? sR : (sL + sR) / T(2));
    dN = kmax(H, s);
  } else if (depthB) {
    dN = u > T(0.001) ? hL : (u < T(-0.001) ? hR : (hL + hR) / T(2));
  } else {
    dN = (hL * sL + hR * sR) / (sL + sR);
  }
  const T F = clamp01((std::fabs(u) / std::sqrt(g * dN) - T(1)) / T(2));

  // The control volume: mass, volume and momentum inflows.
  T M = 0, Qm = 0, Pm = 0, vSum = 0;
  auto transverse = [&](i32 slot, i32 partner, T sign) {
    if (slot < 0) return;
    T qt = sign * f.transFlux[slot], pt = sign * f.transMomentum[slot];
    if (partner == slot) qt /= T(2), pt /= T(2);
    Qm += qt;
    Pm += qt < T(0) ? F * u * qt + (T(1) - F) * pt : pt;
  };
  if (dxL > dxR) {
    const T part = dxL * dxL * sL / T(4);
    M = part, vSum = part * f.velT[L];
    if (upperOfL) {
      Qm = f.n2[L] + f.t2[L], Pm = f.nm2[L] + f.tm2[L];
      transverse(f.above2[L], f.above1[L], T(-1));
    } else {
      Qm = f.n1[L] - f.t2[L], Pm = f.nm1[L] - f.tm2[L];
      transverse(f.below2[L], f.below1[L], T(1));
    }
  } else {
    const T part = dxL * dxL * sL / T(2);
    M = part, vSum = part * f.velT[L];
    Qm = f.n1[L] + f.n2[L], Pm = f.nm1[L] + f.nm2[L];
    transverse(f.below2[L], f.below1[L], T(1));
    transverse(f.above2[L], f.above1[L], T(-1));
  }
  if (dxL < dxR) {
    const T part = dxR * dxR * sR / T(4);
    M += part, vSum += part * f.velT[R];
    if (upperOfR) {
      Qm -= f.n2[R] - f.t1[R], Pm -= f.nm2[R] - f.tm1[R];
      transverse(f.above1[R], f.above2[R], T(-1));
    } else {
      Qm -= f.n1[R] + f.t1[R], Pm -= f.nm1[R] + f.tm1[R];
      transverse(f.below1[R], f.below2[R], T(1));
    }
  } else {
    const T part = dxR * dxR * sR / T(2);
    M += part, vSum += part * f.velT[R];
    Qm -= f.n1[R] + f.n2[R], Pm -= f.nm1[R] + f.nm2[R];
    transverse(f.below1[R], f.below2[R], T(1));
    transverse(f.above1[R], f.above2[R], T(-1));
  }
  const T vbar = vSum / M;
  T acc = (Pm - Qm * u) / M - g * T(2) * (eR - eL) / (dxL + dxR);
  const T inertiaLimit = inertiaB ? T(1e-6) * g * std::sqrt(g * dxR) : T(0);
  if (f.area[i] == T(0) && u * acc > inertiaLimit) acc = 0;
  if (dN > o.shearStressH0) {
    T s = tx;
    if (external && f.tau0 && f.tau1) s += (T(1) - w) * f.tau0[i] + w * f.tau1[i];
    if (dN < o.shearStressH1) s *= (dN - o.shearStressH0) / (o.shearStressH1 - o.shearStressH0);
    acc += s / (dN * o.rho);
  }
  if (!(h[R] > wet)) acc = kmax(acc, rDry);
  if (!(h[L] > wet)) acc = kmin(acc, rDry);
  d.u = u, d.acc = acc, d.dN = dN, d.vbar = vbar, d.nn = o.nUnitsFactor * f.rough[i], d.dxL = dxL, d.dxR = dxR;
  d.L = L, d.R = R;
  return true;
}

template <bool Plain = false>
ORTIS_HD void face_deriv(const FaceDerivPass& p, std::size_t i) {
  const MomentumFaces f = p.f;
  const MomentumScalars& o = p.o;
  FaceDrive d;
  if (!face_drive<Plain>(p, i, d)) {
    f.rate[i] = d.rate;
    return;
  }
  const T dt = p.dt, g = o.g, u = d.u, dN = d.dN, vbar = d.vbar, nn = d.nn;
  T acc = d.acc;
  const T* taup = p.taup;
  T un;
  if (!Plain && o.turbulenceModel == 3) {
    if (o.tau0 > T(0)) {
      const T S = acc * dt + u, V = std::sqrt(S * S + vbar * vbar);
      bool moving = false;
      if (V > T(0)) {
        const T y = o.tau0 / (dN * o.rho) * S / V;
        if (S * (S - dt * y) > T(0)) acc -= y, moving = true;
      }
      if (!moving) {
        f.rate[i] = -u / dt;
        return;
      }
    }
    T tL = taup ? taup[d.L] : T(0), tR = taup ? taup[d.R] : T(0);
    if (tL == T(1)) tL = tR;
    if (tR == T(1)) tR = tL;
    const T Gf = g * std::sqrt(u * u + vbar * vbar) * nn * nn * inv_depth_4_3(dN);
    un = (acc * dt + u) / ((Gf + (tL + tR) / T(2)) * dt + T(1));
  } else {
    T Gf = g * dt * nn * nn * inv_depth_4_3(dN);
    if (!Plain && p.widthLoss) Gf += f.formLoss[i] * dt / (d.dxL + d.dxR);
    const T S = acc * dt + u;
    T U = u, W = 1;
    for (;;) {
      un = W * S / (std::sqrt(U * U + vbar * vbar) * Gf + T(1)) + (T(1) - W) * U;
      W -= T(0.05);
      if (!(std::fabs(U - un) > T(1e-5))) break;
      U = un;
    }
  }
  f.rate[i] = (un - u) / dt;
}


// The friction solve of m faces as one lane each, pass by pass: from each face's velocity
// u, S = u + acc dt, G = g dt nn^2 (times d^(-4/3) of its friction depth dN here) and
// transverse velocity vb, the new velocity x. Each lane takes the passes its face takes
// alone in face_deriv, with the same weights, and stops for good once its velocity has
// settled, so every velocity is face_deriv's to the bit.
ORTIS_HD void friction_lanes(int m, const T* S, T* G, const T* dN, const T* vb, const T* u, T* x, T* on) {
  using Count = std::conditional_t<sizeof(T) == 8, std::int64_t, std::int32_t>;
#pragma omp simd
  for (int q = 0; q < m; ++q) G[q] = G[q] * inv_depth_4_3(dN[q]), x[q] = u[q], on[q] = T(1);
  T W = 1;
  for (Count left = m; left != 0; W -= T(0.05)) {
    left = 0;
#pragma omp simd reduction(+ : left)
    for (int q = 0; q < m; ++q) {
      const T U = x[q], un = W * S[q] / (std::sqrt(U * U + vb[q] * vb[q]) * G[q] + T(1)) + (T(1) - W) * U;
      const bool active = on[q] != T(0), moved = active && std::fabs(U - un) > T(1e-5);
      x[q] = active ? un : U;
      on[q] = moved ? T(1) : T(0);
      left += moved ? Count(1) : Count(0);
    }
  }
}

// The friction solve of n lanes at once, each lane a face whose on[q] is 1 (the others keep
// x[q] = u[q]), as friction_lanes solves each.
template <int n>
ORTIS_HD void friction_lanes_of(const T* S, T* G, const T* dN, const T* vb, const T* u, T* x, T* on) {
  using Count = std::conditional_t<sizeof(T) == 8, std::int64_t, std::int32_t>;
  Count left = 0;
#pragma omp simd reduction(+ : left)
  for (int q = 0; q < n; ++q) {
    G[q] = G[q] * inv_depth_4_3(dN[q]), x[q] = u[q];
    left += on[q] != T(0) ? Count(1) : Count(0);
  }
  for (T W = 1; left != 0; W -= T(0.05)) {
    left = 0;
#pragma omp simd reduction(+ : left)
    for (int q = 0; q < n; ++q) {
      const T U = x[q], un = W * S[q] / (std::sqrt(U * U + vb[q] * vb[q]) * G[q] + T(1)) + (T(1) - W) * U;
      const bool active = on[q] != T(0), moved = active && std::fabs(U - un) > T(1e-5);
      x[q] = active ? un : U;
      on[q] = moved ? T(1) : T(0);
      left += moved ? Count(1) : Count(0);
    }
  }
}

// The viscous stress terms of a cell's centre lines: the factor K and the four stress
// gradients (anisotropic under turbulence model 2).
struct LineStress {
  T Gxx, Gxy, Gyx, Gyy, K;
  T dx;
};
template <bool Aniso>
ORTIS_HD LineStress line_stress_of(const Scalars& s, T dx, T h, T nut, T uc, T vc, T dudx, T dudy, T dvdx, T dvdy) {
  LineStress st{dudx, dvdx, dudy, dvdy, T(0.5) * dx * h * nut, dx};
  if constexpr (Aniso) {
    const T mag = std::sqrt(uc * uc + vc * vc);
    const T cx = mag > T(0) ? uc / mag : uc, cy = mag > T(0) ? vc / mag : vc;
    const T X = cx * cy * (s.nutM - s.nutC), Sx = cx * cx * s.nutM + cy * cy * s.nutC,
            Sy = cy * cy * s.nutM + cx * cx * s.nutC;
    st.Gxx = Sx * dudx + X * dudy;
    st.Gxy = Sx * dvdx + X * dvdy;
    st.Gyx = Sy * dudy + X * dudx;
    st.Gyy = X * dvdx + Sy * dvdy;
  }
  return st;
}
ORTIS_HD LineStress line_stress(const Scalars& s, T dx, T h, T nut, T uc, T vc, T dudx, T dudy, T dvdx, T dvdy) {
  return s.turbulence == 2 ? line_stress_of<true>(s, dx, h, nut, uc, vc, dudx, dudy, dvdx, dvdy)
                           : line_stress_of<false>(s, dx, h, nut, uc, vc, dudx, dudy, dvdx, dvdy);
}

// The centre-line fluxes of a cell with one face a side, from the half records of its west,
// east, south and north faces: both halves of a line carry the same volume and normal
// momentum.
struct SingleLines {
  T pu, uu, uv1, uv2, pv, vu1, vu2, vv;
};
ORTIS_HD SingleLines single_lines(const LineStress& st, const Half& w, const Half& e, const Half& so,
                                  const Half& no) {
  SingleLines l;
  l.pu = (w.q + e.q) / T(2), l.pv = (so.q + no.q) / T(2);
  const T U = line_velocity(l.pu, w, e, st.dx), V = line_velocity(l.pv, so, no, st.dx);
  l.uu = U * l.pu - st.Gxx * st.K, l.vv = V * l.pv - st.Gyy * st.K;
  l.uv1 = l.pu * (T(0.75) * so.v + T(0.25) * no.v) - st.Gxy * st.K;
  l.uv2 = l.pu * (T(0.25) * so.v + T(0.75) * no.v) - st.Gxy * st.K;
  l.vu1 = l.pv * (T(0.75) * w.v + T(0.25) * e.v) - st.Gyx * st.K;
  l.vu2 = l.pv * (T(0.25) * w.v + T(0.75) * e.v) - st.Gyx * st.K;
  return l;
}

// The twelve centre-line fluxes of a cell from the face fluxes around it.
struct InternalFluxPass {
  Scalars s;
  bool approachB;
  CellSides sides;
  const i32 *bc, *ufc1, *ufc2, *vfc3, *vfc4;
  const T *hy, *h, *dx, *nut, *uc, *vc, *dudx, *dudy, *dvdx, *dvdy, *phu, *phv, *uu, *vv;
  T *phu1, *phu2, *phuu1, *phuu2, *phuv1, *phuv2, *phv1, *phv2, *phvu1, *phvu2, *phvv1, *phvv2;
};

ORTIS_HD InternalFluxPass internal_flux_pass(const Arrays& a, const Scalars& s) {
  return {s, (s.sw & sw::kViscosityB) != 0, CellSides(a), a.cc_bc.as<i32>(), a.uf_c1.as<i32>(),
          a.uf_c2.as<i32>(), a.vf_c3.as<i32>(), a.vf_c4.as<i32>(), a.cc_hy.as<T>(), a.cc_h.as<T>(),
          a.cc_dx.as<T>(), a.cc_nut.as<T>(), a.cc_uc.as<T>(), a.cc_vc.as<T>(), a.cc_dudx.as<T>(),
          a.cc_dudy.as<T>(), a.cc_dvdx.as<T>(), a.cc_dvdy.as<T>(), a.uf_phu.as<T>(), a.vf_phv.as<T>(),
          a.uf_u.as<T>(), a.vf_v.as<T>(), a.cc_phu1.as<T>(), a.cc_phu2.as<T>(), a.cc_phuu1.as<T>(),
          a.cc_phuu2.as<T>(), a.cc_phuv1.as<T>(), a.cc_phuv2.as<T>(), a.cc_phv1.as<T>(), a.cc_phv2.as<T>(),
          a.cc_phvu1.as<T>(), a.cc_phvu2.as<T>(), a.cc_phvv1.as<T>(), a.cc_phvv2.as<T>()};
}

ORTIS_HD void internal_flux(const InternalFluxPass& p, std::size_t i) {
  const Scalars& s = p.s;
  const bool approachB = p.approachB;
  const CellSides sides = p.sides;
  const i32 *bc = p.bc, *ufc1 = p.ufc1, *ufc2 = p.ufc2, *vfc3 = p.vfc3, *vfc4 = p.vfc4;
  const T *hy = p.hy, *h = p.h, *dx = p.dx, *nut = p.nut, *uc = p.uc, *vc = p.vc, *dudx = p.dudx, *dudy = p.dudy,
          *dvdx = p.dvdx, *dvdy = p.dvdy, *phu = p.phu, *phv = p.phv, *uu = p.uu, *vv = p.vv;
  T *phu1 = p.phu1, *phu2 = p.phu2, *phuu1 = p.phuu1, *phuu2 = p.phuu2, *phuv1 = p.phuv1, *phuv2 = p.phuv2,
    *phv1 = p.phv1, *phv2 = p.phv2, *phvu1 = p.phvu1, *phvu2 = p.phvu2, *phvv1 = p.phvv1, *phvv2 = p.phvv2;
  if (!(hy[i] > s.wet)) {
    phu1[i] = phu2[i] = phuu1[i] = phuu2[i] = phuv1[i] = phuv2[i] = 0;
    phv1[i] = phv2[i] = phvu1[i] = phvu2[i] = phvv1[i] = phvv2[i] = 0;
    return;
  }
  // The viscous stresses on the centre lines.
  const LineStress st = line_stress(s, dx[i], h[i], nut[i], uc[i], vc[i], dudx[i], dudy[i], dvdx[i], dvdy[i]);
  const T K = st.K, Gxx = st.Gxx, Gxy = st.Gxy, Gyx = st.Gyx, Gyy = st.Gyy;
  // One face a side: both halves of a side hold the same record, so both halves of a
  // centre line take the same flux and velocity; the arithmetic is the general path's.
  if (!approachB && sides.plain(i)) {
    auto half = [&](i32 f, const T* flux, const T* vel, const i32* nbr, const T* grad) {
      return Half{flux[f] / T(2), vel[f], grad[nbr[f]]};
    };
    const SingleLines l = single_lines(
        st, half(sides.slot[0][i], phu, uu, ufc1, dudx),
        half(sides.slot[2][i], phu, uu, ufc2, dudx), half(sides.slot[4][i], phv, vv, vfc3, dvdy),
        half(sides.slot[6][i], phv, vv, vfc4, dvdy));
    phu1[i] = phu2[i] = l.pu;
    phuu1[i] = phuu2[i] = l.uu;
    phuv1[i] = l.uv1, phuv2[i] = l.uv2;
    phv1[i] = phv2[i] = l.pv;
    phvu1[i] = l.vu1, phvu2[i] = l.vu2;
    phvv1[i] = phvv2[i] = l.vv;
    return;
  }
  const Side sw_ = sides.west(i), se = sides.east(i), ss = sides.south(i), sn = sides.north(i);
  SideRecord W = side_record(sw_, phu, uu, ufc1, dudx, hy), E = side_record(se, phu, uu, ufc2, dudx, hy);
  SideRecord S = side_record(ss, phv, vv, vfc3, dvdy, hy), N = side_record(sn, phv, vv, vfc4, dvdy, hy);
  // A boundary or excluded cell mirrors a closed side from the one opposite.
  if (!ordinary(bc[i])) {
    if (W.none) W = E;
    else if (E.none) E = W;
    if (S.none) S = N;
    else if (N.none) N = S;
  }
  if (approachB) {
    const T own = hy[i];
    auto take = [&](Half& to, const Half& from, T depthFrom) {
      if (to.q != T(0)) return;
      to.v = own < depthFrom ? from.v * own / depthFrom : from.v;
    };
    take(W.h1, E.h1, E.depth), take(W.h2, E.h2, E.depth);
    take(E.h1, W.h1, W.depth), take(E.h2, W.h2, W.depth);
    take(S.h1, N.h1, N.depth), take(S.h2, N.h2, N.depth);
    take(N.h1, S.h1, S.depth), take(N.h2, S.h2, S.depth);
  }
  // Volume fluxes on the two halves of each centre line.
  auto halves = [](const SideRecord& lo, const SideRecord& hi, Side sLo, Side sHi, T& p1, T& p2) {
    p1 = (lo.h1.q + hi.h1.q) / T(2);
    p2 = (lo.h2.q + hi.h2.q) / T(2);
    if (one_face(sLo) && two_faces(sHi)) {
      const T d = (hi.h2.q - hi.h1.q) / T(4);
      p1 -= d, p2 += d;
    } else if (two_faces(sLo) && one_face(sHi)) {
      const T d = (lo.h2.q - lo.h1.q) / T(4);
      p1 -= d, p2 += d;
    }
  };
  T pu1, pu2, pv1, pv2;
  halves(W, E, sw_, se, pu1, pu2);
  halves(S, N, ss, sn, pv1, pv2);
  const T d = dx[i];
  const T U1 = line_velocity(pu1, W.h1, E.h1, d), U2 = line_velocity(pu2, W.h2, E.h2, d);
  const T V1 = line_velocity(pv1, S.h1, N.h1, d), V2 = line_velocity(pv2, S.h2, N.h2, d);
  phu1[i] = pu1;
  phuu1[i] = U1 * pu1 - Gxx * K;
  phuv1[i] = pu1 * (pu1 > T(0) ? T(0.75) * S.h1.v + T(0.25) * N.h1.v : T(0.75) * S.h2.v + T(0.25) * N.h2.v) -
             Gxy * K;
  phu2[i] = pu2;
  phuu2[i] = U2 * pu2 - Gxx * K;
  phuv2[i] = pu2 * (pu2 > T(0) ? T(0.25) * S.h1.v + T(0.75) * N.h1.v : T(0.25) * S.h2.v + T(0.75) * N.h2.v) -
             Gxy * K;
  phv1[i] = pv1;
  phvu1[i] = pv1 * (pv1 > T(0) ? T(0.75) * W.h1.v + T(0.25) * E.h1.v : T(0.75) * W.h2.v + T(0.25) * E.h2.v) -
             Gyx * K;
  phvv1[i] = V1 * pv1 - Gyy * K;
  phv2[i] = pv2;
  phvu2[i] = pv2 * (pv2 > T(0) ? T(0.25) * W.h1.v + T(0.75) * E.h1.v : T(0.25) * W.h2.v + T(0.75) * E.h2.v) -
             Gyx * K;
  phvv2[i] = V2 * pv2 - Gyy * K;
}

// The flow-width factor and form-loss coefficient of a layered constriction's face from the
// depth there.
struct VarFCPass {
  Arrays a;
  bool byLevel;
  T wet;
  const i32 *faces, *types;
  const T *Ls, *Ws, *Fs, *hy, *z;
};

ORTIS_HD VarFCPass var_fc_pass(const Arrays& a, std::uint32_t switches, T wet) {
  return {a, (switches & (sw::kViscosityB | sw::kManningsDepthB)) != 0, wet, a.varFCFaces.as<i32>(),
          a.varFCTypes.as<i32>(), a.varFCLevels.as<T>(), a.varFCWidths.as<T>(), a.varFCFormLosses.as<T>(),
          a.cc_hy.as<T>(), a.cc_z.as<T>()};
}

ORTIS_HD void var_fc(const VarFCPass& p, std::size_t k) {
  const Arrays& a = p.a;
  const i32 *faces = p.faces, *types = p.types;
  const T *Ls = p.Ls, *Ws = p.Ws, *Fs = p.Fs, *hy = p.hy, *z = p.z;
  const bool byLevel = p.byLevel;
  const i32 type = types[k];
  const bool u = type == 3 || type == 13 || type == 23 || type == 33 || type == 103;
  const std::size_t f = static_cast<std::size_t>(faces[k]) - 1, j = 3 * k;
  const i32 lo = (u ? a.uf_c1 : a.vf_c3).as<i32>()[f], hi = (u ? a.uf_c2 : a.vf_c4).as<i32>()[f];
  const T vel = (u ? a.uf_u : a.vf_v).as<T>()[f], zf = (u ? a.uf_z : a.vf_z).as<T>()[f];
  T d;
  if (byLevel) {
    const std::size_t into = static_cast<std::size_t>(vel > T(0) ? hi : lo);
    d = z[into] + hy[into] - zf;
  } else {
    d = hy[static_cast<std::size_t>(lo)];
  }
  T W = 1, F = 0;
  if (d > p.wet) {
    const T L0 = Ls[j], L1 = Ls[j + 1], L2 = Ls[j + 2];
    if (type >= 40) {
      if (d < L0) {
        F = Fs[j];
      } else {
        const T x = d - L0 < L1 - L0 ? (d - L0) / d : (L1 - L0) / d;
        F = Fs[j + 1] * x * std::sqrt(x) + L0 * Fs[j] / d;
      }
    } else {
      const T t2 = L1 - L0 > T(0.001) ? L1 - L0 : T(0.001), t3 = L2 - L1 > T(0.001) ? L2 - L1 : T(0.001);
      T v = d, w = 0, c = 0, b = 0;
      if (d >= L2)
        v = L0, w = t2, c = t3, b = d - L2;
      else if (d >= L1)
        v = L0, w = t2, c = d - L1;
      else if (d >= L0)
        v = L0, w = d - L0;
      W = (Ws[j] * v + Ws[j + 1] * w + Ws[j + 2] * c + b) / d;
      W = W < T(0.1) ? T(0.1) : (W > T(1) ? T(1) : W);
      T A;
      if (type <= 9) {
        A = Fs[j] + Fs[j + 2] * c / t3 + Fs[j + 1] * w / t2;
      } else if (type <= 19) {
        A = (Fs[j] * v + Fs[j + 2] * c + Fs[j + 1] * w) / d;
      } else if (type <= 29) {
        A = (Fs[j] + Fs[j + 2] * c / t3 + Fs[j + 1] * w / t2) * (v + c + w) / d;
      } else {
        const T B = Fs[j + 2] * (t3 * (T(1) - Ws[j + 2]) + t2 * (T(1) - Ws[j + 1]));
        const T x = d < L0 ? T(0) : (d >= L0 + B ? B : d - L0);
        A = (Fs[j] + (B != T(0) ? Fs[j + 1] * x / B : T(0))) * (v + x) / d;
      }
      F = A > T(0) ? A : T(0);
    }
  }
  T* width = (u ? a.uf_flowWidth : a.vf_flowWidth).as<T>();
  T* loss = (u ? a.uf_formLoss : a.vf_formLoss).as<T>();
  if (width) width[f] = W;
  if (loss) loss[f] = F;
}

}  // namespace kivran::ortis::rules
