#pragma once
// Helpers shared by the geometry sources; not for callers outside the module.

#include <cmath>
#include <cstdint>

#include "gis/geom_mod.h"

namespace kivran::gis::detail {

// Whole-number part (towards zero) of a coordinate ratio, clamped so that far-away or
// non-finite coordinates cannot overflow the conversion.
inline int trunc_index(double v) {
  if (!(v > -2.0e9)) return -2000000000;  // also NaN
  if (v > 2.0e9) return 2000000000;
  return static_cast<int>(v);
}

// Row or column of a coordinate: int(c / d) + 1.
inline int cell_of(real c, real d) { return trunc_index(static_cast<double>(c / d)) + 1; }

// Nearest whole number, halves away from zero.
inline std::int32_t nearest_int(real v) {
  return static_cast<std::int32_t>(trunc_index(std::round(static_cast<double>(v))));
}

// Segments of a region for the ray tests: k = 2..n-1 with the jump from a part end e(p) to
// e(p)+3, so each ring side is used once. Calls seg(k, part) with 1-based k; returns false
// when a part end is met after the last part while segments remain.
template <class Fn>
bool for_ray_segments(int n, const int* ends, int n_parts, Fn&& seg) {
  if (n_parts < 1) return n - 1 < 2;  // segments but no declared part
  int part = 1;
  int k = 2;
  bool part_start = true;
  while (k <= n - 1) {
    if (!seg(k, part, part_start)) return true;  // the callback stopped early
    part_start = false;
    if (part <= n_parts && k == ends[part - 1]) {
      ++part;
      k += 3;
      part_start = true;
      if (part > n_parts) return k > n - 1;
    } else {
      ++k;
    }
  }
  return true;
}

// Segments of a region for the fills and crossings: k = 1..n-2, from the segment ending at
// e(p) to the one starting at e(p)+2; the extra elements are never used.
template <class Fn>
bool for_fill_segments(int n, const int* ends, int n_parts, Fn&& seg) {
  if (n_parts < 1) return n - 2 < 1;
  int part = 1;
  int k = 1;
  while (k <= n - 2) {
    if (!seg(k)) return true;
    if (part <= n_parts && k + 1 == ends[part - 1]) {
      ++part;
      k += 3;
      if (part > n_parts) return k > n - 2;
    } else {
      ++k;
    }
  }
  return true;
}

// Start element of part p (1-based).
inline int part_start(const int* ends, int p) { return p == 1 ? 1 : ends[p - 2] + 2; }

}  // namespace kivran::gis::detail
