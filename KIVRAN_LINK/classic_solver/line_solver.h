#pragma once
// The two small routines every sweep uses: the tridiagonal solve of one line of the grid and
// the sum of a field over the domain's active cells, which orders the sweep's lines.

#include <cstdint>
#include <span>

#include "classic_solver/solver_grid.h"

namespace kivran::classic_solver {

// Solves a(k) x(k-1) + b(k) x(k) + c(k) x(k+1) = d(k) for k = first..last (Thomas, no
// pivoting); a(first) and c(last) are not read. Positions are the vectors' indices, so the
// vectors hold at least last + 1 values. w and r are the solver's work vectors: w keeps the
// inverse of each pivot, so that a position costs one division.
template <class T>
void solve_tridiagonal_row(std::span<T> x, std::span<const T> a, std::span<const T> b, std::span<const T> c,
                           std::span<const T> d, int first, int last, std::span<T> w, std::span<T> r) {
  if (last < first) return;
  const auto k0 = static_cast<std::size_t>(first);
  T iw = T(1) / b[k0];
  w[k0] = iw;
  r[k0] = d[k0] * iw;
  for (int k = first + 1; k <= last; ++k) {
    const auto s = static_cast<std::size_t>(k);
    iw = T(1) / (b[s] - (a[s] * c[s - 1]) * iw);
    w[s] = iw;
    r[s] = (d[s] - a[s] * r[s - 1]) * iw;
  }
  x[static_cast<std::size_t>(last)] = r[static_cast<std::size_t>(last)];
  for (int k = last - 1; k >= first; --k) {
    const auto s = static_cast<std::size_t>(k);
    x[s] = r[s] - (c[s] * w[s]) * x[s + 1];
  }
}

// The inverse pivot of a row of segmented systems, from the row's a and b and the row
// before's c and inverse pivot: a row whose a is 0 starts a system.
template <class T>
inline T segment_inverse_pivot(T a, T b, T c_before, T w_before) {
  return T(1) / (a == T(0) ? b : b - (a * c_before) * w_before);
}

// The same for the systems of lanes l0 .. l1 - 1 side by side, row k of lane l at index
// k * stride + l, over rows lo .. hi (lo >= 1: the row before lo is read, not used). A row
// whose a is 0 starts a system and one whose c is 0 ends it, so that one lane may hold
// several systems, each solved as it would be alone; the rows between them solve to 0 when
// they hold b = 1, d = 0. b takes the inverse pivots, d the solution.
template <class T>
inline void solve_lanes(T* a, T* b, T* c, T* d, int lo, int hi, std::size_t stride, int l0, int l1) {
  for (int k = lo; k <= hi; ++k) {
    T* __restrict ak = a + static_cast<std::size_t>(k) * stride;
    T* __restrict bk = b + static_cast<std::size_t>(k) * stride;
    T* __restrict dk = d + static_cast<std::size_t>(k) * stride;
    const T* __restrict cp = c + static_cast<std::size_t>(k - 1) * stride;
    const T* __restrict bp = b + static_cast<std::size_t>(k - 1) * stride;
    const T* __restrict dp = d + static_cast<std::size_t>(k - 1) * stride;
#pragma omp simd
    for (int l = l0; l < l1; ++l) {
      const T ai = ak[l], bi = bk[l], di = dk[l], c0 = cp[l], w0 = bp[l], r0 = dp[l];
      const T iw = segment_inverse_pivot(ai, bi, c0, w0);
      bk[l] = iw;
      dk[l] = ai == T(0) ? di * iw : (di - ai * r0) * iw;
    }
  }
  for (int k = hi - 1; k >= lo; --k) {
    const T* __restrict ck = c + static_cast<std::size_t>(k) * stride;
    const T* __restrict bk = b + static_cast<std::size_t>(k) * stride;
    T* __restrict dk = d + static_cast<std::size_t>(k) * stride;
    const T* __restrict dn = d + static_cast<std::size_t>(k + 1) * stride;
#pragma omp simd
    for (int l = l0; l < l1; ++l) {
      const T ci = ck[l], wi = bk[l], ri = dk[l], x1 = dn[l];
      dk[l] = ci == T(0) ? ri : ri - (ci * wi) * x1;
    }
  }
}

// Sum of F over every cell listed for the rows j1..j2 of the window: row_count(j) at
// [j - 1], the listed first indices at SolverGrid::at(k, j). 0 when j2 < j1.
template <class T>
T sum_over_active_cells(std::span<const T> f, std::span<const std::int32_t> row_count,
                        std::span<const std::int32_t> row_cells, const SolverGrid& g) {
  T sum = T(0);
  for (int j = g.j1; j <= g.j2; ++j) {
    const int n = row_count[static_cast<std::size_t>(j - 1)];
    for (int k = 1; k <= n; ++k) sum += f[g.at(row_cells[g.at(k, j)], j)];
  }
  return sum;
}

// How the sweeps order their lines: FIRST SWEEP DIRECTION.
enum class SweepOrderMode { kFixed, kAlternating, kAutomatic };

// One order value per sweep direction, kept for the run. A value above 0 runs the first
// pass of the cross-momentum solve from the lowest line to the highest.
template <class T>
struct SweepOrder {
  SweepOrderMode mode_u = SweepOrderMode::kFixed, mode_v = SweepOrderMode::kFixed;
  T value_u = T(1), value_v = T(1);

  // Renews the value of a direction before its sweep; flow_sum is the automatic mode's sum
  // of the velocity across the lines. Returns true when the first pass runs upward.
  bool first_pass_upward(bool u_sweep, T flow_sum) {
    const SweepOrderMode m = u_sweep ? mode_u : mode_v;
    T& v = u_sweep ? value_u : value_v;
    if (m == SweepOrderMode::kAutomatic) v = flow_sum;
    if (m == SweepOrderMode::kAlternating) v = -v;
    return v > T(0);
  }
};

}  // namespace kivran::classic_solver
