#pragma once
// Manning's n of an element from its material, for both solver libraries: the log law over a
// roughness height, a constant n, or a depth table of eight points. The record is the
// 22-value material layout both libraries keep (index 1 n, 2 ks, 3 kappa, 6..13 depths,
// 14..21 values), of whatever element type the library stores.
// Written for the build's real T with typed literals: the single build stays in float.

#include <cmath>

#include "host_device_k.h"

#define ROUGHNESS_HD KIVRAN_HD_INLINE

namespace kivran::solvers {

// n for friction depth d with the slope term s (the library's own measure of the energy
// slope; floored at 0.001 for the shear velocity), starting from the element's last n: the
// log law and the table move at most 10 % from it per call, a constant applies at once.
// sqrtg is the root of the log law's gravity; nu9 the roughness Reynolds term of the units.
// Material 0 has no roughness.
template <class T, class R>
ROUGHNESS_HD T material_roughness(const R* r, int material, T d, T s, T old, T sqrtg, T nu9) {
  if (material == 0) return T(0);
  r += 22 * (material - 1);
  const T ks = static_cast<T>(r[2]), n0 = static_cast<T>(r[1]);
  T n;
  if (ks > T(0)) {
    const T sigma = s > T(0.001) ? s : T(0.001);
    const T ustar = std::sqrt(d * sigma);
    const T z0 = ks / T(30) + nu9 / ustar;
    const T lambda = std::log(d / z0) - T(1);
    if (lambda <= T(1e-6)) {
      n = T(10);
    } else {
      n = std::pow(d, T(1) / T(6)) * static_cast<T>(r[3]) / (sqrtg * lambda);
      n = n > n0 ? n : n0;
      n = n < T(10) ? n : T(10);
    }
  } else if (n0 >= T(0)) {
    return n0;
  } else {
    // Beyond every depth of a full table n is its last value.
    n = static_cast<T>(r[14]);
    if (d >= static_cast<T>(r[6])) {
      for (int i = 0; i <= 6; ++i) {
        const T d0 = static_cast<T>(r[6 + i]), d1 = static_cast<T>(r[7 + i]);
        if (d < d1) {
          const T w = (d - d0) / (d1 - d0);
          n = static_cast<T>(r[14 + i]) + w * (static_cast<T>(r[15 + i]) - static_cast<T>(r[14 + i]));
          break;
        }
        if (d0 > T(0)) n = static_cast<T>(r[14 + i]);
        if (i == 6 && d1 > T(0)) n = static_cast<T>(r[21]);
      }
    }
  }
  const T lo = T(0.9) * old, hi = T(1.1) * old;
  n = n > lo ? n : lo;
  return n < hi ? n : hi;
}

}  // namespace kivran::solvers
