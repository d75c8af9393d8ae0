#pragma once
// The numerical steps of one classic sweep over an oriented view of the grid (see
// sweep_oriented.h): the cross-momentum solve, the along momentum, the level solve and the
// velocity update, a face at a time through the general routines. The METHOD B sweeps over
// plain faces take bands of lines side by side instead (their steps: sweep_lanes.h).
//
// Nothing here allocates, writes files or throws, but for the numbered messages of vanished
// depths.

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <span>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/line_lists.h"
#include "classic_solver/line_solver.h"
#include "classic_solver/solver_grid.h"
#include "classic_solver/sweep_fields.h"
#include "classic_solver/sweep_k.h"
#include "classic_solver/sweep_lanes_k.h"
#include "classic_solver/sweep_oriented.h"
#include "classic_solver/sweep_team.h"
#include "classic_solver/vector_builds.h"
#include "core/fill_changed.h"
#include "core/uniform_faces.h"

namespace kivran::classic_solver {

// WARNING 2991 at a face whose depth has vanished; u_face: a U face.
void report_negative_depth(bool u_face, int i, int j, double depth, const SweepText& text);

namespace sweep_detail {

template <class T, bool kMethodB>
class Kernel {
 public:
  // thread: whose line rows this kernel works in.
  Kernel(const SweepFields<T>& f, const Oriented<T>& o, const SweepSettings<T>& s, RowVectors<T>& rv,
         SweepCounters& counters, const SweepText& text, int thread = 0)
      : f_(f), o_(o), s_(s), rv_(rv), lr_(rv.lines[static_cast<std::size_t>(thread)]), n_(&counters), text_(text),
        thread_(thread),
        half_(s.dt / T(2)), inv_half_(T(1) / half_),
        c_(T(2) * (T(1) - s.kappa)), inv_main_(T(1) / o.ds_main), inv_cross_(T(1) / o.ds_cross),
        g_main_(s.g / o.ds_main), g_cross_(s.g / o.ds_cross), inv_2g_(T(1) / (T(2) * s.g)),
        da_(static_cast<std::ptrdiff_t>(o.sa)), db_(static_cast<std::ptrdiff_t>(o.sb)) {
    wet_back1_ = wet_back2_ = wet_ahead_ = o.al.wet;
    if (lanes_form()) set_lanes();
  }

  // Cross-momentum solve (the component across the main lines), two passes over its lines.
  // What the passes share is found first, for every face, in the grid's memory order.
  void cross_solve(bool first_upward, const SolverGrid& g) {
    if (lanes_form()) {
      n_->fo_count += static_cast<int>(2 * cross_terms_lanes(0, 1));
      for (int pass = 0; pass < 2; ++pass) {
        const bool upward = pass == 0 ? first_upward : !first_upward;
        cross_pass_lanes(upward);
        take_cross_results(g, 0, 1);
      }
      return;
    }
    cross_terms_all();
    cross_passes(first_upward, g);
  }

  // The threads of a team for the METHOD B sweeps over plain faces (1: no team).
  int team_threads() const {
    if (!lanes_form()) return 1;
    const long cells = static_cast<long>(o_.a2 - o_.a1 + 1) * static_cast<long>(o_.b2 - o_.b1 + 1);
    return team_threads_for(cells, threads_for(std::min(o_.b2 - o_.b1 + 1, o_.a2 - o_.a1 + 1)), s_.team_cells);
  }

  // This thread's share of the solves in a team of threads: the cross terms shared; the
  // cross lines' rows, pivots and right-hand sides (but for what the lines before give)
  // shared, each pass's lines solved in turn on the first thread (each line reads the one
  // before) while the others find the next pass's pivots; the bands of main lines shared, and
  // the first thread putting right what a guess of another got wrong.
  void team_solve(SweepTeam& team, bool first_upward, const SolverGrid& g) {
    const int t = thread_, n = team.threads();
    rv_.team_count[static_cast<std::size_t>(t)] = cross_terms_lanes(t, n);
    clear_kept_flows(t, n);
    team.meet();
    cross_pivots_lanes(first_upward, 0, t, n);
    cross_rhs_prep(first_upward, t, n);
    team.meet();
    if (t == 0) {
      for (int k = 0; k < n; ++k) n_->fo_count += static_cast<int>(2 * rv_.team_count[static_cast<std::size_t>(k)]);
      cross_pass_team(first_upward, 0);
    } else {
      cross_pivots_lanes(!first_upward, 1, t - 1, n - 1);
    }
    team.meet();
    take_cross_team(g, t, n);
    team.meet();
    cross_rhs_prep(!first_upward, t, n);
    team.meet();
    if (t == 0) cross_pass_team(!first_upward, 1);
    team.meet();
    take_cross_team(g, t, n);  // the main lines' team meets before it reads them
    main_lines_team(team);
  }

  void cross_passes(bool first_upward, const SolverGrid& g) {
    for (int pass = 0; pass < 2; ++pass) {
      const bool upward = pass == 0 ? first_upward : !first_upward;
      if (upward) {
        for (int b = o_.b1; b <= o_.b2; ++b) cross_line(b, T(0));
      } else {
        for (int b = o_.b2; b >= o_.b1; --b) cross_line(b, T(1));
      }
      take_cross_results(g, 0, 1);
    }
  }

  // Thread t's share in a team of n of the rows of the window: a pass's results are the
  // next pass's current values.
  void take_cross_results(const SolverGrid& g, int t, int n) {
    const int rows = g.j2 - g.j1 + 1;
    for (int j = g.j1 + share(rows, t, n); j < g.j1 + share(rows, t + 1, n); ++j) {
      const int m = f_.row_count[static_cast<std::size_t>(j - 1)];
      for (int k = 1; k <= m; ++k) {
        const std::size_t c = g.at(f_.row_cells[g.at(k, j)], j);
        core::set_changed(f_.xs[c], o_.cr.new_v[c]);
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
    clear_kept_flows(0, 1);
    if (lanes_form()) {
      main_lines_lanes();
      return;
    }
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

  // Cells set dry take their direct inflows, each its own, the rows shared by `threads`.
  void dry_cell_inflows(const SolverGrid& g, int threads = 1) {
    const std::size_t cells = g.cells();
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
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
  LineRows<T>& lr_;
  SweepCounters* n_;  // the sweep's counts, or a band's
  const SweepText& text_;
  const int thread_;
  // Where the momentum step reads the open flags of the along faces one and two lines back
  // and ahead (see LaneFields).
  std::span<const Flag> wet_back1_, wet_back2_, wet_ahead_;
  const T half_, inv_half_, c_;
  // The spacings and their combinations with g that the terms divide by, as factors.
  const T inv_main_, inv_cross_, g_main_, g_cross_, inv_2g_;
  const std::ptrdiff_t da_, db_;

  // Neighbour reads. The window leaves a ring of two cells (checked before a sweep starts),
  // and a face is open only between two computed cells of the window, so every neighbour
  // that a sweep reads lies on the grid.
  template <class F>
  bool on(std::span<F> fl, int a, int b) const {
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
  template <class F>
  bool on_c(std::span<F> fl, std::size_t c, int di, int dj) const { return flag_set(fl[off(c, di, dj)]); }
  T val_c(std::span<T> v, std::size_t c, int di, int dj) const { return v[off(c, di, dj)]; }
  T val_c(std::span<const T> v, std::size_t c, int di, int dj) const { return v[off(c, di, dj)]; }
  // A face's lid (dm) or width factor (wf): a domain of plain faces keeps no grid of either,
  // and the plain forms of the face terms read neither.
  T face_c(std::span<T> v, std::size_t c, int di, int dj, T uniform) const {
    return s_.plain_face ? uniform : val_c(v, c, di, dj);
  }
  // The weir factor of cell c's face: a domain whose faces all hold one keeps no grid of them.
  T weir_c(const Axis<T>& x, std::size_t c) const { return core::face_value(x.wcf, off(c, 0, 0), x.wcf_uniform); }
  // available() and available_along() of the face dj (di) lines away from cell c's face.
  bool available_c(std::size_t c, int dj) const {
    if (!on_c(o_.cr.wet, c, 0, dj)) return false;
    if (!needs_crossing()) return true;
    const int k = dj < 0 ? dj : dj - 1;
    return on_c(o_.al.wet, c, 0, k) || on_c(o_.al.wet, c, 1, k);
  }
  bool available_along_c(std::size_t c, int di) const {
    const std::span<const Flag> wet = di == -1 ? wet_back1_ : di < 0 ? wet_back2_ : wet_ahead_;
    if (!on_c(wet, c, di, 0)) return false;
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
  // Cell c's new level moved by the change x its level solve found.
  void move_level(std::size_t c, T x) {
    if (c < o_.h_carry.size())
      sweep_k::move_level(o_.h_new[c], x, o_.h_carry[c]);
    else
      o_.h_new[c] += x;
  }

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
    return s_.g * (sweep_k::inverse_pow43(r) / (fr * s_.k_friction) + loss) * magnitude;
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
          const std::size_t c = o_.at(a, b);
          const bool in = flag_set(o_.cr.wet[c]);
          CrossTerms<T> t{};
          if (in) {
            cross_terms(a, b, t);
            t.flags |= kInSegment;
            if (k[ul] > 1 && prev_in[ul] && a == prev[ul] + 1 && !flag_set(f_.hbc[c])) t.flags |= kContinues;
          }
          rv_.cross.set(c, pivot_at(a, b), t);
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
      if ((rv_.cross.flags[o_.at(first, b)] & kInSegment) == 0) {
        ++k;
        continue;
      }
      int last = first;
      int kk = k + 1;
      while (kk <= n) {
        const int p = lines.pos(kk, b);
        if ((rv_.cross.flags[o_.at(p, b)] & kContinues) == 0) break;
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
    const T dsx = o_.ds_main;  // across the cross line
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
      sa = sweep_k::self_advection_both(t, inv_cross_, val_c(cr.up, c, -1, 0), val_c(cr.up, c, 1, 0), bnd);
      nu = viscosity_both_open(nu, bnd);
    } else {
      if (minus_open != plus_open) {
        const int closed = minus_open ? 1 : -1;
        sa = sweep_k::self_advection_one(t, inv_cross_, minus_open,
                                         on_c(f_.fbc, c, closed, 0) || on_c(cr.nest, c, closed, 0));
      }
      nu = viscosity_not_both_open(nu, on_c(f_.hbc, c, 0, 0) || on_c(f_.hbc, c, 1, 0));
    }
    // A face its last sweep along it found under weir control keeps the weir's balance along
    // this line too (sweep_k::weir_controlled).
    if (sweep_k::weir_controlled(cr.ctl[c])) {
      sa = sweep_k::SelfAdvection<T>{};
      nu = T(0);
    }
    const bool m1 = available_c(c, -1), m2 = m1 && available_c(c, -2);
    const bool p1 = available_c(c, 1), p2 = p1 && available_c(c, 2);
    bool limited = false;
    const T d = sweep_k::slope_limited_depth(m, o, bed, s_.kappa, limited);
    if (limited) n_->fo_count += 2;
    const T lid = face_c(cr.dm, c, 0, 0, T(core::kNoLid));
    const T r = sweep_k::friction_depth(d, val_c(cr.wr, c, 0, 0), lid, dsx, s_.plain_face, floored());
    const T stress = sweep_k::surface_stress(d, lid, s_.plain_face, s_.wind_wave, s_.surface_stress,
                                             val_c(cr.tau, c, 0, 0), val_c(cr.st, c, 0, 0), s_.rho, s_.stress_unit,
                                             s_.ramp_z0, s_.ramp_dz, cr.ss[c]);
    const T fric = friction(cr.fr[c], r, val_c(cr.fl, c, 0, 0), std::sqrt(t * t + ubar * ubar));
    const T nu2 = nu * (inv_cross_ * inv_cross_);
    out.a = sa.a - nu2;
    out.b0 = inv_half_ + sa.b + T(2) * nu2;
    out.fric = fric;
    out.c = sa.c - nu2;
    out.d0 = stress + t * inv_half_;
    out.ex = val_c(cr.ex, c, 0, 0);
    out.coriolis = cr.coriolis_sign * s_.coriolis * ubar;
    out.gradient = g_cross_ * (o - m);
    out.ubar = ubar;
    out.nu = nu;
    out.flags = (m1 ? kM1 : 0) | (m2 ? kM2 : 0) | (p1 ? kP1 : 0) | (p2 ? kP2 : 0);
  }

  // One pass over a segment: the terms across the lines, from the velocities behind the
  // pass (this pass's) and ahead of it (the last pass's), then the solve.
  void cross_segment(int b, int first, int last, T s) {
    const Axis<T>& cr = o_.cr;
    for (int a = first; a <= last; ++a) {
      const std::size_t c = o_.at(a, b);
      const CrossTermFields<T>& t = rv_.cross;
      auto vel = [&](int db) {
        const bool behind = s == T(0) ? db < 0 : db > 0;
        return behind ? val_c(cr.new_v, c, 0, db) : val_c(f_.xs, c, 0, db);
      };
      const std::size_t line_c = pivot_at(a, b);
      const T ubar = t.ubar[line_c], nu = t.nu[line_c];
      const std::int32_t flags = t.flags[c];
      const bool m1 = (flags & kM1) != 0, m2 = (flags & kM2) != 0;
      const bool p1 = (flags & kP1) != 0, p2 = (flags & kP2) != 0;
      const T vm1 = vel(-1), vp1 = vel(1);
      const sweep_k::SplitTerm<T> adv = sweep_k::upstream_cross_advection(
          ubar, s, f_.xs[c], m2 ? vel(-2) : T(0), vm1, vp1, p2 ? vel(2) : T(0), m1, m2, p1, p2, inv_main_);
      const sweep_k::SplitTerm<T> visc = sweep_k::cross_viscosity(nu, vm1, vp1, m1, p1, inv_main_);
      const T adv_imp = adv.imp, adv_exp = adv.exp, visc_imp = visc.imp, visc_exp = visc.exp;
      const std::size_t p = ix(a);
      lr_.a[p] = t.a[c];
      lr_.b[p] = t.b[c] + adv_imp + visc_imp;
      lr_.c[p] = t.c[c];
      lr_.d[p] = t.d[c] + visc_exp - adv_exp;
    }
    // Ends of the segment: a prescribed or nested face beyond gives its velocity; a level
    // boundary cell gives no gradient.
    const std::size_t pf = ix(first), pl = ix(last);
    if (on(f_.fbc, first - 1, b) || on(cr.nest, first - 1, b))
      lr_.d[pf] -= lr_.a[pf] * val(cr.new_v, first - 1, b);
    else if (on(f_.hbc, first, b))
      lr_.b[pf] += lr_.a[pf];
    if (on(f_.fbc, last + 1, b) || on(cr.nest, last + 1, b))
      lr_.d[pl] -= lr_.c[pl] * val(cr.new_v, last + 1, b);
    else if (on(f_.hbc, last + 1, b))
      lr_.b[pl] += lr_.c[pl];
    solve(first, last);
    for (int a = first; a <= last; ++a) cr.new_v[o_.at(a, b)] = lr_.x[ix(a)];
  }

  void solve(int first, int last) {
    solve_tridiagonal_row<T>(lr_.x, lr_.a, lr_.b, lr_.c, lr_.d, first, last, lr_.w, lr_.r);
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

  // The flows per unit width through the cross faces above and below cell (a, b) as the cell
  // sees them (its level against the levels beyond), before either is held to what a cell
  // holds.
  sweep_k::CrossFlows<T> cell_cross_flows(int a, int b) const {
    const Axis<T>& cr = o_.cr;
    const std::size_t c = o_.at(a, b);
    const T w = o_.h_old[c];
    const T bed_up = cr.bed[c], bed_dn = val(cr.bed, a - 1, b);
    T y = side_level(a - 1, b, w, bed_dn, true);
    T z = side_level(a + 1, b, w, bed_up, false);
    if (!kMethodB && s_.extrapolate_heads) {
      // Heads beyond a prescribed or nested face are extrapolated from the cell.
      if (on(f_.fbc, a, b) || on(cr.nest, a, b)) z = T(2) * w - y;
      if (on(f_.fbc, a - 1, b) || on(cr.nest, a - 1, b)) y = T(2) * w - z;
    }
    const bool overfall = kMethodB || s_.free_overfall;
    const T d_up = sweep_k::cross_flow_depth(w, z, bed_up, overfall, s_.kappa);
    const T d_dn = sweep_k::cross_flow_depth(w, y, bed_dn, overfall, s_.kappa);
    // A face towards a cell that no solve of the half step takes (dry or not computed)
    // carries nothing unless a boundary or a nested domain gives its flow: the cell beyond
    // would not book what it gave or took.
    const bool up = crosses_to_solved(a, b, a + 1), dn = crosses_to_solved(a - 1, b, a - 1);
    // Towards a level boundary the face takes the velocity just solved across the lines,
    // which has seen the boundary's level of this half step: what the boundary exchanges
    // follows its level without a half step's lag (against a 1D node a lag rings). A flow
    // boundary's closed face takes the velocity its boundary set for this half step.
    const T v_up = sweep_k::cross_face_velocity(cr.old_v[c], cr.new_v[c], on(f_.hbc, a + 1, b),
                                                on(f_.fbc, a, b) && !on(cr.wet, a, b));
    const T v_dn = sweep_k::cross_face_velocity(val(cr.old_v, a - 1, b), val(cr.new_v, a - 1, b), on(f_.hbc, a - 1, b),
                                                on(f_.fbc, a - 1, b) && !on(cr.wet, a - 1, b));
    const bool plain = s_.plain_face;
    return {sweep_k::cross_face_flow(v_up, d_up, up, plain, plain ? T(1) : cr.wf[c], plain ? T(0) : cr.dm[c]),
            sweep_k::cross_face_flow(v_dn, d_dn, dn, plain, plain ? T(1) : val(cr.wf, a - 1, b),
                                     plain ? T(0) : val(cr.dm, a - 1, b))};
  }

  T cross_flux_divergence(int a, int b) const {
    const Axis<T>& cr = o_.cr;
    const std::size_t c = o_.at(a, b);
    if (!flag_set(f_.cwet[c])) return T(0);
    // Each face's flow, as this cell sees it, is held to what the cell it leaves holds and
    // takes in across its other face as that cell sees it, so that both cells of a face
    // hold it alike.
    const sweep_k::CrossFlows<T> here = cell_cross_flows(a, b), above = cell_cross_flows(a + 1, b),
                                 below = cell_cross_flows(a - 1, b);
    const bool own_up = !on(f_.fbc, a, b) && !on(cr.nest, a, b), own_dn = !on(f_.fbc, a - 1, b) && !on(cr.nest, a - 1, b);
    const T depth = o_.h_old[c] + f_.dc[c], depth_up = val(o_.h_old, a + 1, b) + val(f_.dc, a + 1, b),
            depth_dn = val(o_.h_old, a - 1, b) + val(f_.dc, a - 1, b);
    const T rate = o_.ds_cross * inv_half_ * T(0.5);
    const T q_up = sweep_k::held_cross_flow(here.up, here.dn, -above.up, depth, depth_up, own_up,
                                            on(f_.cwet, a + 1, b) && own_up, rate);
    const T q_dn = sweep_k::held_cross_flow(here.dn, below.dn, -here.up, depth_dn, depth,
                                            on(f_.cwet, a - 1, b) && own_dn, own_dn, rate);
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
  static constexpr std::uint8_t kWetFace = lanes::kWetFace, kLive = lanes::kLive, kClearPrev = lanes::kClearPrev;
  static constexpr std::uint8_t kSill = lanes::kSill, kWeir = lanes::kWeir, kDeck = lanes::kDeck;
  static constexpr std::uint8_t kStale = lanes::kStale;

  int band_first_ = 0, band_last_ = -1;

  MainTerms<T>& main_terms(int a, int b) {
    return lr_.main[static_cast<std::size_t>(a - band_first_) * (static_cast<std::size_t>(o_.nb) + 2) + ix(b)];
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
      // A closed boundary face just before the line's listed faces is stepped by no line, but
      // its cell's row takes its flow: it gets this half step's results here (what the row
      // vectors held there was another line's).
      if ((q == 1 || lines.pos(q - 1, a) != b - 1) && !on(o_.al.wet, a, b - 1) &&
          (on(f_.fbc, a, b - 1) || on(o_.al.nest, a, b - 1))) {
        MainTerms<T> before{};
        T none = T(0);
        momentum(a, b - 1, none, before);
        lr_.qm[p - 1] = before.qm, lr_.rm[p - 1] = before.rm, lr_.pm[p - 1] = before.pm, lr_.ipm[p - 1] = before.ipm;
      }
      MainTerms<T>& t = main_terms(a, b);
      if ((t.flags & (kWetFace | kStale)) == (kWetFace | kStale)) {
        o_.al.fr[o_.at(a, b)] = t.fr_before;
        if (t.flags & kSill) --n_->cs_count_1;
        if (t.flags & kWeir) --n_->cs_count_2;
        if (t.flags & kDeck) --n_->limit_count_3;
        T unused = T(0);  // read only at the faces of flow boundaries, which are not open
        momentum(a, b, unused, t);
      }
      lr_.qm[p] = t.qm;
      lr_.rm[p] = t.rm;
      lr_.pm[p] = t.pm;
      lr_.ipm[p] = t.ipm;
      if (t.flags & kLive) {
        if (t.flags & kClearPrev) lr_.pm[p - 1] = inv_half_, lr_.ipm[p - 1] = half_;
        lr_.pm[p] = lr_.pm[p - 1];
        lr_.ipm[p] = lr_.ipm[p - 1];
      }
    }
  }

  // P and its inverse, which the level solve and the velocity update multiply by.
  void set_p(MainTerms<T>& out, T p) const {
    out.pm = p;
    out.ipm = T(1) / p;
  }
  void set_still(MainTerms<T>& out) const {
    out.rm = T(0);
    out.pm = inv_half_;
    out.ipm = half_;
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
        // A flow boundary's face carries the velocity its boundary set for this half step (on
        // the level the sweep writes), which the level solve takes through the depth the
        // boundary made it from: its flow. The last half step's velocity carried that half
        // step's flow through this one's depth, and nothing where the boundary had then put
        // the flow straight into the cell: a constant flow onto a thin sheet lost a sixth.
        const T x = on_c(f_.fbc, c, 0, 0) ? al.new_v[c] : al.old_v[c];
        out.rm = x * inv_half_;
        // A flow boundary's face carries the flow the boundary gives, undamped: friction here
        // held back about 1 % of a constant inflow in each sweep along it. A nested face
        // keeps its velocity damped by friction.
        set_p(out, on_c(f_.fbc, c, 0, 0) ? inv_half_ : inv_half_ + friction(al.fr[c], h, T(0), std::fabs(x)));
      } else {
        set_still(out);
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
    const sweep_k::SplitTerm<T> self = sweep_k::along_self_advection_solved(
        u, vm, vp, inv_main_, mo, po, val_c(al.up, c, 0, -1), val_c(al.up, c, 0, 1), bnd, prescribed, inv_half_);
    const T tself = self.imp;
    nu = mo && po ? viscosity_both_open(nu, bnd)
                  : viscosity_not_both_open(nu, on_c(f_.hbc, c, 0, 0) || on_c(f_.hbc, c, 0, 1));
    // The cross velocity at the face: the new values of its four cross faces.
    const T vbar = (cr.new_v[c] + val_c(cr.new_v, c, 0, 1) + val_c(cr.new_v, c, -1, 0) + val_c(cr.new_v, c, -1, 1)) /
                   T(4);
    const bool am1 = available_along_c(c, -1), ap1 = available_along_c(c, 1);
    const bool far = am1 && ap1 && available_along_c(c, -2) && available_along_c(c, 2);
    const T um1 = val_c(al.old_v, c, -1, 0), up1 = val_c(al.old_v, c, 1, 0);
    const T cross_adv = am1 && ap1 ? sweep_k::central_cross_advection(vbar, far ? val_c(al.old_v, c, -2, 0) : T(0), um1,
                                                                      up1, far ? val_c(al.old_v, c, 2, 0) : T(0), far,
                                                                      inv_cross_)
                                   : T(0);
    const T cross_visc = sweep_k::along_cross_viscosity(nu, u, um1, up1, am1, ap1, inv_cross_);
    const T fj = o_.h_old[c], fk = val_c(o_.h_old, c, 0, 1);
    const T bed = al.bed[c];
    const T xmax = std::max(fj, fk) + bed;
    const T dmean = (fj + fk) / T(2) + bed;
    if (xmax < sweep_k::kMinDepth<T>) {
      set_still(out);
      return;
    }
    last_depth = dmean;
    const T k = s_.kappa, g = s_.g;
    const T el = fj + ((u + vm) / T(2)) * ((u + vm) / T(2)) * inv_2g_;
    const T er = fk + ((u + vp) / T(2)) * ((u + vp) / T(2)) * inv_2g_;
    const bool left_up = el >= er;
    const int b_up = left_up ? b : b + 1, b_dn = left_up ? b + 1 : b;
    const T d2 = bed + val_c(o_.h_old, c, 0, b_dn - b);
    const T v_beyond = left_up ? vm : vp;
    const T energy = on_c(f_.hbc, c, 0, b_up - b) ? xmax : xmax + v_beyond * v_beyond * inv_2g_;
    const bool shallow = dmean < k * xmax;
    // METHOD A keeps no start-of-sweep flags: every open face counts as open before.
    const bool open_before = kMethodB ? flag_set(f_.uwet0[c]) : true;
    const T w_relax = s_.omega;
    T flow_depth = std::max(dmean, sweep_k::kMinDepth<T>);
    T vel_sq = u * u;
    T z;
    const T cap = face_c(al.dm, c, 0, 0, T(core::kNoLid));
    const T frt = al.frt[c];
    if (!kMethodB && !s_.free_overfall) {
      al.ctl[c] = T(0);
      z = frt;
    } else if (!kMethodB && (!s_.weirs || weir_c(al, c) <= T(0.001))) {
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
        ++n_->limit_count_3;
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
          ++n_->cs_count_1;
        out.flags |= kSill;
          al.ctl[c] = r;
          z = frt / y;
          if (open_before)
            z = al.fr[c] * (T(1) - w_relax) + z * w_relax;
          else
            vel_sq = sweep_k::pow43(h_up) * T(2) * sill * frt * inv_main_;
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
            ++n_->cs_count_2;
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
            const sweep_k::WeirFriction<T> wf =
                sweep_k::weir_friction(s_.weir_cw, energy, flow_depth, weir_head, weir_c(al, c), frt,
                                       s_.shallow_limit_on, s_.shallow_limit, g, dsx, inv_main_);
            z = wf.z;
            if (open_before)
              z = al.fr[c] * (T(1) - w_relax) + z * w_relax;
            else
              vel_sq = wf.vel_sq;
          } else {
            z = frt;
            al.ctl[c] = T(0);
            if (!open_before) vel_sq = sweep_k::pow43(flow_depth) * frt * head * inv_main_;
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
          vel_sq = sweep_k::pow43(flow_depth) * frt * head * inv_main_;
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
    // A weir's face: its coefficient is its balance along the line (sweep_k::weir_controlled).
    const bool weir = (out.flags & kWeir) != 0;
    const T nu_along = weir ? T(0) : nu;
    out.rm = u * inv_half_ + stress + nu_along * (vm + vp - T(2) * u) * (inv_main_ * inv_main_) + cross_visc +
             al.coriolis_sign * s_.coriolis * vbar + val_c(al.ex, c, 0, 0) - cross_adv + (weir ? T(0) : self.exp);
    set_p(out, (weir ? T(0) : tself) + inv_half_ +
                   friction(al.fr[c], rf, val_c(al.fl, c, 0, 0), std::sqrt(vbar * vbar + vel_sq)));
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
  void level_rows(int a);

  // The flows the segment's rows took through its faces, from the solved level changes
  // (beyond an end: alpha times the end cell's change plus beta times its neighbour's).
  void keep_face_flows(int a, int first, int last, T alpha_first, T beta_first, T alpha_last, T beta_last);

  void velocity_update(int a);

  // ---- METHOD B over plain faces: bands of lines side by side -----------------------------
  //
  // The momentum step, the level rows and the velocity update take a run of faces along the
  // grid's fastest index at once: the lines side by side where they cross it (the U sweep's
  // main lines, the V sweep's cross lines), a line's positions where they run along it. The
  // level systems of a band's lines are solved side by side. A line whose faces a vanished
  // face of a line before it has made stale is solved again, alone, before its levels are
  // taken, so the band gives what solving its lines one by one gives.

  bool lanes_form() const { return kMethodB && s_.plain_face && s_.lanes; }

  KIVRAN_SWEEP_CLONES static void solve_lanes_wide(T* a, T* b, T* c, T* d, int lo, int hi, std::size_t stride, int l0,
                                                   int l1) {
    solve_lanes(a, b, c, d, lo, hi, stride, l0, l1);
  }

  lanes::LaneFields<T> lf_{};
  lanes::LaneConstants<T> lk_{};
  std::array<bool, kLaneBand> dirty_{};  // a line of the band to solve again
  int kept_first_ = 1;                     // the first main line whose start state a team keeps
  static constexpr std::int32_t kLimited = 64;  // cross face: its depth was slope-limited
  // A cell's word in the band's rows: in a segment, the face before took no R and this face's
  // P, the first and the last of its segment.
  static constexpr std::int32_t kInSeg = 1, kClearedBefore = 2, kSegFirst = 4, kSegLast = 8;
  static constexpr int kLanesAhead = 3;          // positions of a band asked for ahead
  void set_lanes();

  // Listed on a line (and on the grid): a computed cell, a face a linked domain supplies, or
  // the face after a run of computed cells, at positions p1 .. p2 + 1 of the line.
  static bool listed_at(int p, int p1, int p2, bool active, bool nested, bool active_before) {
    return (p >= p1) & (p <= p2 + 1) & (active | nested | ((p > p1) & active_before));
  }

  // -- the cross terms

  // The run's threads for `work` items: no more than the items, the row vectors' threads or
  // the settings'.
  int threads_for(int work) const { return std::max(1, std::min({s_.threads, rv_.threads(), work})); }
  long cross_terms_lanes(int t, int n);

  // The first of thread t's share of `items` in a team of n.
  static int share(int items, int t, int n) { return static_cast<int>(static_cast<long long>(items) * t / n); }
  void clear_kept_flows(int t, int n);
  template <bool kStress>
  KIVRAN_SWEEP_CLONES int cross_terms_run(std::size_t c0, std::size_t p0, int n, int a0, int step, bool edge);
  // Where line b's position a keeps its pivots.
  std::size_t pivot_at(int a, int b) const {
    return static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(o_.na) + static_cast<std::size_t>(a - 1);
  }
  void cross_pivots_lanes(bool upward, int set, int t, int n);
  KIVRAN_SWEEP_CLONES void cross_pivot_rows(std::size_t c0, std::size_t p0, int lo, int hi, T s, T* a, T* b, T* c);
  void cross_pass_lanes(bool upward);
  bool cross_line_solved(int b) const;
  // A team's passes: the fixed parts of the rows first (shared), then the lines in turn on
  // one thread, then their velocities into the grid (shared).
  // kRhsLeft, kRhsRight: a row that takes the given face's velocity before or after it.
  static constexpr std::int32_t kRhsFixed = 1, kRhsViscOne = 2, kRhsViscBoth = 4, kRhsAdvOne = 8, kRhsAdvTwo = 16,
                                kRhsIn = 32, kRhsLeft = 64, kRhsRight = 128;
  void cross_rhs_prep(bool upward, int t, int n);
  template <bool kUp>
  KIVRAN_SWEEP_CLONES void cross_rhs_fixed(std::size_t c0, std::size_t p0, int n);
  template <bool kUp>
  KIVRAN_SWEEP_CLONES void cross_rhs_combine(std::size_t c0, std::size_t p0, int n, T* x) const;
  void cross_pass_team(bool upward, int set);
  void take_cross_team(const SolverGrid& g, int t, int n);
  void cross_line_lanes(int b, T s);
  KIVRAN_SWEEP_CLONES void cross_rows(std::size_t c0, std::size_t p0, int lo, int hi, T s, const T* below,
                                      const T* above);
  struct CrossRowAt {
    T a, b, c, d;
  };
  KIVRAN_FACE_INLINE CrossRowAt cross_row_at(const lanes::LaneFields<T>& f, const lanes::LaneConstants<T>& k,
                                             std::ptrdiff_t c, std::size_t p, int q, int n, T s, const T* below,
                                             const T* above) const;

  // -- the main lines

  std::size_t mt_at(int l, int b) const {
    return da_ == 1 ? static_cast<std::size_t>(b) * kLaneBand + static_cast<std::size_t>(l)
                    : static_cast<std::size_t>(l) * lr_.lanes_positions() + static_cast<std::size_t>(b);
  }
  std::size_t lb_positions() const { return lr_.lanes_positions(); }
  static std::size_t sys_at(int l, int b) { return static_cast<std::size_t>(b) * kLaneBand + static_cast<std::size_t>(l); }

  // A band of main lines: its first line, its lines and the positions they list.
  struct Band {
    int a0 = 0, nl = 0, lo = 0, hi = -1;
  };
  Band band(int k) const;

  bool threaded_ = false;  // other threads solve other bands: the lines ahead are read as before
  void wet_reads(bool copy_back1, bool copy_back2);
  void main_lines_lanes();
  void main_lines_team(SweepTeam& team);
  void finish_lines(int bands);

  // The cells a band's solve may change: its lines at positions lo - 1 .. hi + 1.
  template <class F>
  void band_cells(const Band& d, F&& each) const {
    for (int l = 0; l < d.nl; ++l)
      for (int b = std::max(1, d.lo - 1); b <= std::min(o_.nb, d.hi + 1); ++b) each(d.a0 + l, b);
  }
  void band_state(int k, bool keep);
  void keep_last_lines(int k);
  // Where the kept last lines hold line a's position b.
  std::size_t seen_at(int a, int b) const {
    return static_cast<std::size_t>(a % 2) * static_cast<std::size_t>(o_.nb) + static_cast<std::size_t>(b - 1);
  }
  bool band_start_changed(int k, bool kept_lines) const;
  bool band_may_start_again(int k) const;
  void solve_band(int k, bool guess);

  void lanes_solve(int l0, int l1, int lo, int hi) {
    LaneBand<T>& lb = lr_.lanes;
    solve_lanes_wide(lb.a.data(), lb.b.data(), lb.c.data(), lb.d.data(), lo, hi, kLaneBand, l0, l1);
  }
  void lanes_momentum(int a0, int nl, int lo, int hi);
  template <bool kStress>
  KIVRAN_SWEEP_CLONES void momentum_run(std::size_t c0, std::size_t m0, int n, int b0, int np, const Prefetch& ahead);
  void keep_cross_flows(std::ptrdiff_t base, int n);
  void set_terms(std::size_t m, const MainTerms<T>& t);
  void lanes_finish(int a, int l, int b, bool listed, bool first, T& last_depth);
  void lanes_again(int a0, int l);
  void lanes_levels(int a0, int l0, int l1, int lo, int hi);
  template <bool kAcross>
  KIVRAN_SWEEP_CLONES void level_run(std::size_t c0, std::size_t m0, std::size_t s0, int b0, int n, int np,
                                     const Prefetch& ahead);
  void keep_lane_flows(int a0, int l);
  void lanes_update(int a0, int l, int lo, int hi);
};

}  // namespace sweep_detail
}  // namespace kivran::classic_solver
