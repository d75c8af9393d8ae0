#pragma once
// Look-up of a tabulated curve (time series, rating, stage-discharge table) at one abscissa.
// The caller keeps the segment found last; consecutive look-ups at nearby abscissae then
// cost a comparison or two. Shared by the boundary, 1D, output and solver code, so it lives
// here and is written over the value type (the maths runs in the build's width).

#include <algorithm>
#include <cstdint>
#include <span>

#include "core/numbers.h"
#include "kivran/real.h"

namespace kivran::core {

// A prepared curve: ascending abscissae x, ordinates y and, per segment k (x[k] .. x[k+1]),
// the slope b (linear use) or the cubic coefficients b, c, d (spline use). All 0-based spans
// of at least n points; the segment number `seg` counts from 1, as the callers store it.
template <class T>
struct CurveView {
  std::span<const T> x, y, b, c, d;
  int n = 0;
};

// y at abscissa v. `seg` (in and out) is the remembered segment, clamped to 1 .. n-1 before
// the search. past_end is -1 when v lies at or beyond the last abscissa, else 0. `step`
// gives the value at the end of the segment (hyetograph-style steps) and is tested before
// `spline`. Coefficients missing for the segment fall back to the straight line between
// its points. A curve of one point gives that point; one of none gives 0 and counts as past
// its end, so a caller stepping through it stops.
template <class T>
void interp_curve(T v, int& seg, const CurveView<T>& cv, T& y, std::int32_t& past_end, bool spline, bool step) {
  const int n = std::min<int>(cv.n, static_cast<int>(std::min(cv.x.size(), cv.y.size())));
  if (n < 2) {
    seg = 1;
    y = n == 1 ? cv.y[0] : T(0);
    past_end = (n < 1 || v >= cv.x[0]) ? -1 : 0;
    return;
  }
  auto X = [&](int k) { return core::at1(cv.x, k); };
  auto Y = [&](int k) { return core::at1(cv.y, k); };
  int j = std::max(1, std::min(seg, n - 1));
  while (v < X(j)) {
    if (j > 1) {
      --j;
    } else {
      seg = 1;
      past_end = 0;
      y = Y(1);
      return;
    }
  }
  while (v >= X(j + 1)) {
    if (j < n - 1) {
      ++j;
    } else {
      seg = n - 1;
      past_end = -1;
      y = Y(n);
      return;
    }
  }
  seg = j;
  past_end = 0;
  const T dx = v - X(j);
  const auto k = core::index0(j);
  if (step) {
    y = Y(j + 1);
  } else if (spline && k < cv.b.size() && k < cv.c.size() && k < cv.d.size()) {
    y = Y(j) + dx * (cv.b[k] + dx * (cv.c[k] + dx * cv.d[k]));
  } else if (k < cv.b.size()) {
    y = Y(j) + cv.b[k] * dx;
  } else {
    // No coefficients prepared: the straight line between the two points.
    y = Y(j) + (Y(j + 1) - Y(j)) / (X(j + 1) - X(j)) * dx;
  }
}

}  // namespace kivran::core
