#pragma once
// Arithmetic of the output stages for one cell or one point: tracked maxima and
// hazard categories, threshold exceedance, plot-output and evaluation-point values.
// The per-slab loops (velix_outputs.cpp) call these.
//
// Grid: cell e = j + i*s (s = nyPadded); i runs along the slabs (nx), j along ny.

#include <cmath>
#include <cstdint>

#include "hazard_categories_k.h"
#include "host_device_k.h"
#include "velix_state.h"

// Host and device under nvcc (the device-code module's kernels call these), plain inline
// functions elsewhere.
#define OUTK_FN KIVRAN_HD_INLINE

namespace kivran::velix::outk {

using T = kivran::real;
using Idx = std::ptrdiff_t;

OUTK_FN int code_of(std::int32_t word) { return word & 0xFF; }

// Fields the output stages read; pointers of absent features may be null.
struct OutFields {
  const T *zc = nullptr, *zu = nullptr, *zv = nullptr, *h = nullptr, *hy = nullptr, *u = nullptr,
          *v = nullptr, *phi2 = nullptr, *phi4 = nullptr, *mnu = nullptr, *mnv = nullptr;
  const T *b = nullptr, *Cb = nullptr, *rf = nullptr, *sa = nullptr, *ir = nullptr, *sx = nullptr;
  const T *areaFactor = nullptr, *z_adj = nullptr, *eMax = nullptr;
  const std::int32_t *a = nullptr, *mat = nullptr;
};

OUTK_FN bool wet_cell(const Constants& k, const OutFields& f, Idx c) {
  return code_of(f.a[c]) != 255 && f.hy[c] > k.wet;
}

// wet_cell as a real 1 or 0, every value loaded: masks of one width keep the loops
// that call it vectorisable.
OUTK_FN T wet_lane(const Constants& k, const OutFields& f, Idx c) {
  return ((code_of(f.a[c]) != 255) & (f.hy[c] > k.wet)) ? T(1) : T(0);
}

// Cell-centre velocity: the mean of the two faces whose outer cells are wet. Selects
// with every value loaded, so that a loop over cells vectorises.
OUTK_FN void centre_velocity(const Constants& k, const OutFields& f, Idx c, T& ux, T& vy) {
  const Idx s = k.nyPadded;
  const T l = wet_lane(k, f, c - s), r = wet_lane(k, f, c + s);
  const T uL = f.u[c - s], uR = f.u[c], vL = f.v[c - 1], vR = f.v[c];
  const T uBoth = T(0.5) * (uL + uR), vBoth = T(0.5) * (vL + vR);
  ux = ((l != T(0)) & (r != T(0))) ? uBoth : l != T(0) ? uL : r != T(0) ? uR : T(0);
  const T lo = wet_lane(k, f, c - 1), hi = wet_lane(k, f, c + 1);
  vy = ((lo != T(0)) & (hi != T(0))) ? vBoth : lo != T(0) ? vL : hi != T(0) ? vR : T(0);
}

// The quantity of a maximum field of a plain type (0 depth, 1 and 2 the velocity's
// components, 3 unit flow, 9 energy level) from the cell's depth d, its centre velocity
// (ux, vy), speed V and speed squared, its unit flow q and bed zc.
OUTK_FN bool plain_type(int type) { return type == 0 || type == 1 || type == 2 || type == 3 || type == 9; }
OUTK_FN T plain_quantity(const Constants& k, int type, T d, T ux, T vy, T q, T zc, T speed2) {
  switch (type) {
    case 0:
      return d;
    case 1:
      return ux;
    case 2:
      return vy;
    case 3:
      return q;
    default:
      return d + zc + speed2 / (T(2) * k.g);
  }
}

// Bearing of (x, y) in degrees, clockwise from the y axis.
OUTK_FN T direction(T x, T y) {
  T angle;
  if (std::fabs(x) < T(1e-6))
    angle = y > T(1e-6) ? T(90) : y < T(-1e-6) ? T(-90) : T(0);
  else
    angle = std::atan(y / x) * T(57.29577951308232) + (x < T(0) ? T(180) : T(0));
  T d = T(90) - angle;
  if (d < T(0)) d += T(360);
  if (d > T(360)) d -= T(360);
  return d;
}

// Depth of a hazard quantity under one half (0 average, 2 adjusted, else invert) of the
// packed depth approach word.
OUTK_FN T approach_depth(int half, const OutFields& f, Idx c) {
  if (half == 0) return f.h[c];
  if (half == 2) {
    const T d = f.hy[c] - f.z_adj[c];
    return d > T(0) ? d : T(0);
  }
  return f.hy[c];
}

// The quantity of a maximum field (descriptor, parameters) in cell c at depth D.
OUTK_FN T maximum_quantity(const Constants& k, const OutFields& f, Idx c, const std::int32_t* desc,
                          const T* params, T D) {
  const int type = desc[0];
  T ux, vy;
  centre_velocity(k, f, c, ux, vy);
  const T e = type >= 100 && k.unitsOption == 1 ? T(0.3048) : T(1);
  const T speed2 = ux * ux + vy * vy;
  const T d = D * e, V = std::sqrt(speed2) * e, q = V * d;
  const bool tracer = (k.switches & sw::kTracer) != 0;
  if (plain_type(type)) return plain_quantity(k, type, d, ux, vy, q, f.zc[c], speed2);
  switch (type) {
    case 23:
    case 24: {
      if (d < k.wet) return 0;
      const Idx s = k.nyPadded;
      const T n = T(0.25) * k.nUnitsFactor * (f.mnu[c - s] + f.mnu[c] + f.mnv[c - 1] + f.mnv[c]);
      T tau = k.rho * k.g * n * n * speed2 / std::cbrt(d);
      if (d < params[0]) tau *= d / params[0];
      return type == 23 ? tau : tau * V;
    }
    case 50:
      return tracer ? f.b[c] : T(0);
    case 51:
      return tracer ? f.Cb[c] : T(0);
    default:
      if (type >= 101 && type <= 161) return solvers::hazard_value(k.g, type, desc, params, d, V, q, e, (f.mat[c] >> 24) & 0xFF);
      return T(-1e37);
  }
}

// Plot-output value of one cell by output type.
OUTK_FN double plot_value(const Constants& k, const OutFields& f, Idx c, int type) {
  const std::uint32_t swi = k.switches;
  T ux, vy;
  switch (type) {
    case 10:
      return static_cast<double>(f.zc[c] + f.hy[c]);
    case 16:  // the depth over the cell's bed as it stands at the time (a variable Z shape moves it)
      return static_cast<double>(f.hy[c]);
    case 14: {
      T vol = f.h[c] * k.dx * k.dy;
      if (swi & sw::kAreaWidthLoss) vol *= f.areaFactor[c];
      return static_cast<double>(vol);
    }
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
      // u and v: the velocities of the cell's own faces (east and north), as the engine's
      // plot output reads them; the others from the velocity at the cell's centre.
      if (type == 23) return static_cast<double>(f.u[c]);
      if (type == 24) return static_cast<double>(f.v[c]);
      centre_velocity(k, f, c, ux, vy);
      if (type == 20) return static_cast<double>(std::sqrt(ux * ux + vy * vy));
      if (type == 21) return static_cast<double>(ux);
      if (type == 22) return static_cast<double>(vy);
      return static_cast<double>(direction(ux, vy));
    case 31:
      return static_cast<double>(f.phi2[c]);
    case 32:
      return static_cast<double>(f.phi4[c]);
    case 33:
      return std::fabs(f.u[c]) > T(0) ? static_cast<double>(f.phi2[c] / f.u[c]) : 0.0;
    case 34:
      return std::fabs(f.v[c]) > T(0) ? static_cast<double>(f.phi4[c] / f.v[c]) : 0.0;
    case 40: {
      T src = f.rf[c] + f.sa[c];
      // The soils' rate is what they take out of the cell.
      if ((swi & sw::kInfiltration) && f.ir) src -= f.ir[c];
      if (swi & sw::kAnySource) src += f.sx[c];
      return static_cast<double>(src);
    }
    case 50:
      return (swi & sw::kTracer) ? static_cast<double>(f.b[c]) : 0.0;
    case 51:
      return (swi & sw::kTracer) ? static_cast<double>(f.Cb[c]) : 0.0;
    default:
      return 0.0;
  }
}

// A height difference as the single-precision value it is stored as elsewhere.
OUTK_FN T through_float(T x) { return static_cast<T>(static_cast<float>(x)); }

// Evaluation-point value of cell c (types below 100) or of its u-face (101..200) or
// v-face (above 200), measured above the reference elevation zr.
OUTK_FN double evaluation_value(const Constants& k, const OutFields& f, Idx c, int type, T zr,
                               const real* a, const real* bp) {
  const T W = k.wet, Dd = k.dry, g2 = T(2) * k.g;
  const T B = f.hy[c];
  T ux, vy;
  centre_velocity(k, f, c, ux, vy);
  const T P = ux * ux + vy * vy;
  const T Q = P / g2 + B;
  T S = std::sqrt(P);
  const T M = B > W && f.zc[c] + B > T(-9999) ? f.zc[c] + B : T(-9999);
  if (type < 100) {
    T X = Q, Y = B;
    if (f.zc[c] < zr) {
      const T delta = through_float(zr - f.zc[c]);
      Y = B - delta;
      if (Y < W) {
        Y = Dd;
        S = 0;
      }
      X = Q - delta;
      if (!(X > W)) X = Dd;
    }
    switch (type) {
      case 1:
        return static_cast<double>(f.zc[c]);
      case 2:
        return static_cast<double>(Y);
      case 3: {
        T vol = k.dx * k.dy * f.h[c];
        if (k.switches & sw::kAreaWidthLoss) vol *= f.areaFactor[c];
        return static_cast<double>(vol);
      }
      case 4:
        return static_cast<double>(ux);
      case 5:
        return static_cast<double>(vy);
      case 6:
        return static_cast<double>(S);
      case 7:
        return static_cast<double>(direction(ux, vy));
      case 8:
        return static_cast<double>(X);
      case 9:
        return static_cast<double>(f.zc[c] + B);
      case 10:
        return static_cast<double>(f.zc[c] + Q);
      case 11:
        return static_cast<double>(S * Y);
      default:
        return 0.0;
    }
  }
  const bool uFace = type <= 200;
  const Idx n = c + (uFace ? static_cast<Idx>(k.nyPadded) : Idx(1));
  const T Ln = f.zc[n] + f.hy[n];
  T uxn, vyn;
  centre_velocity(k, f, n, uxn, vyn);
  T Un, Ut, F, E;
  if (uFace) {
    Un = f.u[c];
    Ut = T(0.5) * (vy + vyn);
    F = f.zu[c];
    E = f.phi2[c];
  } else {
    Un = f.v[c];
    Ut = T(0.5) * (ux + uxn);
    F = f.zv[c];
    E = f.phi4[c];
  }
  T L = std::fabs(Un) > T(0) ? E / Un : T(0);
  T N = f.hy[n] > W && Ln > M ? Ln : M;
  T O = N - F;
  T R;
  if (O < W) {
    O = Dd;
    N = F + Dd;
    R = N;
    Un = Ut = E = L = 0;
  } else {
    const T rn = (uxn * uxn + vyn * vyn) / g2 + Ln, rc = f.zc[c] + Q;
    R = rn > rc ? rn : rc;
  }
  T V = std::sqrt(Un * Un + Ut * Ut);
  T We = (Un * Un + Ut * Ut) / g2 + O;
  if (F < zr) {
    const T delta = through_float(zr - F);
    O = O - delta;
    if (O < W) {
      O = Dd;
      V = 0;
    }
    We = We - delta;
    if (!(We > W)) We = Dd;
  }
  const T xc = uFace ? Un : Ut, yc = uFace ? Ut : Un;
  const int sub = type % 100;
  if (sub == 14 || sub == 15) {
    T scaledL = L, scaledE = E;
    if (O > a[1]) {
      const T p = through_float(bp[0] * a[0] + (a[1] - a[0]) * bp[1]);
      const T G = through_float(O < a[2] ? (O - a[1]) * bp[2] + p : O - a[2] + (a[2] - a[1]) * bp[2] + p);
      scaledL = p * L / G;
      scaledE = p * E / G;
    }
    return static_cast<double>(sub == 14 ? scaledL : scaledE);
  }
  switch (sub) {
    case 1:
      return static_cast<double>(F);
    case 2:
      return static_cast<double>(O);
    case 4:
      return static_cast<double>(xc);
    case 5:
      return static_cast<double>(yc);
    case 6:
      return static_cast<double>(V);
    case 7:
      return static_cast<double>(direction(xc, yc));
    case 8:
      return static_cast<double>(We);
    case 9:
      return static_cast<double>(N);
    case 10:
      return static_cast<double>(R);
    case 11:
      return static_cast<double>(O * V);
    case 12:
      return static_cast<double>(L);
    case 13:
      return static_cast<double>(E);
    default:
      return 0.0;
  }
}

// The half of the hazard depth approach word (low 16 bits, high 16 bits) that gives the
// depth of a quantity: in the maxima the low half serves the plain depth (type 0) and the
// high half every other type; in the exceedance the low half serves a threshold on the
// depth itself and the high half every threshold on a field.
OUTK_FN int maximum_half(std::int32_t approach, int type) {
  return type == 0 ? approach & 0xFFFF : approach >> 16;
}
OUTK_FN int exceedance_half(std::int32_t approach, bool withField) {
  return withField ? approach >> 16 : approach & 0xFFFF;
}

// A scalar maximum field in one wet cell: its quantity, kept where it exceeds the stored
// maximum, with the time when a time field is given.
OUTK_FN void scalar_maximum_cell(const Constants& k, const OutFields& f, Idx c, const std::int32_t* desc,
                                 const T* params, int half, T t, T* maximum, T* when) {
  const T x = maximum_quantity(k, f, c, desc, params, approach_depth(half, f, c));
  if (x > maximum[c]) {
    maximum[c] = x;
    if (when) when[c] = t;
  }
}

// A velocity maximum field in one wet cell: the faster centre velocity above the cutoff
// depth; at or below it the velocity at the time of the peak level (maxima switch only).
OUTK_FN void vector_maximum_cell(const Constants& k, const OutFields& f, Idx c, T t, T* mu, T* mv, T* when) {
  T ux, vy;
  centre_velocity(k, f, c, ux, vy);
  bool store;
  if (f.hy[c] > k.maxVelCutoffDepth) {
    store = ux * ux + vy * vy > mu[c] * mu[c] + mv[c] * mv[c];
  } else {
    // Shallow cells keep the velocity at the time of their peak level.
    const T level = f.zc[c] + f.hy[c];
    store = (k.switches & sw::kMaxima) != 0 && std::fabs(f.eMax[c] - level) < std::fabs(level) * T(1e-6);
  }
  if (store) {
    mu[c] = ux;
    mv[c] = vy;
    if (when) when[c] = t;
  }
}

// One threshold in one wet cell: the quantity of its field (the depth itself without a
// descriptor) above the threshold sets the first time once and adds the step.
OUTK_FN void exceedance_cell(const Constants& k, const OutFields& f, Idx c, const std::int32_t* desc,
                             const T* params, int half, T threshold, T t, T dt, T* first, T* total) {
  const T D = approach_depth(half, f, c);
  const T x = desc ? maximum_quantity(k, f, c, desc, params, D) : D;
  if (x > threshold) {
    if (first[c] < T(-1e36)) first[c] = t;
    total[c] += dt;
  }
}

}  // namespace kivran::velix::outk
