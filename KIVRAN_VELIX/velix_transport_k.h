#pragma once
// Arithmetic of the transport of turbulent kinetic energy k and of the tracer b:
// their face fluxes (advection, diffusion, dispersion), the tracer gradients and
// the time derivatives of the two areal densities.

#include "velix_cell_terms_k.h"

namespace kivran::velix::kern {

// Fields the transport face routines read.
struct TransportFields {
  const T* C;        // concentration of the transported quantity (Ck or Cb)
  const T* b;        // areal density of the tracer (dispersion bound)
  const T* cross;    // transverse tracer gradient (dcdx for u-faces, dcdy for v-faces)
  const T* af;       // area factors (switch 0x400), else null
  const T* u;        // u and v, for the face speed of the dispersion
  const T* v;
};

// Concentration at a face: upwind, or blended for second order on a submerged face;
// a sealed far cell takes its neighbour's value. Negative concentrations count as 0.
VELIX_KERNEL T face_concentration(const Constants& k, const std::int32_t* a, const T* C, Idx e, Idx sN, T uF,
                                  bool overfall) {
  const T cL = kmax(C[e], T(0)), cR = kmax(C[e + sN], T(0));
  if (k.spatialOrder < 2 || overfall) return uF > T(0) ? cL : cR;
  const T c0 = code(a[e - sN]) == 255 ? cL : kmax(C[e - sN], T(0));
  const T c3 = code(a[e + 2 * sN]) == 255 ? cR : kmax(C[e + 2 * sN], T(0));
  return blended_upwind(k.spatialOrder, c0, cL, cR, c3, uF);
}

// Whether diffusion and dispersion may cross a face: both cells ordinary and wet.
VELIX_KERNEL bool face_mixes(const Constants& k, const CellFields& c, Idx L, Idx R) {
  return code(c.a[L]) == 0 && code(c.a[R]) == 0 && c.hy[L] > k.wet && c.hy[R] > k.wet;
}

// Flux of k through one face of flux phi and flux depth hF (0: no flow).
VELIX_KERNEL T face_k_flux(const Constants& k, const CellFields& c, const FaceFields& f, const T* Ck, Idx e,
                           T phi, T hF, bool overfall) {
  if (hF <= T(0)) return T(0);
  const Idx L = e, R = e + f.sN;
  T F = face_concentration(k, c.a, Ck, e, f.sN, f.vel[e], overfall) * phi;
  if (face_mixes(k, c, L, R)) {
    const T cL = kmax(Ck[L], T(0)), cR = kmax(Ck[R], T(0));
    F += f.dT * T(0.25) * (c.nut[L] + c.nut[R]) * hF * (cL - cR) / f.dN;
  }
  return F;
}

// Flux of the tracer through one face: advection plus the longitudinal and
// transverse dispersion, the latter bounded so that one step takes at most a
// quarter of the tracer of the cell it drains.
VELIX_KERNEL T face_b_flux(const Constants& k, const CellFields& c, const FaceFields& f, const TransportFields& t,
                           Idx e, T phi, T hF, bool overfall, T dt, bool uFace) {
  if (hF <= T(0)) return T(0);
  const Idx L = e, R = e + f.sN, sT = f.sT;
  const T uF = f.vel[e];
  T F = face_concentration(k, c.a, t.C, e, f.sN, uF, overfall) * phi;
  if (!face_mixes(k, c, L, R)) return F;
  const T cL = kmax(t.C[L], T(0)), cR = kmax(t.C[R], T(0));
  const T vF = (f.other[e - sT] + f.other[e] + f.other[e + f.sN - sT] + f.other[e + f.sN]) / T(4);
  const T m = std::sqrt(uF * uF + vF * vF);
  const T nu = m > T(0) ? uF / m : uF, nv = m > T(0) ? vF / m : vF;
  // Along a u-face the longitudinal coefficient goes with u; along a v-face with v.
  const T nx = uFace ? nu : nv, ny = uFace ? nv : nu;
  const T Cz = static_cast<T>(std::pow(static_cast<float>(hF), 1.0f / 6.0f)) / (k.nUnitsFactor * f.mn[e]);
  const T gm = k.sqrtg * hF * m / Cz;
  T Fd = -(hF * f.dT) * (((cR - cL) / f.dN) * (gm * (k.AD_kl * nx * nx + k.AD_kt * ny * ny) + k.AD_Dw) +
                         ((t.cross[L] + t.cross[R]) / T(2)) * ((k.AD_kl - k.AD_kt) * gm * nu * nv));
  const T area = k.dx * k.dy;
  if (Fd <= T(0)) {
    const T bR = t.b[R];
    const T FR = t.af ? t.af[R] : T(1);
    Fd = kmax(Fd, bR > T(0) ? -T(0.25) * area * bR * FR / dt : T(0));
  } else {
    const T bL = t.b[L];
    const T FL = t.af ? t.af[L] : T(1);
    Fd = kmin(Fd, bL > T(0) ? T(0.25) * area * bL * FL / dt : T(0));
  }
  return F + Fd;
}

// Tracer gradient of an ordinary cell along one direction (neighbours e - sN and
// e + sN, spacing d), weighted by the depths of the wet, active neighbours.
VELIX_KERNEL T tracer_gradient(const Constants& k, const CellFields& c, const T* Cb, Idx e, Idx sN, T d) {
  const T hy = c.hy[e], ce = Cb[e];
  T G = 0, W = 0;
  const Idx lo = e - sN, hi = e + sN;
  if (code(c.a[lo]) != 255 && c.hy[lo] > k.wet) {
    const T w = hy + c.hy[lo];
    G += w * (ce - Cb[lo]) / d;
    W += w;
  }
  if (code(c.a[hi]) != 255 && c.hy[hi] > k.wet) {
    const T w = hy + c.hy[hi];
    G += w * (Cb[hi] - ce) / d;
    W += w;
  }
  return W > T(0) ? G / W : G;
}

// Net flux of one quantity into cell e through its four faces.
VELIX_KERNEL T net_inflow(const T* p2, const T* p4, Idx e, Idx s) { return p2[e - s] - p2[e] + p4[e - 1] - p4[e]; }

// The fields the time derivatives of k and of the tracer read for an ordinary cell.
struct TransportRateFields {
  const T* h;
  const T* hy;
  const T* rf;
  const T* sa;
  const T* sx;
  const T* ir;
  const T* areaFactor;  // with the area/width/form-loss layers, else null
  const T* Ck;
  const T* Pk;
  const T* Lm;     // null: no mixing length
  const T* phi2k;
  const T* phi4k;
  const T* Sb;     // null: no tracer sources
  const T* phi2b;
  const T* phi4b;
};

// The area factor of cell e (1 without the layers).
VELIX_KERNEL T rate_area_factor(const TransportRateFields& f, Idx e) { return f.areaFactor ? f.areaFactor[e] : T(1); }

// Rate of change of k of ordinary cell e: its net flux, the k the water sources bring at
// the cell's concentration, and with a mixing length the production less the dissipation.
VELIX_KERNEL T cell_k_rate(const Constants& k, const TransportRateFields& f, Idx e, Idx s, T invArea) {
  const T F = rate_area_factor(f, e);
  const T W = cell_source_rate(k, f.hy[e], f.rf[e], f.sa[e], f.ir, F, e);
  const T S = (k.switches & sw::kAnySource) ? f.sx[e] : T(0);
  T rate = (net_inflow(f.phi2k, f.phi4k, e, s) * invArea + (W + S) * f.Ck[e]) / F;
  const T Lm = f.Lm ? f.Lm[e] : T(0);
  if (f.hy[e] > k.wet && Lm > T(0)) {
    const T cc = kmax(f.Ck[e], T(0));
    rate += (f.Pk[e] - T(0.08) * cc * std::sqrt(cc) / (k.nutM * Lm)) * f.h[e];
  }
  return rate;
}

// Rate of change of the tracer of ordinary cell e: its net flux and its sources.
VELIX_KERNEL T cell_b_rate(const TransportRateFields& f, Idx e, Idx s, T invArea) {
  const T Sb = f.Sb ? f.Sb[e] : T(0);
  return (net_inflow(f.phi2b, f.phi4b, e, s) * invArea + Sb) / rate_area_factor(f, e);
}

// The tracer gradients of ordinary cell e of a derived-field pass: dcdy along the rows,
// dcdx along the columns, 0 where the cell is not wet.
VELIX_KERNEL void cell_tracer_gradients(const Constants& k, const CellFields& c, const T* Cb, Idx e, T* dcdx,
                                        T* dcdy) {
  const bool wet = !(c.hy[e] < k.wet);
  dcdy[e] = wet ? tracer_gradient(k, c, Cb, e, k.nyPadded, k.dx) : T(0);
  dcdx[e] = wet ? tracer_gradient(k, c, Cb, e, 1, k.dy) : T(0);
}

}  // namespace kivran::velix::kern
