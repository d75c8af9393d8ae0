#pragma once
// Element functions of the tracked maxima: a cell's value of a maximum field's quantity,
// the depth a field reads by the sub-grid depth approach, and each field's and cut-off
// threshold's update of one cell. The CPU loops and the kernels of the device-code module
// make the same calls.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "hazard_categories_k.h"
#include "ortis_flux_k.h"

namespace kivran::ortis::rules {

// The scalars of the maximum fields.
struct MaximaScalars {
  T wet, g, rho, nUnitsFactor;
  int unitsOption;
  std::uint32_t sw, depthApproach;
};

// The depth of cell i by one 16-bit half of the depth approach word.
ORTIS_HD T approach_depth(const Arrays& a, std::uint32_t half, std::size_t i) {
  if (half == 0) return a.cc_h.as<T>()[i];
  if (half == 2) {
    const T d = a.cc_hy.as<T>()[i] - (a.cc_z_adj.p ? a.cc_z_adj.as<T>()[i] : T(0));
    return d > T(0) ? d : T(0);
  }
  return a.cc_hy.as<T>()[i];
}

// The quantity of a maximum field (type and parameters in its 64 ids and coefficients) in
// cell i at the given depth; an unknown type gives -1e37.
ORTIS_HD double hazard_value(const Arrays& a, const MaximaScalars& o, std::size_t i, const std::int32_t* ids,
                             const T* coeffs, T depth) {
  const int type = ids[0];
  const T uc = a.cc_uc.as<T>()[i], vc = a.cc_vc.as<T>()[i];
  const T b = type > 99 && o.unitsOption == 1 ? T(0.3048) : T(1);
  const T s2 = uc * uc + vc * vc, dH = depth * b, V = std::sqrt(s2) * b, DV = V * dH;
  const bool advection = (o.sw & sw::kAdvection) != 0;
  switch (type) {
    case 0: return static_cast<double>(dH);
    case 1: return static_cast<double>(uc);
    case 2: return static_cast<double>(vc);
    case 3: return static_cast<double>(DV);
    case 9: return static_cast<double>(a.cc_z.as<T>()[i] + dH + s2 / (T(2) * o.g));
    case 23:
    case 24: {
      if (dH < o.wet) return 0;
      const T n = o.nUnitsFactor * a.cc_n.as<T>()[i];
      T tau = o.rho * o.g * s2 * n * n / std::cbrt(dH);
      if (dH < coeffs[0]) tau *= dH / coeffs[0];
      return static_cast<double>(type == 23 ? tau : tau * V);
    }
    case 50: return advection && a.cc_b.p ? static_cast<double>(a.cc_b.as<T>()[i]) : 0.0;
    case 51: return advection && a.cc_c.p ? static_cast<double>(a.cc_c.as<T>()[i]) : 0.0;
    default:
      if (type >= 101 && type <= 161)
        return static_cast<double>(
            solvers::hazard_value<T>(o.g, type, ids, coeffs, dH, V, DV, b, a.cc_mat.as<std::int32_t>()[i]));
      return -1e37;
  }
}

ORTIS_HD bool wet_cell(const Arrays& a, const MaximaScalars& o, std::size_t i) { return a.cc_hy.as<T>()[i] > o.wet; }

// A scalar maximum field at a wet cell: a higher value and its time.
ORTIS_HD void scalar_maximum(const Arrays& a, const MaximaScalars& o, std::size_t i, T time, const std::int32_t* ids,
                             const T* coeffs, T* maxV, T* timeV) {
  if (!wet_cell(a, o, i)) return;
  const std::uint32_t half = ids[0] == 0 ? (o.depthApproach & 0xFFFFu) : (o.depthApproach >> 16);
  const double v = hazard_value(a, o, i, ids, coeffs, approach_depth(a, half, i));
  if (v > static_cast<double>(maxV[i])) {
    maxV[i] = static_cast<T>(v);
    if (timeV) timeV[i] = time;
  }
}

// A vector maximum field at a wet cell: the faster velocity and its time.
ORTIS_HD void vector_maximum(const Arrays& a, const MaximaScalars& o, std::size_t i, T time, const std::int32_t* ids,
                             T* mu, T* mv, T* timeV) {
  if (!wet_cell(a, o, i)) return;
  const bool velocity = ids[0] == 0;
  const T u = velocity ? a.cc_uc.as<T>()[i] : T(0), w = velocity ? a.cc_vc.as<T>()[i] : T(0);
  if (u * u + w * w > mu[i] * mu[i] + mv[i] * mv[i]) {
    mu[i] = u, mv[i] = w;
    if (timeV) timeV[i] = time;
  }
}

// A time-output cut-off threshold at a wet cell: the first time its value was above the
// threshold and for how long.
ORTIS_HD void hazard_exceedance(const Arrays& a, const MaximaScalars& o, std::size_t i, T time, T dt,
                                const std::int32_t* ids, const T* coeffs, T threshold, T* first, T* duration) {
  if (!wet_cell(a, o, i)) return;
  const std::uint32_t half = ids ? (o.depthApproach >> 16) : (o.depthApproach & 0xFFFFu);
  const T d = approach_depth(a, half, i);
  const double v = ids ? hazard_value(a, o, i, ids, coeffs, d) : static_cast<double>(d);
  if (v > static_cast<double>(threshold)) {
    if (first[i] < T(-1e36)) first[i] = time;
    duration[i] += dt;
  }
}

}  // namespace kivran::ortis::rules
