#include "classic_solver/cell_face_flags.h"

#include "classic_solver/vector_builds.h"

#include "core/messages.h"
#include "geometry_control/domain_2d.h"

namespace kivran::classic_solver {

void report_null_cell_rule(int i, int j) {
  double x = core::kNoLocation, y = core::kNoLocation;
  geometry_control::domain_2d().cell_centre(i, j, x, y);
  core::post_message(1, "ERROR 2178 - Null cell must be specified adjacent to BC cell.", {}, {}, x, y);
}

namespace cell_face_detail {

namespace {
// A 4-byte logical's lowest bit, kept a comparison so that the loop's truths fill lanes as wide
// as its reals' (see the sweeps' lanes).
inline bool on(const std::int32_t* f, std::ptrdiff_t c) { return (static_cast<std::uint32_t>(f[c]) << 31) != 0u; }
// Bit k of a word, tested alike.
template <int kBit>
inline bool bit(std::int32_t w) {
  return (static_cast<std::uint32_t>(w) << (31 - kBit)) >= 0x80000000u;
}

// The cells taken at a time: their byte flags are first gathered into a word a cell (bit 0: the
// cell is computed; 1 and 2: the cells across its U and V faces are; 3: it carries a level
// boundary or a nesting flag; 4: a flow boundary; 5 and 6: the cells across its U and V faces
// are flow boundaries; 7 and 8: its U and V faces are open), so that the loop that renews them
// reads only words as wide as its reals' lanes (a byte read there would make the loop take a
// byte's lanes). The loop leaves the faces' new flags in bits 0 and 1 of a word a cell, which
// are stored as bytes after it.
inline constexpr int kWordCells = 256;

// kKeep: the own flag a METHOD B pass keeps (1 the U face's in a V pass, 2 the V face's in a
// U pass, 0 none); kOverfall: free overfall. Both fixed here, so that the loop tests no
// truth it does not compute. Inlined into each of the loader's builds.
template <class T, int kKeep, bool kOverfall>
__attribute__((always_inline)) inline void plain_word_cells(const std::int32_t* __restrict words,
                                                            std::int32_t* __restrict open,
                                                            const CellFaceFields<T>& f, const CellFaceSettings<T>& s,
                                                            std::ptrdiff_t base, std::ptrdiff_t nx, int n) {
  const std::int32_t* cwet = f.cwet.data();
  T* upu = f.upu.data();
  T* upv = f.upv.data();
  const T *h = f.h.data(), *du = f.du.data(), *dv = f.dv.data();
  const T side = s.side_wet_dry_depth, kappa = s.overfall_factor, ratio = s.overfall_ratio;
#pragma omp simd
  for (int q = 0; q < n; ++q) {
    const std::ptrdiff_t c = base + q;
    const std::int32_t w = words[q];
    const bool active = bit<0>(w);
    const bool special = active & (bit<4>(w) | bit<3>(w));
    // A flow boundary cell that the solve does not take brings its water in through its own
    // faces only.
    const bool takes_j = bit<1>(w) & !(bit<5>(w) & !on(cwet, c + nx));
    const bool takes_i = bit<2>(w) & !(bit<6>(w) & !on(cwet, c + 1));
    const bool u_old = bit<7>(w), v_old = bit<8>(w);
    const T pu_old = upu[c], pv_old = upv[c];
    const bool n_cand = kKeep == 1 ? u_old : takes_j;
    const bool m_cand = kKeep == 2 ? v_old : takes_i;
    const T hc = h[c], hj = h[c + nx], hi = h[c + 1], bu = du[c], bv = dv[c];
    const T umax = std::max(hc, hj) + bu, umin = std::min(hc, hj) + bu;
    const T vmax = std::max(hc, hi) + bv, vmin = std::min(hc, hi) + bv;
    const T u_depth = kOverfall ? kappa * umax : (hc + hj) / T(2) + bu;
    const T v_depth = kOverfall ? kappa * vmax : (hc + hi) / T(2) + bv;
    const bool uw = n_cand & (side < u_depth), vw = m_cand & (side < v_depth);
    const T fu = upwind_factor(umin, umax, ratio), fv = upwind_factor(vmin, vmax, ratio);
    const bool u_new = active & uw, v_new = active & vw;
    const T pu_new = kOverfall & active & uw ? fu : T(1), pv_new = kOverfall & active & vw ? fv : T(1);
    open[q] = static_cast<std::int32_t>(special ? u_old : u_new) | (static_cast<std::int32_t>(special ? v_old : v_new) << 1);
    upu[c] = special ? pu_old : pu_new;
    upv[c] = special ? pv_old : pv_new;
  }
}

template <class T, int kKeep, bool kOverfall>
__attribute__((always_inline)) inline void plain_cells(const CellFaceFields<T>& f, const SolverGrid& g,
                                                       const CellFaceSettings<T>& s, int i, int j, int n) {
  const Flag *cact = f.cact.data(), *hbc = f.hbc.data(), *nestu = f.nestu.data(), *nestv = f.nestv.data();
  const Flag* fbc = f.fbc.data();
  Flag *uwet = f.uwet.data(), *vwet = f.vwet.data();
  const std::ptrdiff_t nx = g.nx;
  std::int32_t words[kWordCells], open[kWordCells];
  for (int q0 = 0; q0 < n; q0 += kWordCells) {
    const int m = std::min(n - q0, kWordCells);
    const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(g.at(i, j)) + q0;
    for (int q = 0; q < m; ++q) {
      const std::ptrdiff_t c = base + q;
      words[q] = (cact[c] & 1) | ((cact[c + nx] & 1) << 1) | ((cact[c + 1] & 1) << 2) |
                 (((hbc[c] | nestu[c] | nestv[c]) & 1) << 3) | ((fbc[c] & 1) << 4) | ((fbc[c + nx] & 1) << 5) |
                 ((fbc[c + 1] & 1) << 6) | ((uwet[c] & 1) << 7) | ((vwet[c] & 1) << 8);
    }
    plain_word_cells<T, kKeep, kOverfall>(words, open, f, s, base, nx, m);
    for (int q = 0; q < m; ++q) {
      uwet[base + q] = static_cast<Flag>(-(open[q] & 1));
      vwet[base + q] = static_cast<Flag>(-((open[q] >> 1) & 1));
    }
  }
}

template <class T>
KIVRAN_SWEEP_CLONES void plain_cells_built(const CellFaceFields<T>& f, const SolverGrid& g,
                                           const CellFaceSettings<T>& s, bool u_pass, int i, int j, int n) {
  const int keep = !s.method_b ? 0 : u_pass ? 2 : 1;
  if (s.free_overfall) {
    if (keep == 0) plain_cells<T, 0, true>(f, g, s, i, j, n);
    if (keep == 1) plain_cells<T, 1, true>(f, g, s, i, j, n);
    if (keep == 2) plain_cells<T, 2, true>(f, g, s, i, j, n);
  } else {
    if (keep == 0) plain_cells<T, 0, false>(f, g, s, i, j, n);
    if (keep == 1) plain_cells<T, 1, false>(f, g, s, i, j, n);
    if (keep == 2) plain_cells<T, 2, false>(f, g, s, i, j, n);
  }
}

}  // namespace

template <class T>
void plain_cell_run(const CellFaceFields<T>& f, const SolverGrid& g, const CellFaceSettings<T>& s, bool u_pass, int i,
                    int j, int n) {
  plain_cells_built(f, g, s, u_pass, i, j, n);
}

template void plain_cell_run<float>(const CellFaceFields<float>&, const SolverGrid&, const CellFaceSettings<float>&,
                                    bool, int, int, int);
template void plain_cell_run<double>(const CellFaceFields<double>&, const SolverGrid&,
                                     const CellFaceSettings<double>&, bool, int, int, int);

}  // namespace cell_face_detail

}  // namespace kivran::classic_solver
