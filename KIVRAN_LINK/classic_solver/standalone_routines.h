#pragma once
// Routines of the classic solver's library that each give, for a whole grid or for one face
// or cell, a computation the half step and the sweeps make inline: the source reset, the
// cells' Chezy recalculation, and the momentum terms of one face in the sweep direction and
// across it with the neighbour levels they see. Nothing in the time loop calls them; they
// serve other callers that want one face's terms (as the METHOD B sweeps form them) without
// running a sweep, and share the sweeps' arithmetic.
//
// Faces follow the domain's fields: U face (i, j) between cells (i, j) and (i, j+1), V face
// (i, j) between (i, j) and (i+1, j). A face's terms read the neighbours two faces away: the
// face must lie at least two cells inside the padded grid.

#include <algorithm>
#include <cstdint>
#include <span>

#include "classic_solver/chezy.h"
#include "classic_solver/step_update.h"
#include "classic_solver/sweep.h"
#include "classic_solver/sweep_k.h"

namespace kivran::classic_solver {

// The source reset of a half step: both fields to 0 over the whole padded grid.
template <class T>
void zero_source_fields(std::span<T> qsrc, std::span<T> qlnk) {
  std::fill(qsrc.begin(), qsrc.end(), T(0));
  std::fill(qlnk.begin(), qlnk.end(), T(0));
}

// The cells' Chezy coefficients, without the faces taking them.
template <class T>
void recalculate_cell_chezy(const ChezyFields<T>& f, const SolverGrid& g, const ChezySettings<T>& s) {
  recalculate_chezy(f, g, s);
}

// The eddy-viscosity base values are viscosity_base_values of the domain step update.

// The levels either side of a cell along a line: below (lower index) and above.
template <class T>
struct NeighbourLevels {
  T below = T(0), above = T(0);
};

// The terms of one face's momentum in the sweep direction.
template <class T>
struct FaceAdvectionTerms {
  T left = T(0), right = T(0);  // the levels of the face's two cells
  T cross_mean = T(0);          // the cross velocity, the mean of the four faces around
  T self_advection = T(0);      // T, on the diagonal
  T cross_advection = T(0);     // C, explicit
  T viscosity = T(0);           // E, across the line
  T nu = T(0);                  // the viscosity the terms used
};

// The terms of one face in the cross-momentum solve.
template <class T>
struct CrossSolveTerms {
  T minus = T(0), plus = T(0);  // m and o, the levels of its two cells after the boundary blend
  T cross_mean = T(0);          // the mean of the four faces around
  T nu = T(0);
  sweep_k::SelfAdvection<T> self;  // on the faces before, at and after along its line
  sweep_k::SplitTerm<T> advection, viscosity;  // across the lines
};

namespace standalone_detail {

// One face of an oriented view (U faces: the U sweep's along faces; V faces: the V sweep's),
// read by offsets along the line (db) and across it (da).
template <class T>
struct FaceView {
  const SweepFields<T>& f;
  const sweep_detail::Oriented<T>& o;
  const SweepSettings<T>& s;
  std::size_t c;
  std::size_t at(int da, int db) const {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c) + da * static_cast<std::ptrdiff_t>(o.sa) +
                                    db * static_cast<std::ptrdiff_t>(o.sb));
  }
  template <class F>
  bool on(std::span<F> fl, int da, int db) const { return flag_set(fl[at(da, db)]); }
  T val(std::span<const T> v, int da, int db) const { return v[at(da, db)]; }
  T val(std::span<T> v, int da, int db) const { return v[at(da, db)]; }
  T nu(std::span<const T> base) const { return s.visc_c1 * base[c] + s.visc_c0; }
  T nu_both_open(T nu, bool boundary_beside) const {
    return s.boundary_viscosity && boundary_beside ? nu * s.beta : nu;
  }
  T nu_not_both_open(T nu, bool boundary_cell) const {
    return s.boundary_viscosity && boundary_cell ? T(2) * s.beta * nu : T(0);
  }
};

template <class T>
FaceView<T> view(const SweepFields<T>& f, const sweep_detail::Oriented<T>& o, const SweepSettings<T>& s, int i,
                 int j) {
  return {f, o, s, static_cast<std::size_t>(o.u_sweep ? o.at(i, j) : o.at(j, i))};
}

// Levels either side of cell c along its cross direction (offsets da = -1 and +1).
template <class T>
NeighbourLevels<T> neighbour_levels(const FaceView<T>& v) {
  const T c = T(2) * (T(1) - v.s.kappa);
  const T w = v.o.h_old[v.c];
  auto side = [&](int da, T bed, T weight) {
    if (v.on(v.f.cwet, da, 0)) return v.val(v.o.h_old, da, 0);
    if (v.on(v.f.hbc, da, 0)) return sweep_k::boundary_blend(v.val(v.o.h_old, da, 0), w, bed, c, weight);
    return w;
  };
  const sweep_detail::Axis<T>& cr = v.o.cr;
  return {side(-1, v.val(cr.bed, -1, 0), T(1) / (T(1) - v.val(cr.bf, -1, 0))),
          side(1, cr.bed[v.c], T(1) / (T(1) + v.val(cr.bf, 1, 0)))};
}

// An along face da lines away counts across the line when open with a cross face towards it.
template <class T>
bool along_available(const FaceView<T>& v, int da) {
  if (!v.on(v.o.al.wet, da, 0)) return false;
  const int k = da < 0 ? da : da - 1;
  return v.on(v.o.cr.wet, k, 0) || v.on(v.o.cr.wet, k, 1);
}

// A cross face db lines away counts along the line when open with an along face towards it.
template <class T>
bool cross_available(const FaceView<T>& v, int db) {
  if (!v.on(v.o.cr.wet, 0, db)) return false;
  const int k = db < 0 ? db : db - 1;
  return v.on(v.o.al.wet, 0, k) || v.on(v.o.al.wet, 1, k);
}

template <class T>
FaceAdvectionTerms<T> advection_terms(const FaceView<T>& v) {
  const sweep_detail::Axis<T>& al = v.o.al;
  const sweep_detail::Axis<T>& cr = v.o.cr;
  const SweepFields<T>& f = v.f;
  FaceAdvectionTerms<T> r;
  r.left = v.o.h_old[v.c];
  r.right = v.val(v.o.h_old, 0, 1);
  const T u = al.old_v[v.c];
  auto neighbour = [&](int db, int cell_db) {
    if (v.on(al.wet, 0, db) || v.on(al.nest, 0, db) || v.on(f.fbc, 0, db)) return v.val(al.old_v, 0, db);
    if (v.on(f.hbc, 0, cell_db)) return u;
    return T(0);
  };
  const T vm = neighbour(-1, 0), vp = neighbour(1, 1);
  const bool mo = v.on(al.wet, 0, -1), po = v.on(al.wet, 0, 1);
  const bool bnd = mo && po && (v.on(f.hbc, 0, -1) || v.on(f.hbc, 0, 2));
  const bool prescribed = v.on(f.fbc, 0, -1) || v.on(al.nest, 0, -1) || v.on(f.fbc, 0, 1) || v.on(al.nest, 0, 1);
  const T dsx = v.o.ds_main, dsy = v.o.ds_cross;
  r.self_advection =
      sweep_k::along_self_advection(u, vm, vp, T(1) / dsx, mo, po, v.val(al.up, 0, -1), v.val(al.up, 0, 1), bnd, prescribed);
  const T nu = v.nu(al.nu);
  r.nu = mo && po ? v.nu_both_open(nu, bnd) : v.nu_not_both_open(nu, v.on(f.hbc, 0, 0) || v.on(f.hbc, 0, 1));
  r.cross_mean = (cr.new_v[v.c] + v.val(cr.new_v, 0, 1) + v.val(cr.new_v, -1, 0) + v.val(cr.new_v, -1, 1)) / T(4);
  const bool am1 = along_available(v, -1), ap1 = along_available(v, 1);
  const bool far = am1 && ap1 && along_available(v, -2) && along_available(v, 2);
  const T um1 = v.val(al.old_v, -1, 0), up1 = v.val(al.old_v, 1, 0);
  if (am1 && ap1)
    r.cross_advection = sweep_k::central_cross_advection(r.cross_mean, v.val(al.old_v, -2, 0), um1, up1,
                                                         v.val(al.old_v, 2, 0), far, T(1) / dsy);
  r.viscosity = sweep_k::along_cross_viscosity(r.nu, u, um1, up1, am1, ap1, T(1) / dsy);
  return r;
}

// `toward_lower`: the pass runs towards decreasing line numbers (s = 1).
template <class T>
CrossSolveTerms<T> cross_solve_terms(const FaceView<T>& v, bool toward_lower) {
  const sweep_detail::Axis<T>& al = v.o.al;
  const sweep_detail::Axis<T>& cr = v.o.cr;
  const SweepFields<T>& f = v.f;
  CrossSolveTerms<T> r;
  T m = v.o.h_old[v.c], o = v.val(v.o.h_old, 1, 0);
  const T bed = cr.bed[v.c], c = T(2) * (T(1) - v.s.kappa);
  if (v.on(f.hbc, 0, 0) && o <= m - c * (bed + m)) {
    const T w = T(1) / (T(1) - cr.bf[v.c]);
    m = m * w + o * (T(1) - w);
  } else if (v.on(f.hbc, 1, 0) && m >= o - c * (bed + o)) {
    const T w = T(1) / (T(1) + v.val(cr.bf, 1, 0));
    o = o * w + m * (T(1) - w);
  }
  r.minus = m;
  r.plus = o;
  const T t = cr.old_v[v.c];
  r.cross_mean = (v.val(al.old_v, 0, -1) + v.val(al.old_v, 1, -1) + al.old_v[v.c] + v.val(al.old_v, 1, 0)) / T(4);
  const T dsl = v.o.ds_cross, dsx = v.o.ds_main;
  const bool minus_open = v.on(cr.wet, -1, 0), plus_open = v.on(cr.wet, 1, 0);
  T nu = v.nu(cr.nu);
  if (minus_open && plus_open) {
    const bool bnd = v.on(f.hbc, -1, 0) || v.on(f.hbc, 2, 0);
    r.self = sweep_k::self_advection_both(t, T(1) / dsl, v.val(cr.up, -1, 0), v.val(cr.up, 1, 0), bnd);
    nu = v.nu_both_open(nu, bnd);
  } else {
    if (minus_open != plus_open) {
      const int closed = minus_open ? 1 : -1;
      r.self = sweep_k::self_advection_one(t, T(1) / dsl, minus_open, v.on(f.fbc, closed, 0) || v.on(cr.nest, closed, 0));
    }
    nu = v.nu_not_both_open(nu, v.on(f.hbc, 0, 0) || v.on(f.hbc, 1, 0));
  }
  r.nu = nu;
  const T s = toward_lower ? T(1) : T(0);
  // Faces behind the pass hold this pass's values, those ahead the previous ones.
  auto vel = [&](int db) {
    const bool behind = toward_lower ? db > 0 : db < 0;
    return behind ? v.val(cr.new_v, 0, db) : v.val(f.xs, 0, db);
  };
  const bool m1 = cross_available(v, -1), m2 = m1 && cross_available(v, -2);
  const bool p1 = cross_available(v, 1), p2 = p1 && cross_available(v, 2);
  r.advection = sweep_k::upstream_cross_advection(r.cross_mean, s, f.xs[v.c], vel(-2), vel(-1), vel(1), vel(2), m1,
                                                  m2, p1, p2, T(1) / dsx);
  r.viscosity = sweep_k::cross_viscosity(nu, vel(-1), vel(1), m1, p1, T(1) / dsx);
  return r;
}

}  // namespace standalone_detail

// The sweep direction's terms of U face (i, j) in the U sweep (levels H2, cross velocity V1)
// and of V face (i, j) in the V sweep (levels H1, cross velocity U2).
template <class T>
FaceAdvectionTerms<T> u_face_advection_terms(const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                                             int i, int j) {
  const sweep_detail::Oriented<T> o = sweep_detail::orient(f, g, s, true);
  return standalone_detail::advection_terms(standalone_detail::view(f, o, s, i, j));
}
template <class T>
FaceAdvectionTerms<T> v_face_advection_terms(const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                                             int i, int j) {
  const sweep_detail::Oriented<T> o = sweep_detail::orient(f, g, s, false);
  return standalone_detail::advection_terms(standalone_detail::view(f, o, s, i, j));
}

// The levels either side of cell (i, j) along i (the U sweep's, of H2) and along j (the V
// sweep's, of H1): a wet neighbour's level, a level-boundary neighbour's blended with the
// cell's own, else the cell's own.
template <class T>
NeighbourLevels<T> v_face_neighbour_levels(const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                                           int i, int j) {
  const sweep_detail::Oriented<T> o = sweep_detail::orient(f, g, s, true);
  return standalone_detail::neighbour_levels(standalone_detail::view(f, o, s, i, j));
}
template <class T>
NeighbourLevels<T> u_face_neighbour_levels(const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                                           int i, int j) {
  const sweep_detail::Oriented<T> o = sweep_detail::orient(f, g, s, false);
  return standalone_detail::neighbour_levels(standalone_detail::view(f, o, s, i, j));
}

// The cross-momentum terms of V face (i, j) in the U sweep and of U face (i, j) in the V
// sweep. The pass runs towards increasing line numbers when k1 + k2 is even, towards
// decreasing ones when it is odd.
template <class T>
CrossSolveTerms<T> v_face_cross_solve_terms(const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                                            int i, int j, int k1, int k2) {
  const sweep_detail::Oriented<T> o = sweep_detail::orient(f, g, s, true);
  return standalone_detail::cross_solve_terms(standalone_detail::view(f, o, s, i, j), (k1 + k2) % 2 != 0);
}
template <class T>
CrossSolveTerms<T> u_face_cross_solve_terms(const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                                            int i, int j, int k1, int k2) {
  const sweep_detail::Oriented<T> o = sweep_detail::orient(f, g, s, false);
  return standalone_detail::cross_solve_terms(standalone_detail::view(f, o, s, i, j), (k1 + k2) % 2 != 0);
}

}  // namespace kivran::classic_solver
