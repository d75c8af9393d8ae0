#pragma once
// Level tables: a column of ascending levels and a column of values, prepared once into
// per-segment polynomial coefficients (straight lines or a natural cubic spline) and then
// evaluated and integrated many times. Arrays are 1-based in meaning; the spans hold
// element 1 at index 0.

#include <cstdint>
#include <span>

#include "kivran/real.h"

namespace kivran::structure_hydraulics {

// Slopes at the points of the natural cubic spline through (x, y), n points; `a` and `b`
// are scratch of n values, `work` receives the point spacings. error -1 when n < 2 (nothing
// done), else 0. Two equal consecutive levels list the table on the console, write
// "ERROR in SPLMAT" and end the run.
template <class T>
void SPLMAT(std::span<const T> x, std::span<const T> y, std::int32_t n, std::span<T> a, std::span<T> b,
            std::span<T> work, std::span<T> slope, std::int32_t& error);

// Prepares one table: linear slopes (C1 = C2 = 0) or the spline's Hermite coefficients.
// Tables of fewer than three points are always linear and clear `spline`. A level that does
// not rise in the linear form lists the table and ends the run with
// "Interpolation error - see OUTPUT".
void interp_table(std::span<const real> x, std::span<const real> y, std::span<real> slope, std::span<real> c1,
                  std::span<real> c2, std::span<real> work, std::int32_t n, bool& spline);

// Integral of one prepared segment from xlow up to min(level, xhigh) (negative below xlow).
real spline_integral(real level, real xlow, real xhigh, real y0, real s, real c1, real c2, bool spline);

}  // namespace kivran::structure_hydraulics
