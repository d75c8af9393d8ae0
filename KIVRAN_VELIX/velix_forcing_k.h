#pragma once
// Arithmetic of one cell or one object for rainfall, source areas, infiltration,
// variable form loss and variable elevations. The per-slab loops in
// velix_forcing.cpp call these, as a device build would from its kernels.

#include <cmath>
#include <cstdint>

#include "velix_kernels_k.h"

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

// Share of a variable elevation change done at time t (shape 2: smooth ramp).
VELIX_KERNEL double elevation_change_fraction(double t, double t0, double t1, int shape) {
  // A change of no duration is complete as soon as it starts.
  double L = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0;
  L = L < 0.0 ? 0.0 : (L > 1.0 ? 1.0 : L);
  if (shape == 2) L = L * L * (3.0 - 2.0 * L);
  return L;
}

}  // namespace kivran::velix::kern
