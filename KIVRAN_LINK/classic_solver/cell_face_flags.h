#pragma once
// Which faces may carry flow in the coming solve. Each active cell decides its own two faces
// (the U face towards j+1 and the V face towards i+1) from the levels on both sides, sets the
// faces' upwind blending factors, keeps flow-boundary and nested-link cells beside null
// cells wet or dry as their side requires, and, under the negative-depth rule, raises the
// friction divisor of a face that draws water out of a nearly empty cell.
//
// The cells are visited row by row (j), each row in the order of its cell list, and a cell
// may read flags already renewed for cells visited before it in the same call. The sweeps
// call this every half step: nothing here allocates.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "classic_solver/solver_grid.h"

namespace kivran::classic_solver {

// The cell and face flags, a byte each: true stored as -1, as in the 4-byte logicals, and
// tested on the lowest bit (a 4-byte logical tests the same way).
using Flag = std::int8_t;
inline constexpr Flag kFlagTrue = -1;
inline bool flag_set(std::int32_t v) { return (v & 1) != 0; }
inline Flag flag_of(bool b) { return b ? kFlagTrue : Flag{0}; }

// Every field is a padded grid of nx * ny values, F(i, j) at SolverGrid::at, but the row
// lists: row_count(j) at [j - 1], row_cells(k, j) at SolverGrid::at(k, j).
template <class T>
struct CellFaceFields {
  std::span<const Flag> cact, cnull;
  std::span<std::int32_t> cwet;
  std::span<Flag> uwet, vwet;
  std::span<T> upu, upv;
  std::span<const Flag> hbc;
  std::span<const Flag> fbc;
  std::span<const Flag> nestu, nestv;
  std::span<const T> h, du, dv;
  std::span<const std::int32_t> row_count, row_cells;
  std::span<const T> dc, u, v;
  std::span<T> frdu, frdv;
};

template <class T>
struct CellFaceSettings {
  bool method_b = false;          // wetting and drying METHOD B: a pass renews its own direction
  bool null_cell_checks = false;  // a level-boundary cell must border a null cell
  bool free_overfall = false;
  T overfall_factor = T(0.6);     // kappa
  T overfall_ratio = T(0.5);      // R
  T side_wet_dry_depth = T(0.001);  // W_f
  bool negative_depth = false;
  T nd_depth = T(0);     // F
  T nd_scale = T(1);     // G
  T nd_exponent = T(1);  // p
  // The threads that renew the rows' common cells (what one cell writes there no other reads,
  // so the flags are the same for any number).
  int threads = 1;
};

// The one located message of the routine (a level-boundary cell without its null cell).
void report_null_cell_rule(int i, int j);

namespace cell_face_detail {

template <class T>
bool fits(const CellFaceFields<T>& f, const SolverGrid& g) {
  const std::size_t n = g.cells();
  for (std::size_t s : {f.cact.size(), f.cnull.size(), f.cwet.size(), f.uwet.size(), f.vwet.size(), f.upu.size(),
                        f.upv.size(), f.hbc.size(), f.fbc.size(), f.nestu.size(), f.nestv.size(), f.h.size(),
                        f.du.size(), f.dv.size(), f.row_cells.size(), f.dc.size(), f.u.size(), f.v.size(),
                        f.frdu.size(), f.frdv.size()})
    if (s < n) return false;
  return f.row_count.size() >= static_cast<std::size_t>(std::max(g.ny, 0)) && g.i1 >= 1 && g.j1 >= 1 &&
         g.i2 < g.nx && g.j2 < g.ny;
}

// The friction divisor of a face drawing on a cell of depth d below F; scale is G (at least
// 0.001) and power 10^p, both worked out once per call.
template <class T>
T divisor(T d, T depth, T scale, T power) {
  return std::max(T(1), std::min(std::fabs(d - depth) / scale, T(10)) * power);
}

// d_min / (R d_max) held within 0..1.
template <class T>
inline T upwind_factor(T d_min, T d_max, T ratio) {
  const T den = ratio * d_max;
  const T q = d_min / den;
  const T held = q < T(0) ? T(0) : (T(1) < q ? T(1) : q);
  return !(den > T(0)) ? (d_min > T(0) ? T(1) : T(0)) : held;
}

// Calls visit(i, j, c) for the listed cells of each row of the window, rows in turn and
// each row in its list's order; c is the cell's index.
template <class T, class Visit>
void for_each_listed_cell(const CellFaceFields<T>& f, const SolverGrid& g, Visit&& visit) {
  for (int j = g.j1; j <= g.j2; ++j) {
    const int n_row = f.row_count[static_cast<std::size_t>(j - 1)];
    for (int k = 1; k <= n_row && k <= g.nx; ++k) {
      const int i = f.row_cells[g.at(k, j)];
      if (i < g.i1 || i > g.i2) continue;
      visit(i, j, g.at(i, j));
    }
  }
}

// The renewal of the n listed cells (i, j) .. (i + n - 1, j) of a row but for those that are
// computed and carry a flow or level boundary or a nesting flag (which update_cell_face_flags
// takes after, in the row's order): the common case, for the cells side by side. Nothing a
// cell writes here is read by another.
template <class T>
void plain_cell_run(const CellFaceFields<T>& f, const SolverGrid& g, const CellFaceSettings<T>& s, bool u_pass, int i,
                    int j, int n);
extern template void plain_cell_run<float>(const CellFaceFields<float>&, const SolverGrid&,
                                           const CellFaceSettings<float>&, bool, int, int, int);
extern template void plain_cell_run<double>(const CellFaceFields<double>&, const SolverGrid&,
                                            const CellFaceSettings<double>&, bool, int, int, int);

inline bool special_cell(std::span<const Flag> cact, std::span<const Flag> fbc, std::span<const Flag> hbc,
                         std::span<const Flag> nestu, std::span<const Flag> nestv, std::size_t c) {
  return flag_set(cact[c]) && (flag_set(fbc[c]) || flag_set(hbc[c]) || flag_set(nestu[c]) || flag_set(nestv[c]));
}

}  // namespace cell_face_detail

// Renews the flags of the current domain; u_pass: a U pass (false: a V pass). `error` is set
// when a level-boundary cell breaks the null-cell rule and is never cleared. Returns false,
// touching nothing, when a field is smaller than the grid or the window leaves no ring.
template <class T>
bool update_cell_face_flags(const CellFaceFields<T>& f, const SolverGrid& g, const CellFaceSettings<T>& s,
                            bool u_pass, bool& error) {
  using namespace cell_face_detail;
  if (!fits(f, g)) return false;
  auto at = [&](int i, int j) { return g.at(i, j); };
  auto on = [&]<class F>(std::span<F> fl, int i, int j) { return g.inside(i, j) && flag_set(fl[at(i, j)]); };
  // Null neighbours as the window sees them: a neighbour beyond the window never counts.
  auto null_jp = [&](int i, int j) { return j < g.j2 && on(f.cnull, i, j + 1); };
  auto null_jm = [&](int i, int j) { return j > g.j1 && on(f.cnull, i, j - 1); };
  auto null_ip = [&](int i, int j) { return i < g.i2 && on(f.cnull, i + 1, j); };
  auto null_im = [&](int i, int j) { return i > g.i1 && on(f.cnull, i - 1, j); };

  auto renew = [&](int i, int j, std::size_t c) {
    if (!flag_set(f.cact[c])) {
      f.uwet[c] = f.vwet[c] = 0;
      f.upu[c] = f.upv[c] = T(1);
      return;
    }
    bool n_cand, m_cand;
    if (flag_set(f.fbc[c])) {
      // A flow boundary on the grid's own edge has the padding beyond it, null like any null
      // cell: on the last column or row the cell is wet and takes the flow its own face
      // brings in from outside; on the first it hands its flow on through its own face. The
      // padding counts across the boundary's line only: at the grid's corner a line along the
      // last column keeps its first-row cell wet like the rest of it.
      const bool along_i = on(f.fbc, i - 1, j) || on(f.fbc, i + 1, j);
      const bool along_j = on(f.fbc, i, j - 1) || on(f.fbc, i, j + 1);
      const bool pad_i = !(along_i && !along_j), pad_j = !(along_j && !along_i);
      const bool jp = null_jp(i, j) || (pad_j && j == g.j2 && on(f.cnull, i, j + 1));
      const bool jm = null_jm(i, j) || (pad_j && j == g.j1 && on(f.cnull, i, j - 1));
      const bool ip = null_ip(i, j) || (pad_i && i == g.i2 && on(f.cnull, i + 1, j));
      const bool im = null_im(i, j) || (pad_i && i == g.i1 && on(f.cnull, i - 1, j));
      n_cand = jp || jm ? false : flag_set(f.uwet[c]);
      m_cand = ip || im ? false : flag_set(f.vwet[c]);
      if (jp || ip) f.cwet[c] = kFlagTrue;
      if (jm || im) f.cwet[c] = 0;
    } else if (flag_set(f.hbc[c])) {
      // The null tests here look past the window.
      if (!(s.method_b && !u_pass)) {
        if (on(f.cnull, i, j - 1) || (on(f.hbc, i, j - 1) && !on(f.hbc, i, j + 1))) {
          f.uwet[c] = flag_of(on(f.cwet, i, j + 1));
        } else if (on(f.cnull, i, j + 1)) {
          f.uwet[c] = 0;
        } else if (s.null_cell_checks) {
          report_null_cell_rule(i, j);
          error = true;
        } else {
          f.uwet[c] = flag_of(!on(f.hbc, i, j + 1) && on(f.cwet, i, j + 1));
        }
      }
      if (!(s.method_b && u_pass)) {
        if (on(f.cnull, i - 1, j) || (on(f.hbc, i - 1, j) && !on(f.hbc, i + 1, j))) {
          f.vwet[c] = flag_of(on(f.cwet, i + 1, j));
        } else if (on(f.cnull, i + 1, j)) {
          f.vwet[c] = 0;
        } else if (s.null_cell_checks) {
          report_null_cell_rule(i, j);
          error = true;
        } else {
          f.vwet[c] = flag_of(!on(f.hbc, i + 1, j) && on(f.cwet, i + 1, j));
        }
      }
      n_cand = flag_set(f.uwet[c]);
      m_cand = flag_set(f.vwet[c]);
    } else {
      // A flow boundary cell that the solve does not take brings its water in through its own
      // faces only: a face of the cell beside it that led onto it would trade water with a
      // level nothing moves, as if it were a level boundary.
      auto takes = [&](int a, int b) { return on(f.cact, a, b) && !(on(f.fbc, a, b) && !on(f.cwet, a, b)); };
      n_cand = takes(i, j + 1);
      m_cand = takes(i + 1, j);
      if (s.method_b) {
        if (u_pass)
          m_cand = flag_set(f.vwet[c]);
        else
          n_cand = flag_set(f.uwet[c]);
      }
    }
    if (flag_set(f.nestu[c])) {
      if (null_jp(i, j) || null_jm(i, j)) n_cand = false;
      if (null_jp(i, j)) f.cwet[c] = kFlagTrue;
      if (null_jm(i, j)) f.cwet[c] = 0;
    }
    if (flag_set(f.nestv[c])) {
      if (null_ip(i, j) || null_im(i, j)) m_cand = false;
      if (null_ip(i, j)) f.cwet[c] = kFlagTrue;
      if (null_im(i, j)) f.cwet[c] = 0;
    }
    const T hc = f.h[c], hj = f.h[at(i, j + 1)], hi = f.h[at(i + 1, j)];
    if (s.free_overfall) {
      const T umax = std::max(hc, hj) + f.du[c], umin = std::min(hc, hj) + f.du[c];
      const bool uw = n_cand && s.side_wet_dry_depth < s.overfall_factor * umax;
      f.uwet[c] = flag_of(uw);
      f.upu[c] = uw ? upwind_factor(umin, umax, s.overfall_ratio) : T(1);
      const T vmax = std::max(hc, hi) + f.dv[c], vmin = std::min(hc, hi) + f.dv[c];
      const bool vw = m_cand && s.side_wet_dry_depth < s.overfall_factor * vmax;
      f.vwet[c] = flag_of(vw);
      f.upv[c] = vw ? upwind_factor(vmin, vmax, s.overfall_ratio) : T(1);
    } else {
      f.uwet[c] = flag_of(n_cand && s.side_wet_dry_depth < (hc + hj) / T(2) + f.du[c]);
      f.vwet[c] = flag_of(m_cand && s.side_wet_dry_depth < (hc + hi) / T(2) + f.dv[c]);
      f.upu[c] = f.upv[c] = T(1);
    }
  };
  // The runs of neighbouring listed cells of every row side by side, then the boundary and
  // nesting cells one by one in the rows' order. A cell reads the wet flags only of cells
  // after it in that order, which only those one by one write, so the order is kept.
  auto cell_i = [&](int k, int j) { return f.row_cells[g.at(k, j)]; };
  auto row_length = [&](int j) { return std::min(f.row_count[static_cast<std::size_t>(j - 1)], g.nx); };
  auto special_at = [&](int i, int j) {
    return i >= g.i1 && i <= g.i2 && special_cell(f.cact, f.fbc, f.hbc, f.nestu, f.nestv, at(i, j));
  };
  // The threads also find the first and last rows that hold cells taken one by one.
  int j_first = g.j2 + 1, j_last = g.j1 - 1;
#pragma omp parallel for num_threads(s.threads) schedule(static) if (s.threads > 1) \
    reduction(min : j_first) reduction(max : j_last)
  for (int j = g.j1; j <= g.j2; ++j) {
    const int n_row = row_length(j);
    bool special = false;
    for (int k = 1; k <= n_row;) {
      const int i0 = cell_i(k, j);
      int len = 1;
      if (i0 >= g.i1 && i0 <= g.i2) {
        while (k + len <= n_row && cell_i(k + len, j) == i0 + len && i0 + len <= g.i2) ++len;
        plain_cell_run(f, g, s, u_pass, i0, j, len);
      }
      k += len;
    }
    for (int k = 1; k <= n_row && !special; ++k) special = special_at(cell_i(k, j), j);
    if (special) j_first = std::min(j_first, j), j_last = std::max(j_last, j);
  }
  for (int j = j_first; j <= j_last; ++j) {
    const int n_row = row_length(j);
    for (int k = 1; k <= n_row; ++k) {
      const int i = cell_i(k, j);
      if (special_at(i, j)) renew(i, j, at(i, j));
    }
  }

  if (!s.negative_depth) return true;
  const T scale = std::max(s.nd_scale, T(0.001)), power = std::pow(T(10), s.nd_exponent);
  for_each_listed_cell(f, g, [&](int i, int j, std::size_t c) {
    const T d = f.h[c] + f.dc[c];
    if (flag_set(f.uwet[c])) {
      const std::size_t e = at(i, j + 1);
      const T de = f.h[e] + f.dc[e];
      if (d < s.nd_depth && f.u[c] > T(0)) f.frdu[c] = divisor(d, s.nd_depth, scale, power);
      if (de < s.nd_depth && f.u[c] < T(0)) f.frdu[c] = divisor(de, s.nd_depth, scale, power);
    }
    if (flag_set(f.vwet[c])) {
      const std::size_t e = at(i + 1, j);
      const T de = f.h[e] + f.dc[e];
      if (d < s.nd_depth && f.v[c] > T(0)) f.frdv[c] = divisor(d, s.nd_depth, scale, power);
      if (de < s.nd_depth && f.v[c] < T(0)) f.frdv[c] = divisor(de, s.nd_depth, scale, power);
    }
  });
  return true;
}

}  // namespace kivran::classic_solver
