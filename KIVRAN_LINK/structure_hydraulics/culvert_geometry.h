#pragma once
// Barrel geometry and the closed-form relations shared by the culvert routines: the circular
// segment at a depth, critical depths, the outlet-control barrel velocity and the small-head
// fade.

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

// The same relations with the guards the legacy methods and the 2013 scheme rely on: depths
// limited to the barrel, areas and perimeters never zero, no root of a negative number.
inline real segment_area(real d, real y) {
  y = std::clamp(y, real(0), d);
  return std::max(circle_segment_area(d, y), real(1e-6));
}
inline real segment_perimeter(real d, real y) { return circle_wetted_perimeter(d, std::clamp(y, real(0), d)); }
inline real segment_radius(real d, real y) { return segment_area(d, y) / std::max(segment_perimeter(d, y), real(1e-6)); }

// Critical depth of a discharge: the circular fit, or the rectangular depth over width w.
inline real critical_depth_from_flow(bool circular, real d, real w, real q, real g) {
  if (circular) {
    const real qs = d < 0 || g < 0 ? real(0) : std::abs(q) / (std::pow(d, real(2.5)) * std::sqrt(g));
    return qs < real(0.8) ? std::sqrt(std::abs(qs)) * d : real(0.9305) * d * std::pow(qs, real(0.1977));
  }
  const real qw = std::abs(q) / w;
  return qw < 0 || g < 0 ? real(0) : std::pow(qw, real(0.6667)) / std::pow(g, real(0.333));
}

// Critical depth in a circular barrel from a rectangular-type estimate yr (two thirds of a
// specific energy); never above 0.95 d.
inline real critical_depth_from_energy(real d, real yr, real head_us) {
  const real y = yr < real(0.001) ? std::min(real(0.001), head_us) : yr;
  const real yc = y / d < real(0.4) ? real(1.2) * std::pow(d, real(0.07)) * std::pow(y, real(0.93))
                                    : real(0.86) * std::pow(d, real(0.43)) * std::pow(y, real(0.57));
  return yc > d ? real(0.95) * d : yc;
}

// Barrel velocity under outlet control for the head ha - hb, velocity-head coefficients k and
// friction over the hydraulic radius r; the floor on the denominator keeps a lossless barrel
// finite.
inline real barrel_velocity(real ha, real hb, real k, real r, real friction_factor, real extra_loss, real g) {
  if (!(hb <= ha)) return 0;
  const real fr = r > 0 ? friction_factor / std::pow(r, real(1.333)) + extra_loss : real(0);
  return std::sqrt(std::abs((ha - hb) / std::max(k * real(0.5) / g + fr, real(0.01) * real(0.5) / g)));
}

// Factor fading a culvert's velocity out over the last centimetre of head difference.
inline real head_smoothing(real dz) {
  const real a = std::abs(dz);
  if (a < real(0.0005)) return 0;
  if (a < real(0.01)) return (a - real(0.0005)) / real(0.0095);
  return 1;
}

}  // namespace kivran::structure_hydraulics
