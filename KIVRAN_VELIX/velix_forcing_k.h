#pragma once
// Arithmetic of one cell or one object for rainfall, source areas, infiltration,
// variable form loss and variable elevations. The per-slab loops in
// velix_forcing.cpp call these, as a device build would from its kernels.

#include <cmath>
#include <cstdint>

#include "velix_kernel_base_k.h"

namespace kivran::velix::kern {

inline constexpr std::uint32_t kSeedCell = 65535;
inline constexpr T kUnlimitedSoil = T(99999);

// Share of a cell's plan area that is wet, from its sub-grid storage curve.
VELIX_KERNEL T wetted_fraction(const Constants& k, bool sgs, T h, T zc1, T zc2, T zc3, T zc4) {
  if (!sgs || !(h > T(0)) || !(zc1 > T(0)) || !(h < zc1)) return T(1);
  const T L = std::log(h) / T(5);
  const T E = std::exp(zc2 + (zc3 + zc4 * L) * L);
  const T slope = E * (zc3 + T(2) * zc4 * L);
  // A curve that does not rise has no meaningful wetted share: treat the cell as fully wet.
  if (!(slope > T(0))) return T(1);
  const T r = T(5) * h / slope;
  return kmin(kmax(r, k.SGS_rMin), T(1));
}

// Flood depth in millimetres of a candidate source-area cell (0 for stream cells).
VELIX_KERNEL std::uint32_t flood_depth_mm(std::uint32_t order, T hy, T h, T saMinDepth) {
  if (order >= 1 && order < kSeedCell) return 0;
  std::uint32_t d = 0;
  if (hy > saMinDepth) {
    const T mm = std::floor(h / T(0.001));
    d = mm >= T(65535) ? 65535u : (mm > T(0) ? static_cast<std::uint32_t>(mm) : 0u);
  }
  if (order == kSeedCell && d == 0) d = 1;
  return d;
}

// Initial and continuing material losses taken from a positive rain rate g; returns
// the rate that reaches the surface and the depth lost in this step.
VELIX_KERNEL T material_losses(T g, T IL, T CL, T cml, T dt, T* lost) {
  const T R = IL - cml;
  T L = 0, g1 = g;
  if (R > T(0)) {
    if (g * dt > R) {
      L = R;
      g1 = g - R / dt;
    } else {
      L = g * dt;
      g1 = 0;
    }
  }
  if (g1 > CL) {
    *lost = dt * CL + L;
    return g1 - CL;
  }
  *lost = L + g1 * dt;
  return T(0);
}

// Rate of one source-area hydrograph in one cell: s stream order, d flood depth (mm).
VELIX_KERNEL T source_area_rate(int type, std::uint32_t s, std::uint32_t d, double source1, double source2) {
  if (type == 31) return (s != 0 || d != 0) ? static_cast<T>(source1) : T(0);
  if (type == 34) {
    if (s == kSeedCell) return static_cast<T>(static_cast<double>(d) * source2);
    if (s != 0) return static_cast<T>(source1);
    if (d != 0) return static_cast<T>(static_cast<double>(d) * source2);
    return T(0);
  }
  return static_cast<T>(source1);
}

// Model infiltration capacity of a soil (depth per second) before the impervious share.
VELIX_KERNEL T soil_model_rate(const SoilType& soil, const Constants& k, T ci, T cwt, T v) {
  const auto& p = soil.param;
  switch (soil.infiltrationType) {
    case 1:
      return p[1];
    case 2: {
      const T x = p[3] * cwt;
      return x < T(60) ? p[2] + (p[1] - p[2]) * std::exp(-x) : p[2];
    }
    case 3: {
      // A store of (almost) nothing would divide by zero: floor it at a micro-depth.
      const T F = kmax(ci > k.wet ? ci : k.dry, T(1e-6));
      return p[1] * (T(1) + (p[2] + kmin(v, p[4])) * p[3] / F);
    }
    default:
      return T(0);
  }
}

// Lateral soil-store flux across one face: q from the bed slope, carrying the depth
// of the upstream store; width is the face length.
VELIX_KERNEL T interflow_flux(const Constants& k, T KgC, T KgN, T zC, T zN, T spacing, T ciC, T ciN,
                              T width) {
  const T S = kmin(kmax((zC - zN) / spacing, T(-1)), T(1));
  const T q = kmin(KgC, KgN) * k.g * S;
  T carried = 0;
  if (q > T(0))
    carried = kmax(ciC, T(0));
  else if (q < T(0) && ciN > T(0))
    carried = ciN;
  return width * q * carried;
}

// Flow width factor and form loss of a variable form-loss face at depth l.
VELIX_KERNEL void variable_form_loss(const Constants& k, int type, T l, const T* h, const T* a, const T* f,
                                     T* width, T* loss) {
  if (!(l > k.wet)) {
    *width = T(1);
    *loss = T(0);
    return;
  }
  if (type >= 40) {
    *width = T(1);
    const T x = l - h[0], b = h[1] - h[0];
    if (x < T(0)) {
      *loss = f[0];
    } else {
      const T mm = x < b ? x : b;
      const T r = mm / l;
      *loss = f[1] * r * std::sqrt(r) + h[0] * f[0] / l;
    }
    *loss = kmax(*loss, T(0));
    return;
  }
  const T T2 = kmax(h[1] - h[0], T(0.001)), T3 = kmax(h[2] - h[1], T(0.001));
  T d1, d2 = 0, d3 = 0, e = 0;
  if (l < h[0]) {
    d1 = l;
  } else if (l < h[1]) {
    d1 = h[0];
    d2 = l - h[0];
  } else if (l < h[2]) {
    d1 = h[0];
    d2 = T2;
    d3 = l - h[1];
  } else {
    d1 = h[0];
    d2 = T2;
    d3 = T3;
    e = l - h[2];
  }
  *width = kmin(kmax((a[0] * d1 + a[1] * d2 + a[2] * d3 + e) / l, T(0.1)), T(1));
  T F;
  const int tens = type / 10;
  if (tens == 0) {
    F = f[0] + f[2] * d3 / T3 + f[1] * d2 / T2;
  } else if (tens == 1) {
    F = (d1 * f[0] + d3 * f[2] + d2 * f[1]) / l;
  } else if (tens == 2) {
    F = (f[0] + f[2] * d3 / T3 + f[1] * d2 / T2) * (d1 + d2 + d3) / l;
  } else {
    const T D = f[2] * (T3 * (T(1) - a[2]) + (T(1) - a[1]) * T2);
    const T E = l < h[0] ? T(0) : kmin(l - h[0], D);
    // Fully open upper layers (D = 0) add no deck loss rather than dividing by zero.
    const T deck = D > T(0) ? f[1] * E / D : T(0);
    F = (f[0] + deck) * (d1 + E) / l;
  }
  *loss = kmax(F, T(0));
}

// The per-cell fields of a slab that the rain, infiltration and soil-store arithmetic
// reads and writes; a field whose feature is off is null.
struct ForcingFields {
  const std::int32_t* a = nullptr;
  const std::int32_t* mat = nullptr;
  const T* griddedSh = nullptr;
  const T* h = nullptr;
  const T* hy = nullptr;
  const T* zc = nullptr;
  const T* zcs[4] = {nullptr, nullptr, nullptr, nullptr};  // zc1..zc4
  const std::uint64_t* index = nullptr;                     // hydrograph index layers
  const std::uint64_t* weights = nullptr;                   // and their weights
  const T* cml = nullptr;
  const T* sc = nullptr;
  const T* Cb = nullptr;
  const T* areaFactor = nullptr;
  T* rf = nullptr;
  T* dml = nullptr;
  T* ir = nullptr;
  T* ci = nullptr;
  T* cwt = nullptr;
  T* Sb = nullptr;
  T* phi2ci = nullptr;
  T* phi4ci = nullptr;
};

// The model's tables the same arithmetic reads: hydrograph types and this step's
// rates and tracer values by hydrograph number (H hydrographs), materials and soils.
struct ForcingLookups {
  const std::int32_t* types = nullptr;
  const double* source1 = nullptr;
  const double* tracer = nullptr;
  int H = 0;
  const MaterialType* materials = nullptr;
  int nMaterials = 0;
  const SoilType* soils = nullptr;
  int nSoils = 0;
  T etFactor = 0;
  int negRFApproach = 0;
  int infilApproach = 0;
};

// Calls fn(n, weight) for each hydrograph of cell e: its index layers, or hydrograph 1
// with weight 1 without indexing.
template <class Fn>
VELIX_KERNEL void cell_hydrographs(std::uint32_t swi, int H, const ForcingFields& f, Idx e, Fn&& fn) {
  if (!(swi & sw::kHydrographIndex)) {
    fn(1, T(1));
    return;
  }
  const std::uint64_t index = f.index[e];
  const bool weighted = (swi & sw::kHydrographWeight) != 0;
  const std::uint64_t weights = weighted ? f.weights[e] : 0;
  for (int l = 0; l < kMaxHydrographLayers; ++l) {
    const int n = static_cast<int>((index >> (16 * l)) & 0xFFFF);
    if (n == 0 || n > H) continue;
    const T w = weighted ? static_cast<T>((weights >> (16 * l)) & 0xFFFF) / T(10000) : T(1);
    fn(n, w);
  }
}

// The cell's wetted share at its average depth (1 without sub-grid curves).
VELIX_KERNEL T cell_wetted_fraction(const Constants& k, const ForcingFields& f, Idx e) {
  const bool sgs = (k.switches & sw::kSgs) != 0;
  return wetted_fraction(k, sgs, f.h[e], sgs ? f.zcs[0][e] : T(0), sgs ? f.zcs[1][e] : T(0),
                         sgs ? f.zcs[2][e] : T(0), sgs ? f.zcs[3][e] : T(0));
}

// Material number of a cell (from 1; 0 none) when the table holds it, else 0.
VELIX_KERNEL int cell_material(const ForcingFields& f, const ForcingLookups& t, Idx e) {
  const int material = static_cast<int>((static_cast<std::uint32_t>(f.mat[e]) >> 24) & 0xFF);
  return material >= 1 && material <= t.nMaterials ? material : 0;
}

// Rain rate of one ordinary interior cell after its material losses (rf), with the
// depth lost this step (dml, with losses) and the tracer the rain brings (Sb).
VELIX_KERNEL void rain_cell(const Constants& k, const ForcingFields& f, const ForcingLookups& t, Idx e, T dt) {
  const std::uint32_t swi = k.switches;
  T g = (swi & sw::kGriddedRain) ? f.griddedSh[e] : T(0);
  T q = 0;  // tracer flux carried by the rain
  if (t.H > 0)
    cell_hydrographs(swi, t.H, f, e, [&](int n, T w) {
      const int type = t.types[n];
      if (type != 11 && type != 12) return;
      const T rate = w * static_cast<T>(t.source1[n]);
      g += rate;
      q += static_cast<T>(t.tracer[n]) * rate;
    });
  if (swi & sw::kMaterialLosses) {
    T lost = 0;
    const int material = cell_material(f, t, e);
    // A cell without a material has no loss record, so it loses nothing.
    if (g > T(0) && material >= 1) {
      const MaterialType& r = t.materials[material - 1];
      const T reaching = material_losses(g, r.r[4], r.r[5], f.cml[e], dt, &lost);
      q = q * reaching / g;
      g = reaching;
    }
    f.dml[e] = lost;
  }
  if (g < T(0)) {
    T scale = T(1);
    if (f.hy[e] > k.wet) {
      if (t.negRFApproach == 1) scale = cell_wetted_fraction(k, f, e);
    } else if ((swi & sw::kInfiltration) && f.ci[e] > T(0.0001)) {
      scale = t.etFactor;
    } else {
      scale = T(0);
    }
    g *= scale;
    q *= scale;
  }
  f.rf[e] = g;
  if (f.Sb) f.Sb[e] += q;
}

// Infiltration rate (ir) of one ordinary interior cell, and the tracer it takes.
VELIX_KERNEL void infiltration_cell(const Constants& k, const ForcingFields& f, const ForcingLookups& t, Idx e,
                                    T dt) {
  const std::uint32_t swi = k.switches;
  const bool sgs = (swi & sw::kSgs) != 0;
  const T rf = f.rf[e], h = f.h[e], ci = f.ci[e];
  if (!(f.hy[e] > k.wet)) {
    f.ir[e] = kmin(rf, T(0));
    return;
  }
  const int material = cell_material(f, t, e);
  const T P = material >= 1 ? t.materials[material - 1].r[0] : T(0);
  T w = T(1), v = h;
  if (t.infilApproach == 1 || (t.infilApproach == 2 && rf <= T(0))) {
    w = cell_wetted_fraction(k, f, e);
    v = h / w;
  }
  const int soil = static_cast<int>((static_cast<std::uint32_t>(f.a[e]) >> 16) & 0xFF);
  if (soil < 1 || soil > t.nSoils || P >= T(1)) {
    f.ir[e] = T(0);
    return;
  }
  const SoilType& st = t.soils[soil - 1];
  const T C = soil_model_rate(st, k, ci, f.cwt[e], v);
  const T IL = (swi & sw::kSoilImpervious) ? st.param[0] * (T(1) - P) : st.param[0];
  // The depth left on the surface, as an average depth where the cell has a curve.
  T residual = (swi & sw::kInfilDryingB) && rf > T(0) ? k.wet : k.dry;
  if (sgs && residual > T(0) && f.zcs[0][e] > T(0))
    residual = sgs_hy_to_h(k, residual, f.zcs[0][e], f.zcs[1][e], f.zcs[2][e], f.zcs[3][e]);
  const T capacity = w * kmax((IL - ci) / dt, (T(1) - P) * C);
  T ir = kmin(capacity, (h - residual) / dt);
  if (f.sc[e] < kUnlimitedSoil) ir = kmin(ir, (f.sc[e] - ci) / dt);
  f.ir[e] = ir;
  // The infiltrating water takes its concentration with it.
  if (f.Sb) f.Sb[e] -= ir * f.Cb[e] * ((swi & sw::kAreaWidthLoss) ? f.areaFactor[e] : T(1));
}

// Soil number of a cell that takes part in the interflow (an ordinary cell with a
// soil of the table), else 0.
VELIX_KERNEL int interflow_soil(const ForcingFields& f, const ForcingLookups& t, Idx e) {
  const int soil = static_cast<int>((static_cast<std::uint32_t>(f.a[e]) >> 16) & 0xFF);
  return code(f.a[e]) == 0 && soil >= 1 && soil <= t.nSoils ? soil : 0;
}

// Soil-store fluxes across the u- and v-faces of one interior cell (0 where either
// side has no soil).
VELIX_KERNEL void interflow_cell(const Constants& k, const ForcingFields& f, const ForcingLookups& t, Idx e) {
  const Idx s = k.nyPadded;
  f.phi2ci[e] = f.phi4ci[e] = T(0);
  const int soil = interflow_soil(f, t, e);
  if (soil == 0) return;
  const T Kg = t.soils[soil - 1].param[5];
  if (const int nu = interflow_soil(f, t, e + s))
    f.phi2ci[e] = interflow_flux(k, Kg, t.soils[nu - 1].param[5], f.zc[e], f.zc[e + s], k.dx, f.ci[e],
                                 f.ci[e + s], k.dy);
  if (const int nv = interflow_soil(f, t, e + 1))
    f.phi4ci[e] = interflow_flux(k, Kg, t.soils[nv - 1].param[5], f.zc[e], f.zc[e + 1], k.dy, f.ci[e],
                                 f.ci[e + 1], k.dx);
}

// Soil store and infiltration time of one ordinary interior cell after an accepted
// step of dt; with interflow a full soil returns its excess to the surface (h, hy).
VELIX_KERNEL void update_infiltration_cell(const Constants& k, const ForcingFields& f, T* h, T* hy, Idx e, T dt) {
  const std::uint32_t swi = k.switches;
  const T I = f.ir[e];
  if (!(swi & sw::kGroundwater)) {
    f.ci[e] += dt * I;
  } else {
    const Idx s = k.nyPadded;
    const T Fa = (swi & sw::kAreaWidthLoss) ? f.areaFactor[e] : T(1);
    const T net = f.phi2ci[e - s] - f.phi2ci[e] + f.phi4ci[e - 1] - f.phi4ci[e];
    const T q = dt * (net / (k.dx * k.dy * Fa) + I);
    if (f.ci[e] + q <= f.sc[e]) {
      f.ci[e] += q;
    } else {
      // The soil is full: the excess comes back to the surface.
      const T excess = f.ci[e] + q - f.sc[e];
      f.ci[e] = f.sc[e];
      const T d = h[e] + excess;
      h[e] = d;
      hy[e] = (swi & sw::kSgs) && d > T(0) && f.zcs[0][e] > T(0)
                  ? sgs_h_to_hy(k, d, f.zcs[0][e], f.zcs[1][e], f.zcs[2][e], f.zcs[3][e])
                  : d;
    }
  }
  if (I > T(0)) f.cwt[e] += dt;
}

// Remaining soil capacity of a cell (99999: unlimited).
VELIX_KERNEL T residual_capacity(T sc, T ci) { return sc < kUnlimitedSoil ? sc - ci : kUnlimitedSoil; }

// Share of a variable elevation change done at time t (shape 2: smooth ramp).
VELIX_KERNEL double elevation_change_fraction(double t, double t0, double t1, int shape) {
  // A change of no duration is complete as soon as it starts.
  double L = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0;
  L = L < 0.0 ? 0.0 : (L > 1.0 ? 1.0 : L);
  if (shape == 2) L = L * L * (3.0 - 2.0 * L);
  return L;
}

}  // namespace kivran::velix::kern
