#pragma once
// The METHOD B sweeps of the alternating-direction implicit scheme: a U sweep solves levels
// and U implicitly along x-lines (constant i) after advancing V along y-lines; a V sweep is
// its mirror. Both are written once, on an oriented view of the grid in which a "main line"
// is a line of the level solve (index a, positions b) and the along component is the
// velocity solved with the levels; the U sweep sees a = i, b = j and the V sweep a = j,
// b = i, with the fields, spacings and time levels exchanged to match.
//
// One thread; nothing here allocates, writes files or throws, but for the numbered
// messages of vanished depths and unstable levels, and a missing service.

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <span>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/fc_face_factors.h"
#include "classic_solver/level_check.h"
#include "classic_solver/line_lists.h"
#include "classic_solver/line_solver.h"
#include "classic_solver/solver_grid.h"
#include "classic_solver/sweep_fields.h"
#include "classic_solver/sweep_k.h"
#include "geometry_control/classic_wet_dry.h"

namespace kivran::classic_solver {

// WARNING 2991 at a face whose depth has vanished; u_face: a U face.
void report_negative_depth(bool u_face, int i, int j, double depth, const SweepText& text);

namespace sweep_detail {

// One velocity component's face fields.
template <class T>
struct Axis {
  std::span<T> old_v, new_v;
  std::span<const T> bed;
  std::span<std::int32_t> wet;
  std::span<T> up;
  std::span<const T> nu;
  std::span<const std::int32_t> nest;
  std::span<const T> bf;
  std::span<T> fr, frt, frd;
  std::span<const T> wr;
  std::span<T> dm, fl, wf;
  std::span<const T> ex, tau, st;
  std::span<T> ss;
  std::span<const T> wcf;
  std::span<T> ctl;
  std::span<T> qf;  // the flows the continuity took (empty: not kept)
  T coriolis_sign = T(1);  // +f V in the U equation, -f U in the V equation
};

// The grid as one sweep sees it.
template <class T>
struct Oriented {
  bool u_sweep = true;
  int na = 0, nb = 0;
  int a1 = 1, a2 = 0, b1 = 1, b2 = 0;
  std::size_t sa = 1, sb = 1;
  T ds_main = T(1), ds_cross = T(1);  // spacing along b, along a
  std::span<T> h_old, h_new;
  Axis<T> al, cr;
  LineList main_lines, cross_lines;

  bool inside(int a, int b) const { return a >= 1 && b >= 1 && a <= na && b <= nb; }
  std::size_t at(int a, int b) const {
    return static_cast<std::size_t>(a - 1) * sa + static_cast<std::size_t>(b - 1) * sb;
  }
  // The (i, j) of an oriented cell.
  int i_of(int a, int b) const { return u_sweep ? a : b; }
  int j_of(int a, int b) const { return u_sweep ? b : a; }
};

template <class T>
Axis<T> u_axis(const SweepFields<T>& f, bool u_sweep) {
  Axis<T> x;
  x.old_v = u_sweep ? f.u2 : f.u1;
  x.new_v = u_sweep ? f.u1 : f.u2;
  x.bed = f.du;
  x.wet = f.uwet;
  x.up = f.upu;
  x.nu = f.nuu;
  x.nest = f.nestu;
  x.bf = f.bf1;
  x.fr = f.fru, x.frt = f.frtu, x.frd = f.frdu;
  x.wr = f.wru;
  x.dm = f.dmu, x.fl = f.flu, x.wf = f.wfu;
  x.ex = f.exu, x.tau = f.tauu, x.st = f.stu;
  x.ss = f.ssu;
  x.wcf = f.wcfu;
  x.ctl = f.ctlu;
  x.qf = f.qfu;
  x.coriolis_sign = T(1);
  return x;
}

template <class T>
Axis<T> v_axis(const SweepFields<T>& f, bool u_sweep) {
  Axis<T> x;
  x.old_v = u_sweep ? f.v2 : f.v1;
  x.new_v = u_sweep ? f.v1 : f.v2;
  x.bed = f.dv;
  x.wet = f.vwet;
  x.up = f.upv;
  x.nu = f.nuv;
  x.nest = f.nestv;
  x.bf = f.bf2;
  x.fr = f.frv, x.frt = f.frtv, x.frd = f.frdv;
  x.wr = f.wrv;
  x.dm = f.dmv, x.fl = f.flv, x.wf = f.wfv;
  x.ex = f.exv, x.tau = f.tauv, x.st = f.stv;
  x.ss = f.ssv;
  x.wcf = f.wcfv;
  x.ctl = f.ctlv;
  x.qf = f.qfv;
  x.coriolis_sign = T(-1);
  return x;
}

template <class T>
Oriented<T> orient(const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s, bool u_sweep) {
  Oriented<T> o;
  o.u_sweep = u_sweep;
  if (u_sweep) {
    o.na = g.nx, o.nb = g.ny;
    o.a1 = g.i1, o.a2 = g.i2, o.b1 = g.j1, o.b2 = g.j2;
    o.sa = 1, o.sb = static_cast<std::size_t>(g.nx);
    o.ds_main = s.dx, o.ds_cross = s.dy;
    o.h_old = f.h2, o.h_new = f.h1;
    o.al = u_axis(f, true), o.cr = v_axis(f, true);
    o.main_lines = f.ulines, o.cross_lines = f.vlines;
  } else {
    o.na = g.ny, o.nb = g.nx;
    o.a1 = g.j1, o.a2 = g.j2, o.b1 = g.i1, o.b2 = g.i2;
    o.sa = static_cast<std::size_t>(g.nx), o.sb = 1;
    o.ds_main = s.dy, o.ds_cross = s.dx;
    o.h_old = f.h1, o.h_new = f.h2;
    o.al = v_axis(f, false), o.cr = u_axis(f, false);
    o.main_lines = f.vlines, o.cross_lines = f.ulines;
  }
  return o;
}

// Cache-line requests for the fields of a band of lines a few rows ahead: rows lie a page
// or more apart, where the hardware does not look ahead.
struct Prefetch {
  static constexpr int kMax = 32;
  std::array<const char*, kMax> base{};
  std::array<std::size_t, kMax> size{};
  int n = 0;
  std::size_t cells = 0;
  template <class... S>
  void add(const S&... s) {
    (one(s), ...);
  }
  template <class E>
  void one(std::span<E> s) {
    if (s.size() < cells || n == kMax) return;
    base[static_cast<std::size_t>(n)] = reinterpret_cast<const char*>(s.data());
    size[static_cast<std::size_t>(n)] = sizeof(E);
    ++n;
  }
  // The cache lines of cells c .. c + count - 1.
  void at(std::size_t c, std::size_t count) const {
    if (c + count > cells) return;
    for (int k = 0; k < n; ++k) {
      const std::size_t e = size[static_cast<std::size_t>(k)];
      const char* p = base[static_cast<std::size_t>(k)] + c * e;
      const char* end = p + count * e;
      for (; p < end; p += 64) __builtin_prefetch(p);
      __builtin_prefetch(end - 1);
    }
  }
};

// The numerical steps of one sweep over an oriented view; kMethodB: the METHOD B form, fixed
// at compile time so that its many tests of the form leave the inner loops.
template <class T, bool kMethodB>
class Kernel {
 public:
  Kernel(const SweepFields<T>& f, const Oriented<T>& o, const SweepSettings<T>& s, RowVectors<T>& rv,
         SweepCounters& counters, const SweepText& text)
      : f_(f), o_(o), s_(s), rv_(rv), n_(counters), text_(text), half_(s.dt / T(2)), inv_half_(T(1) / half_),
        c_(T(2) * (T(1) - s.kappa)), da_(static_cast<std::ptrdiff_t>(o.sa)), db_(static_cast<std::ptrdiff_t>(o.sb)) {}

  // Cross-momentum solve (the component across the main lines), two passes over its lines.
  // What the passes share is found first, for every face, in the grid's memory order.
  void cross_solve(bool first_upward, const SolverGrid& g) {
    cross_terms_all();
    for (int pass = 0; pass < 2; ++pass) {
      const bool upward = pass == 0 ? first_upward : !first_upward;
      if (upward) {
        for (int b = o_.b1; b <= o_.b2; ++b) cross_line(b, T(0));
      } else {
        for (int b = o_.b2; b >= o_.b1; --b) cross_line(b, T(1));
      }
      // The first pass's results are the second's current values.
      for (int j = g.j1; j <= g.j2; ++j) {
        const int n = f_.row_count[static_cast<std::size_t>(j - 1)];
        for (int k = 1; k <= n; ++k) {
          const std::size_t c = g.at(f_.row_cells[g.at(k, j)], j);
          f_.xs[c] = o_.cr.new_v[c];
        }
      }
    }
  }

  // The level and along-velocity solves of the main lines, in order. The momentum step of
  // a band of lines comes first (its faces position by position where the lines cross the
  // fastest index, else line by line); each line then takes its results, solves its levels
  // and updates its velocities. A face that vanishes in the update changes what the next
  // two lines' faces at its position see across the lines: theirs are found again.
  void main_lines() {
    // Faces no solve takes carry nothing this half step.
    for (std::span<T> q : {o_.al.qf, o_.cr.qf}) std::fill(q.begin(), q.end(), T(0));
    const int width = db_ == 1 ? 1 : kSweepBand;
    for (int a0 = o_.a1; a0 <= o_.a2; a0 += width) {
      band_first_ = a0;
      band_last_ = std::min(o_.a2, a0 + width - 1);
      momentum_band();
      for (int a = band_first_; a <= band_last_; ++a) {
        take_momentum(a);
        level_rows(a);
        velocity_update(a);
      }
    }
  }

  // Cells set dry take their direct inflows.
  void dry_cell_inflows(const SolverGrid& g) {
    const std::size_t cells = g.cells();
    for (int j = g.j1; j <= g.j2; ++j) {
      const int n = f_.row_count[static_cast<std::size_t>(j - 1)];
      for (int k = 1; k <= n; ++k) {
        const std::size_t c = g.at(f_.row_cells[g.at(k, j)], j);
        if (!flag_set(f_.cdry[c])) continue;
        o_.h_new[c] = o_.h_old[c] + half_ * (std::max(T(0), f_.qsrc[c]) + link_inflow(c, cells));
      }
    }
  }

 private:
  const SweepFields<T>& f_;
  const Oriented<T>& o_;
  const SweepSettings<T>& s_;
  RowVectors<T>& rv_;
  SweepCounters& n_;
  const SweepText& text_;
  const T half_, inv_half_, c_;
  const std::ptrdiff_t da_, db_;

  // Neighbour reads. The window leaves a ring of two cells (checked before a sweep starts),
  // and a face is open only between two computed cells of the window, so every neighbour
  // that a sweep reads lies on the grid.
  bool on(std::span<const std::int32_t> fl, int a, int b) const {
    assert(o_.inside(a, b));
    return flag_set(fl[o_.at(a, b)]);
  }
  bool on(std::span<std::int32_t> fl, int a, int b) const {
    assert(o_.inside(a, b));
    return flag_set(fl[o_.at(a, b)]);
  }
  T val(std::span<T> v, int a, int b) const {
    assert(o_.inside(a, b));
    return v[o_.at(a, b)];
  }
  T val(std::span<const T> v, int a, int b) const {
    assert(o_.inside(a, b));
    return v[o_.at(a, b)];
  }
  // The same reads by offsets from cell c = (a, b): di along a, dj along b.
  std::size_t off(std::size_t c, int di, int dj) const {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c) + di * da_ + dj * db_);
  }
  bool on_c(std::span<const std::int32_t> fl, std::size_t c, int di, int dj) const { return flag_set(fl[off(c, di, dj)]); }
  bool on_c(std::span<std::int32_t> fl, std::size_t c, int di, int dj) const { return flag_set(fl[off(c, di, dj)]); }
  T val_c(std::span<T> v, std::size_t c, int di, int dj) const { return v[off(c, di, dj)]; }
  T val_c(std::span<const T> v, std::size_t c, int di, int dj) const { return v[off(c, di, dj)]; }
  // available() and available_along() of the face dj (di) lines away from cell c's face.
  bool available_c(std::size_t c, int dj) const {
    if (!on_c(o_.cr.wet, c, 0, dj)) return false;
    if (!needs_crossing()) return true;
    const int k = dj < 0 ? dj : dj - 1;
    return on_c(o_.al.wet, c, 0, k) || on_c(o_.al.wet, c, 1, k);
  }
  bool available_along_c(std::size_t c, int di) const {
    if (!on_c(o_.al.wet, c, di, 0)) return false;
    if (!needs_crossing()) return true;
    const int k = di < 0 ? di : di - 1;
    return on_c(o_.cr.wet, c, k, 0) || on_c(o_.cr.wet, c, k, 1);
  }
  std::size_t cells() const { return static_cast<std::size_t>(o_.na) * static_cast<std::size_t>(o_.nb); }
  T link_inflow(std::size_t c, std::size_t n) const {
    if (f_.qlnk.size() < 2 * n) return T(0);
    return f_.qlnk[c] + f_.qlnk[n + c];
  }
  static std::size_t ix(int k) { return static_cast<std::size_t>(k); }

  // ---- where the two forms of the sweeps differ ----------------------------------------

  // Eddy viscosity of a face from its base value.
  T viscosity(T base, std::size_t c) const {
    if (kMethodB || s_.viscosity_method_b) return s_.visc_c1 * base + s_.visc_c0;
    if (s_.velocity_viscosity) return s_.visc_c1 * f_.nuc[c];
    return s_.visc_c1;
  }
  // The viscosity along a line with both neighbour faces open, a level boundary beside.
  T viscosity_both_open(T nu, bool boundary_beside) const {
    return kMethodB && s_.boundary_viscosity && boundary_beside ? nu * s_.beta : nu;
  }
  // With one neighbour face open or none; boundary_cell: one of the face's cells.
  T viscosity_not_both_open(T nu, bool boundary_cell) const {
    if (kMethodB) return s_.boundary_viscosity && boundary_cell ? T(2) * s_.beta * nu : T(0);
    return s_.viscosity_method_b ? T(0) : nu;
  }
  // A neighbour face counts across the lines only with one of its crossing faces open.
  bool needs_crossing() const { return kMethodB || s_.viscosity_method_b; }
  // Level boundaries blend towards their neighbours, and whether the free-overfall test
  // decides it.
  bool blending() const { return kMethodB || s_.oblique_method_1; }
  bool blend_tested() const { return kMethodB || s_.free_overfall; }
  // The friction term g (1/(F k R^1.33333) + form loss) |v|, or Chezy's g (1/(F R) + loss).
  T friction(T fr, T r, T loss, T magnitude) const {
    if (!kMethodB && s_.chezy) return s_.g * (T(1) / (fr * r) + loss) * magnitude;
    return s_.g * (T(1) / (fr * s_.k_friction * sweep_k::pow43(r)) + loss) * magnitude;
  }
  bool floored() const { return kMethodB; }
  // The depth below which an open face carries nothing.
  T vanishing_depth() const { return kMethodB ? sweep_k::kMinDepth<T> : T(0.001); }

  // ---- the cross-momentum solve -------------------------------------------------------

  // A cross face (a, b) counts for the terms across the lines when it is open and one of its
  // two along faces towards line b is open.
  bool available(int a, int b, int line) const {
    if (!on(o_.cr.wet, a, b)) return false;
    const int bb = b < line ? b : b - 1;
    return on(o_.al.wet, a, bb) || on(o_.al.wet, a + 1, bb);
  }

  // Flags of a face's cross terms.
  static constexpr std::uint8_t kM1 = 1, kM2 = 2, kP1 = 4, kP2 = 8;  // neighbour faces across the lines
  static constexpr std::uint8_t kInSegment = 16, kContinues = 32;      // solved; not its segment's first
  static constexpr int kRowsAhead = 2;
  static constexpr int kCrossBand = 128;  // lines of the cross terms visited together

  std::size_t line_major(int a, int b) const {
    return static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(o_.na) + static_cast<std::size_t>(a - 1);
  }

  // The cross terms of every listed face: line by line where a line runs along the fastest
  // index, else a band of neighbouring lines at once, position by position, so that each
  // cache line a band reads serves all its lines. A face is solved when it is open; it
  // continues its segment from the listed face before when that one is solved, is its
  // neighbour and the cell is not a level boundary.
  void cross_terms_all() {
    const LineList& lines = o_.cross_lines;
    const int width = da_ == 1 ? 1 : kCrossBand;
    const Axis<T>& cr = o_.cr;
    Prefetch ahead;
    ahead.cells = cells();
    if (width > 1)
      ahead.add(o_.h_old, cr.bed, cr.bf, cr.nu, cr.old_v, o_.al.old_v, cr.up, cr.fr, cr.fl, cr.ex, cr.dm, cr.wet,
                o_.al.wet, f_.hbc, f_.fbc, cr.nest);
    if (width > 1 && !s_.plain_face) ahead.add(cr.wr);
    if (width > 1 && (s_.wind_wave || s_.surface_stress)) ahead.add(cr.tau, cr.st, cr.ss);
    for (int b0 = o_.b1; b0 <= o_.b2; b0 += width) {
      const int nb = std::min(width, o_.b2 - b0 + 1);
      std::array<int, kCrossBand> k{}, prev{};
      std::array<bool, kCrossBand> prev_in{};
      int lo = 0, hi = -1;
      for (int l = 0; l < nb; ++l) {
        const int n = lines.n(b0 + l);
        k[static_cast<std::size_t>(l)] = 1;
        if (n < 1) continue;
        const int f = lines.pos(1, b0 + l), e = lines.pos(n, b0 + l);
        if (hi < lo) lo = f, hi = e;
        lo = std::min(lo, f), hi = std::max(hi, e);
      }
      const int b_low = std::max(1, b0 - 2);
      const auto span = static_cast<std::size_t>(std::min(o_.nb, b0 + nb + 1) - b_low + 1);
      for (int a = lo; a <= hi; ++a) {
        if (a + kRowsAhead <= o_.na) ahead.at(o_.at(a + kRowsAhead, b_low), span);
        for (int l = 0; l < nb; ++l) {
          const auto ul = static_cast<std::size_t>(l);
          const int b = b0 + l;
          if (k[ul] > lines.n(b) || lines.pos(k[ul], b) != a) continue;
          CrossTerms<T>& t = rv_.cross[line_major(a, b)];
          const std::size_t c = o_.at(a, b);
          const bool in = flag_set(o_.cr.wet[c]);
          t.flags = 0;
          if (in) {
            cross_terms(a, b, t);
            t.flags |= kInSegment;
            if (k[ul] > 1 && prev_in[ul] && a == prev[ul] + 1 && !flag_set(f_.hbc[c])) t.flags |= kContinues;
          }
          prev[ul] = a;
          prev_in[ul] = in;
          ++k[ul];
        }
      }
    }
  }

  void cross_line(int b, T s) {
    const LineList& lines = o_.cross_lines;
    const int n = lines.n(b);
    int k = 1;
    while (k <= n) {
      const int first = lines.pos(k, b);
      if ((rv_.cross[line_major(first, b)].flags & kInSegment) == 0) {
        ++k;
        continue;
      }
      int last = first;
      int kk = k + 1;
      while (kk <= n) {
        const int p = lines.pos(kk, b);
        if ((rv_.cross[line_major(p, b)].flags & kContinues) == 0) break;
        last = p;
        ++kk;
      }
      cross_segment(b, first, last, s);
      k = kk;
    }
  }

  // A face's line system but for the terms across the lines. The slope-limited faces count
  // once for each of the two passes.
  void cross_terms(int a, int b, CrossTerms<T>& out) {
    const Axis<T>& cr = o_.cr;
    const Axis<T>& al = o_.al;
    const T dsl = o_.ds_cross;  // along the cross line
    const T dsx = o_.ds_main;   // across it
    const std::size_t c = o_.at(a, b);
    T m = o_.h_old[c], o = val_c(o_.h_old, c, 1, 0);
    const T bed = cr.bed[c];
    // Levels of level-boundary cells blended towards the face's other side.
    if (blending()) {
      if (on_c(f_.hbc, c, 0, 0) && (!blend_tested() || o <= m - c_ * (bed + m))) {
        const T w = T(1) / (T(1) - cr.bf[c]);
        m = m * w + o * (T(1) - w);
      } else if (on_c(f_.hbc, c, 1, 0) && (!blend_tested() || m >= o - c_ * (bed + o))) {
        const T w = T(1) / (T(1) + val_c(cr.bf, c, 1, 0));
        o = o * w + m * (T(1) - w);
      }
    }
    T nu = viscosity(cr.nu[c], c);
    const T t = cr.old_v[c];
    const T ubar =
        (val_c(al.old_v, c, 0, -1) + val_c(al.old_v, c, 1, -1) + al.old_v[c] + val_c(al.old_v, c, 1, 0)) / T(4);
    const bool minus_open = on_c(cr.wet, c, -1, 0), plus_open = on_c(cr.wet, c, 1, 0);
    sweep_k::SelfAdvection<T> sa;
    if (minus_open && plus_open) {
      const bool bnd = on_c(f_.hbc, c, -1, 0) || on_c(f_.hbc, c, 2, 0);
      sa = sweep_k::self_advection_both(t, dsl, val_c(cr.up, c, -1, 0), val_c(cr.up, c, 1, 0), bnd);
      nu = viscosity_both_open(nu, bnd);
    } else {
      if (minus_open != plus_open) {
        const int closed = minus_open ? 1 : -1;
        sa = sweep_k::self_advection_one(t, dsl, minus_open, on_c(f_.fbc, c, closed, 0) || on_c(cr.nest, c, closed, 0));
      }
      nu = viscosity_not_both_open(nu, on_c(f_.hbc, c, 0, 0) || on_c(f_.hbc, c, 1, 0));
    }
    const bool m1 = available_c(c, -1), m2 = m1 && available_c(c, -2);
    const bool p1 = available_c(c, 1), p2 = p1 && available_c(c, 2);
    bool limited = false;
    const T d = sweep_k::slope_limited_depth(m, o, bed, s_.kappa, limited);
    if (limited) n_.fo_count += 2;
    const T r =
        sweep_k::friction_depth(d, val_c(cr.wr, c, 0, 0), val_c(cr.dm, c, 0, 0), dsx, s_.plain_face, floored());
    const T stress = sweep_k::surface_stress(d, val_c(cr.dm, c, 0, 0), s_.plain_face, s_.wind_wave, s_.surface_stress,
                                             val_c(cr.tau, c, 0, 0), val_c(cr.st, c, 0, 0), s_.rho, s_.stress_unit,
                                             s_.ramp_z0, s_.ramp_dz, cr.ss[c]);
    const T fric = friction(cr.fr[c], r, val_c(cr.fl, c, 0, 0), std::sqrt(t * t + ubar * ubar));
    out.a = sa.a - nu / (dsl * dsl);
    out.b0 = inv_half_ + sa.b + T(2) * nu / (dsl * dsl);
    out.fric = fric;
    out.c = sa.c - nu / (dsl * dsl);
    out.d0 = stress + t / half_;
    out.ex = val_c(cr.ex, c, 0, 0);
    out.coriolis = cr.coriolis_sign * s_.coriolis * ubar;
    out.gradient = s_.g * (o - m) / dsl;
    out.ubar = ubar;
    out.nu = nu;
    out.flags = static_cast<std::uint8_t>((m1 ? kM1 : 0) | (m2 ? kM2 : 0) | (p1 ? kP1 : 0) | (p2 ? kP2 : 0));
  }

  // One pass over a segment: the terms across the lines, from the velocities behind the
  // pass (this pass's) and ahead of it (the last pass's), then the solve.
  void cross_segment(int b, int first, int last, T s) {
    const Axis<T>& cr = o_.cr;
    const T dsx = o_.ds_main;  // across the cross line
    for (int a = first; a <= last; ++a) {
      const std::size_t c = o_.at(a, b);
      const CrossTerms<T>& t = rv_.cross[line_major(a, b)];
      auto vel = [&](int db) {
        const bool behind = s == T(0) ? db < 0 : db > 0;
        return behind ? val_c(cr.new_v, c, 0, db) : val_c(f_.xs, c, 0, db);
      };
      const T ubar = t.ubar, nu = t.nu;
      const bool m1 = (t.flags & kM1) != 0, m2 = (t.flags & kM2) != 0;
      const bool p1 = (t.flags & kP1) != 0, p2 = (t.flags & kP2) != 0;
      const T vm1 = vel(-1), vp1 = vel(1);
      const sweep_k::SplitTerm<T> adv = sweep_k::upstream_cross_advection(
          ubar, s, f_.xs[c], m2 ? vel(-2) : T(0), vm1, vp1, p2 ? vel(2) : T(0), m1, m2, p1, p2, dsx);
      const sweep_k::SplitTerm<T> visc = sweep_k::cross_viscosity(nu, vm1, vp1, m1, p1, dsx);
      const T adv_imp = adv.imp, adv_exp = adv.exp, visc_imp = visc.imp, visc_exp = visc.exp;
      const std::size_t p = ix(a);
      rv_.a[p] = t.a;
      rv_.b[p] = t.b0 + adv_imp + visc_imp + t.fric;
      rv_.c[p] = t.c;
      rv_.d[p] = t.d0 + visc_exp + t.ex + t.coriolis - adv_exp - t.gradient;
    }
    // Ends of the segment: a prescribed or nested face beyond gives its velocity; a level
    // boundary cell gives no gradient.
    const std::size_t pf = ix(first), pl = ix(last);
    if (on(f_.fbc, first - 1, b) || on(cr.nest, first - 1, b))
      rv_.d[pf] -= rv_.a[pf] * val(cr.new_v, first - 1, b);
    else if (on(f_.hbc, first, b))
      rv_.b[pf] += rv_.a[pf];
    if (on(f_.fbc, last + 1, b) || on(cr.nest, last + 1, b))
      rv_.d[pl] -= rv_.c[pl] * val(cr.new_v, last + 1, b);
    else if (on(f_.hbc, last + 1, b))
      rv_.b[pl] += rv_.c[pl];
    solve(first, last);
    for (int a = first; a <= last; ++a) cr.new_v[o_.at(a, b)] = rv_.x[ix(a)];
  }

  void solve(int first, int last) {
    solve_tridiagonal_row<T>(rv_.x, rv_.a, rv_.b, rv_.c, rv_.d, first, last, rv_.w, rv_.r);
  }

  // ---- the along momentum: R, P and Q of each position ---------------------------------

  // Level of the cell beside the line at (a2, b), seen from a cell at level w; `below` is
  // the side of lower a.
  T side_level(int a2, int b, T w, T bed, bool below) const {
    if (on(f_.cwet, a2, b)) return val(o_.h_old, a2, b);
    if (on(f_.hbc, a2, b)) {
      const T y = val(o_.h_old, a2, b);
      if (!blending()) return y;
      const T bf = val(o_.cr.bf, a2, b);
      const T weight = below ? T(1) / (T(1) - bf) : T(1) / (T(1) + bf);
      if (!blend_tested()) return y * weight + w * (T(1) - weight);
      return sweep_k::boundary_blend(y, w, bed, c_, weight);
    }
    return w;
  }

  // Whether the cross face (a2, b) takes its flow to or from a cell whose level a solve of
  // the half step computes or sets, the cell (beyond, b) across it, or carries a prescribed
  // or nested flow.
  bool crosses_to_solved(int a2, int b, int beyond) const {
    return on(f_.cwet, beyond, b) || on(f_.hbc, beyond, b) || on(f_.fbc, a2, b) || on(o_.cr.nest, a2, b);
  }

  T cross_flux_divergence(int a, int b) const {
    const Axis<T>& cr = o_.cr;
    const std::size_t c = o_.at(a, b);
    if (!flag_set(f_.cwet[c])) return T(0);
    const T w = o_.h_old[c];
    const T bed_up = cr.bed[c], bed_dn = val(cr.bed, a - 1, b);
    T y = side_level(a - 1, b, w, bed_dn, true);
    T z = side_level(a + 1, b, w, bed_up, false);
    if (!kMethodB && s_.extrapolate_heads) {
      // Heads beyond a prescribed or nested face are extrapolated from the cell.
      if (on(f_.fbc, a, b) || on(cr.nest, a, b)) z = T(2) * w - y;
      if (on(f_.fbc, a - 1, b) || on(cr.nest, a - 1, b)) y = T(2) * w - z;
    }
    const T k = s_.kappa;
    T d_up = (z + w) / T(2) + bed_up, d_dn = (w + y) / T(2) + bed_dn;
    if (kMethodB || s_.free_overfall) {
      d_up = std::max({d_up, k * (std::max(z, w) + bed_up), T(0)});
      d_dn = std::max({d_dn, k * (std::max(w, y) + bed_dn), T(0)});
    }
    // A face towards a cell that no solve of the half step takes (dry or not computed)
    // carries nothing unless a boundary or a nested domain gives its flow: the cell beyond
    // would not book what it gave or took.
    const bool up = crosses_to_solved(a, b, a + 1), dn = crosses_to_solved(a - 1, b, a - 1);
    // Towards a level boundary the face takes the velocity just solved across the lines,
    // which has seen the boundary's level of this half step: what the boundary exchanges
    // follows its level without a half step's lag (against a 1D node a lag rings).
    const T v_up = on(f_.hbc, a + 1, b) ? cr.new_v[c] : cr.old_v[c];
    const T v_dn = on(f_.hbc, a - 1, b) ? val(cr.new_v, a - 1, b) : val(cr.old_v, a - 1, b);
    T q_up = T(0), q_dn = T(0);
    if (s_.plain_face) {
      if (up) q_up = v_up * d_up;
      if (dn) q_dn = v_dn * d_dn;
    } else {
      if (up) q_up = v_up * cr.wf[c] * std::min(d_up, cr.dm[c]);
      if (dn) q_dn = v_dn * val(cr.wf, a - 1, b) * std::min(d_dn, val(cr.dm, a - 1, b));
    }
    // Kept by the cell for its face above, and for the face below when no solved cell
    // lies beyond it.
    if (!cr.qf.empty()) {
      cr.qf[c] = q_up * o_.ds_main;
      if (!on(f_.cwet, a - 1, b)) cr.qf[o_.at(a - 1, b)] = q_dn * o_.ds_main;
    }
    return (q_up - q_dn) / o_.ds_cross;
  }

  // An along face (a2, b) counts for the terms across the line when it is open and one of
  // its two cross faces towards line a is open.
  bool available_along(int a2, int b, int line) const {
    if (!on(o_.al.wet, a2, b)) return false;
    const int aa = a2 < line ? a2 : a2 - 1;
    return on(o_.cr.wet, aa, b) || on(o_.cr.wet, aa, b + 1);
  }

  // Flags of a face's momentum results.
  static constexpr std::uint8_t kWetFace = 1;   // found by the open face's equation
  static constexpr std::uint8_t kLive = 2;      // a dry face of a wet cell: P from the face before
  static constexpr std::uint8_t kClearPrev = 4;  // ... whose P is first reset (its cell inactive)
  static constexpr std::uint8_t kSill = 8, kWeir = 16, kDeck = 32;  // the count it added
  static constexpr std::uint8_t kStale = 64;     // a face across the lines has vanished since

  int band_first_ = 0, band_last_ = -1;

  MainTerms<T>& main_terms(int a, int b) {
    return rv_.main[static_cast<std::size_t>(a - band_first_) * (static_cast<std::size_t>(o_.nb) + 2) + ix(b)];
  }

  // The momentum step of every listed face of the band's lines.
  void momentum_band() {
    const LineList& lines = o_.main_lines;
    const int nl = band_last_ - band_first_ + 1;
    if (nl == 1) {
      const int a = band_first_;
      T last_depth = T(0);
      for (int k = 1; k <= lines.n(a); ++k) {
        const int b = lines.pos(k, a);
        momentum(a, b, last_depth, main_terms(a, b));
      }
      return;
    }
    const Axis<T>& al = o_.al;
    const Axis<T>& cr = o_.cr;
    Prefetch ahead;
    ahead.cells = cells();
    ahead.add(o_.h_old, al.old_v, al.wet, al.nest, f_.fbc, f_.hbc, al.up, al.nu, cr.new_v, cr.wet, al.bed, al.dm,
              al.frt, al.fr, f_.uwet0, al.frd, al.ex, al.fl, al.ctl, f_.cwet, f_.cact, cr.bed, cr.old_v, f_.dc,
              f_.cnull);
    if (!s_.plain_face) ahead.add(al.wr, al.wcf, cr.wf, cr.dm);
    if (s_.wind_wave || s_.surface_stress) ahead.add(al.tau, al.st, al.ss);
    std::array<int, kSweepBand> k{};
    std::array<T, kSweepBand> last_depth{};
    int lo = 0, hi = -1;
    for (int l = 0; l < nl; ++l) {
      const int a = band_first_ + l, n = lines.n(a);
      k[static_cast<std::size_t>(l)] = 1;
      if (n < 1) continue;
      const int f = lines.pos(1, a), e = lines.pos(n, a);
      if (hi < lo) lo = f, hi = e;
      lo = std::min(lo, f), hi = std::max(hi, e);
    }
    const int a_low = std::max(1, band_first_ - 2);
    const auto span = static_cast<std::size_t>(std::min(o_.na, band_last_ + 2) - a_low + 1);
    for (int b = lo; b <= hi; ++b) {
      if (b + kRowsAhead <= o_.nb) ahead.at(o_.at(a_low, b + kRowsAhead), span);
      for (int l = 0; l < nl; ++l) {
        const auto ul = static_cast<std::size_t>(l);
        const int a = band_first_ + l;
        if (k[ul] > lines.n(a) || lines.pos(k[ul], a) != b) continue;
        momentum(a, b, last_depth[ul], main_terms(a, b));
        ++k[ul];
      }
    }
  }

  // Line a's momentum results into the row vectors, as the step would have left them; an
  // open face whose neighbours across the lines have changed is taken again first.
  void take_momentum(int a) {
    const LineList& lines = o_.main_lines;
    const int n = lines.n(a);
    for (int q = 1; q <= n; ++q) {
      const int b = lines.pos(q, a);
      const std::size_t p = ix(b);
      MainTerms<T>& t = main_terms(a, b);
      if ((t.flags & (kWetFace | kStale)) == (kWetFace | kStale)) {
        o_.al.fr[o_.at(a, b)] = t.fr_before;
        if (t.flags & kSill) --n_.cs_count_1;
        if (t.flags & kWeir) --n_.cs_count_2;
        if (t.flags & kDeck) --n_.limit_count_3;
        T unused = T(0);  // read only at the faces of flow boundaries, which are not open
        momentum(a, b, unused, t);
      }
      rv_.qm[p] = t.qm;
      rv_.rm[p] = t.rm;
      rv_.pm[p] = t.pm;
      if (t.flags & kLive) {
        if (t.flags & kClearPrev) rv_.pm[p - 1] = inv_half_;
        rv_.pm[p] = rv_.pm[p - 1];
      }
    }
  }

  void momentum(int a, int b, T& last_depth, MainTerms<T>& out) {
    const Axis<T>& al = o_.al;
    const Axis<T>& cr = o_.cr;
    const std::size_t c = o_.at(a, b);
    const T dsx = o_.ds_main;   // along the line
    const T dsy = o_.ds_cross;  // across it
    out.flags = 0;
    out.qm = cross_flux_divergence(a, b);
    if (b == o_.main_lines.pos(1, a)) last_depth = T(0);
    if (!flag_set(al.wet[c])) {
      if (on_c(f_.fbc, c, 0, 0) || on_c(al.nest, c, 0, 0)) {
        T h;
        if (on_c(f_.cnull, c, 0, 1))
          h = al.bed[c] + o_.h_old[c];
        else if (on_c(f_.cnull, c, 0, -1))
          h = al.bed[c] + val_c(o_.h_old, c, 0, 1);
        else
          h = last_depth;
        h = std::max(h, sweep_k::kMinDepth<T>);
        const T x = al.old_v[c];
        out.rm = x / half_;
        // A flow boundary's face carries the flow the boundary gives, undamped: friction here
        // held back about 1 % of a constant inflow in each sweep along it. A nested face
        // keeps its velocity damped by friction.
        out.pm = on_c(f_.fbc, c, 0, 0) ? inv_half_ : inv_half_ + friction(al.fr[c], h, T(0), std::fabs(x));
      } else {
        out.rm = T(0);
        out.pm = inv_half_;
        if (flag_set(f_.cwet[c]) && b > 1)
          out.flags = on_c(f_.cact, c, 0, -1) ? kLive : static_cast<std::uint8_t>(kLive | kClearPrev);
      }
      return;
    }
    out.flags = kWetFace;
    out.fr_before = al.fr[c];
    T nu = viscosity(al.nu[c], c);
    const T u = al.old_v[c];
    auto neighbour = [&](int db, int cell_db) {
      if (on_c(al.wet, c, 0, db) || on_c(al.nest, c, 0, db) || on_c(f_.fbc, c, 0, db)) return val_c(al.old_v, c, 0, db);
      if (on_c(f_.hbc, c, 0, cell_db)) return u;
      return T(0);
    };
    const T vm = neighbour(-1, 0), vp = neighbour(1, 1);
    const bool mo = on_c(al.wet, c, 0, -1), po = on_c(al.wet, c, 0, 1);
    const bool bnd = mo && po && (on_c(f_.hbc, c, 0, -1) || on_c(f_.hbc, c, 0, 2));
    const bool prescribed =
        on_c(f_.fbc, c, 0, -1) || on_c(al.nest, c, 0, -1) || on_c(f_.fbc, c, 0, 1) || on_c(al.nest, c, 0, 1);
    const T tself = sweep_k::along_self_advection(u, vm, vp, dsx, mo, po, val_c(al.up, c, 0, -1), val_c(al.up, c, 0, 1),
                                                  bnd, prescribed);
    nu = mo && po ? viscosity_both_open(nu, bnd)
                  : viscosity_not_both_open(nu, on_c(f_.hbc, c, 0, 0) || on_c(f_.hbc, c, 0, 1));
    // The cross velocity at the face: the new values of its four cross faces.
    const T vbar = (cr.new_v[c] + val_c(cr.new_v, c, 0, 1) + val_c(cr.new_v, c, -1, 0) + val_c(cr.new_v, c, -1, 1)) /
                   T(4);
    const bool am1 = available_along_c(c, -1), ap1 = available_along_c(c, 1);
    const bool far = am1 && ap1 && available_along_c(c, -2) && available_along_c(c, 2);
    const T um1 = val_c(al.old_v, c, -1, 0), up1 = val_c(al.old_v, c, 1, 0);
    const T cross_adv = am1 && ap1 ? sweep_k::central_cross_advection(vbar, far ? val_c(al.old_v, c, -2, 0) : T(0), um1,
                                                                      up1, far ? val_c(al.old_v, c, 2, 0) : T(0), far, dsy)
                                   : T(0);
    const T cross_visc = sweep_k::along_cross_viscosity(nu, u, um1, up1, am1, ap1, dsy);
    const T fj = o_.h_old[c], fk = val_c(o_.h_old, c, 0, 1);
    const T bed = al.bed[c];
    const T xmax = std::max(fj, fk) + bed;
    const T dmean = (fj + fk) / T(2) + bed;
    if (xmax < sweep_k::kMinDepth<T>) {
      out.rm = T(0);
      out.pm = inv_half_;
      return;
    }
    last_depth = dmean;
    const T k = s_.kappa, g = s_.g;
    const T el = fj + ((u + vm) / T(2)) * ((u + vm) / T(2)) / (T(2) * g);
    const T er = fk + ((u + vp) / T(2)) * ((u + vp) / T(2)) / (T(2) * g);
    const bool left_up = el >= er;
    const int b_up = left_up ? b : b + 1, b_dn = left_up ? b + 1 : b;
    const T d2 = bed + val_c(o_.h_old, c, 0, b_dn - b);
    const T v_beyond = left_up ? vm : vp;
    const T energy = on_c(f_.hbc, c, 0, b_up - b) ? xmax : xmax + v_beyond * v_beyond / (T(2) * g);
    const bool shallow = dmean < k * xmax;
    // METHOD A keeps no start-of-sweep flags: every open face counts as open before.
    const bool open_before = kMethodB ? flag_set(f_.uwet0[c]) : true;
    const T w_relax = s_.omega;
    T flow_depth = std::max(dmean, sweep_k::kMinDepth<T>);
    T vel_sq = u * u;
    T z;
    const T cap = val_c(al.dm, c, 0, 0);
    const T frt = al.frt[c];
    if (!kMethodB && !s_.free_overfall) {
      al.ctl[c] = T(0);
      z = frt;
    } else if (!kMethodB && (!s_.weirs || val_c(al.wcf, c, 0, 0) <= T(0.001))) {
      flow_depth = std::max(dmean, std::max(k * xmax, sweep_k::kMinDepth<T>));
      al.ctl[c] = dmean < k * xmax ? T(1) : T(0);
      z = frt;
    } else if (!s_.plain_face && xmax > cap) {
      if (d2 > cap) {
        al.ctl[c] = T(-1);
        z = frt;
      } else {
        const T head = shallow ? T(2) * xmax * (T(1) - k) : xmax - d2;
        flow_depth = shallow ? k * xmax : std::max(dmean, sweep_k::kMinDepth<T>);
        const T rh = sweep_k::friction_depth(flow_depth, val_c(al.wr, c, 0, 0), cap, dsy, false);
        ++n_.limit_count_3;
        out.flags |= kDeck;
        al.ctl[c] = T(-1);
        const T cd = s_.deck_cd;
        al.fr[c] = al.fr[c] * (T(1) - w_relax) +
                   w_relax * T(2) * g * cd * cd * (energy - cd * cap) * dsx /
                       (sweep_k::pow43(std::max(rh, sweep_k::kMinDepth<T>)) * std::max(head, sweep_k::kMinDepth<T>));
        z = al.fr[c];
      }
    } else {
      const T head = std::max(shallow ? T(2) * xmax * (T(1) - k) : xmax - d2, sweep_k::kMinDepth<T>);
      flow_depth = std::max(shallow ? k * xmax : dmean, sweep_k::kMinDepth<T>);
      const T h_up = std::max(val_c(o_.h_old, c, 0, b_up - b) + val_c(f_.dc, c, 0, b_up - b), sweep_k::kMinDepth<T>);
      const T sill = bed - val_c(f_.dc, c, 0, b_up - b);
      bool done = false;
      if (sill > T(0) && (kMethodB || s_.supercritical)) {
        const T r = flow_depth / h_up;
        const T y = std::pow(r, T(3.333333)) * head / (T(2) * sill);
        const T lambda = s_.froude_depth_adjustment && flow_depth > h_up ? h_up / flow_depth : T(1);
        const T gf = g * dsx * s_.froude_cw * lambda / (frt * std::pow(h_up, T(0.333333)) * s_.k_friction);
        if (y > T(1) && (gf < T(2) * sill || (shallow && T(0.8) * energy > d2))) {
          ++n_.cs_count_1;
        out.flags |= kSill;
          al.ctl[c] = r;
          z = frt / y;
          if (open_before)
            z = al.fr[c] * (T(1) - w_relax) + z * w_relax;
          else
            vel_sq = sweep_k::pow43(h_up) * T(2) * sill * frt / dsx;
          done = true;
        }
      } else if (sill <= T(0)) {
        const T lev_up = val_c(o_.h_old, c, 0, b_up - b), lev_dn = val_c(o_.h_old, c, 0, b_dn - b);
        const bool towards_plus = left_up;
        const bool not_weir = !(lev_up > lev_dn) ||
                              (towards_plus ? val_c(f_.dc, c, 0, 1) <= val_c(f_.dc, c, 0, 0)
                                            : val_c(f_.dc, c, 0, -1) <= val_c(f_.dc, c, 0, 0)) ||
                              !on_c(al.wet, c, 0, towards_plus ? 1 : -1);
        if (!not_weir) {
          if (shallow && T(0.8) * energy > d2) {
            ++n_.cs_count_2;
        out.flags |= kWeir;
            T weir_head = head;
            if (kMethodB) {
              al.ctl[c] = ((std::min(std::max(d2 / xmax, T(0.3)), T(0.6)) - T(0.3)) * T(0.5) / T(0.3)) - T(1.5);
            } else {
              al.ctl[c] = T(-1.5);
              if (!s_.supercritical) {
                weir_head = T(2) * xmax * (T(1) - k);
                flow_depth = std::max(k * xmax, sweep_k::kMinDepth<T>);
              }
            }
            z = s_.weir_cw * energy * energy * energy * dsx /
                (std::pow(flow_depth, T(3.33333)) * weir_head * val_c(al.wcf, c, 0, 0));
            if (s_.shallow_limit_on) z = std::min(z, s_.shallow_limit);
            if (open_before)
              z = al.fr[c] * (T(1) - w_relax) + z * w_relax;
            else
              vel_sq = g * T(0.2962964444444444) * energy;
          } else {
            z = frt;
            al.ctl[c] = T(0);
            if (!open_before) vel_sq = sweep_k::pow43(flow_depth) * frt * head / dsx;
          }
          done = true;
        }
      }
      if (!done) {
        al.ctl[c] = T(0);
        if (!kMethodB) {
          z = frt;
        } else if (open_before) {
          z = al.fr[c] * (T(1) - w_relax) + frt * w_relax;
        } else {
          z = frt;
          vel_sq = sweep_k::pow43(flow_depth) * frt * head / dsx;
        }
      }
    }
    al.fr[c] = z / al.frd[c];
    const T rf = s_.plain_face
                     ? flow_depth
                     : sweep_k::friction_depth(flow_depth, val_c(al.wr, c, 0, 0), cap, dsy, false, floored());
    const T stress = sweep_k::surface_stress(dmean, cap, s_.plain_face, s_.wind_wave, s_.surface_stress,
                                             val_c(al.tau, c, 0, 0), val_c(al.st, c, 0, 0), s_.rho, s_.stress_unit, s_.ramp_z0,
                                             s_.ramp_dz, al.ss[c]);
    out.rm = u / half_ + stress + nu * (vm + vp - T(2) * u) / (dsx * dsx) + cross_visc +
                al.coriolis_sign * s_.coriolis * vbar + val_c(al.ex, c, 0, 0) - cross_adv;
    out.pm = tself + inv_half_ + friction(al.fr[c], rf, val_c(al.fl, c, 0, 0), std::sqrt(vbar * vbar + vel_sq));
  }

  // ---- the level solve ---------------------------------------------------------------

  // The bed term and gradient factor of an open along face between levels h and h2.
  sweep_k::LevelFace<T> face_terms(T bed, T h, T h2, bool open) const {
    return sweep_k::level_face(bed, h, h2, open, kMethodB || s_.free_overfall, s_.kappa, vanishing_depth());
  }

  // The level rows of line a, segment by segment. Each face's flow enters the rows of both
  // its cells as one linear form in the changes of their levels (sweep_k::face_flow): an open
  // face between two cells of the segment, or towards a level boundary at its end, is taken
  // in the form both cells share, so the line makes and loses no water; a closed, prescribed
  // or nested face, and a face towards a cell the line does not solve, in its cell's own form
  // (a prescribed flow is the flow that the boundary gave, and nothing else sees it).
  void level_rows(int a) {
    const Axis<T>& al = o_.al;
    const LineList& lines = o_.main_lines;
    const int n = lines.n(a);
    const std::size_t ncell = cells();
    const T dsx = o_.ds_main, g = s_.g;
    const bool overfall_form = kMethodB || s_.cell_side_method_b;
    int k = 1;
    while (k <= n) {
      const int first = lines.pos(k, a);
      if (!on(f_.cwet, a, first)) {
        ++k;
        continue;
      }
      // The segment: wet cells, ending at one whose face towards +b is closed.
      int last = first;
      for (;;) {
        if (!on(al.wet, a, last)) break;
        const int next = k + (last - first) + 1;
        if (next > n || lines.pos(next, a) != last + 1 || !on(f_.cwet, a, last + 1)) break;
        ++last;
      }
      // Its ends: the level beyond is a level boundary's, blended by its factor w with the
      // end cell's level, or the end cell's own (no gradient). METHOD A with extrapolated
      // heads takes the level beyond a prescribed or nested face on the straight line through
      // the end cell and its neighbour (a segment of two cells or more).
      auto extrapolated = [&](int beyond) {
        return !kMethodB && s_.extrapolate_heads && first < last &&
               (on(al.nest, a, beyond) || on(f_.fbc, a, beyond));
      };
      const bool hbc_first = on(f_.hbc, a, first - 1) && on(al.wet, a, first - 1);
      const bool hbc_last = on(f_.hbc, a, last + 1) && on(al.wet, a, last);
      const bool extra_first = !hbc_first && extrapolated(first - 1);
      const bool extra_last = !hbc_last && extrapolated(last);
      // The change beyond each end is alpha * (end cell's) + beta * (its neighbour's).
      T alpha_first = T(1), beta_first = T(0), alpha_last = T(1), beta_last = T(0);
      bool shared_l = false;  // face l of the cell is in the shared form
      for (int o = first; o <= last; ++o) {
        const std::size_t c = o_.at(a, o);
        const std::size_t p = ix(o);
        T pl, rl;
        if ((on(f_.cact, a, o - 1) && on(al.wet, a, o - 1)) || on(al.nest, a, o - 1) || on(f_.fbc, a, o - 1)) {
          pl = rv_.pm[p - 1];
          rl = rv_.rm[p - 1];
        } else {
          rv_.rm[p - 1] = T(0);
          rv_.pm[p - 1] = rv_.pm[p];
          pl = rv_.pm[p];
          rl = T(0);
        }
        const T pr = rv_.pm[p];
        const T hm = val(o_.h_new, a, o - 1), h = o_.h_new[c], hp = val(o_.h_new, a, o + 1);
        const bool r_open = flag_set(al.wet[c]), l_open = on(al.wet, a, o - 1);
        const T bed_r = al.bed[c], bed_l = val(al.bed, a, o - 1);
        sweep_k::LevelFace<T> fr = face_terms(bed_r, h, hp, r_open);
        sweep_k::LevelFace<T> fl = face_terms(bed_l, hm, h, l_open);
        const bool ordinary_r = r_open && !flag_set(f_.fbc[c]) && !flag_set(al.nest[c]);
        const bool ordinary_l = l_open && !on(f_.fbc, a, o - 1) && !on(al.nest, a, o - 1);
        const bool shared_r = ordinary_r && (o < last || hbc_last);
        if (o == first) shared_l = ordinary_l && hbc_first;
        // The levels the faces' gradients see: a neighbour's, or what stands beyond an end.
        T h_beyond_l = hm, h_beyond_r = hp;
        if (o == first) {
          if (hbc_first) {
            const T w = fl.limited || !blending() ? T(1) : T(1) / (T(1) - val(al.bf, a, first - 1));
            h_beyond_l = w * hm + (T(1) - w) * h;
            alpha_first = T(1) - w;
          } else if (extra_first) {
            h_beyond_l = T(2) * h - hp;
            alpha_first = T(2);
            beta_first = T(-1);
          } else {
            h_beyond_l = h;
          }
        }
        if (o == last) {
          if (hbc_last) {
            const T w = fr.limited || !blending() ? T(1) : T(1) / (T(1) + val(al.bf, a, last + 1));
            h_beyond_r = w * hp + (T(1) - w) * h;
            alpha_last = T(1) - w;
          } else if (extra_last) {
            h_beyond_r = T(2) * h - hm;
            alpha_last = T(2);
            beta_last = T(-1);
          } else {
            h_beyond_r = h;
          }
        }
        const T mr = (h + hp) / T(2), ml = (hm + h) / T(2);
        sweep_k::FlowDepth<T> dr =
            sweep_k::flow_depth(fr, shared_r ? mr : h, mr, s_.plain_face, al.wf[c], al.dm[c]);
        sweep_k::FlowDepth<T> dl = sweep_k::flow_depth(fl, shared_l ? ml : h, ml, s_.plain_face,
                                                       val(al.wf, a, o - 1), val(al.dm, a, o - 1));
        if (overfall_form) {
          if (!r_open) dr.depth = std::max(dr.depth, T(0));
          if (!l_open) dl.depth = std::max(dl.depth, T(0));
        }
        // A vanished face carries nothing, its depth change included.
        if (shared_r && fr.e == T(0)) dr.weight = T(0);
        if (shared_l && fl.e == T(0)) dl.weight = T(0);
        const T ul = val(al.new_v, a, o - 1), ur = al.new_v[c];
        const sweep_k::FaceFlow<T> qr = sweep_k::face_flow(dr.depth, fr.e, dr.weight, rv_.rm[p], pr, ur, h,
                                                           h_beyond_r, g, dsx, shared_r ? 0 : -1);
        const sweep_k::FaceFlow<T> ql = sweep_k::face_flow(dl.depth, fl.e, dl.weight, rl, pl, ul, h_beyond_l,
                                                           h, g, dsx, shared_l ? 0 : 1);
        rv_.fb[p] = qr.base, rv_.fcl[p] = qr.cl, rv_.fcr[p] = qr.cr;
        if (o == first) rv_.fb[p - 1] = ql.base, rv_.fcl[p - 1] = ql.cl, rv_.fcr[p - 1] = ql.cr;
        rv_.a[p] = -ql.cl / dsx;
        rv_.c[p] = qr.cr / dsx;
        rv_.b[p] = f_.stor[c] / half_ + (qr.cl - ql.cr) / dsx;
        // The system is solved for the change of each level from its current value, so a
        // line at rest solves to no change at all rather than to its levels' rounding.
        rv_.d[p] = f_.stor[c] * (o_.h_old[c] - h) / half_ - rv_.qm[p] + f_.qsrc[c] + link_inflow(c, ncell) +
                   (ql.base - qr.base) / dsx;
        shared_l = shared_r;
      }
      const std::size_t pf = ix(first), pl = ix(last);
      rv_.b[pf] += alpha_first * rv_.a[pf];
      if (first < last) rv_.c[pf] += beta_first * rv_.a[pf];
      rv_.b[pl] += alpha_last * rv_.c[pl];
      if (first < last) rv_.a[pl] += beta_last * rv_.c[pl];
      solve(first, last);
      for (int o = first; o <= last; ++o) o_.h_new[o_.at(a, o)] += rv_.x[ix(o)];
      if (!al.qf.empty()) keep_face_flows(a, first, last, alpha_first, beta_first, alpha_last, beta_last);
      k += last - first + 1;
    }
  }

  // The flows the segment's rows took through its faces, from the solved level changes
  // (beyond an end: alpha times the end cell's change plus beta times its neighbour's).
  void keep_face_flows(int a, int first, int last, T alpha_first, T beta_first, T alpha_last, T beta_last) {
    const Axis<T>& al = o_.al;
    const T width = o_.ds_cross;
    auto x = [&](int o) { return rv_.x[ix(o)]; };
    const T x_before = alpha_first * x(first) + (first < last ? beta_first * x(first + 1) : T(0));
    const T x_after = alpha_last * x(last) + (first < last ? beta_last * x(last - 1) : T(0));
    const std::size_t pb = ix(first - 1);
    al.qf[o_.at(a, first - 1)] = (rv_.fb[pb] + rv_.fcl[pb] * x_before + rv_.fcr[pb] * x(first)) * width;
    for (int o = first; o <= last; ++o) {
      const std::size_t p = ix(o);
      const T beyond = o < last ? x(o + 1) : x_after;
      al.qf[o_.at(a, o)] = (rv_.fb[p] + rv_.fcl[p] * x(o) + rv_.fcr[p] * beyond) * width;
    }
  }

  void velocity_update(int a) {
    const Axis<T>& al = o_.al;
    const LineList& lines = o_.main_lines;
    const int n = lines.n(a);
    const T k = s_.kappa, dsx = o_.ds_main;
    for (int q = 1; q <= n; ++q) {
      const int b = lines.pos(q, a);
      const std::size_t c = o_.at(a, b);
      const std::size_t p = ix(b);
      if (!flag_set(al.wet[c])) {
        // A flow boundary's face keeps the velocity the boundary imposed: the other sweep's
        // continuity reads it.
        if (!flag_set(f_.fbc[c])) al.new_v[c] = T(0);
        continue;
      }
      T z0 = o_.h_new[c], z1 = val(o_.h_new, a, b + 1);
      const T bed = al.bed[c];
      if (blending()) {
        if (flag_set(f_.hbc[c]) && (!blend_tested() || z1 >= z0 - c_ * (bed + z0))) {
          const T w = T(1) / (T(1) - al.bf[c]);
          z0 = z0 * w + z1 * (T(1) - w);
        } else if (on(f_.hbc, a, b + 1) && (!blend_tested() || z0 >= z1 - c_ * (bed + z1))) {
          const T w = T(1) / (T(1) + val(al.bf, a, b + 1));
          z1 = z1 * w + z0 * (T(1) - w);
        }
      }
      // Without free overfall (METHOD A) a face's depth is its mean depth, and it has vanished
      // below 0.001; a warning and the count take the fixed depth -0.1.
      const bool overfall = kMethodB || s_.free_overfall;
      const T big = bed + std::max(z0, z1);
      const T depth = overfall ? k * big : (z0 + z1) / T(2) + bed;
      if (depth < vanishing_depth()) {
        const bool below = depth < (overfall ? s_.negative_depth_value : T(-0.1));
        if (s_.negative_depth_warnings && below)
          report_negative_depth(o_.u_sweep, o_.i_of(a, b), o_.j_of(a, b), static_cast<double>(depth), text_);
        al.wet[c] = 0;
        for (int a2 = a + 1; a2 <= std::min(a + 2, band_last_); ++a2) main_terms(a2, b).flags |= kStale;
        rv_.rm[p] = T(0);
        rv_.pm[p] = inv_half_;
        if (below) ++n_.neg_depth_count;
        al.new_v[c] = T(0);
        continue;
      }
      if (overfall && (z0 + z1) / T(2) + bed < k * big) {
        const T raised = std::max(z0, z1) - T(2) * big * (T(1) - k);
        if (z0 < z1)
          z0 = raised;
        else
          z1 = raised;
      }
      al.new_v[c] = (rv_.rm[p] - s_.g * (z1 - z0) / dsx) / rv_.pm[p];
    }
  }
};

template <class T>
bool fields_fit(const SweepFields<T>& f, const SolverGrid& g) {
  const std::size_t n = g.cells();
  for (std::size_t s : {f.dc.size(), f.du.size(), f.dv.size(), f.h1.size(), f.h2.size(), f.u1.size(), f.u2.size(),
                        f.v1.size(), f.v2.size(), f.xs.size(), f.qsrc.size(), f.stor.size(), f.nuu.size(),
                        f.nuv.size(), f.cwet.size(), f.hbc.size(), f.cdry.size(), f.cact.size(), f.iwet.size(),
                        f.uwet.size(), f.vwet.size(), f.uwet0.size(), f.hmark.size(), f.nestu.size(),
                        f.nestv.size(), f.fbc.size(), f.cnull.size(), f.row_cells.size(), f.bf1.size(),
                        f.bf2.size(), f.upu.size(), f.upv.size(), f.fru.size(), f.frv.size(), f.frtu.size(),
                        f.frtv.size(), f.frdu.size(), f.frdv.size(), f.wru.size(), f.wrv.size(), f.dmu.size(),
                        f.dmv.size(), f.flu.size(), f.flv.size(), f.wfu.size(), f.wfv.size(), f.exu.size(),
                        f.exv.size(), f.tauu.size(), f.tauv.size(), f.stu.size(), f.stv.size(), f.ssu.size(),
                        f.ssv.size(), f.wcfu.size(), f.wcfv.size(), f.ctlu.size(), f.ctlv.size()})
    if (s < n) return false;
  return f.row_count.size() >= static_cast<std::size_t>(g.ny) && f.ulines.fits(g.nx, g.ny) &&
         f.vlines.fits(g.ny, g.nx) && g.i1 >= 3 && g.j1 >= 3 && g.i2 <= g.nx - 2 && g.j2 <= g.ny - 2;
}

template <class T>
void call(const SweepServices& sv, void (*fn)(void*), std::string_view what) {
  if (fn == nullptr) sweep_service_missing(what);
  else fn(sv.context);
}

template <class T>
bool order_needs_sum(const SweepOrder<T>& order, bool u_sweep) {
  return (u_sweep ? order.mode_u : order.mode_v) == SweepOrderMode::kAutomatic;
}

// The cross-momentum and the level solves, the mass balance corrector and the dry cells'
// inflows, in the sweeps' form.
template <class T, bool kMethodB>
void solve_lines(const SweepFields<T>& f, const Oriented<T>& o, const SolverGrid& g, const SweepSettings<T>& s,
                 const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n, const SweepText& text, bool upward) {
  Kernel<T, kMethodB> kernel(f, o, s, rv, n, text);
  kernel.cross_solve(upward, g);
  kernel.main_lines();
  if (s.mass_balance_corrector) call<T>(sv, sv.mass_balance_corrector, "The mass balance corrector is");
  if (s.source_reset) kernel.dry_cell_inflows(g);
}

// The steps shared by the U and V sweeps after the V sweep's own start.
template <class T>
void run_sweep(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
               const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
               SweepOrder<T>& order, const SweepText& text, bool u_sweep) {
  const Oriented<T> o = orient(f, g, s, u_sweep);
  if (steps.has_parent) call<T>(sv, sv.from_parent, "Nested 2D domains are");
  if (steps.has_children) call<T>(sv, sv.from_children, "Nested 2D domains are");
  if (steps.has_links) call<T>(sv, sv.link_flows_before, "1D/2D links are");
  if (s.oblique_method_2)
    adjust_boundary_line_levels<T>(o.h_new, o.h_old, f.cwet, f.bf1, f.bf2, f.boundary_cells, g);
  if (steps.morphology) call<T>(sv, sv.morphology, "The morphology module is");
  if (steps.advection_dispersion) call<T>(sv, sv.advection_dispersion, "The advection-dispersion module is");

  // Drying, and the faces of the coming solve.
  using geometry_control::GridView;
  auto grid = [&](auto sp) {
    using E = std::remove_const_t<typename decltype(sp)::element_type>;
    return GridView<E>{const_cast<E*>(sp.data()), g.nx, g.ny};
  };
  geometry_control::WetDryGrids<T> wd{grid(o.h_new), grid(f.dc), grid(f.du), grid(f.dv), grid(f.cdry),
                                      grid(f.cact), grid(f.hbc), grid(f.hmark), grid(f.cwet), grid(f.iwet),
                                      f.row_count, grid(f.row_cells)};
  geometry_control::WetDrySettings<T> wds{s.wet_dry_depth, s.side_wet_dry_depth, s.wd_side_checks,
                                          s.wetting_method_b, g.j1, g.j2};
  // METHOD A without wetting and drying keeps every cell's and face's flags for the run.
  if (s.method_b || s.wetting_drying) {
    geometry_control::half_step_part_b(wd, wds);
    if (s.method_b) {
      const std::span<std::int32_t> own = u_sweep ? f.uwet : f.vwet;
      std::copy(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(g.cells()), f.uwet0.begin());
    }
    bool flag_error = false;
    const CellFaceFields<T> cf{f.cact, f.cnull, f.cwet, f.uwet, f.vwet, f.upu, f.upv, f.hbc, f.fbc,
                               f.nestu, f.nestv, o.h_new, f.du, f.dv, f.row_count, f.row_cells, f.dc,
                               u_sweep ? f.u1 : f.u2, u_sweep ? f.v1 : f.v2, f.frdu, f.frdv};
    update_cell_face_flags(cf, g, s.flags, u_sweep, flag_error);
  }
  const FcFaceFields<T> fc{o.h_new, f.du, f.dv, f.uwet, f.vwet, f.flu, f.flv, f.wfu, f.wfv, f.dmu, f.dmv, f.frtu, f.frtv};
  if (s.fc_bed_layers) face_depth_limits<T>(f.bed_layer, f.cwet, o.h_new, f.du, f.dv, f.dmu, f.dmv, g);
  if (!f.layered_fc.empty()) layered_fc_face_factors(fc, g, f.layered_fc);
  if (!f.fc.empty()) fc_face_update(fc, g, f.fc);
  build_line_lists(f.cact, f.nestu, f.nestv, f.ulines, f.vlines, g);
  // The domain's own services: set for every domain that takes these steps.
  if (steps.infiltration) sv.infiltration(sv.context);
  if (steps.user_routines) sv.user_routines(sv.context);

  // The order of the cross lines, then the cross-momentum and the level solves.
  const T flow = order_needs_sum(order, u_sweep)
                     ? sum_over_active_cells<T>(o.al.old_v, f.row_count, f.row_cells, g)
                     : T(0);
  const bool upward = order.first_pass_upward(u_sweep, flow);
  if (s.method_b)
    solve_lines<T, true>(f, o, g, s, sv, rv, n, text, upward);
  else
    solve_lines<T, false>(f, o, g, s, sv, rv, n, text, upward);
  if (s.level_checks) {
    const LevelCheckText lt{text.time_text, text.length_unit, text.domain_name};
    check_level_instability<T>(o.h_new, f.cwet, f.row_count, f.row_cells, T(s.instability_level), stop, g, lt);
  }
  if (steps.has_links) call<T>(sv, sv.link_flows_after, "1D/2D links are");
  if (steps.has_parent) call<T>(sv, sv.to_parent, "Nested 2D domains are");
}

}  // namespace sweep_detail

namespace sweep_detail {

template <class T>
bool sweep_fits(const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s, const RowVectors<T>& rv) {
  if (!fields_fit(f, g) || !rv.fits(g)) return false;
  return s.method_b || s.viscosity_method_b || !s.velocity_viscosity || f.nuc.size() >= g.cells();
}

template <class T>
bool u_sweep(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
             const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
             SweepOrder<T>& order, const SweepText& text) {
  if (!sweep_fits(f, g, s, rv)) return false;
  run_sweep(stop, f, g, s, steps, sv, rv, n, order, text, true);
  return true;
}

template <class T>
bool v_sweep(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
             const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
             SweepOrder<T>& order, const SweepText& text) {
  if (!sweep_fits(f, g, s, rv)) return false;
  const std::size_t cells = g.cells();
  std::copy_n(f.h1.begin(), cells, f.h2.begin());
  std::copy_n(f.v1.begin(), cells, f.v2.begin());
  std::copy_n(f.u1.begin(), cells, f.xs.begin());
  if (steps.boundaries) call<T>(sv, sv.boundary_update, "Boundary values are");
  if (steps.variable_z) call<T>(sv, sv.variable_z, "Variable Z shapes are");
  run_sweep(stop, f, g, s, steps, sv, rv, n, order, text, false);
  return true;
}

template <class T>
SweepSettings<T> with_form(SweepSettings<T> s, bool method_b) {
  s.method_b = method_b;
  return s;
}

}  // namespace sweep_detail

// The U sweep: levels and U implicit along x-lines, V first along y-lines. The domain step
// update has copied level 2 into level 1 (H, U) and V2 into XS. Returns false, touching
// nothing, when a field is too small for the grid or the window leaves no ring of two.
template <class T>
bool sweep_u_method_b(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                      const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
                      SweepOrder<T>& order, const SweepText& text) {
  return sweep_detail::u_sweep(stop, f, g, sweep_detail::with_form(s, true), steps, sv, rv, n, order, text);
}

// The V sweep: its own copies of level 1 into level 2 (H, V) and of U1 into XS, the step's
// boundary values and variable beds, then the mirror of the U sweep.
template <class T>
bool sweep_v_method_b(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                      const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
                      SweepOrder<T>& order, const SweepText& text) {
  return sweep_detail::v_sweep(stop, f, g, sweep_detail::with_form(s, true), steps, sv, rv, n, order, text);
}

// The METHOD A pair: the same steps, honouring each of the 2D solution settings where it is
// used, without the wave-front treatment (no start-of-sweep face flags, no relaxation
// towards the target friction, no boundary viscosity factor). The field UWET0 is not read.
template <class T>
bool sweep_u_method_a(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                      const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
                      SweepOrder<T>& order, const SweepText& text) {
  return sweep_detail::u_sweep(stop, f, g, sweep_detail::with_form(s, false), steps, sv, rv, n, order, text);
}

template <class T>
bool sweep_v_method_a(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                      const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
                      SweepOrder<T>& order, const SweepText& text) {
  return sweep_detail::v_sweep(stop, f, g, sweep_detail::with_form(s, false), steps, sv, rv, n, order, text);
}

}  // namespace kivran::classic_solver
