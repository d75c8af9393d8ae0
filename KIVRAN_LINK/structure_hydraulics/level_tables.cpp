/*
 * Turns a table of levels and values into segment coefficients and integrates them in closed form.
 * interp_table either takes straight-line slopes or has SPLMAT solve for the slopes at the points,
 * which it converts to cubic coefficients. spline_integral works on one segment at a time, so its
 * flag and coefficients must come from the same preparation. A table whose levels fail the spacing
 * checks is listed on the console before the run ends.
 */
#include "structure_hydraulics/level_tables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "structure_hydraulics/jolda_abort.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::structure_hydraulics {
namespace {

// A value list of a table dump: ten values to a line, each in 13 columns.
template <class T>
void list_values(std::span<const T> v, std::int32_t n) {
  std::string line;
  for (std::int32_t k = 0; k < n && k < static_cast<std::int32_t>(v.size()); ++k) {
    line += core::pad_left(core::format_fixed(static_cast<double>(v[static_cast<std::size_t>(k)]), 4), 13);
    if ((k + 1) % 10 == 0) {
      core::console_line(line);
      line.clear();
    }
  }
  if (!line.empty()) core::console_line(line);
}

// Template deduction does not turn a span of T into a span of const T, so writable columns need
// this step before list_values.
template <class T>
std::span<const T> as_const(std::span<T> s) {
  return {s.data(), s.size()};
}

}  // namespace

template <class T>
void SPLMAT(std::span<const T> x, std::span<const T> y, std::int32_t n, std::span<T> a, std::span<T> b,
            std::span<T> work, std::span<T> slope, std::int32_t& error) {
  if (n < 2) {
    error = -1;
    return;
  }
  error = 0;
  const auto N = static_cast<std::size_t>(n);
  for (std::size_t i = 1; i < N; ++i) {
    if (x[i] == x[i - 1]) {
      core::console_line(" SPLINE X");
      list_values(x, n);
      core::console_line(" SPLINE Y");
      list_values(y, n);
      core::console_line("ERROR in SPLMAT");
      core::radez_exits();
    }
  }
  // work[i] holds the spacing below point i (0-based: h below point i is x[i] - x[i-1]).
  for (std::size_t i = 1; i < N; ++i) work[i] = x[i] - x[i - 1];
  auto h = [&](std::size_t i) { return work[i + 1]; };  // spacing above point i
  // Tridiagonal system: sub-diagonal l, diagonal d, super-diagonal u, right-hand side r.
  // a holds the modified super-diagonal, b the modified right-hand side (Thomas algorithm).
  auto row = [&](std::size_t i, T& l, T& d, T& u, T& r) {
    // The two end rows make the second derivative zero at the first and last points. For x = 0, 1,
    // 2 and y = 0, 1, 0 the right-hand sides are 3, 0, -3 and the slopes come out as 1.5, 0, -1.5.
    if (i == 0) {
      l = T(0), d = T(2), u = T(1), r = T(3) * (y[1] - y[0]) / h(0);
    } else if (i == N - 1) {
      l = T(1), d = T(2), u = T(0), r = T(3) * (y[i] - y[i - 1]) / h(i - 1);
    } else {
      const T hm = h(i - 1), hp = h(i);
      l = hp;
      d = T(2) * (hm + hp);
      u = hm;
      r = T(3) / (hm * hp) * (hm * hm * (y[i + 1] - y[i]) + hp * hp * (y[i] - y[i - 1]));
    }
  };
  for (std::size_t i = 0; i < N; ++i) {
    T l, d, u, r;
    row(i, l, d, u, r);
    if (i > 0) {
      // With rising levels no pivoting is needed: d is twice the sum of l and u, and a stays at or
      // below one half, so m cannot reach zero.
      const T m = d - l * a[i - 1];
      a[i] = u / m;
      b[i] = (r - l * b[i - 1]) / m;
    } else {
      a[0] = u / d;
      b[0] = r / d;
    }
  }
  slope[N - 1] = b[N - 1];
  for (std::size_t i = N - 1; i-- > 0;) slope[i] = b[i] - a[i] * slope[i + 1];
}

template void SPLMAT<float>(std::span<const float>, std::span<const float>, std::int32_t, std::span<float>,
                            std::span<float>, std::span<float>, std::span<float>, std::int32_t&);
template void SPLMAT<double>(std::span<const double>, std::span<const double>, std::int32_t, std::span<double>,
                             std::span<double>, std::span<double>, std::span<double>, std::int32_t&);

void interp_table(std::span<const real> x, std::span<const real> y, std::span<real> slope, std::span<real> c1,
                  std::span<real> c2, std::span<real> work, std::int32_t n, bool& spline) {
  if (n < 3) spline = false;
  const auto N = static_cast<std::size_t>(std::max(n, 0));
  if (!spline) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (x[i + 1] <= x[i]) {
        core::console_line(" SPLINE N = " + core::pad_left(std::to_string(n), 4) + "  Splined " +
                           (spline ? "T" : "F") + "X, Y, S, C1, C2");
        list_values(x, n);
        list_values(y, n);
        list_values(as_const(slope), n);
        list_values(as_const(c1), n);
        list_values(as_const(c2), n);
        jolda_abort("Interpolation error - see OUTPUT");
      }
      // The linear form fills n - 1 entries; those of the last point keep their former contents.
      slope[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
      c1[i] = real(0);
      c2[i] = real(0);
    }
    return;
  }
  std::int32_t error = 0;
  // c1 and c2 are scratch here and get their real values in the loop below. n is at least 3 by
  // now, so error cannot come back as -1.
  SPLMAT<real>(x, y, n, c1, c2, work, slope, error);
  for (std::size_t i = 0; i + 1 < N; ++i) {
    const real h = x[i + 1] - x[i];
    const real s = (y[i + 1] - y[i]) / h;
    const real v = slope[i] + slope[i + 1] - real(2) * s;
    // The cubic meets value and slope at both ends. With h = 1, y from 0 to 1 and slopes 1.5 and
    // 0: s = 1, v = -0.5, c2 = -0.5, c1 = 0.
    c2[i] = v / h / h;
    c1[i] = (s - v - slope[i]) / h;
  }
}

real spline_integral(real level, real xlow, real xhigh, real y0, real s, real c1, real c2, bool spline) {
  const real d = std::min(level, xhigh) - xlow;
  // Nested form of the integral of y0 + s d + c1 d^2 + c2 d^3: y0 = 0, s = 1.5, c1 = 0, c2 = -0.5
  // and d = 1 give 0.75 - 0.125 = 0.625.
  if (spline) return d * (y0 + (s * real(0.5) + (c1 / real(3) + c2 * d * real(0.25)) * d) * d);
  return d * (y0 + s * d * real(0.5));
}

}  // namespace kivran::structure_hydraulics
