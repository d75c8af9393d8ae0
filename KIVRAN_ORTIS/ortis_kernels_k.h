#pragma once
// Element arithmetic of the quadtree solver's stages: what each kernel computes for one
// element. The CPU loops call these, and the kernels of the device-code module call the
// same functions, so the two paths cannot drift. Written for the build's real T with typed
// literals, so the single build stays in float.

#include <cmath>
#include <cstdint>

#include "host_device_k.h"
#include "sub_grid_curves_k.h"

#define ORTIS_HD KIVRAN_HD_INLINE

namespace kivran::ortis::k {

// c = a + b, and c = a + k b.
template <class T>
ORTIS_HD T add(T a, T b) {
  return a + b;
}
template <class T>
ORTIS_HD T add_coeff(T a, T b, T k) {
  return a + k * b;
}

// An areal quantity from its concentration: per unit area of the stored water.
template <class T>
ORTIS_HD T areal_density(T h, T c) {
  return h * c;
}

// The value of a cell array at list entry e.
template <class T>
ORTIS_HD T gather(const std::int32_t* cells, const T* src, std::size_t e) {
  return src[cells[e]];
}

// The flow through one side of a cell, from its two face slots (each once, -1 none).
template <class T>
ORTIS_HD double side_flow(std::int32_t s1, std::int32_t s2, const T* ph) {
  double q = 0;
  if (s1 >= 0) q += static_cast<double>(ph[s1]);
  if (s1 != s2 && s2 >= 0) q += static_cast<double>(ph[s2]);
  return q;
}

// The direction a velocity points to, in degrees clockwise from north (0 for a still one).
ORTIS_HD double flow_direction(double u, double w) {
  double theta;
  if (std::fabs(u) < 1e-6)
    theta = w > 1e-6 ? 90.0 : (w < -1e-6 ? -90.0 : 0.0);
  else
    theta = std::atan(w / u) * 57.29577951308232 + (u < 0 ? 180.0 : 0.0);
  double d = 90.0 - theta;
  if (d < 0) d += 360.0;
  if (d > 360) d -= 360.0;
  return d;
}

// The scalars the depth conversions read.
template <class T>
struct DepthScalars {
  T wet, dry, rMin;
  bool sgs;
};

// Stored water per unit area from the depth above the bed: a depth at or below the wet
// threshold counts as the dry depth; a cell with a curve converts by it.
template <class T>
ORTIS_HD T h_from_hy(T hy, T z1, T z2, T z3, T z4, const DepthScalars<T>& s) {
  const T y = hy > s.wet ? hy : s.dry;
  if (s.sgs && y > T(0) && z1 > T(0)) return solvers::sgs::cell_volume_from_depth(y, z1, z2, z3, z4, s.rMin);
  return y;
}

// Depth above the bed from the stored water; a depth that is not wet becomes the dry depth.
template <class T>
ORTIS_HD T hy_from_h(T h, T z1, T z2, T z3, T z4, const DepthScalars<T>& s) {
  T y = h;
  if (s.sgs && h > T(0) && z1 > T(0)) y = solvers::sgs::cell_depth_from_volume(h, z1, z2, z3, z4, s.rMin);
  return y > s.wet ? y : s.dry;
}

// Concentration of an areal quantity b: none in a dry cell.
template <class T>
ORTIS_HD T concentration(T b, T h, T hy, T wet) {
  return hy > wet ? b / h : T(0);
}

// What the soil can still take: an unlimited soil (capacity 99999 or more) stays 99999.
template <class T>
ORTIS_HD T residual_soil_capacity(T capacity, T infiltrated) {
  return capacity < T(99999) ? capacity - infiltrated : T(99999);
}

// Soil water through a face, positive towards the right (upper) cell: the bed slope between
// the cell centres, limited to one, drives it at the lower of the two lateral conductivities
// and carries the upslope cell's store over the narrower cell's width.
template <class T>
ORTIS_HD T interflow(T zL, T zR, T dxL, T dxR, T kL, T kR, T ciL, T ciR, T g) {
  T s = T(2) * (zL - zR) / (dxL + dxR);
  s = s < T(-1) ? T(-1) : (s > T(1) ? T(1) : s);
  const T q = s * g * (kL < kR ? kL : kR);
  return (dxL < dxR ? dxL : dxR) * q * (q > T(0) ? ciL : ciR);
}

}  // namespace kivran::ortis::k
