#include "ortis_fluxes.h"

#include <cmath>
#include <cstdint>

#include <vector>

#include "ortis_flux_rules.h"
#include "ortis_momentum.h"

namespace kivran::ortis {

namespace {

using namespace rules;

// One face direction's arrays: u-faces with their left and right cells and x gradients,
// or v-faces with the cells below and above and y gradients.
struct Faces {
  std::size_t n;
  Kernel depthKernel, fluxKernel;
  const i32 *c1, *c2, *mat;
  const T *z, *vel, *width;
  i32* wet;
  T *area, *rough, *ph, *phNormal, *phTransverse;
  const T *dh, *cellNormal, *cellTransverse, *dTransverse, *crossNormal, *crossTransverse;
};

Faces faces(bool u) {
  Model& m = solver().m;
  Arrays& a = m.a;
  if (u)
    return {static_cast<std::size_t>(m.o.nUFaces), k_calcUFaceDepth, k_calcUFaceFluxes, a.uf_c1.as<i32>(),
            a.uf_c2.as<i32>(), a.uf_mat.as<i32>(), a.uf_z.as<T>(), a.uf_u.as<T>(), a.uf_flowWidth.as<T>(),
            a.uf_wet.as<i32>(), a.uf_a.as<T>(), a.uf_n.as<T>(), a.uf_phu.as<T>(), a.uf_phuu.as<T>(),
            a.uf_phuv.as<T>(), a.cc_dhdx.as<T>(), a.cc_uc.as<T>(), a.cc_vc.as<T>(), a.cc_dvdx.as<T>(),
            a.cc_dudy.as<T>(), a.cc_dvdy.as<T>()};
  return {static_cast<std::size_t>(m.o.nVFaces), k_calcVFaceDepth, k_calcVFaceFluxes, a.vf_c3.as<i32>(),
          a.vf_c4.as<i32>(), a.vf_mat.as<i32>(), a.vf_z.as<T>(), a.vf_v.as<T>(), a.vf_flowWidth.as<T>(),
          a.vf_wet.as<i32>(), a.vf_a.as<T>(), a.vf_n.as<T>(), a.vf_phv.as<T>(), a.vf_phvv.as<T>(),
          a.vf_phvu.as<T>(), a.cc_dhdy.as<T>(), a.cc_vc.as<T>(), a.cc_uc.as<T>(), a.cc_dudy.as<T>(),
          a.cc_dvdx.as<T>(), a.cc_dudx.as<T>()};
}

void face_depths(const Faces& f, bool uFaces) {
  const Scalars s = scalars();
  const Model& m = solver().m;
  const Arrays& a = m.a;
  const T *z = a.cc_z.as<T>(), *hy = a.cc_hy.as<T>(), *h = a.cc_h.as<T>(), *dx = a.cc_dx.as<T>();
  const T* dz = (uFaces ? a.cc_dzdx : a.cc_dzdy).as<T>();
  const bool widths = (s.sw & sw::kWidthFormLoss) && f.width, depthB = (s.sw & sw::kManningsDepthB) != 0;
  const bool griddedN = (s.sw & sw::kManningsLayer) != 0 || m.holdRoughness;
  // With sub-grid sampling the face flows on levels over its lowest point, through its
  // curve, and may take its n from its own table.
  const FaceCurves curves(m, uFaces);
  const bool sgs = (s.sw & sw::kSgs) != 0 && curves.on();
  const bool faceN = sgs && (s.sw & sw::kSgsFaceN) && curves.z[10];
  for_elements(f.n, [&](std::size_t i) {
    const i32 L = f.c1[i], R = f.c2[i];
    const T zL = z[L], zR = z[R], hL = hy[L], hR = hy[R], eL = zL + hL, eR = zR + hR;
    const T dxL = dx[L], dxR = dx[R], u = f.vel[i];
    T zf = f.z[i];
    if (sgs) zf = std::fmax(zf, std::fmin(zL, zR));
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
        D = std::fmax(D, T(0));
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
          dN = std::fmax(H, sUp);
        } else if (depthB) {
          dN = u > T(0.001) ? hL : (u < T(-0.001) ? hR : hAvg);
        } else {
          dN = (hL * sL + hR * sR) / (sL + sR);
        }
        S = T(2) * std::fabs(eR - eL) / (dxL + dxR);
      }
    }
    if (griddedN) return;
    f.rough[i] = faceN ? curves.mannings_n(i, dN) : roughness(s, f.mat[i], dN, S, f.rough[i]);
  });
}

// The weight of a face slot for the cell means: every face under the first viscosity
// approach, wet faces only under the second; two faces on a side share it.
template <class Fn>
inline __attribute__((always_inline)) void for_side(const Side& side, const i32* wetFlags, bool approachB, Fn&& fn) {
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

}  // namespace

void stage_face_depths() {
  Model& m = solver().m;
  for (bool u : {true, false}) {
    const Faces f = faces(u);
    if (cpu_stage(f.depthKernel, u ? m.uFaces : m.vFaces)) face_depths(f, u);
  }
}

void stage_cell_uv() {
  Model& m = solver().m;
  if (!cpu_stage(k_calcCellUV, m.cells)) return;
  const Scalars s = scalars();
  Arrays& a = m.a;
  const bool approachB = (s.sw & sw::kViscosityB) != 0;
  const CellSides sides(a);
  const i32 *uWet = a.uf_wet.as<i32>(), *vWet = a.vf_wet.as<i32>();
  const T *hy = a.cc_hy.as<T>(), *uu = a.uf_u.as<T>(), *vv = a.vf_v.as<T>();
  T *uc = a.cc_uc.as<T>(), *vc = a.cc_vc.as<T>();
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) {
    if (!(hy[i] > s.wet)) {
      uc[i] = vc[i] = 0;
      return;
    }
    T su = 0, wu = 0, sv = 0, wv = 0;
    auto addU = [&](i32 f, T w) { su += w * uu[f], wu += w; };
    auto addV = [&](i32 f, T w) { sv += w * vv[f], wv += w; };
    for_side(sides.west(i), uWet, approachB, addU);
    for_side(sides.east(i), uWet, approachB, addU);
    for_side(sides.south(i), vWet, approachB, addV);
    for_side(sides.north(i), vWet, approachB, addV);
    uc[i] = wu > T(0) ? over(su, wu) : T(0);
    vc[i] = wv > T(0) ? over(sv, wv) : T(0);
  });
}

void stage_cell_gradients_and_nut() {
  Model& m = solver().m;
  if (!cpu_stage(k_calcCellGradientsAndNut, m.cells)) return;
  const Scalars s = scalars();
  Arrays& a = m.a;
  const bool approachB = (s.sw & sw::kViscosityB) != 0,
             griddedN = (s.sw & sw::kManningsLayer) != 0 || m.holdRoughness;
  const CellSides sides(a);
  const i32 *bc = a.cc_bc.as<i32>(), *mat = a.cc_mat.as<i32>();
  const i32 *uWet = a.uf_wet.as<i32>(), *vWet = a.vf_wet.as<i32>();
  const i32 *ufc1 = a.uf_c1.as<i32>(), *ufc2 = a.uf_c2.as<i32>(), *vfc3 = a.vf_c3.as<i32>(),
            *vfc4 = a.vf_c4.as<i32>();
  const T *hy = a.cc_hy.as<T>(), *z = a.cc_z.as<T>(), *dx = a.cc_dx.as<T>(), *uu = a.uf_u.as<T>(),
          *vv = a.vf_v.as<T>(), *uc = a.cc_uc.as<T>(), *vc = a.cc_vc.as<T>(), *Lm = a.cc_Lm.as<T>();
  T *dzdx = a.cc_dzdx.as<T>(), *dzdy = a.cc_dzdy.as<T>(), *dhdx = a.cc_dhdx.as<T>(), *dhdy = a.cc_dhdy.as<T>(),
    *dudx = a.cc_dudx.as<T>(), *dudy = a.cc_dudy.as<T>(), *dvdx = a.cc_dvdx.as<T>(), *dvdy = a.cc_dvdy.as<T>(),
    *n = a.cc_n.as<T>(), *nut = a.cc_nut.as<T>();
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) {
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
    direction(side(sides.west(i), uWet, ufc1, uu, vc), side(sides.east(i), uWet, ufc2, uu, vc), vc[i], uc[i],
              &dzdx[i], &dhdx[i], &dvdx[i], &dudx[i]);
    direction(side(sides.south(i), vWet, vfc3, vv, uc), side(sides.north(i), vWet, vfc4, vv, uc), uc[i], vc[i],
              &dzdy[i], &dhdy[i], &dudy[i], &dvdy[i]);
    if (!griddedN) {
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
      const T lm = Lm ? Lm[i] : T(0), p = s.nutM * ustar * lm, q = s.nutC * strain * lm * lm;
      v = std::sqrt(p * p + q * q);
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
  });
}

void stage_update_lm() {
  Model& m = solver().m;
  Arrays& a = m.a;
  if (!a.cc_Lm.p || !a.cc_Lm0.p) return;
  copy_array(a.cc_Lm0.p, a.cc_Lm.p, static_cast<std::size_t>(m.o.nCells), sizeof(real), kOnDevice);
  if (!cpu_stage(k_updateLm, m.cells)) return;
  const Scalars s = scalars();
  const bool approachB = (s.sw & sw::kViscosityB) != 0;
  const CellSides sides(a);
  const i32 *bc = a.cc_bc.as<i32>(), *uWet = a.uf_wet.as<i32>(), *vWet = a.vf_wet.as<i32>();
  const i32 *ufc1 = a.uf_c1.as<i32>(), *ufc2 = a.uf_c2.as<i32>(), *vfc3 = a.vf_c3.as<i32>(),
            *vfc4 = a.vf_c4.as<i32>();
  const T *hy = a.cc_hy.as<T>(), *dx = a.cc_dx.as<T>(), *Lm0 = a.cc_Lm0.as<T>();
  T* Lm = a.cc_Lm.as<T>();
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) {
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
  });
}

void stage_face_fluxes(double dt) {
  Model& m = solver().m;
  for (bool u : {true, false}) {
    const Faces f = faces(u);
    if (on_gpu()) {
      real step = static_cast<real>(dt);
      void* args[] = {&step};
      launch(f.fluxKernel, u ? m.uFaces : m.vFaces, args);
      continue;
    }
    if (!on_cpu()) return;
    const Scalars s = scalars();
    const Arrays& a = m.a;
    const T *h = a.cc_h.as<T>(), *dx = a.cc_dx.as<T>(), *nut = a.cc_nut.as<T>();
    const i32* bc = a.cc_bc.as<i32>();
    for_elements(f.n, [&](std::size_t i) {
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
      const T vF = reconstruct(f.cellTransverse[L], f.cellTransverse[R], f.dTransverse[L], f.dTransverse[R], dxL,
                               dxR, u);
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
    });
  }
}

void stage_cell_derivs(double dt, void* sums) {
  Model& m = solver().m;
  if (on_gpu()) {
    real step = static_cast<real>(dt);
    void* args[] = {&step, &sums};
    launch(k_calcCellDerivs, m.cells, args);
    return;
  }
  if (!on_cpu()) return;
  const Scalars s = scalars();
  Arrays& a = m.a;
  const bool infiltration = (s.sw & sw::kInfiltration) != 0, factors = (s.sw & sw::kWidthFormLoss) != 0;
  const CellSides sides(a);
  const i32* bc = a.cc_bc.as<i32>();
  const T *hy = a.cc_hy.as<T>(), *dx = a.cc_dx.as<T>(), *rf = a.cc_rf.as<T>(), *sa = a.cc_sa.as<T>(),
          *ir = a.cc_ir.as<T>(), *sx = a.cc_sx.as<T>(), *area = a.cc_areaFactor.as<T>(), *phu = a.uf_phu.as<T>(),
          *phv = a.vf_phv.as<T>();
  T* hDot = a.cc_hDot.as<T>();
  // With the mass balance each cell hands one contribution to one group; the groups are
  // summed by slot in rising cell order afterwards, whatever the threads.
  const bool balance = (s.sw & sw::kMassBalance) != 0 && sums;
  const std::size_t nCells = static_cast<std::size_t>(m.o.nCells);
  std::vector<float>& mbValue = m.scratch.f1;
  std::vector<std::int8_t>& mbGroup = m.scratch.group;
  if (balance) mbValue.assign(nCells, 0.0f), mbGroup.assign(nCells, -1);
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) {
    T r = rf ? rf[i] : T(0);
    const T af = factors && area ? area[i] : T(1);
    if (hy[i] > s.wet) {
      if (sa) r += sa[i];
      if (infiltration && ir) r -= af * ir[i];
    } else {
      r = r > T(0) ? r : T(0);
      if (sa && sa[i] > T(0)) r += sa[i];
    }
    // Net inflow over the distinct faces of each side.
    T Q = 0;
    auto add = [&](Side sd, const T* ph, T sign) {
      if (sd.s1 >= 0) Q += sign * ph[sd.s1];
      if (!sd.one() && sd.s2 >= 0) Q += sign * ph[sd.s2];
    };
    add(sides.west(i), phu, T(1));
    add(sides.south(i), phv, T(1));
    add(sides.east(i), phu, T(-1));
    add(sides.north(i), phv, T(-1));
    const T A = dx[i] * dx[i];
    if (balance) {
      const i32 code = bc[i];
      const T v = ordinary(code) ? r * A : Q;
      const int base = ordinary(code) ? 0 : code >= 0 ? 2 : code == -15 ? 4 : code == -16 ? 6 : -1;
      if (base >= 0) {
        // Sources in 0, losses in 1; what flows into a boundary cell leaves the model
        // (group base + 1), what flows out of it enters the model (base).
        const bool positive = v >= T(0);
        if (ordinary(code))
          mbGroup[i] = static_cast<std::int8_t>(positive ? 0 : 1), mbValue[i] = static_cast<float>(positive ? v : -v);
        else if (v > T(0))
          mbGroup[i] = static_cast<std::int8_t>(base + 1), mbValue[i] = static_cast<float>(v);
        else if (v < T(0))
          mbGroup[i] = static_cast<std::int8_t>(base), mbValue[i] = static_cast<float>(-v);
      }
    }
    if (!ordinary(bc[i])) {
      hDot[i] = 0;
      return;
    }
    hDot[i] = (r + Q / A + (sx ? sx[i] : T(0))) / af;
  });
  if (balance) {
    float* slots = static_cast<float*>(sums);
    for (std::size_t i = 0; i < nCells; ++i)
      if (mbGroup[i] >= 0) slots[64 * static_cast<std::size_t>(mbGroup[i]) + i % 64] += mbValue[i];
  }
}

void stage_evaluate_fluxes(double dt) {
  Model& m = solver().m;
  stage_calc_h2hy();
  if (m.switches & sw::kAdvection) stage_concentration(m.a.cc_b.p, m.a.cc_c.p);
  stage_face_depths();
  stage_cell_uv();
  stage_cell_gradients_and_nut();
  stage_face_fluxes(dt);
  stage_cell_internal_fluxes();
}

}  // namespace kivran::ortis
