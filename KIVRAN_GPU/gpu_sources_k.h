#pragma once
// The arithmetic of one cell of the source kernels that add to the depth derivative
// (gridded and hydrograph rainfall, infiltration), of the flood-cell count and of the
// residual soil capacity.

#include <cmath>
#include <cstdint>

#include "gpu_kernels_k.h"

namespace kivran::gpu::kern {

inline constexpr real kUnlimitedCapacity = real(99999);

// A rate for a cell; a negative one takes nothing from a cell below the wet/dry depth.
GPU_KERNEL real rate_on(const DeviceConstants& k, real rate, real h, int c) {
  if (h < k.wetDepthThreshold && rate <= real(0)) rate = real(0);
  return rate / area_factor(k, c);
}

// The value of hydrograph n for a cell with stream order L and flood depth code F.
GPU_KERNEL real hydrograph_value(const std::int32_t* types, const real* s1, const real* s2, int n, u32 L, u32 F) {
  switch (types[n]) {
    case 31: return (L == 0 && F == 0) ? real(0) : s1[n];
    case 34:
      if (L == 65535 || L == 0) return F != 0 ? real(F) * s2[n] : real(0);
      return s1[n];
    default: return s1[n];
  }
}

GPU_KERNEL real hyetograph_rate(const DeviceConstants& k, const std::int32_t* types, const real* s1, const real* s2,
                            u32 so, int c) {
  const u32 L = so & 0xFFFFu, F = so >> 16;
  if (!(k.switches & kHyetographIndex)) return hydrograph_value(types, s1, s2, 1, L, F);
  const std::uint64_t word = k.hyetographIndexLayer[c];
  const u32 weights = (k.switches & kHyetographWeight) ? k.hyetographWeightLayer[c] : 0xFFFFFFFFu;
  real rate = real(0);
  for (int m = 0; m < 4; ++m) {
    const int n = static_cast<int>((word >> (16 * m)) & 0xFFFFu);
    if (m > 0 && n == 0) continue;
    const real w = real((weights >> (8 * m)) & 0xFFu) / real(255);
    rate += hydrograph_value(types, s1, s2, n, L, F) * w;
  }
  return rate;
}

// The infiltration rate of active interior cell c (already divided by its area factor).
GPU_KERNEL real infiltration_rate(const DeviceConstants& k, real dt, real h, real ci, real cwt, int c) {
  const int material = static_cast<int>((k.a[c] >> 8) & 0xFFu), soil = static_cast<int>((k.a[c] >> 16) & 0xFFu);
  const real phi = (material != 0 && k.materialTypes) ? k.materialTypes[material - 1].fractionImpervious : real(0);
  if (soil == 0 || !k.soilTypes || phi == real(1)) return real(0);
  const SoilType& st = k.soilTypes[soil - 1];
  const real* p = st.param;
  real f = real(0);
  switch (st.infiltrationType) {
    case 1: f = p[1]; break;
    case 2: {
      const real x = p[3] * cwt;
      f = x < real(60) ? p[2] + (p[1] - p[2]) * std::exp(-x) : p[2];
      break;
    }
    case 3: {
      const real dp = std::fmin(p[4], h);
      f = p[1] * (real(1) + (dp + p[2]) / (std::fmax(ci, k.wetDepthThreshold) / p[3]));
      break;
    }
    default: break;
  }
  f *= real(1) - phi;
  if ((p[0] - ci) / dt > f) f = (p[0] - ci) / dt;
  f = std::fmin(f, (h - real(0.999) * k.wetDepthThreshold) * real(0.4) / dt);
  if (k.sc[c] < kUnlimitedCapacity) f = std::fmin(f, (k.sc[c] - ci) * real(0.4) / dt);
  return f / area_factor(k, c);
}

// The flood depth code of a cell with stream order s16 (0 or the inflow area's lowest cell).
GPU_KERNEL u32 flood_code(real h, real threshold, u32 s16) {
  u32 d = 0;
  if (h > threshold) {
    const double mm = std::floor(static_cast<double>(h) / 0.001);
    d = mm >= 65535.0 ? 65535u : static_cast<u32>(mm);
  }
  if (s16 == kSeedStreamOrder && d == 0) d = 1;
  return d;
}

}  // namespace kivran::gpu::kern
