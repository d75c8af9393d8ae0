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

// The cell values a face's depth reads: of its left (lower) and right (upper) cell the bed,
// the depth above it, the stored water, the size and the gradients of depth and bed along
// the face's normal.
struct DepthCells {
  T zL, zR, hL, hR, sL, sR, dxL, dxR, dhL, dhR, dzL, dzR;
};

// A face's flow area, the friction depth and slope its n is taken at, and its wet state (1
// wet, 0 dry: a number, so that a row of faces stays one vector).
struct DepthResult {
  T area, dN, S, wet;
};

// Face i with velocity u, elevation zf and flow-width factor width over its two cells c.
// The plain pass is written in selects, so that a row of faces is one vector.
template <bool Plain>
ORTIS_HD DepthResult face_depth_values(const FaceDepthPass& p, std::size_t i, T u, T zf, T width,
                                       const DepthCells& c) {
  const Scalars& s = p.s;
  DepthResult r;
  const T eL = c.zL + c.hL, eR = c.zR + c.hR;
  const T sL = c.sL > s.wet ? c.sL : s.dry, sR = c.sR > s.wet ? c.sR : s.dry;
  if constexpr (Plain) {
    const bool leftWet = (c.hL > s.wet) & (eL > c.zR) & (eL > zf), rightWet = (c.hR > s.wet) & (eR > c.zL) & (eR > zf);
    // Each test below as one mask of comparisons: the upstream head above 0, and the flow
    // depth (0 unless above the wet depth) above 0.
    const bool fromLeft = (u > T(0)) & leftWet, fromRight = !fromLeft & (u < T(0)) & rightWet;
    const T hUp = fromLeft ? eL - zf : (fromRight ? eR - zf : T(0));
    const bool head = (fromLeft & (eL - zf > T(0))) | (fromRight & (eR - zf > T(0)));
    const T hAvg = (c.hL + c.hR) / T(2);
    const T Dr = reconstruct(c.hL, c.hR, c.dhL, c.dhR, c.dxL, c.dxR, u);
    const bool pos = u > T(0), reach = (pos & (eR > c.zL)) | (!pos & (eL > c.zR));
    const T D = reach ? Dr : (pos ? c.sL : c.sR);
    const bool flowing = head & (D > s.wet) & (D > T(0));
    const T W = c.dxL < c.dxR ? c.dxL : c.dxR;
    const bool wet = leftWet | rightWet;
    r.wet = wet ? T(1) : T(0);
    r.area = (wet & flowing) ? (D < hUp ? D : hUp) * W : T(0);
    r.dN = flowing ? (c.hL * sL + c.hR * sR) / (sL + sR) : hAvg;
    r.S = flowing ? T(2) * std::fabs(eR - eL) / (c.dxL + c.dxR) : T(0);
    return r;
  } else {
    const FaceCurves curves = p.curves;
    const bool sgs = p.sgs, widths = p.widths, depthB = p.depthB, faceN = p.faceN;
    const T zL = c.zL, zR = c.zR, hL = c.hL, hR = c.hR, dxL = c.dxL, dxR = c.dxR;
    if (sgs) zf = kmax(zf, kmin(zL, zR));
    const bool leftWet = hL > s.wet && eL > zR && eL > zf, rightWet = hR > s.wet && eR > zL && eR > zf;
    r.wet = leftWet || rightWet ? T(1) : T(0);
    r.area = 0, r.dN = 0, r.S = 0;
    if (r.wet == T(0)) return r;
    const T hUp = u > T(0) && leftWet ? eL - zf : (u < T(0) && rightWet ? eR - zf : T(0));
    const T hAvg = (hL + hR) / T(2);
    T dN = hAvg, S = 0;
    if (hUp > T(0)) {
      T D;
      if (u > T(0) ? eR > zL : eL > zR) {
        if (sgs) {
          D = reconstruct(eL, eR, c.dzL + c.dhL, c.dzR + c.dhR, dxL, dxR, u) - zf;
          if (D > s.wet && curves.has(i)) D = curves.area_depth(i, D);
          if (!(D > s.wet)) D = 0;
        } else {
          D = reconstruct(hL, hR, c.dhL, c.dhR, dxL, dxR, u);
        }
      } else {
        D = u > T(0) ? c.sL : c.sR;
      }
      if (sgs)
        D = kmax(D, T(0));
      else if (!(D > s.wet))
        D = 0;
      if (D > T(0)) {
        T W = dxL < dxR ? dxL : dxR;
        if (widths) W *= width;
        r.area = (D < hUp ? D : hUp) * W;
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
    r.dN = dN, r.S = S;
    return r;
  }
}

// The n of a wet face from its friction depth and slope (a dry face keeps its n).
ORTIS_HD void face_roughness(const FaceDepthPass& p, std::size_t i, const DepthResult& r) {
  if (r.wet == T(0) || p.griddedN) return;
  const Faces f = p.f;
  f.rough[i] = p.faceN ? p.curves.mannings_n(i, r.dN) : roughness(p.s, f.mat[i], r.dN, r.S, f.rough[i]);
}

// Face i between cells L and R (its own two cells; a block sweep names them by their slots).
template <bool Plain = false>
ORTIS_HD void face_depth_between(const FaceDepthPass& p, std::size_t i, i32 L, i32 R) {
  const Faces f = p.f;
  const DepthCells c{p.z[L],  p.z[R],  p.hy[L],   p.hy[R],   p.h[L],     p.h[R],
                     p.dx[L], p.dx[R], f.dh[L], f.dh[R], p.dz[L], p.dz[R]};
  const DepthResult r = face_depth_values<Plain>(p, i, f.vel[i], f.z[i], p.widths ? f.width[i] : T(1), c);
  f.wet[i] = r.wet != T(0) ? 1 : 0;
  f.area[i] = r.area;
  face_roughness(p, i, r);
}

template <bool Plain = false>
ORTIS_HD void face_depth(const FaceDepthPass& p, std::size_t i) {
  face_depth_between<Plain>(p, i, p.f.c1[i], p.f.c2[i]);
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

// The mean of the face velocities of a cell with one face a side, as the weighted sums
// give it term for term.
ORTIS_HD T single_mean(T lo, T hi) { return ((T(0) + lo) + hi) * T(0.5); }

ORTIS_HD void cell_uv(const CellUVPass& p, std::size_t i) {
  const T *uu = p.uu, *vv = p.vv;
  if (!(p.hy[i] > p.s.wet)) {
    p.uc[i] = p.vc[i] = 0;
    return;
  }
  const CellSides sides = p.sides;
  // Four single faces of weight 1: the sums of the general path, term for term.
  if (!p.approachB && sides.plain(i)) {
    p.uc[i] = single_mean(uu[sides.slot[0][i]], uu[sides.slot[2][i]]);
    p.vc[i] = single_mean(vv[sides.slot[4][i]], vv[sides.slot[6][i]]);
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

// One direction's gradients of a cell with one face a side (weights of 1 and a sum of 2,
// as the general path divides by them): from the cell's own bed, depth, transverse and
// normal velocities, and across its low and high side the neighbour's bed, depth,
// transverse velocity and size and the face's velocity.
struct SingleSide {
  T z, hy, q, vel, dx;
};
struct Gradients {
  T z, h, q, n;
};
ORTIS_HD T single_gradient(T q, T qLo, T qHi, T loDist, T hiDist) {
  return ((q - (T(0) + qLo)) / loDist + ((T(0) + qHi) - q) / hiDist) * T(0.5);
}
ORTIS_HD Gradients single_gradients(T z, T hy, T own, T normal, T dx, SingleSide lo, SingleSide hi) {
  const T loDist = (lo.dx + dx) / T(2), hiDist = (hi.dx + dx) / T(2);
  Gradients g;
  g.z = single_gradient(z, lo.z, hi.z, loDist, hiDist);
  g.h = single_gradient(hy, lo.hy, hi.hy, loDist, hiDist);
  g.q = single_gradient(own, lo.q, hi.q, loDist, hiDist);
  g.n = ((normal - (T(0) + lo.vel)) + ((T(0) + hi.vel) - normal)) / (T(0.5) * dx * T(2));
  return g;
}

// Whether a cell has gradients and a viscosity: an ordinary or ring cell holding water.
ORTIS_HD bool moving_cell(T wet, i32 code, T hy) { return (code >= -14) & (code <= -1) & (hy > wet); }

// The strain rate of a cell's velocity gradients.
ORTIS_HD T strain_rate(T dudx, T dudy, T dvdx, T dvdy) {
  const T cross = dvdx + dudy;
  return std::sqrt(dudx * dudx + T(0.5) * cross * cross + dvdy * dvdy);
}
// The Smagorinsky viscosity of a cell of side dx at a strain rate.
ORTIS_HD T smagorinsky_nut(const Scalars& s, T dx, T strain) { return s.nutM * dx * dx * strain + s.nutC; }

// The cell's n and eddy viscosity from its gradients (a cell that is not moving_cell has
// none).
ORTIS_HD void cell_n_and_nut(const GradientsPass& p, std::size_t i, T dzdx, T dzdy, T dhdx, T dhdy, T dudx, T dudy,
                             T dvdx, T dvdy) {
  const Scalars& s = p.s;
  const T hy = p.hy[i], dx = p.dx[i], uc = p.uc[i], vc = p.vc[i];
  T* n = p.n;
  if (!p.griddedN) {
    const float sx = static_cast<float>(dzdx + dhdx), sy = static_cast<float>(dzdy + dhdy);
    n[i] = roughness(s, p.mat[i], hy, static_cast<T>(std::sqrt(sx * sx + sy * sy)), n[i]);
  }
  const T strain = strain_rate(dudx, dudy, dvdx, dvdy);
  if (s.turbulence == 0) {
    p.nut[i] = smagorinsky_nut(s, dx, strain);
    return;
  }
  const float speed2 = static_cast<float>(uc * uc + vc * vc);
  const T U = static_cast<T>(std::sqrt(speed2));
  const T nLim = n[i] < s.wuLimit ? n[i] : s.wuLimit;
  const T ustar = s.nUnits * s.sqrtg * U * nLim / std::pow(hy, T(1) / T(6));
  const T* Lm = p.Lm;
  T v = 0;
  if (s.turbulence == 1) {
    const T lm = Lm ? Lm[i] : T(0), pm = s.nutM * ustar * lm, q = s.nutC * strain * lm * lm;
    v = std::sqrt(pm * pm + q * q);
  } else if (s.turbulence == 2) {
    v = (Lm ? Lm[i] : T(0)) * ustar;
  } else {
    T mu = s.nutM;
    if (s.nutC != T(1)) {
      const T shear = T(2) * U / hy, G = shear > strain ? shear : strain;
      if (G > T(0)) mu = s.nutM * s.nutC * std::pow(G, s.nutC - T(1));
    }
    mu = mu > s.muLow ? mu : s.muLow;
    mu = mu < s.muHigh ? mu : s.muHigh;
    v = T(7) * hy * ustar + mu / s.rho;
  }
  if (p.bc[i] != -1) v *= s.htVisc;
  p.nut[i] = v;
}

ORTIS_HD void gradients_and_nut(const GradientsPass& p, std::size_t i) {
  const Scalars& s = p.s;
  const bool approachB = p.approachB;
  const CellSides sides = p.sides;
  const i32 *bc = p.bc, *uWet = p.uWet, *vWet = p.vWet;
  const T *hy = p.hy, *z = p.z, *dx = p.dx, *uc = p.uc, *vc = p.vc;
  T *dzdx = p.dzdx, *dzdy = p.dzdy, *dhdx = p.dhdx, *dhdy = p.dhdy, *dudx = p.dudx, *dudy = p.dudy,
    *dvdx = p.dvdx, *dvdy = p.dvdy, *nut = p.nut;
  if (!moving_cell(s.wet, bc[i], hy[i])) {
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
    // One face a side of weight 1.
    auto single = [&](i32 f, const i32* nbr, const T* faceVel, const T* transverse) {
      const i32 c = nbr[f];
      return SingleSide{z[c], hy[c], transverse[c], faceVel[f], dx[c]};
    };
    const Gradients gx = single_gradients(z[i], hy[i], vc[i], uc[i], dx[i], single(sides.slot[0][i], p.ufc1, p.uu, vc),
                                          single(sides.slot[2][i], p.ufc2, p.uu, vc));
    const Gradients gy = single_gradients(z[i], hy[i], uc[i], vc[i], dx[i], single(sides.slot[4][i], p.vfc3, p.vv, uc),
                                          single(sides.slot[6][i], p.vfc4, p.vv, uc));
    dzdx[i] = gx.z, dhdx[i] = gx.h, dvdx[i] = gx.q, dudx[i] = gx.n;
    dzdy[i] = gy.z, dhdy[i] = gy.h, dudy[i] = gy.q, dvdy[i] = gy.n;
  } else {
    direction(side(sides.west(i), uWet, p.ufc1, p.uu, vc), side(sides.east(i), uWet, p.ufc2, p.uu, vc), vc[i],
              uc[i], &dzdx[i], &dhdx[i], &dvdx[i], &dudx[i]);
    direction(side(sides.south(i), vWet, p.vfc3, p.vv, uc), side(sides.north(i), vWet, p.vfc4, p.vv, uc), uc[i],
              vc[i], &dzdy[i], &dhdy[i], &dudy[i], &dvdy[i]);
  }
  cell_n_and_nut(p, i, dzdx[i], dzdy[i], dhdx[i], dhdy[i], dudx[i], dudy[i], dvdx[i], dvdy[i]);
}

// The bed shear stress of a non-Newtonian flow, kept as a ratio of rho hy U in cc_taup:
// the stress whose depth-mean velocity is the cell's speed, bracketed by expanding from the
// previous ratio and interpolated linearly.
struct TauBedPass {
  Scalars s;
  T tau0;
  const T *hy, *uc, *vc;
  T* taup;
  const i32* meshCells;  // the mesh's number of each cell for the messages (none: its own)
};

ORTIS_HD TauBedPass tau_bed_pass(const Arrays& a, const Scalars& s, T tau0, const i32* meshCells = nullptr) {
  return {s, tau0, a.cc_hy.as<T>(), a.cc_uc.as<T>(), a.cc_vc.as<T>(), a.cc_taup.as<T>(), meshCells};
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
           p.meshCells ? static_cast<int>(p.meshCells[i]) : static_cast<int>(i), static_cast<double>(hy), static_cast<double>(U), static_cast<double>(t1),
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

// The cell values a face's fluxes read, of its left (lower) and right (upper) cell: codes,
// viscosities, sizes, stored water, the transverse velocity and its gradient along the
// normal, the normal velocity, and the cross gradients of both velocities.
struct FluxCells {
  i32 bcL, bcR;
  T nutL, nutR, dxL, dxR, hL, hR, tL, tR, gL, gR, nL, nR, xnL, xnR, xtL, xtR;
};
struct FluxResult {
  T ph, normal, transverse;
};

// Fluxes through a face of flow area `area` and velocity u; a face without flow area has
// none. Written in selects, so that a row of faces is one vector.
template <bool Aniso>
ORTIS_HD FluxResult face_flux_values_of(const Scalars& s, T area, T u, const FluxCells& c) {
  const bool oL = ordinary(c.bcL), oR = ordinary(c.bcR);
  // Next to a boundary-graph or excluded cell only the ordinary cell's viscosity counts.
  const T nu = oL != oR ? (oL ? c.nutL : c.nutR) : (c.nutL + c.nutR) / T(2);
  const T dxL = c.dxL, dxR = c.dxR, hMin = c.hL < c.hR ? c.hL : c.hR;
  const T Av0 = (dxL < dxR ? dxL : dxR) * hMin, Av = Av0 > T(0) ? Av0 : T(0), I = (dxL + dxR) / T(2);
  const T vF = reconstruct(c.tL, c.tR, c.gL, c.gR, dxL, dxR, u);
  const T q = area * u;
  const T dN = (c.nR - c.nL) / I, dT = (c.tR - c.tL) / I;
  FluxResult r;
  if constexpr (Aniso) {
    const T mag = std::sqrt(u * u + vF * vF);
    const T cx = mag > T(0) ? u / mag : u, cy = mag > T(0) ? vF / mag : vF;
    const T S = cx * cx * s.nutM + cy * cy * s.nutC, X = cx * cy * (s.nutM - s.nutC) / T(2);
    r.normal = u * q - nu * Av * (S * dN + X * (c.xnL + c.xnR));
    r.transverse = vF * q - nu * Av * (S * dT + X * (c.xtL + c.xtR));
  } else {
    r.normal = u * q - nu * Av * dN;
    r.transverse = vF * q - nu * Av * dT;
  }
  const bool flows = area > T(0);
  r.ph = flows ? q : T(0);
  r.normal = flows ? r.normal : T(0);
  r.transverse = flows ? r.transverse : T(0);
  return r;
}
ORTIS_HD FluxResult face_flux_values(const Scalars& s, T area, T u, const FluxCells& c) {
  return s.turbulence == 2 ? face_flux_values_of<true>(s, area, u, c) : face_flux_values_of<false>(s, area, u, c);
}

// Face i between cells L and R, as face_depth_between.
ORTIS_HD void face_flux_between(const FaceFluxPass& p, std::size_t i, i32 L, i32 R) {
  const Faces f = p.f;
  const FluxCells c{p.bc[L],
                    p.bc[R],
                    p.nut[L],
                    p.nut[R],
                    p.dx[L],
                    p.dx[R],
                    p.h[L],
                    p.h[R],
                    f.cellTransverse[L],
                    f.cellTransverse[R],
                    f.dTransverse[L],
                    f.dTransverse[R],
                    f.cellNormal[L],
                    f.cellNormal[R],
                    f.crossNormal[L],
                    f.crossNormal[R],
                    f.crossTransverse[L],
                    f.crossTransverse[R]};
  const FluxResult r = face_flux_values(p.s, f.area[i], f.vel[i], c);
  f.ph[i] = r.ph, f.phNormal[i] = r.normal, f.phTransverse[i] = r.transverse;
}

ORTIS_HD void face_flux(const FaceFluxPass& p, std::size_t i) { face_flux_between(p, i, p.f.c1[i], p.f.c2[i]); }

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

// The net inflow of a cell with one face a side, as the sums over its sides give it.
ORTIS_HD T single_inflow(T west, T south, T east, T north) {
  return (((T(0) + T(1) * west) + T(1) * south) + T(-1) * east) + T(-1) * north;
}

// The rate of cell i from its net inflow Q.
ORTIS_HD void cell_rate(const CellDerivPass& p, std::size_t i, T Q, int* group, float* value) {
  const Scalars& s = p.s;
  const T *hy = p.hy, *rf = p.rf, *sa = p.sa, *ir = p.ir, *sx = p.sx, *area = p.area;
  const T af = p.factors && area ? area[i] : T(1);
  const T r = solvers::cell_source_rate(hy[i] > s.wet, rf ? rf[i] : T(0), sa ? sa[i] : T(0),
                                        p.infiltration && ir ? af * ir[i] : T(0));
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

ORTIS_HD void cell_deriv(const CellDerivPass& p, std::size_t i, int* group, float* value) {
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
  cell_rate(p, i, Q, group, value);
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
