#pragma once
// Run-time evaluation of the sub-grid curves of one cell or one face, for both solver
// libraries. The CPU loops and a device build call these same functions, so the paths
// cannot drift.
// Written for the build's real T with typed literals: the single build stays in float.
//
// Cell curve (zc1..zc4): zc1 = Vmax, the stored volume per unit area when the water
// reaches the highest sample; depth(V) = exp(zc2 + zc3 L + zc4 L^2), L = ln(V)/5.
// Face curves (zu1..zu11): zu1 = dz, the sample range; A/L(d) = exp(zu2 + zu3 ln(d)/5);
// P/L(d) = zu4 + zu5 tanh(zu6 (d/dz - zu7)); zu8..zu11 the equivalent n at 0.25, 0.5, 1
// and 4 times max(dz, 0.01).

#include <cmath>

#include "host_device_k.h"

#define SGS_HD KIVRAN_HD_INLINE

namespace kivran::solvers::sgs {

// Depth of a curve at the volume V per unit area (V > 0).
template <class T>
SGS_HD T curve_depth(T V, T c0, T c1, T c2) {
  const T L = std::log(V) / T(5);
  return std::exp(c0 + c1 * L + c2 * L * L);
}

// Depth at which the cell is full (the water stands at its highest sample); r_min, the
// smallest wet-area fraction, bounds it by Vmax / r_min when positive.
template <class T>
SGS_HD T cell_full_depth(T zc1, T zc2, T zc3, T zc4, T r_min) {
  const T d = curve_depth(zc1, zc2, zc3, zc4);
  return r_min > T(0) && zc1 / r_min < d ? zc1 / r_min : d;
}

// Depth above the cell's lowest point from the stored volume h per unit area.
// Without a curve (zc1 <= 0) or without water the depth is the volume.
template <class T>
SGS_HD T cell_depth_from_volume(T h, T zc1, T zc2, T zc3, T zc4, T r_min) {
  if (!(h > T(0) && zc1 > T(0))) return h;
  if (h >= zc1) return h - zc1 + cell_full_depth(zc1, zc2, zc3, zc4, r_min);
  const T d = curve_depth(h, zc2, zc3, zc4);
  return r_min > T(0) && h / r_min < d ? h / r_min : d;
}

// Stored volume per unit area from the depth y above the cell's lowest point: the
// inverse of cell_depth_from_volume.
template <class T>
SGS_HD T cell_volume_from_depth(T y, T zc1, T zc2, T zc3, T zc4, T r_min) {
  if (!(y > T(0) && zc1 > T(0))) return y;
  const T full = cell_full_depth(zc1, zc2, zc3, zc4, r_min);
  if (y > full) return y + zc1 - full;
  const T q = std::log(y) - zc2;
  T L;
  if (zc4 != T(0)) {
    // Root of zc4 L^2 + zc3 L - q; a depth beyond the parabola's reach takes its vertex.
    const T disc = zc3 * zc3 + T(4) * zc4 * q;
    L = ((disc > T(0) ? std::sqrt(disc) : T(0)) - zc3) / (T(2) * zc4);
  } else if (zc3 != T(0)) {
    L = q / zc3;
  } else {
    // A curve of constant depth fills in proportion to depth up to the full cell.
    return zc1 * (y / full);
  }
  const T V = std::exp(T(5) * L);
  const T lower = y * r_min;
  return V > lower ? V : lower;
}

// Wetted area per unit face length at water depth d above the face's lowest sample.
template <class T>
SGS_HD T face_area(T d, T dz, T c0, T c1) {
  if (!(d > T(0))) return T(0);
  if (!(dz > T(0))) return d;  // no curve: a flat face
  if (d >= dz) return d - dz + std::exp(c0 + c1 * std::log(dz) / T(5));
  return std::exp(c0 + c1 * std::log(d) / T(5));
}

// Wetted length per unit face length at water depth d (1: the whole face).
template <class T>
SGS_HD T face_wet_length(T d, T dz, T w0, T w1, T w2, T w3) {
  if (!(dz > T(0))) return T(1);
  return w0 + w1 * std::tanh(w2 * (d / dz - w3));
}

// Hydraulic depth of a wet face: its wetted area over its wetted length; the depth itself
// where the wetted length is too small to divide by, and where the face has no curve.
template <class T>
SGS_HD T face_hydraulic_depth(T d, T dz, T c0, T c1, T w0, T w1, T w2, T w3) {
  if (!(d > T(0) && dz > T(0))) return d;
  if (d >= dz) return face_area(d, dz, c0, c1);
  const T wet = face_wet_length(d, dz, w0, w1, w2, w3);
  return wet > T(0.01) ? face_area(d, dz, c0, c1) / wet : d;
}

// Equivalent Manning's n of a face at water depth d from its four tabled values.
template <class T>
SGS_HD T face_mannings_n(T d, T dz, T n_quarter, T n_half, T n_one, T n_four) {
  const T D = dz > T(0.01) ? dz : T(0.01);
  if (d < T(0.25) * D) return n_quarter;
  if (d < T(0.5) * D) return n_quarter + (n_half - n_quarter) * (d - T(0.25) * D) / (T(0.25) * D);
  if (d < D) return n_half + (n_one - n_half) * (d - T(0.5) * D) / (T(0.5) * D);
  if (d < T(4) * D) {
    const T t = std::exp(T(-2) * (d / D - T(1)));
    return n_one * t + n_four * (T(1) - t);
  }
  return n_four;
}

}  // namespace kivran::solvers::sgs

#undef SGS_HD
