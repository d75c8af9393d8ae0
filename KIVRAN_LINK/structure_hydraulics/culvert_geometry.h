#pragma once
// Barrel geometry shared by the two culvert routines: the circular segment at a depth and the
// critical depth of a discharge.

#include <algorithm>
#include <cmath>

#include "kivran/real.h"

namespace kivran::structure_hydraulics {

// Flow area of a circular barrel of diameter d at depth y.
inline real circle_segment_area(real d, real y) {
  const real c = std::clamp((d - 2 * y) / d, real(-1), real(1));
  return d * d / 4 * std::acos(c) - (d / 2 - y) * std::sqrt(std::abs(y * (d - y)));
}
inline real circle_wetted_perimeter(real d, real y) {
  return d * std::acos(std::clamp((d - 2 * y) / d, real(-1), real(1)));
}
// Critical depth of a discharge in a circular barrel.
inline real circle_critical_depth(real d, real q, real g) {
  const real qs = std::abs(q) / (std::pow(d, real(2.5)) * std::sqrt(g));
  return qs < real(0.8) ? d * std::sqrt(qs) : real(0.9305) * d * std::pow(qs, real(0.1977));
}
inline real rectangle_critical_depth(real b, real q, real g) {
  return std::pow(std::abs(q) / b, real(0.6667)) / std::pow(g, real(0.333));
}

}  // namespace kivran::structure_hydraulics
