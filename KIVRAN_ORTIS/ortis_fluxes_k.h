#pragma once
// Element functions of the flux evaluation: what each face and cell computes in the face
// depth, cell velocity, gradient and viscosity, face flux and cell rate stages. Each stage
// takes its arrays and flags once (a pass), then one call an element; the CPU loops and the
// kernels of the device-code module make the same calls.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ortis_flux_k.h"

namespace kivran::ortis::rules {

// One face direction's arrays: u-faces with their left and right cells and x gradients,
// or v-faces with the cells below and above and y gradients.
struct Faces {
  std::size_t n;
  const i32 *c1, *c2, *mat;
  const T *z, *vel, *width;
  i32* wet;
  T *area, *rough, *ph, *phNormal, *phTransverse;
  const T *dh, *cellNormal, *cellTransverse, *dTransverse, *crossNormal, *crossTransverse;
};

ORTIS_HD Faces faces_of(const Arrays& a, bool u, std::size_t n) {
  if (u)
    return {n, a.uf_c1.as<i32>(), a.uf_c2.as<i32>(), a.uf_mat.as<i32>(), a.uf_z.as<T>(), a.uf_u.as<T>(),
            a.uf_flowWidth.as<T>(), a.uf_wet.as<i32>(), a.uf_a.as<T>(), a.uf_n.as<T>(), a.uf_phu.as<T>(),
            a.uf_phuu.as<T>(), a.uf_phuv.as<T>(), a.cc_dhdx.as<T>(), a.cc_uc.as<T>(), a.cc_vc.as<T>(),
            a.cc_dvdx.as<T>(), a.cc_dudy.as<T>(), a.cc_dvdy.as<T>()};
  return {n, a.vf_c3.as<i32>(), a.vf_c4.as<i32>(), a.vf_mat.as<i32>(), a.vf_z.as<T>(), a.vf_v.as<T>(),
          a.vf_flowWidth.as<T>(), a.vf_wet.as<i32>(), a.vf_a.as<T>(), a.vf_n.as<T>(), a.vf_phv.as<T>(),
          a.vf_phvv.as<T>(), a.vf_phvu.as<T>(), a.cc_dhdy.as<T>(), a.cc_vc.as<T>(), a.cc_uc.as<T>(),
          a.cc_dudy.as<T>(), a.cc_dvdx.as<T>(), a.cc_dudx.as<T>()};
}

// Face wet state, flow area and n.
struct FaceDepthPass {
  Faces f;
  Scalars s;
  const T *z, *hy, *h, *dx, *dz;
  bool widths, depthB, griddedN, sgs, faceN;
  FaceCurves curves;
};

ORTIS_HD FaceDepthPass face_depth_pass(const Arrays& a, const Scalars& s, bool uFaces, std::size_t n) {
  FaceDepthPass p{faces_of(a, uFaces, n), s, a.cc_z.as<T>(), a.cc_hy.as<T>(), a.cc_h.as<T>(), a.cc_dx.as<T>(),
                  (uFaces ? a.cc_dzdx : a.cc_dzdy).as<T>(), false, false, false, false, false,
                  FaceCurves(a, s.sw, uFaces)};
  p.widths = (s.sw & sw::kWidthFormLoss) && p.f.width;
  p.depthB = (s.sw & sw::kManningsDepthB) != 0;
  p.griddedN = (s.sw & sw::kManningsLayer) != 0 || s.holdRoughness;
  // With sub-grid sampling the face flows on levels over its lowest point, through its
  // curve, and may take its n from its own table.
  p.sgs = (s.sw & sw::kSgs) != 0 && p.curves.on();
  p.faceN = p.sgs && (s.sw & sw::kSgsFaceN) && p.curves.z[10];
  return p;
}

// No sub-grid curves, flow widths or depth rule B: the common pass, built with those
// branches gone.
ORTIS_HD bool plain_depth_pass(const FaceDepthPass& p) { return !p.sgs && !p.widths && !p.depthB && !p.faceN; }

template <bool Plain = false>
ORTIS_HD void face_depth(const FaceDepthPass& p, std::size_t i) {
  const Faces f = p.f;
  const Scalars& s = p.s;
  const FaceCurves curves = p.curves;
  const T *z = p.z, *hy = p.hy, *h = p.h, *dx = p.dx, *dz = p.dz;
  const bool sgs = !Plain && p.sgs, widths = !Plain && p.widths, depthB = !Plain && p.depthB,
             faceN = !Plain && p.faceN;
  const i32 L = f.c1[i], R = f.c2[i];
  const T zL = z[L], zR = z[R], hL = hy[L], hR = hy[R], eL = zL + hL, eR = zR + hR;
  const T dxL = dx[L], dxR = dx[R], u = f.vel[i];
  T zf = f.z[i];
  if (sgs) zf = kmax(zf, kmin(zL, zR));
  const T sL = h[L] > s.wet ? h[L] : s.dry, sR = h[R] > s.wet ? h[R] : s.dry;
  const bool leftWet = hL > s.wet && eL > zR && eL > zf, rightWet = hR > s.wet && eR > zL && eR > zf;
  f.wet[i] = leftWet || rightWet ? 1 : 0;
  if (!f.wet[i]) {
    f.area[i] = 0;
    return;
  }
  const T hUp = u > T(0) && leftWet ? eL - zf : (u < T(0) && rightWet ? eR - zf : T(0));
  const T hAvg = (hL + hR) / T(2);
  T dN = hAvg, S = 0;
  f.area[i] = 0;
  if (hUp > T(0)) {
    T D;
    if (u > T(0) ? eR > zL : eL > zR) {
      if (sgs) {
        D = reconstruct(eL, eR, dz[L] + f.dh[L], dz[R] + f.dh[R], dxL, dxR, u) - zf;
        if (D > s.wet && curves.has(i)) D = curves.area_depth(i, D);
        if (!(D > s.wet)) D = 0;
      } else {
        D = reconstruct(hL, hR, f.dh[L], f.dh[R], dxL, dxR, u);
      }
    } else {
      D = u > T(0) ? h[L] : h[R];
    }
    if (sgs)
      D = kmax(D, T(0));
    else if (!(D > s.wet))
      D = 0;
    if (D > T(0)) {
      T W = dxL < dxR ? dxL : dxR;
      if (widths) W *= f.width[i];
      f.area[i] = (D < hUp ? D : hUp) * W;
      if (sgs) {
        T H = (eL + eR) / T(2) - zf;
        if (H > s.wet && !faceN && curves.has(i)) H = curves.friction_depth(i, H);
        const T sUp = u > T(0.001) ? sL : (u < T(-0.001) ? sR : (sL + sR) / T(2));
        dN = kmax(H, sUp);
      } else if (depthB) {
        dN = u > T(0.001) ? hL : (u < T(-0.001) ? hR : hAvg);
      } else {
        dN = (hL * sL + hR * sR) / (sL + sR);
      }
      S = T(2) * std::fabs(eR - eL) / (dxL + dxR);
    }
  }
  if (p.griddedN) return;
  f.rough[i] = faceN ? curves.mannings_n(i, dN) : roughness(s, f.mat[i], dN, S, f.rough[i]);
}

// The weight of a face slot for the cell means: every face under the first viscosity
// approach, wet faces only under the second; two faces on a side share it.
template <class Fn>
ORTIS_HD void for_side(const Side& side, const i32* wetFlags, bool approachB, Fn&& fn) {
  const i32 slots[2] = {side.s1, side.s2};
  const int count = side.one() ? 1 : 2;
  for (int k = 0; k < count; ++k) {
    const i32 fIdx = slots[k];
    if (fIdx < 0) continue;
    T w = approachB ? T(wetFlags[fIdx]) : T(1);
    if (!side.one()) w *= T(0.5);
    if (w > T(0)) fn(fIdx, w);
  }
}

// The weighted neighbour means of one side of a cell.
struct SideMeans {
  T w = 0, z = 0, hy = 0, q = 0, vel = 0, dist = 0;
};

// The cell-centred velocities from the face velocities.
struct CellUVPass {
  Scalars s;
  bool approachB;
  CellSides sides;
  const i32 *uWet, *vWet;
  const T *hy, *uu, *vv;
  T *uc, *vc;
};

ORTIS_HD CellUVPass cell_uv_pass(const Arrays& a, const Scalars& s) {
  return {s, (s.sw & sw::kViscosityB) != 0, CellSides(a), a.uf_wet.as<i32>(), a.vf_wet.as<i32>(),
          a.cc_hy.as<T>(), a.uf_u.as<T>(), a.vf_v.as<T>(), a.cc_uc.as<T>(), a.cc_vc.as<T>()};
}

ORTIS_HD void cell_uv(const CellUVPass& p, std::size_t i) {
  const T *uu = p.uu, *vv = p.vv;
  if (!(p.hy[i] > p.s.wet)) {
    p.uc[i] = p.vc[i] = 0;
    return;
  }
  const CellSides sides = p.sides;
  // Four single faces of weight 1: the sums of the general path, term for term.
  if (!p.approachB && sides.plain(i)) {
    p.uc[i] = ((T(0) + uu[sides.slot[0][i]]) + uu[sides.slot[2][i]]) * T(0.5);
    p.vc[i] = ((T(0) + vv[sides.slot[4][i]]) + vv[sides.slot[6][i]]) * T(0.5);
    return;
  }
  T su = 0, wu = 0, sv = 0, wv = 0;
  auto addU = [&](i32 f, T w) { su += w * uu[f], wu += w; };
  auto addV = [&](i32 f, T w) { sv += w * vv[f], wv += w; };
  for_side(sides.west(i), p.uWet, p.approachB, addU);
  for_side(sides.east(i), p.uWet, p.approachB, addU);
  for_side(sides.south(i), p.vWet, p.approachB, addV);
  for_side(sides.north(i), p.vWet, p.approachB, addV);
  p.uc[i] = wu > T(0) ? over(su, wu) : T(0);
  p.vc[i] = wv > T(0) ? over(sv, wv) : T(0);
}

// Cell gradients, cell n and eddy viscosity.
struct GradientsPass {
  Scalars s;
  bool approachB, griddedN;
  CellSides sides;
  const i32 *bc, *mat, *uWet, *vWet, *ufc1, *ufc2, *vfc3, *vfc4;
  const T *hy, *z, *dx, *uu, *vv, *uc, *vc, *Lm;
  T *dzdx, *dzdy, *dhdx, *dhdy, *dudx, *dudy, *dvdx, *dvdy, *n, *nut;
};

ORTIS_HD GradientsPass gradients_pass(const Arrays& a, const Scalars& s) {
  return {s, (s.sw & sw::kViscosityB) != 0, (s.sw & sw::kManningsLayer) != 0 || s.holdRoughness, CellSides(a),
          a.cc_bc.as<i32>(), a.cc_mat.as<i32>(), a.uf_wet.as<i32>(), a.vf_wet.as<i32>(), a.uf_c1.as<i32>(),
          a.uf_c2.as<i32>(), a.vf_c3.as<i32>(), a.vf_c4.as<i32>(), a.cc_hy.as<T>(), a.cc_z.as<T>(),
          a.cc_dx.as<T>(), a.uf_u.as<T>(), a.vf_v.as<T>(), a.cc_uc.as<T>(), a.cc_vc.as<T>(), a.cc_Lm.as<T>(),
          a.cc_dzdx.as<T>(), a.cc_dzdy.as<T>(), a.cc_dhdx.as<T>(), a.cc_dhdy.as<T>(), a.cc_dudx.as<T>(),
          a.cc_dudy.as<T>(), a.cc_dvdx.as<T>(), a.cc_dvdy.as<T>(), a.cc_n.as<T>(), a.cc_nut.as<T>()};
}

ORTIS_HD void gradients_and_nut(const GradientsPass& p, std::size_t i) {
  const Scalars& s = p.s;
  const bool approachB = p.approachB;
  const CellSides sides = p.sides;
  const i32 *bc = p.bc, *mat = p.mat, *uWet = p.uWet, *vWet = p.vWet;
  const T *hy = p.hy, *z = p.z, *dx = p.dx, *uc = p.uc, *vc = p.vc, *Lm = p.Lm;
  T *dzdx = p.dzdx, *dzdy = p.dzdy, *dhdx = p.dhdx, *dhdy = p.dhdy, *dudx = p.dudx, *dudy = p.dudy,
    *dvdx = p.dvdx, *dvdy = p.dvdy, *n = p.n, *nut = p.nut;
  if (!ordinary(bc[i]) || !(hy[i] > s.wet)) {
    dzdx[i] = dzdy[i] = dhdx[i] = dhdy[i] = dudx[i] = dudy[i] = dvdx[i] = dvdy[i] = nut[i] = 0;
    return;
  }
  // The neighbours across a side: left cells of the west faces, right cells of the east
  // faces, cells below the south faces and above the north faces.
  auto side = [&](Side sd, const i32* wet, const i32* nbr, const T* faceVel, const T* transverse) {
    SideMeans r;
    for_side(sd, wet, approachB, [&](i32 f, T w) {
      const i32 c = nbr[f];
      r.w += w, r.z += w * z[c], r.hy += w * hy[c], r.q += w * transverse[c], r.vel += w * faceVel[f];
      r.dist = (dx[c] + dx[i]) / T(2);
    });
    if (r.w > T(0)) r.z = over(r.z, r.w), r.hy = over(r.hy, r.w), r.q = over(r.q, r.w), r.vel = over(r.vel, r.w);
    return r;
  };
  // A side of one face of weight 1: the sums of the general path, term for term.
  auto single = [&](i32 f, const i32* nbr, const T* faceVel, const T* transverse) {
    const i32 c = nbr[f];
    SideMeans r;
    r.w = T(1), r.z = T(0) + z[c], r.hy = T(0) + hy[c], r.q = T(0) + transverse[c], r.vel = T(0) + faceVel[f];
    r.dist = (dx[c] + dx[i]) / T(2);
    return r;
  };
  // Both sides so: weights of 1 and a sum of 2, as the general path divides by them.
  auto direction1 = [&](const SideMeans& lo, const SideMeans& hi, T own, T normal, T* gz, T* gh, T* gq, T* gn) {
    auto grad = [&](T q, T qLo, T qHi) { return ((q - qLo) / lo.dist + (qHi - q) / hi.dist) * T(0.5); };
    *gz = grad(z[i], lo.z, hi.z);
    *gh = grad(hy[i], lo.hy, hi.hy);
    *gq = grad(own, lo.q, hi.q);
    *gn = ((normal - lo.vel) + (hi.vel - normal)) / (T(0.5) * dx[i] * T(2));
  };
  // One direction's gradients of z, hy and the transverse velocity, and of the normal
  // velocity from the face velocities.
  auto direction = [&](const SideMeans& lo, const SideMeans& hi, T own, T normal, T* gz, T* gh, T* gq, T* gn) {
    if (!(lo.w > T(0)) || !(hi.w > T(0))) {
      *gz = *gh = *gq = *gn = 0;
      return;
    }
    const T ws = lo.w + hi.w;
    auto grad = [&](T q, T qLo, T qHi) { return over(lo.w * (q - qLo) / lo.dist + hi.w * (qHi - q) / hi.dist, ws); };
    *gz = grad(z[i], lo.z, hi.z);
    *gh = grad(hy[i], lo.hy, hi.hy);
    *gq = grad(own, lo.q, hi.q);
    *gn = (lo.w * (normal - lo.vel) + hi.w * (hi.vel - normal)) / (T(0.5) * dx[i] * ws);
  };
  if (!approachB && sides.plain(i)) {
    direction1(single(sides.slot[0][i], p.ufc1, p.uu, vc), single(sides.slot[2][i], p.ufc2, p.uu, vc), vc[i], uc[i],
               &dzdx[i], &dhdx[i], &dvdx[i], &dudx[i]);
    direction1(single(sides.slot[4][i], p.vfc3, p.vv, uc), single(sides.slot[6][i], p.vfc4, p.vv, uc), uc[i], vc[i],
               &dzdy[i], &dhdy[i], &dudy[i], &dvdy[i]);
  } else {
    direction(side(sides.west(i), uWet, p.ufc1, p.uu, vc), side(sides.east(i), uWet, p.ufc2, p.uu, vc), vc[i],
              uc[i], &dzdx[i], &dhdx[i], &dvdx[i], &dudx[i]);
    direction(side(sides.south(i), vWet, p.vfc3, p.vv, uc), side(sides.north(i), vWet, p.vfc4, p.vv, uc), uc[i],
              vc[i], &dzdy[i], &dhdy[i], &dudy[i], &dvdy[i]);
  }
  if (!p.griddedN) {
    const float sx = static_cast<float>(dzdx[i] + dhdx[i]), sy = static_cast<float>(dzdy[i] + dhdy[i]);
    n[i] = roughness(s, mat[i], hy[i], static_cast<T>(std::sqrt(sx * sx + sy * sy)), n[i]);
  }
  const T cross = dvdx[i] + dudy[i];
  const T strain = std::sqrt(dudx[i] * dudx[i] + T(0.5) * cross * cross + dvdy[i] * dvdy[i]);
  if (s.turbulence == 0) {
    nut[i] = s.nutM * dx[i] * dx[i] * strain + s.nutC;
    return;
  }
  const float speed2 = static_cast<float>(uc[i] * uc[i] + vc[i] * vc[i]);
  const T U = static_cast<T>(std::sqrt(speed2));
  const T nLim = n[i] < s.wuLimit ? n[i] : s.wuLimit;
  const T ustar = s.nUnits * s.sqrtg * U * nLim / std::pow(hy[i], T(1) / T(6));
  T v = 0;
  if (s.turbulence == 1) {
    const T lm = Lm ? Lm[i] : T(0), pm = s.nutM * ustar * lm, q = s.nutC * strain * lm * lm;
    v = std::sqrt(pm * pm + q * q);
  } else if (s.turbulence == 2) {
    v = (Lm ? Lm[i] : T(0)) * ustar;
  } else {
    T mu = s.nutM;
    if (s.nutC != T(1)) {
      const T shear = T(2) * U / hy[i], G = shear > strain ? shear : strain;
      if (G > T(0)) mu = s.nutM * s.nutC * std::pow(G, s.nutC - T(1));
    }
    mu = mu > s.muLow ? mu : s.muLow;
    mu = mu < s.muHigh ? mu : s.muHigh;
    v = T(7) * hy[i] * ustar + mu / s.rho;
  }
  if (bc[i] != -1) v *= s.htVisc;
  nut[i] = v;
}

// The bed shear stress of a non-Newtonian flow, kept as a ratio of rho hy U in cc_taup:
// the stress whose depth-mean velocity is the cell's speed, bracketed by expanding from the
// previous ratio and interpolated linearly.
struct TauBedPass {
  Scalars s;
  T tau0;
  const T *hy, *uc, *vc;
  T* taup;
};

ORTIS_HD TauBedPass tau_bed_pass(const Arrays& a, const Scalars& s, T tau0) {
  return {s, tau0, a.cc_hy.as<T>(), a.cc_uc.as<T>(), a.cc_vc.as<T>(), a.cc_taup.as<T>()};
}

// The depth-mean velocity of a flow of depth hy under bed stress t.
ORTIS_HD T non_newtonian_velocity(const TauBedPass& p, T hy, T t) {
  const T pw = T(1) + T(1) / p.s.nutC, q = T(1) + pw, K = p.s.nutM, T0 = p.tau0;
  return std::pow(t / K, pw) * (T(1) - t / (q * (T0 + t))) * hy * K / (pw * (T0 + t));
}

ORTIS_HD void tau_bed(const TauBedPass& p, std::size_t i) {
  const T hy = p.hy[i], U = std::sqrt(p.uc[i] * p.uc[i] + p.vc[i] * p.vc[i]);
  if (!(hy > p.s.wet) || U <= T(1e-8)) {
    p.taup[i] = T(1);
    return;
  }
  const T scale = p.s.rho * hy * U;
  T t1 = p.taup[i] * scale, V1 = non_newtonian_velocity(p, hy, t1);
  T t2 = U > V1 ? t1 * T(1.25) : t1 * T(0.8), V2 = non_newtonian_velocity(p, hy, t2);
  auto report = [&](const char* what) {
    printf("%s at i = %i, hy = %g, Uave = %g, taup1 = %g, U1 = %g, taup2 = %g, U2 = %g\n", what,
           static_cast<int>(i), static_cast<double>(hy), static_cast<double>(U), static_cast<double>(t1),
           static_cast<double>(V1), static_cast<double>(t2), static_cast<double>(V2));
  };
  for (int expansions = 0; (V1 - U) * (V2 - U) > T(0); ++expansions) {
    if (expansions == 1000) {
      report("Failed to bracket taup");
      p.taup[i] = T(1);
      return;
    }
    t1 = t2, V1 = V2;
    t2 = U > V2 ? t2 * T(1.25) : t2 * T(0.8);
    V2 = non_newtonian_velocity(p, hy, t2);
  }
  T t = t2;
  if (V2 != V1)
    t = (t1 * (V2 - U) - t2 * (V1 - U)) / (V2 - V1);
  else
    report("Newton-Raphson not possible");
  p.taup[i] = t / scale;
}

// Volume and momentum fluxes through a face.
struct FaceFluxPass {
  Faces f;
  Scalars s;
  const T *h, *dx, *nut;
  const i32* bc;
};

ORTIS_HD FaceFluxPass face_flux_pass(const Arrays& a, const Scalars& s, bool u, std::size_t n) {
  return {faces_of(a, u, n), s, a.cc_h.as<T>(), a.cc_dx.as<T>(), a.cc_nut.as<T>(), a.cc_bc.as<i32>()};
}

ORTIS_HD void face_flux(const FaceFluxPass& p, std::size_t i) {
  const Faces f = p.f;
  const Scalars& s = p.s;
  const T *h = p.h, *dx = p.dx, *nut = p.nut;
  const i32* bc = p.bc;
  if (!(f.area[i] > T(0))) {
    f.ph[i] = f.phNormal[i] = f.phTransverse[i] = 0;
    return;
  }
  const i32 L = f.c1[i], R = f.c2[i];
  const bool oL = ordinary(bc[L]), oR = ordinary(bc[R]);
  // Next to a boundary-graph or excluded cell only the ordinary cell's viscosity counts.
  const T nu = oL != oR ? (oL ? nut[L] : nut[R]) : (nut[L] + nut[R]) / T(2);
  const T dxL = dx[L], dxR = dx[R], hMin = h[L] < h[R] ? h[L] : h[R];
  const T Av0 = (dxL < dxR ? dxL : dxR) * hMin, Av = Av0 > T(0) ? Av0 : T(0), I = (dxL + dxR) / T(2);
  const T u = f.vel[i];
  const T vF =
      reconstruct(f.cellTransverse[L], f.cellTransverse[R], f.dTransverse[L], f.dTransverse[R], dxL, dxR, u);
  const T q = f.area[i] * u;
  f.ph[i] = q;
  const T dN = (f.cellNormal[R] - f.cellNormal[L]) / I, dT = (f.cellTransverse[R] - f.cellTransverse[L]) / I;
  if (s.turbulence == 2) {
    const T mag = std::sqrt(u * u + vF * vF);
    const T cx = mag > T(0) ? u / mag : u, cy = mag > T(0) ? vF / mag : vF;
    const T S = cx * cx * s.nutM + cy * cy * s.nutC, X = cx * cy * (s.nutM - s.nutC) / T(2);
    f.phNormal[i] = u * q - nu * Av * (S * dN + X * (f.crossNormal[L] + f.crossNormal[R]));
    f.phTransverse[i] = vF * q - nu * Av * (S * dT + X * (f.crossTransverse[L] + f.crossTransverse[R]));
  } else {
    f.phNormal[i] = u * q - nu * Av * dN;
    f.phTransverse[i] = vF * q - nu * Av * dT;
  }
}

// The rate of change of a cell's stored water; with the mass balance on, the cell's
// source, loss or boundary exchange as one value in one group (-1 none).
struct CellDerivPass {
  Scalars s;
  bool infiltration, factors;
  CellSides sides;
  const i32* bc;
  const T *hy, *dx, *rf, *sa, *ir, *sx, *area, *phu, *phv;
  T* hDot;
};

ORTIS_HD CellDerivPass cell_deriv_pass(const Arrays& a, const Scalars& s) {
  return {s, (s.sw & sw::kInfiltration) != 0, (s.sw & sw::kWidthFormLoss) != 0, CellSides(a), a.cc_bc.as<i32>(),
          a.cc_hy.as<T>(), a.cc_dx.as<T>(), a.cc_rf.as<T>(), a.cc_sa.as<T>(), a.cc_ir.as<T>(), a.cc_sx.as<T>(),
          a.cc_areaFactor.as<T>(), a.uf_phu.as<T>(), a.vf_phv.as<T>(), a.cc_hDot.as<T>()};
}

ORTIS_HD void cell_deriv(const CellDerivPass& p, std::size_t i, int* group, float* value) {
  const Scalars& s = p.s;
  const T *hy = p.hy, *rf = p.rf, *sa = p.sa, *ir = p.ir, *sx = p.sx, *area = p.area;
  const T af = p.factors && area ? area[i] : T(1);
  const T r = solvers::cell_source_rate(hy[i] > s.wet, rf ? rf[i] : T(0), sa ? sa[i] : T(0),
                                        p.infiltration && ir ? af * ir[i] : T(0));
  // Net inflow over the distinct faces of each side.
  T Q = 0;
  auto add = [&](Side sd, const T* ph, T sign) {
    if (sd.s1 >= 0) Q += sign * ph[sd.s1];
    if (!sd.one() && sd.s2 >= 0) Q += sign * ph[sd.s2];
  };
  add(p.sides.west(i), p.phu, T(1));
  add(p.sides.south(i), p.phv, T(1));
  add(p.sides.east(i), p.phu, T(-1));
  add(p.sides.north(i), p.phv, T(-1));
  const T A = p.dx[i] * p.dx[i];
  *group = -1;
  *value = 0;
  const i32 code = p.bc[i];
  {
    const T v = ordinary(code) ? r * A : Q;
    const int base = ordinary(code) ? 0 : code >= 0 ? 2 : code == -15 ? 4 : code == -16 ? 6 : -1;
    if (base >= 0) {
      // Sources in 0, losses in 1; what flows into a boundary cell leaves the model
      // (group base + 1), what flows out of it enters the model (base).
      const bool positive = v >= T(0);
      if (ordinary(code))
        *group = positive ? 0 : 1, *value = static_cast<float>(positive ? v : -v);
      else if (v > T(0))
        *group = base + 1, *value = static_cast<float>(v);
      else if (v < T(0))
        *group = base, *value = static_cast<float>(-v);
    }
  }
  if (!ordinary(code)) {
    p.hDot[i] = 0;
    return;
  }
  p.hDot[i] = (r + Q / A + (sx ? sx[i] : T(0))) / af;
}

// The mixing length of a cell: the distance to the nearest dry cell, wall or mesh edge,
// from the lengths of the previous call (Lm0), capped by the depth.
struct MixingLengthPass {
  Scalars s;
  bool approachB;
  CellSides sides;
  const i32 *bc, *uWet, *vWet, *ufc1, *ufc2, *vfc3, *vfc4;
  const T *hy, *dx, *Lm0;
  T* Lm;
};

ORTIS_HD MixingLengthPass mixing_length_pass(const Arrays& a, const Scalars& s) {
  return {s, (s.sw & sw::kViscosityB) != 0, CellSides(a), a.cc_bc.as<i32>(), a.uf_wet.as<i32>(),
          a.vf_wet.as<i32>(), a.uf_c1.as<i32>(), a.uf_c2.as<i32>(), a.vf_c3.as<i32>(), a.vf_c4.as<i32>(),
          a.cc_hy.as<T>(), a.cc_dx.as<T>(), a.cc_Lm0.as<T>(), a.cc_Lm.as<T>()};
}

ORTIS_HD void mixing_length(const MixingLengthPass& p, std::size_t i) {
  const Scalars& s = p.s;
  const bool approachB = p.approachB;
  const CellSides sides = p.sides;
  const i32 *bc = p.bc, *uWet = p.uWet, *vWet = p.vWet, *ufc1 = p.ufc1, *ufc2 = p.ufc2, *vfc3 = p.vfc3,
            *vfc4 = p.vfc4;
  const T *hy = p.hy, *dx = p.dx, *Lm0 = p.Lm0;
  T* Lm = p.Lm;
  T L = hy[i];
  if (ordinary(bc[i]) && hy[i] > s.wet) {
    const T half = dx[i] / T(2);
    auto offer = [&](T v) { L = v < L ? v : L; };
    auto side = [&](Side sd, const i32* wet, const i32* nbr) {
      const i32 slots[2] = {sd.s1, sd.s2};
      for (int k = 0; k < (sd.one() ? 1 : 2); ++k) {
        const i32 f = slots[k];
        if (f < 0) {
          offer(half);
          continue;
        }
        if (approachB && !wet[f]) {
          offer(half);
          continue;
        }
        const i32 c = nbr[f];
        offer(Lm0[c] > s.wet ? (dx[c] + dx[i]) / T(2) + Lm0[c] : half);
      }
    };
    side(sides.west(i), uWet, ufc1);
    side(sides.east(i), uWet, ufc2);
    side(sides.south(i), vWet, vfc3);
    side(sides.north(i), vWet, vfc4);
  }
  Lm[i] = L;
}

}  // namespace kivran::ortis::rules
