#pragma once
// Small call-free helpers of both solver libraries' element arithmetic: plain min and max
// selects, the Manning factor's power of a friction depth and a cell's source rate. Inline and branch-free, so
// element loops vectorise; in the build's real, with typed literals.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host_device_k.h"
#include "kivran/real.h"

#define KIVRAN_MATH_HD KIVRAN_HD_FORCED

namespace kivran::solvers {

// Plain comparisons: the libraries' min and max need no NaN rules of their own (a NaN in
// the state is caught by the step evaluation) and inline to one instruction. For numbers
// they give what the C library's fmax and fmin give, the signs of equal zeros included
// (b when a and b compare equal).
KIVRAN_MATH_HD real kmax(real a, real b) { return a > b ? a : b; }
KIVRAN_MATH_HD real kmin(real a, real b) { return a < b ? a : b; }

// d^(-4/3) of a friction depth, the Manning factor's power, without a division: the
// reciprocal cube root r by Newton steps r (4 - d r^3) / 3 from a bit-level first guess
// within 3.5 % (three steps reach float precision, four double), then r^4. A depth that
// is not positive gives +inf, as 1 / (d d^(1/3)) does at 0: such a face has no finite
// friction.
KIVRAN_MATH_HD real inv_depth_4_3(real d) {
  using T = real;
  const float xf = static_cast<float>(d);
  std::uint32_t bits;
  std::memcpy(&bits, &xf, sizeof bits);
  bits = 0x54a23000u - bits / 3u;
  float guess;
  std::memcpy(&guess, &bits, sizeof guess);
  T r = static_cast<T>(guess);
  constexpr int kSteps = sizeof(T) == 4 ? 3 : 4;
  for (int i = 0; i < kSteps; ++i) r = r * (T(4) - d * (r * r * r)) * (T(1) / T(3));
  const T r2 = r * r;
  return d > T(0) ? r2 * r2 : T(INFINITY);
}

// A cell's source rate per unit area in one stage of a step: its rainfall and inflow, less
// `loss`, the infiltration the step takes from it (its rate times the cell's area factor).
// A dry cell gains no negative rainfall and loses no negative inflow. The rate of the
// infiltration is worked out once, from the water at the step's start, and the soil books
// all of it: a cell that the stage's state leaves dry gives it up too (what it takes is then
// no more than that water), or a step that drains the surface to its residual depth would
// take from the water only the stages' wet share of what the soil stores (half of it over a
// two-stage step).
KIVRAN_MATH_HD real cell_source_rate(bool wet, real rf, real sa, real loss) {
  using T = real;
  if (wet) return rf + sa - loss;
  return kmax(rf, T(0)) + (sa > T(0) ? sa : T(0)) - kmax(loss, T(0));
}

}  // namespace kivran::solvers
