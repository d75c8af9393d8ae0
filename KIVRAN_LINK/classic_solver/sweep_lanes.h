#pragma once
// The METHOD B sweeps over plain faces: bands of lines side by side. The momentum step, the
// level rows and the velocity update take a run of faces along the grid's fastest index at
// once: the lines side by side where they cross it (the U sweep's main lines, the V sweep's
// cross lines), a line's positions where they run along it. The level systems of a band's
// lines are solved side by side. A line whose faces a vanished face of a line before it has
// made stale is solved again, alone, before its levels are taken, so the band gives what
// solving its lines one by one gives. Each face's arithmetic is the general routines' (the
// face routines of sweep_k.h, through sweep_lanes_k.h), so both give the same bits.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "classic_solver/sweep_kernel.h"
#include "core/fill_changed.h"

namespace kivran::classic_solver::sweep_detail {

template <class T, bool kMethodB>
void Kernel<T, kMethodB>::set_lanes() {
  const Axis<T>& al = o_.al;
  const Axis<T>& cr = o_.cr;
  lanes::LaneFields<T>& l = lf_;
  l.h_old = o_.h_old.data(), l.h_new = o_.h_new.data();
  l.al_old = al.old_v.data(), l.al_bed = al.bed.data(), l.al_up = al.up.data(), l.al_nu = al.nu.data();
  l.al_bf = al.bf.data(), l.al_frt = al.frt.data(), l.al_frd = al.frd.data(), l.al_fl = al.fl.data();
  l.al_ex = al.ex.data(), l.al_tau = al.tau.data(), l.al_st = al.st.data();
  l.al_new = al.new_v.data(), l.al_fr = al.fr.data(), l.al_ss = al.ss.data(), l.al_ctl = al.ctl.data();
  l.al_wet = al.wet.data(), l.al_nest = al.nest.data();
  l.wet_back1 = l.wet_back2 = l.wet_ahead = al.wet.data();
  l.cr_old = cr.old_v.data(), l.cr_bed = cr.bed.data(), l.cr_up = cr.up.data(), l.cr_nu = cr.nu.data();
  l.cr_bf = cr.bf.data(), l.cr_fr = cr.fr.data(), l.cr_fl = cr.fl.data(), l.cr_ex = cr.ex.data();
  l.cr_tau = cr.tau.data(), l.cr_st = cr.st.data(), l.cr_new = cr.new_v.data(), l.cr_ss = cr.ss.data();
  l.cr_wet = cr.wet.data(), l.cr_nest = cr.nest.data(), l.cr_ctl = cr.ctl.data();
  l.cwet = f_.cwet.data(), l.cact = f_.cact.data(), l.hbc = f_.hbc.data(), l.fbc = f_.fbc.data();
  l.cnull = f_.cnull.data(), l.uwet0 = f_.uwet0.data();
  l.dc = f_.dc.data(), l.stor = f_.stor.data(), l.qsrc = f_.qsrc.data(), l.xs = f_.xs.data();
  const bool links = f_.qlnk.size() >= 2 * cells();
  // Without links the rows read the sources in their place and take nothing from them.
  l.qlnk = links ? f_.qlnk.data() : f_.qsrc.data();
  l.link_plane = links ? static_cast<std::ptrdiff_t>(cells()) : 0;
  l.da = da_, l.db = db_;
  lanes::LaneConstants<T>& k = lk_;
  k.half = half_, k.inv_half = inv_half_, k.blend = c_, k.kappa = s_.kappa;
  k.inv_main = inv_main_, k.inv_cross = inv_cross_, k.g = s_.g, k.g_main = g_main_, k.g_cross = g_cross_;
  k.ds_main = o_.ds_main, k.ds_cross = o_.ds_cross;
  k.inv_2g = inv_2g_, k.visc_c1 = s_.visc_c1, k.visc_c0 = s_.visc_c0, k.beta = s_.beta;
  k.boundary_viscosity = s_.boundary_viscosity;
  k.coriolis_al = al.coriolis_sign * s_.coriolis, k.coriolis_cr = cr.coriolis_sign * s_.coriolis;
  k.k_friction = s_.k_friction, k.omega = s_.omega;
  k.wind_wave = s_.wind_wave, k.surface_stress = s_.surface_stress;
  k.rho = s_.rho, k.stress_unit = s_.stress_unit, k.ramp_z0 = s_.ramp_z0, k.ramp_dz = s_.ramp_dz;
}

// Thread t's share of the cross terms in a team of n: every run of faces where n is 1.
// Returns how many of its solved faces were slope-limited.
template <class T, bool kMethodB>
long Kernel<T, kMethodB>::cross_terms_lanes(int t, int n) {
  const int lo = o_.a1, hi = o_.a2 + 1;
  const bool stress = s_.wind_wave || s_.surface_stress;
  // Cross lines along the fastest index: a line's faces side by side (a run a line), else
  // every line's face at one position (a run a position).
  const bool along = da_ == 1;
  const int runs = along ? o_.b2 - o_.b1 + 1 : hi - lo + 1;
  auto run = [&](int a0, int b0, int count, int step, bool edge) {
    const std::size_t c0 = o_.at(a0, b0), p0 = pivot_at(a0, b0);
    return stress ? cross_terms_run<true>(c0, p0, count, a0, step, edge)
                  : cross_terms_run<false>(c0, p0, count, a0, step, edge);
  };
  long limited = 0;
  for (int r = share(runs, t, n); r < share(runs, t + 1, n); ++r) {
    if (along) {
      const int b = o_.b1 + r;
      limited += run(lo, b, hi - lo, 1, false);
      limited += run(hi, b, 1, 1, hi + 2 > o_.na);
    } else {
      const int a = lo + r;
      limited += run(a, o_.b1, o_.b2 - o_.b1 + 1, 0, a + 2 > o_.na);
    }
  }
  return limited;
}

// Thread t's share in a team of n of clearing the flows kept at the faces: a face that no
// solve takes carries nothing this half step (the faces of a dry plain hold their zeros
// already, and their pages stay unwritten).
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::clear_kept_flows(int t, int n) {
  for (std::span<T> q : {o_.al.qf, o_.cr.qf}) {
    const int size = static_cast<int>(q.size());
    const auto first = static_cast<std::size_t>(share(size, t, n)), last = static_cast<std::size_t>(share(size, t + 1, n));
    core::fill_changed(q.subspan(first, last - first), T(0));
  }
}

// The n faces from cell c0 on along the fastest index; the first at position a0 of its
// cross line (line index p0), the next `step` positions on (else on the next line).
// Returns how many of the solved faces were slope-limited.
template <class T, bool kMethodB>
template <bool kStress>
KIVRAN_SWEEP_CLONES int Kernel<T, kMethodB>::cross_terms_run(std::size_t c0, std::size_t p0, int n, int a0, int step,
                                                               bool edge) {
  const lanes::LaneFields<T> f = lf_;
  const lanes::LaneConstants<T> k = lk_;
  CrossTermFields<T>& ct = rv_.cross;
  T* __restrict ta = ct.a.data();
  T* __restrict tc = ct.c.data();
  T* __restrict tb = ct.b.data();
  T* __restrict td = ct.d.data();
  T* __restrict ubar_row = lr_.r.data();
  T* __restrict nu_row = lr_.w.data();
  std::uint8_t* __restrict tfl = ct.flags.data();
  T* __restrict stress = lr_.x.data();
  const std::ptrdiff_t da = da_, base = static_cast<std::ptrdiff_t>(c0), two = edge ? da : 2 * da;
  // A run with no open face (a face is solved only when open) whose faces were not solved
  // before holds what its terms would give it for every reader: a face not solved is read
  // for its flags alone, which say so, and its stress is left as it was. Its pages stay
  // unwritten where the plain is dry.
  {
    bool any = false;
    for (int q = 0; q < n && !any; ++q)
      any = lanes::flag(f.cr_wet, base + q) | ((tfl[base + q] & kInSegment) != 0);
    if (!any) return 0;
  }
#pragma omp simd
  for (int q = 0; q < n; ++q) {
    const std::ptrdiff_t c = base + q;
    const lanes::CrossFace<T> t = lanes::cross_face<kStress>(f, k, c, edge, two);
    ta[c] = t.a, tc[c] = t.c, tb[c] = t.b0 + t.fric, td[c] = t.d0 + t.ex + t.coriolis - t.gradient;
    ubar_row[q] = t.ubar, nu_row[q] = t.nu;
    tfl[c] = static_cast<std::uint8_t>(t.flags | (t.limited != 0 ? kLimited : 0));
    stress[q] = t.stress;
  }
  // Which faces the passes solve: a face is solved when it is open; it continues its
  // segment from the listed face before when that one is solved, is its neighbour and the
  // cell is not a level boundary. (Apart from the terms: together, the compiler would not
  // keep the loop's truths in lanes as wide as its reals'.)
  const int lo = o_.a1, hi = o_.a2;
  T* ss = f.cr_ss;
#pragma omp simd
  for (int q = 0; q < n; ++q) {
    const std::ptrdiff_t c = base + q;
    const int a = a0 + q * step;
    const bool ac = lanes::flag(f.cact, c), ac1 = lanes::flag(f.cact, c - da), ac2 = lanes::flag(f.cact, c - 2 * da);
    const bool ne = lanes::flag(f.cr_nest, c), ne1 = lanes::flag(f.cr_nest, c - da);
    const bool listed = listed_at(a, lo, hi, ac, ne, ac1);
    const bool listed_before = listed_at(a - 1, lo, hi, ac1, ne1, ac2);
    const bool wet = lanes::flag(f.cr_wet, c), wet_before = lanes::flag(f.cr_wet, c - da);
    const bool boundary = lanes::flag(f.hbc, c);
    const bool in = listed & wet;
    const bool cont = in & listed_before & wet_before & !boundary;
    const std::int32_t fl = tfl[c];
    tfl[c] = static_cast<std::uint8_t>((in ? fl : fl & ~kLimited) | (in ? kInSegment : 0) | (cont ? kContinues : 0));
    if constexpr (kStress) {
      const T kept = ss[c], now = stress[q];
      ss[c] = in ? now : kept;
    }
  }
  // ubar and nu line by line.
  T* __restrict tubar = ct.ubar.data() + p0;
  T* __restrict tnu = ct.nu.data() + p0;
  if (step == 1) {
    for (int q = 0; q < n; ++q) tubar[q] = ubar_row[q], tnu[q] = nu_row[q];
  } else {
    const std::ptrdiff_t na = o_.na;
    for (int q = 0; q < n; ++q) tubar[q * na] = ubar_row[q], tnu[q * na] = nu_row[q];
  }
  int limited = 0;
  for (int q = 0; q < n; ++q) limited += (tfl[base + q] & (kInSegment | kLimited)) == (kInSegment | kLimited);
  return limited;
}

// -- the passes over the cross lines

// Thread t's share in a team of n of every cross line's pivots for an upward or a downward
// pass, into pivot set `set`: the rows but for their right-hand sides, then the inverse
// pivots of the line's solve as the solve itself would find them. Set 1 keeps the inverse
// pivots alone: its rows' outer coefficients, set 0's, are found again in this thread's rows.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::cross_pivots_lanes(bool upward, int set, int t, int n) {
  const LineList& lines = o_.cross_lines;
  CrossPivots<T>& pv = rv_.pivots[static_cast<std::size_t>(set)];
  const T s = upward ? T(0) : T(1);
  const int count = o_.b2 - o_.b1 + 1;
  for (int r = share(count, t, n); r < share(count, t + 1, n); ++r) {
    const int b = o_.b1 + r, m = lines.n(b);
    if (m < 1 || !cross_line_solved(b)) continue;
    const int lo = lines.pos(1, b), hi = lines.pos(m, b);
    const std::size_t p0 = pivot_at(lo, b);
    T* a = set == 0 ? pv.a.data() + p0 : lr_.a.data();
    T* c = set == 0 ? pv.c.data() + p0 : lr_.c.data();
    T* w = pv.w.data() + p0;
    cross_pivot_rows(o_.at(lo, b), p0, lo, hi, s, a, w, c);
    T w0 = T(0), c0 = T(0);
    for (int q = 0; q <= hi - lo; ++q) {
      const T iw = segment_inverse_pivot(a[q], w[q], c0, w0);
      w[q] = iw;
      w0 = iw, c0 = c[q];
    }
  }
}

// Whether cross line b solves a face. A line that solves none gives its faces nothing: the
// passes leave it, its pivots and right-hand sides unfound (and their pages unwritten).
template <class T, bool kMethodB>
bool Kernel<T, kMethodB>::cross_line_solved(int b) const {
  const LineList& lines = o_.cross_lines;
  const int m = lines.n(b);
  if (m < 1) return false;
  const std::uint8_t* fl = rv_.cross.flags.data();
  const std::size_t c0 = o_.at(lines.pos(1, b), b), step = static_cast<std::size_t>(da_);
  const int count = lines.pos(m, b) - lines.pos(1, b) + 1;
  for (int q = 0; q < count; ++q)
    if (fl[c0 + static_cast<std::size_t>(q) * step] & kInSegment) return true;
  return false;
}

// A pass over the cross lines on one thread, each line's pivots found as it is solved.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::cross_pass_lanes(bool upward) {
  if (upward) {
    for (int b = o_.b1; b <= o_.b2; ++b) cross_line_lanes(b, T(0));
  } else {
    for (int b = o_.b2; b >= o_.b1; --b) cross_line_lanes(b, T(1));
  }
}

// A pass over one cross line: its rows from the lines either side, then the solve, whose
// inverse pivots (as cross_pivots_lanes finds them) it keeps for its way back.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::cross_line_lanes(int b, T s) {
  const LineList& lines = o_.cross_lines;
  const int n = lines.n(b);
  if (n < 1 || !cross_line_solved(b)) return;
  const int lo = lines.pos(1, b), hi = lines.pos(n, b);
  const lanes::LaneFields<T>& f = lf_;
  const T* below = s == T(0) ? f.cr_new : f.xs;
  const T* above = s == T(0) ? f.xs : f.cr_new;
  const std::size_t c0 = o_.at(lo, b);
  cross_rows(c0, pivot_at(lo, b), lo, hi, s, below, above);
  const T* __restrict a = lr_.a.data() + lo;
  const T* __restrict c = lr_.c.data() + lo;
  T* __restrict w = lr_.w.data() + lo;
  T* __restrict x = lr_.d.data() + lo;
  T r0 = T(0), w_before = T(0), c_before = T(0);
  for (int q = 0; q <= hi - lo; ++q) {
    const T ai = a[q], di = x[q];
    const T iw = segment_inverse_pivot(ai, w[q], c_before, w_before);
    w[q] = iw;
    w_before = iw, c_before = c[q];
    r0 = ai == T(0) ? di * iw : (di - ai * r0) * iw;
    x[q] = r0;
  }
  for (int q = hi - lo - 1; q >= 0; --q) {
    const T ci = c[q];
    x[q] = ci == T(0) ? x[q] : x[q] - (ci * w[q]) * x[q + 1];
  }
  const std::uint8_t* fl = rv_.cross.flags.data();
  T* v = f.cr_new;
  for (int q = 0; q <= hi - lo; ++q) {
    const std::size_t cc = c0 + static_cast<std::size_t>(q) * static_cast<std::size_t>(da_);
    if (fl[cc] & kInSegment) v[cc] = x[q];
  }
}

// Row q of n of a cross line's system, at cell c (line index p): a segment's rows with its ends (a
// prescribed or nested face beyond gives its velocity; a level boundary cell gives no
// gradient), the rest solving to 0. Only d reads the velocities either side.
template <class T, bool kMethodB>
KIVRAN_FACE_INLINE auto Kernel<T, kMethodB>::cross_row_at(const lanes::LaneFields<T>& f,
                                                          const lanes::LaneConstants<T>& k, std::ptrdiff_t c,
                                                          std::size_t p, int q, int n, T s, const T* below,
                                                          const T* above) const -> CrossRowAt {
  const CrossTermFields<T>& ct = rv_.cross;
  const std::ptrdiff_t da = da_;
  const std::int32_t fl = ct.flags[c], fl_next = ct.flags[c + da];
  const bool in = lanes::has<kInSegment>(fl);
  const bool first = in & !lanes::has<kContinues>(fl);
  const bool last = in & !((q + 1 < n) & lanes::has<kContinues>(fl_next));
  const lanes::CrossRow<T> r =
      lanes::cross_row(f, k, c, s, below, above, ct.b[c], ct.d[c], ct.ubar[p], ct.nu[p], fl);
  const T a = ct.a[c], cc = ct.c[c];
  const bool fbc_l = lanes::flag(f.fbc, c - da), nest_l = lanes::flag(f.cr_nest, c - da);
  const bool fbc_r = lanes::flag(f.fbc, c + da), nest_r = lanes::flag(f.cr_nest, c + da);
  const bool given_l = fbc_l | nest_l, given_r = fbc_r | nest_r;
  const bool hbc_c = lanes::flag(f.hbc, c), hbc_r = lanes::flag(f.hbc, c + da);
  const T v_l = f.cr_new[c - da], v_r = f.cr_new[c + da];
  const T d1 = first & given_l ? r.d - a * v_l : r.d;
  const T b1 = first & !given_l & hbc_c ? r.b + a : r.b;
  const T d2 = last & given_r ? d1 - cc * v_r : d1;
  const T b2 = last & !given_r & hbc_r ? b1 + cc : b1;
  return {(in & !first) ? a : T(0), in ? b2 : T(1), (in & !last) ? cc : T(0), in ? d2 : T(0)};
}

// Rows lo .. hi of a cross line (line index p0 at lo) but for their right-hand sides, from
// position lo on in a, b and c.
template <class T, bool kMethodB>
KIVRAN_SWEEP_CLONES void Kernel<T, kMethodB>::cross_pivot_rows(std::size_t c0, std::size_t p0, int lo, int hi, T s,
                                                               T* a, T* b, T* c) {
  const lanes::LaneFields<T> f = lf_;
  const lanes::LaneConstants<T> k = lk_;
  T* __restrict ra = a;
  T* __restrict rb = b;
  T* __restrict rc = c;
  const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(c0);
  const int n = hi - lo + 1;
#pragma omp simd
  for (int q = 0; q < n; ++q) {
    const CrossRowAt r = cross_row_at(f, k, base + q * da_, p0 + static_cast<std::size_t>(q), q, n, s, f.xs, f.xs);
    ra[q] = r.a, rb[q] = r.b, rc[q] = r.c;
  }
}

// Rows lo .. hi of a cross line (line index p0 at lo) into the row vectors' a, w (the
// diagonal), c and d.
template <class T, bool kMethodB>
KIVRAN_SWEEP_CLONES void Kernel<T, kMethodB>::cross_rows(std::size_t c0, std::size_t p0, int lo, int hi, T s,
                                                         const T* below, const T* above) {
  const lanes::LaneFields<T> f = lf_;
  const lanes::LaneConstants<T> k = lk_;
  T* __restrict ra = lr_.a.data() + lo;
  T* __restrict rb = lr_.w.data() + lo;
  T* __restrict rc = lr_.c.data() + lo;
  T* __restrict rd = lr_.d.data() + lo;
  const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(c0);
  const int n = hi - lo + 1;
#pragma omp simd
  for (int q = 0; q < n; ++q) {
    const CrossRowAt r = cross_row_at(f, k, base + q * da_, p0 + static_cast<std::size_t>(q), q, n, s, below, above);
    ra[q] = r.a, rb[q] = r.b, rc[q] = r.c, rd[q] = r.d;
  }
}

// Thread t's share in a team of n of a pass's rows but for the terms from the lines the pass
// solves before each (the lines below an upward pass, above a downward one), and of the
// velocities the pass starts from, line by line.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::cross_rhs_prep(bool upward, int t, int n) {
  const LineList& lines = o_.cross_lines;
  CrossRhs<T>& rh = rv_.rhs;
  const T* v = lf_.cr_new;
  // A row reads the velocities of the two lines before it.
  const int first = o_.b1 - 2, count = o_.b2 - o_.b1 + 5;
  for (int r = share(count, t, n); r < share(count, t + 1, n); ++r) {
    const int b = first + r;
    const std::size_t p = pivot_at(o_.a1, b);
    const std::size_t c = o_.at(o_.a1, b);
    // Written only where they differ: the still faces of a dry plain leave their pages alone.
    for (int q = 0; q <= o_.a2 + 1 - o_.a1; ++q) {
      const auto u = static_cast<std::size_t>(q);
      core::set_changed(rh.v[p + u], v[c + u * o_.sa]);
    }
    if (b < o_.b1 || b > o_.b2) continue;
    const int m = lines.n(b);
    if (m < 1 || !cross_line_solved(b)) continue;
    const int lo = lines.pos(1, b), hi = lines.pos(m, b);
    if (upward)
      cross_rhs_fixed<true>(o_.at(lo, b), pivot_at(lo, b), hi - lo + 1);
    else
      cross_rhs_fixed<false>(o_.at(lo, b), pivot_at(lo, b), hi - lo + 1);
  }
}

// The n rows of a cross line from cell c0 (pivot index p0) on: what cross_row_at's right-hand
// side takes from the last pass and the line itself, each term as it computes it.
template <class T, bool kMethodB>
template <bool kUp>
KIVRAN_SWEEP_CLONES void Kernel<T, kMethodB>::cross_rhs_fixed(std::size_t c0, std::size_t p0, int n) {
  const lanes::LaneFields<T> f = lf_;
  const lanes::LaneConstants<T> k = lk_;
  const CrossTermFields<T>& ct = rv_.cross;
  CrossRhs<T>& rh = rv_.rhs;
  T* __restrict base = rh.base.data() + p0;
  T* __restrict other = rh.other.data() + p0;
  T* __restrict partner = rh.partner.data() + p0;
  const T* __restrict ubar_in = ct.ubar.data() + p0;
  const T* __restrict nu_in = ct.nu.data() + p0;
  std::uint8_t* __restrict code = rh.code.data() + p0;
  const std::ptrdiff_t da = da_, db = db_, c00 = static_cast<std::ptrdiff_t>(c0);
  const T s = kUp ? T(0) : T(1);
#pragma omp simd
  for (int q = 0; q < n; ++q) {
    const std::ptrdiff_t c = c00 + q * da;
    const std::int32_t fl = ct.flags[c], fl_next = ct.flags[c + da];
    const bool in = lanes::has<kInSegment>(fl);
    const bool first = in & !lanes::has<kContinues>(fl);
    const bool last = in & !((q + 1 < n) & lanes::has<kContinues>(fl_next));
    const bool m1 = lanes::has<kM1>(fl), m2 = lanes::has<kM2>(fl), p1 = lanes::has<kP1>(fl), p2 = lanes::has<kP2>(fl);
    const T xs = f.xs[c];
    // The last pass's side; the pass's own side stands in as 0 (its terms are left out).
    const T vm1 = kUp ? T(0) : f.xs[c - db], vm2 = kUp ? T(0) : f.xs[c - 2 * db];
    const T vp1 = kUp ? f.xs[c + db] : T(0), vp2 = kUp ? f.xs[c + 2 * db] : T(0);
    const T ubar = ubar_in[q], nu = nu_in[q];
    const sweep_k::SplitTerm<T> adv = sweep_k::upstream_cross_advection(ubar, s, xs, m2 ? vm2 : T(0), vm1, vp1,
                                                                        p2 ? vp2 : T(0), m1, m2, p1, p2, k.inv_main);
    const sweep_k::SplitTerm<T> visc = sweep_k::cross_viscosity(nu, vm1, vp1, m1, p1, k.inv_main);
    const bool visc_own = kUp ? m1 : p1, both = m1 & p1;
    const bool pos = ubar > T(0);
    const bool adv_own = kUp ? (pos & (m1 | m2)) : (!pos && (p1 || p2)), two = kUp ? m2 : p2;
    const bool fbc_l = lanes::flag(f.fbc, c - da), nest_l = lanes::flag(f.cr_nest, c - da);
    const bool fbc_r = lanes::flag(f.fbc, c + da), nest_r = lanes::flag(f.cr_nest, c + da);
    const bool left = first & (fbc_l | nest_l), right = last & (fbc_r | nest_r);
    const T pl = left ? ct.a[c] * f.cr_new[c - da] : T(0);
    const T pr = right ? ct.c[c] * f.cr_new[c + da] : T(0);
    const T d0 = ct.d[c];
    const T kt = two ? (kUp ? (T(3) * s) * xs : (T(-3) * (T(1) - s)) * xs) : (kUp ? s * xs : (T(1) - s) * xs);
    const bool fixed = !in || (!visc_own && !adv_own);
    const T whole = in ? (((d0 + visc.exp) - adv.exp) - pl) - pr : T(0);
    base[q] = fixed ? whole : visc_own ? d0 : d0 + visc.exp;
    other[q] = adv_own ? kt : adv.exp;
    partner[q] = kUp ? vp1 : vm1;
    code[q] = static_cast<std::uint8_t>((fixed ? kRhsFixed : 0) | (in ? kRhsIn : 0) |
                                        (visc_own ? (both ? kRhsViscBoth : kRhsViscOne) : 0) |
                                        (adv_own ? (two ? kRhsAdvTwo : kRhsAdvOne) : 0) |
                                        (!fixed & left ? kRhsLeft : 0) | (!fixed & right ? kRhsRight : 0));
  }
}

// The right-hand sides of the n rows of a cross line at pivot index p0 (cell c0) into x: the
// fixed parts with the terms from the two lines the pass solved before, then at a segment's
// ends the velocities of the given faces beyond (as cross_rhs_fixed found them: neither the
// cross terms nor those faces change until the pass is done).
template <class T, bool kMethodB>
template <bool kUp>
KIVRAN_SWEEP_CLONES void Kernel<T, kMethodB>::cross_rhs_combine(std::size_t c0, std::size_t p0, int n, T* x) const {
  const CrossRhs<T>& rh = rv_.rhs;
  const T inv = lk_.inv_main, half = T(0.5) * inv, inv2 = inv * inv;
  const std::ptrdiff_t na = o_.na, p = static_cast<std::ptrdiff_t>(p0);
  const T* __restrict one = rh.v.data() + (kUp ? p - na : p + na);
  const T* __restrict two = rh.v.data() + (kUp ? p - 2 * na : p + 2 * na);
  const T* __restrict base = rh.base.data() + p0;
  const T* __restrict other = rh.other.data() + p0;
  const T* __restrict partner = rh.partner.data() + p0;
  const T* __restrict ubar = rv_.cross.ubar.data() + p0;
  const T* __restrict nu = rv_.cross.nu.data() + p0;
  const std::uint8_t* __restrict code = rh.code.data() + p0;
  T* __restrict out = x;
#pragma omp simd
  for (int q = 0; q < n; ++q) {
    const std::int32_t cd = code[q];
    const T v1 = one[q], v2 = two[q], o = other[q], b = base[q];
    const T sum = (cd & kRhsViscBoth) != 0 ? v1 + partner[q] : v1;
    const T t1 = (cd & (kRhsViscOne | kRhsViscBoth)) != 0 ? b + (nu[q] * sum) * inv2 : b;
    const T e2 = kUp ? (v2 - T(4) * v1) + o : (o + T(4) * v1) - v2;
    const T e1 = kUp ? o - v1 : v1 - o;
    const T adv = (cd & kRhsAdvTwo) != 0 ? (ubar[q] * e2) * half : (ubar[q] * e1) * inv;
    const T t2 = t1 - ((cd & (kRhsAdvOne | kRhsAdvTwo)) != 0 ? adv : o);
    out[q] = (cd & kRhsFixed) != 0 ? b : t2;
  }
  const CrossTermFields<T>& ct = rv_.cross;
  const T* v = lf_.cr_new;
  const std::ptrdiff_t da = da_;
  for (int q = 0; q < n; ++q) {
    const std::int32_t cd = code[q];
    if ((cd & (kRhsLeft | kRhsRight)) == 0) continue;
    const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(c0) + q * da;
    const T pl = (cd & kRhsLeft) != 0 ? ct.a[c] * v[c - da] : T(0);
    const T pr = (cd & kRhsRight) != 0 ? ct.c[c] * v[c + da] : T(0);
    out[q] = (out[q] - pl) - pr;
  }
}

// A team's pass over the cross lines on one thread: each line's right-hand sides from its
// fixed parts and the lines just solved, its solve with the pivots of set `set`, its
// velocities kept line by line for the next lines and the grid.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::cross_pass_team(bool upward, int set) {
  const LineList& lines = o_.cross_lines;
  const CrossPivots<T>& pv = rv_.pivots[static_cast<std::size_t>(set)];
  const CrossPivots<T>& rows = rv_.pivots[0];
  CrossRhs<T>& rh = rv_.rhs;
  const int step = upward ? 1 : -1;
  for (int b = upward ? o_.b1 : o_.b2; upward ? b <= o_.b2 : b >= o_.b1; b += step) {
    const int m = lines.n(b);
    if (m < 1 || !cross_line_solved(b)) continue;
    const int lo = lines.pos(1, b), hi = lines.pos(m, b);
    const std::size_t p0 = pivot_at(lo, b);
    T* __restrict x = lr_.d.data() + lo;
    const std::size_t c0 = o_.at(lo, b);
    if (upward)
      cross_rhs_combine<true>(c0, p0, hi - lo + 1, x);
    else
      cross_rhs_combine<false>(c0, p0, hi - lo + 1, x);
    const T* __restrict a = rows.a.data() + p0;
    const T* __restrict c = rows.c.data() + p0;
    const T* __restrict w = pv.w.data() + p0;
    T r0 = T(0);
    for (int q = 0; q <= hi - lo; ++q) {
      const T ai = a[q], di = x[q], iw = w[q];
      r0 = ai == T(0) ? di * iw : (di - ai * r0) * iw;
      x[q] = r0;
    }
    const std::uint8_t* __restrict code = rh.code.data() + p0;
    T* __restrict v = rh.v.data() + p0;
    const int last = hi - lo;
    if (code[last] & kRhsIn) v[last] = x[last];
    for (int q = last - 1; q >= 0; --q) {
      const T ci = c[q];
      const T xq = ci == T(0) ? x[q] : x[q] - (ci * w[q]) * x[q + 1];
      x[q] = xq;
      if (code[q] & kRhsIn) v[q] = xq;
    }
  }
}

// Thread t's share in a team of n of the grid's rows after a team's pass: the solved
// velocities into the grid, then the pass's results as the next pass's current values.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::take_cross_team(const SolverGrid& g, int t, int n) {
  const CrossRhs<T>& rh = rv_.rhs;
  const std::uint8_t* fl = rv_.cross.flags.data();
  T* v = o_.cr.new_v.data();
  // The cross faces of a line run to one past the window's last position.
  const int i_last = o_.u_sweep ? g.i2 + 1 : g.i2, j_last = o_.u_sweep ? g.j2 : g.j2 + 1;
  const int rows = j_last - g.j1 + 1;
  for (int j = g.j1 + share(rows, t, n); j < g.j1 + share(rows, t + 1, n); ++j) {
    for (int i = g.i1; i <= i_last; ++i) {
      const std::size_t c = g.at(i, j);
      if (fl[c] & kInSegment) v[c] = rh.v[o_.u_sweep ? pivot_at(i, j) : pivot_at(j, i)];
    }
    if (j > g.j2) continue;
    const int m = f_.row_count[static_cast<std::size_t>(j - 1)];
    for (int k = 1; k <= m; ++k) {
      const std::size_t c = g.at(f_.row_cells[g.at(k, j)], j);
      core::set_changed(f_.xs[c], v[c]);
    }
  }
}

template <class T, bool kMethodB>
auto Kernel<T, kMethodB>::band(int k) const -> Band {
  const LineList& lines = o_.main_lines;
  Band d;
  d.a0 = o_.a1 + k * kLaneBand;
  d.nl = std::min(kLaneBand, o_.a2 - d.a0 + 1);
  d.lo = o_.nb + 1;
  for (int l = 0; l < d.nl; ++l) {
    const int n = lines.n(d.a0 + l);
    if (n < 1) continue;
    d.lo = std::min(d.lo, lines.pos(1, d.a0 + l));
    d.hi = std::max(d.hi, lines.pos(n, d.a0 + l));
  }
  return d;
}

// Where the momentum step reads the along faces' open flags: one and two lines back from
// the copy from before the main lines (a guess about lines another thread solves) or as
// they are; ahead, from the copy when threaded (as they are else, which is the same).
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::wet_reads(bool copy_back1, bool copy_back2) {
  const std::span<const Flag> live = o_.al.wet, copy = rv_.wet0;
  wet_back1_ = copy_back1 ? copy : live;
  wet_back2_ = copy_back2 ? copy : live;
  wet_ahead_ = threaded_ ? copy : live;
  lf_.wet_back1 = wet_back1_.data(), lf_.wet_back2 = wet_back2_.data(), lf_.wet_ahead = wet_ahead_.data();
}

template <class T, bool kMethodB>
void Kernel<T, kMethodB>::main_lines_lanes() {
  SweepCounters* const sweep_counts = n_;
  const int bands = (o_.a2 - o_.a1) / kLaneBand + 1;
  for (int k = 0; k < bands; ++k) solve_band(k, false);
  n_ = sweep_counts;
  finish_lines(bands);
}

// The bands shared by a team: each thread's run of bands in order, each after the first
// thread's starting from a guess about the lines before it (that they keep their open
// faces). Where a face there vanished beside an open face of the band, the first thread
// solves the band again from its state, then the next while the band's last lines come
// out other than before.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::main_lines_team(SweepTeam& team) {
  SweepCounters* const sweep_counts = n_;
  const int t = thread_, n = team.threads();
  const int bands = (o_.a2 - o_.a1) / kLaneBand + 1;
  threaded_ = true;
  const auto cells_n = static_cast<std::ptrdiff_t>(cells());
  kept_first_ = o_.a1 + kLaneBand * band_share(bands, 1, n);
  assert(RowVectors<T>::kept_at(o_.a2 + 1, 1, kept_first_, o_.nb) <= rv_.kept_room());
  {
    const auto first = static_cast<std::size_t>(share(static_cast<int>(cells_n), t, n));
    const auto last = static_cast<std::size_t>(share(static_cast<int>(cells_n), t + 1, n));
    core::copy_changed(std::span<const Flag>(o_.al.wet).subspan(first, last - first),
                       std::span<Flag>(rv_.wet0.data() + first, last - first));
  }
  team.meet();
  for (int k = band_share(bands, t, n); k < band_share(bands, t + 1, n); ++k) {
    if (t > 0) band_state(k, true);
    solve_band(k, t > 0 && k == band_share(bands, t, n));
  }
  team.meet();
  if (t != 0) return;
  for (int u = 1; u < n; ++u) {
    int k = band_share(bands, u, n);
    bool again = band_start_changed(k, false);
    while (again) {
      const bool next = k + 1 < band_share(bands, u + 1, n);
      if (next) keep_last_lines(k);
      band_state(k, false);
      ++rv_.bands_again;
      solve_band(k, false);
      if (!next) break;
      ++k;
      again = band_start_changed(k, true);
    }
  }
  threaded_ = false;
  n_ = sweep_counts;
  finish_lines(bands);
}

// The bands' counts and, in the lines' order, their vanished faces.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::finish_lines(int bands) {
  for (int k = 0; k < bands; ++k) {
    const SweepCounters& b = rv_.band_counts[static_cast<std::size_t>(k)];
    n_->neg_depth_count += b.neg_depth_count, n_->fo_count += b.fo_count, n_->cs_count_1 += b.cs_count_1;
    n_->cs_count_2 += b.cs_count_2, n_->limit_count_3 += b.limit_count_3;
  }
  const std::size_t p = rv_.lines[0].lanes_positions();
  for (int a = o_.a1; a <= o_.a2; ++a) {
    const std::size_t first = static_cast<std::size_t>(a - 1) * p;
    for (int e = 0; e < rv_.vanished_count[static_cast<std::size_t>(a - 1)]; ++e) {
      const VanishedFace<T>& v = rv_.vanished[first + static_cast<std::size_t>(e)];
      report_negative_depth(o_.u_sweep, o_.i_of(v.a, v.b), o_.j_of(v.a, v.b), static_cast<double>(v.depth), text_);
    }
  }
}

// Keeps (keep) or puts back the fields a band's solve changes.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::band_state(int k, bool keep) {
  const Band d = band(k);
  if (d.hi < d.lo) return;
  // A band that is never solved again needs no start state kept.
  if (keep && !band_may_start_again(k)) return;
  const Axis<T>& al = o_.al;
  auto move = [keep](auto& field, auto* kept, std::size_t c, std::size_t e) {
    if (keep)
      kept[e] = field[c];
    else
      field[c] = kept[e];
  };
  using Kept = typename RowVectors<T>::Kept;
  T* const kh = rv_.kept(Kept::h), *const kv = rv_.kept(Kept::v), *const kfr = rv_.kept(Kept::fr);
  T* const kcarry = rv_.kept(Kept::carry), *const kctl = rv_.kept(Kept::ctl), *const kss = rv_.kept(Kept::ss);
  std::uint8_t* const kwet = rv_.kept_flags();
  band_cells(d, [&](int a, int b) {
    const std::size_t c = o_.at(a, b), e = RowVectors<T>::kept_at(a, b, kept_first_, o_.nb);
    move(o_.h_new, kh, c, e), move(al.new_v, kv, c, e), move(al.fr, kfr, c, e);
    if (c < o_.h_carry.size()) move(o_.h_carry, kcarry, c, e);
    move(al.ctl, kctl, c, e), move(al.ss, kss, c, e);
    // An open flag through a byte: its values fit.
    using Flag = typename decltype(al.wet)::element_type;
    if (keep)
      kwet[e] = static_cast<std::uint8_t>(static_cast<std::int8_t>(al.wet[c]));
    else
      al.wet[c] = static_cast<Flag>(static_cast<std::int8_t>(kwet[e]));
    // The flows kept at the faces are cleared before the main lines: a band starts from none.
    if (!keep && !al.qf.empty()) al.qf[c] = T(0);
  });
}

// Keeps band k's last two lines' open flags as band k + 1 read them.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::keep_last_lines(int k) {
  const Band d = band(k);
  for (int a = std::max(d.a0, d.a0 + d.nl - 2); a < d.a0 + d.nl; ++a)
    for (int b = 1; b <= o_.nb; ++b) rv_.wet_seen[seen_at(a, b)] = o_.al.wet[o_.at(a, b)];
}

// Whether band k read, on the two lines before it, open flags other than they now are beside
// its open faces: the one line back of its first two lines, two back of its first. What it
// read: the copy from before the main lines, or (kept_lines) the band before's last lines as
// keep_last_lines kept them.
template <class T, bool kMethodB>
bool Kernel<T, kMethodB>::band_start_changed(int k, bool kept_lines) const {
  const Band d = band(k);
  if (d.hi < d.lo || d.a0 - 2 < 1) return false;
  const std::span<const Flag> now = o_.al.wet, before = rv_.wet0;
  auto seen = [&](int a, int b) { return kept_lines ? rv_.wet_seen[seen_at(a, b)] : before[o_.at(a, b)]; };
  for (int b = std::max(1, d.lo - 1); b <= d.hi; ++b) {
    const std::size_t c1 = o_.at(d.a0 - 1, b), c2 = o_.at(d.a0 - 2, b), c0 = o_.at(d.a0, b);
    const bool open0 = flag_set(before[c0]), open1 = d.nl > 1 && flag_set(before[o_.at(d.a0 + 1, b)]);
    if (flag_set(now[c1]) != flag_set(seen(d.a0 - 1, b)) && (open0 || open1)) return true;
    if (flag_set(now[c2]) != flag_set(seen(d.a0 - 2, b)) && open0) return true;
  }
  return false;
}

// Whether band k had, before the main lines, an open face where band_start_changed looks
// (on its first two lines): no other band is ever solved again.
template <class T, bool kMethodB>
bool Kernel<T, kMethodB>::band_may_start_again(int k) const {
  const Band d = band(k);
  if (d.hi < d.lo || d.a0 - 2 < 1) return false;
  const std::span<const Flag> before = rv_.wet0;
  for (int b = std::max(1, d.lo - 1); b <= d.hi; ++b)
    if (flag_set(before[o_.at(d.a0, b)]) || (d.nl > 1 && flag_set(before[o_.at(d.a0 + 1, b)]))) return true;
  return false;
}

// Band k, its lines in order. guess: the lines before it are another thread's (see
// wet_reads).
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::solve_band(int k, bool guess) {
  const Band d = band(k);
  n_ = &rv_.band_counts[static_cast<std::size_t>(k)];
  *n_ = SweepCounters{};
  for (int l = 0; l < d.nl; ++l) rv_.vanished_count[static_cast<std::size_t>(d.a0 + l - 1)] = 0;
  if (d.hi < d.lo) return;
  const LineList& lines = o_.main_lines;
  const int a0 = d.a0, nl = d.nl, lo = d.lo, hi = d.hi;
  band_first_ = a0;
  band_last_ = a0 + nl - 1;
  dirty_.fill(false);
  wet_reads(guess, guess);
  lanes_momentum(a0, nl, lo, hi);
  lanes_levels(a0, 0, nl, lo, hi);
  lanes_solve(0, nl, lo, hi);
  for (int l = 0; l < nl; ++l) {
    if (lines.n(a0 + l) < 1) continue;
    if (dirty_[static_cast<std::size_t>(l)]) {
      // Its first line is never stale: it reads the band's lines back from line 1 on.
      wet_reads(false, guess && l == 1);
      lanes_again(a0, l);
      lanes_levels(a0, l, l + 1, lo, hi);
      lanes_solve(l, l + 1, lo, hi);
    }
    lanes_update(a0, l, lo, hi);
  }
}

// The momentum step of the band's faces at positions lo - 1 .. hi, then in each line's order
// the faces the general routine takes, the depth last met and the P of closed faces.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::lanes_momentum(int a0, int nl, int lo, int hi) {
  const LineList& lines = o_.main_lines;
  const bool stress = s_.wind_wave || s_.surface_stress;
  Prefetch ahead;
  auto run = [&](std::size_t c0, std::size_t m0, int n, int b0, int np) {
    if (stress)
      momentum_run<true>(c0, m0, n, b0, np, ahead);
    else
      momentum_run<false>(c0, m0, n, b0, np, ahead);
  };
  if (da_ == 1) {
    // Each position is a new page of every field: what it reads is asked for ahead.
    const Axis<T>& al = o_.al;
    const Axis<T>& cr = o_.cr;
    ahead.cells = cells();
    ahead.add(o_.h_old, al.old_v, al.wet, al.nest, f_.fbc, f_.hbc, al.up, al.nu, cr.new_v, cr.wet, al.bed, al.frt,
              al.fr, f_.uwet0, al.frd, al.ex, al.fl, al.ctl, f_.cwet, f_.cact, cr.bed, cr.old_v, f_.dc, cr.bf, al.ss);
    if (stress) ahead.add(al.tau, al.st);
    ahead.from = -2;
    ahead.count = static_cast<std::size_t>(nl + 4);
    run(o_.at(a0, lo - 1), mt_at(0, lo - 1), nl, lo - 1, hi - lo + 2);
    std::array<int, kLaneBand> k{};
    std::array<T, kLaneBand> last_depth{};
    k.fill(1);
    for (int b = lo - 1; b <= hi; ++b) {
      for (int l = 0; l < nl; ++l) {
        const auto ul = static_cast<std::size_t>(l);
        const int a = a0 + l;
        const bool listed = k[ul] <= lines.n(a) && lines.pos(k[ul], a) == b;
        lanes_finish(a, l, b, listed, k[ul] == 1, last_depth[ul]);
        if (listed) ++k[ul];
      }
    }
    return;
  }
  for (int l = 0; l < nl; ++l) {
    const int a = a0 + l, n = lines.n(a);
    if (n < 1) continue;
    const int first = lines.pos(1, a), last = lines.pos(n, a);
    const int inner = std::min(last, o_.nb - 2);
    run(o_.at(a, first - 1), mt_at(l, first - 1), inner - first + 2, first - 1, 1);
    for (int b = inner + 1; b <= last; ++b) run(o_.at(a, b), mt_at(l, b), 1, b, 1);
    int k = 1;
    T last_depth = T(0);
    for (int b = first - 1; b <= last; ++b) {
      const bool listed = k <= n && lines.pos(k, a) == b;
      lanes_finish(a, l, b, listed, k == 1, last_depth);
      if (listed) ++k;
    }
  }
}

// The faces of np positions from the first at c0 (b0 its position), n cells a position
// side by side along the fastest index; their results from m0 on, the positions a band's
// stride apart. A face at the edge (nothing two cells on) holds back that reading.
template <class T, bool kMethodB>
template <bool kStress>
KIVRAN_SWEEP_CLONES void Kernel<T, kMethodB>::momentum_run(std::size_t c0, std::size_t m0, int n, int b0, int np, const Prefetch& ahead) {
  const lanes::LaneFields<T> f = lf_;
  const lanes::LaneConstants<T> k = lk_;
  LaneBand<T>& lb = lr_.lanes;
  T* fr = f.al_fr;
  T* ctl = f.al_ctl;
  T* ss = f.al_ss;
  for (int pi = 0; pi < np; ++pi) {
    const int b = b0 + pi;
    const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(c0) + pi * db_;
    const std::size_t mb = m0 + static_cast<std::size_t>(pi) * kLaneBand;
    if (ahead.n > 0 && b + kLanesAhead <= o_.nb) ahead.at(base + kLanesAhead * db_);
    const bool edge = b + 2 > o_.nb;
    const std::ptrdiff_t two = edge ? db_ : 2 * db_;
    T* __restrict qm = lb.qm.data() + mb;
    T* __restrict rm = lb.rm.data() + mb;
    T* __restrict pm = lb.pm.data() + mb;
    T* __restrict ipm = lb.ipm.data() + mb;
    T* __restrict fr0 = lb.fr0.data() + mb;
    T* __restrict depth = lb.depth.data() + mb;
    std::int32_t* __restrict fl = lb.flags.data() + mb;
    std::int32_t* __restrict general = lb.seg.data() + mb;
    T* __restrict q_up = lr_.q_up.data();
    T* __restrict q_dn = lr_.q_dn.data();
#pragma omp simd
    for (int q = 0; q < n; ++q) {
      const std::ptrdiff_t c = base + q;
      const T fr_before = fr[c], ctl_before = ctl[c];
      const lanes::AlongFace<T> r = lanes::along_face<kStress>(f, k, c, edge, two);
      q_up[q] = r.q_up, q_dn[q] = r.q_dn;
      qm[q] = r.qm, rm[q] = r.rm, pm[q] = r.pm, ipm[q] = r.ipm, fr0[q] = fr_before, depth[q] = r.depth;
      fl[q] = r.flags;
      general[q] = r.general;
      fr[c] = r.store != 0 ? r.fr : fr_before;
      ctl[c] = r.store != 0 ? T(0) : ctl_before;
      if constexpr (kStress) {
        const T kept = ss[c];
        ss[c] = r.store != 0 ? r.stress : kept;
      }
    }
    if (!o_.cr.qf.empty()) keep_cross_flows(base, n);
  }
}

// The flows the momentum step's cross terms took through the faces of n cells from base on
// along the fastest index (those of their wet cells, as the general routine keeps them).
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::keep_cross_flows(std::ptrdiff_t base, int n) {
  const std::span<T> qf = o_.cr.qf;
  for (int q = 0; q < n; ++q) {
    const std::size_t c = static_cast<std::size_t>(base + q);
    if (!flag_set(f_.cwet[c])) continue;
    qf[c] = lr_.q_up[ix(q)] * o_.ds_main;
    if (!on_c(f_.cwet, c, -1, 0)) qf[off(c, -1, 0)] = lr_.q_dn[ix(q)] * o_.ds_main;
  }
}

template <class T, bool kMethodB>
void Kernel<T, kMethodB>::set_terms(std::size_t m, const MainTerms<T>& t) {
  LaneBand<T>& lb = lr_.lanes;
  lb.qm[m] = t.qm, lb.rm[m] = t.rm, lb.pm[m] = t.pm, lb.ipm[m] = t.ipm, lb.fr0[m] = t.fr_before;
  lb.flags[m] = t.flags;
}

// Face (a, b), line l of the band, after the run: the general routine's cases, the depth
// last met on the line, and a closed face of a wet cell taking the P of the face before.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::lanes_finish(int a, int l, int b, bool listed, bool first, T& last_depth) {
  LaneBand<T>& lb = lr_.lanes;
  const std::size_t m = mt_at(l, b);
  if (!listed) {
    // Read only as the face before a line's first cell.
    if (lb.seg[m]) {
      MainTerms<T> t{};
      T none = T(0);
      momentum(a, b, none, t);
      set_terms(m, t);
    }
    return;
  }
  if (first) last_depth = T(0);
  if (lb.seg[m]) {
    MainTerms<T> t{};
    momentum(a, b, last_depth, t);
    set_terms(m, t);
  } else if (lb.flags[m] & lanes::kDepth) {
    last_depth = lb.depth[m];
  }
  if (lb.flags[m] & kLive) {
    const std::size_t mp = mt_at(l, b - 1);
    if (lb.flags[m] & kClearPrev) lb.pm[mp] = inv_half_, lb.ipm[mp] = half_;
    lb.pm[m] = lb.pm[mp];
    lb.ipm[m] = lb.ipm[mp];
  }
}

// Line l's stale open faces found again, as the line's own step would have found them.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::lanes_again(int a0, int l) {
  const LineList& lines = o_.main_lines;
  LaneBand<T>& lb = lr_.lanes;
  const int a = a0 + l, n = lines.n(a);
  for (int q = 1; q <= n; ++q) {
    const int b = lines.pos(q, a);
    const std::size_t m = mt_at(l, b);
    if ((lb.flags[m] & (kWetFace | kStale)) != (kWetFace | kStale)) continue;
    const std::size_t c = o_.at(a, b);
    o_.al.fr[c] = lb.fr0[m];
    if (lb.flags[m] & kSill) --n_->cs_count_1;
    if (lb.flags[m] & kWeir) --n_->cs_count_2;
    if (lb.flags[m] & kDeck) --n_->limit_count_3;
    const bool edge = b + 2 > o_.nb;
    const std::ptrdiff_t ci = static_cast<std::ptrdiff_t>(c), two = edge ? db_ : 2 * db_;
    const lanes::AlongFace<T> r = s_.wind_wave || s_.surface_stress ? lanes::along_face<true>(lf_, lk_, ci, edge, two)
                                                                     : lanes::along_face<false>(lf_, lk_, ci, edge, two);
    if (r.general != 0) {
      MainTerms<T> t{};
      T unused = T(0);  // read only at the faces of flow boundaries, which are not open
      momentum(a, b, unused, t);
      set_terms(m, t);
      continue;
    }
    lb.qm[m] = r.qm, lb.rm[m] = r.rm, lb.pm[m] = r.pm, lb.ipm[m] = r.ipm, lb.flags[m] = r.flags;
    if (r.store != 0) {
      o_.al.fr[c] = r.fr;
      o_.al.ctl[c] = T(0);
      if (s_.wind_wave || s_.surface_stress) o_.al.ss[c] = r.stress;
    }
  }
}

// The level rows of lines l0 .. l1 - 1 at positions lo .. hi.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::lanes_levels(int a0, int l0, int l1, int lo, int hi) {
  if (da_ == 1) {
    Prefetch ahead;
    ahead.cells = cells();
    ahead.add(o_.h_new, o_.al.new_v, o_.al.wet, f_.cact, f_.cwet, o_.al.nest, f_.fbc, f_.hbc, o_.al.bf, o_.al.bed,
              f_.stor, o_.h_old, f_.qsrc);
    ahead.count = static_cast<std::size_t>(l1 - l0);
    level_run<true>(o_.at(a0 + l0, lo), mt_at(l0, lo), sys_at(l0, lo), lo, l1 - l0, hi - lo + 1, ahead);
    return;
  }
  // A line's rows in the row vectors, then side by side with the band's others.
  LaneBand<T>& lb = lr_.lanes;
  for (int l = l0; l < l1; ++l) {
    level_run<false>(o_.at(a0 + l, lo), mt_at(l, lo), static_cast<std::size_t>(lo), lo, hi - lo + 1, 1, Prefetch{});
    for (int b = lo; b <= hi; ++b) {
      const std::size_t p = static_cast<std::size_t>(b), i = sys_at(l, b);
      lb.a[i] = lr_.a[p], lb.b[i] = lr_.b[p], lb.c[i] = lr_.c[p], lb.d[i] = lr_.d[p];
    }
    if (o_.al.qf.empty()) continue;
    for (int b = lo; b <= hi; ++b) {
      const std::size_t p = static_cast<std::size_t>(b), i = sys_at(l, b);
      lb.fb[i] = lr_.fb[p], lb.fcl[i] = lr_.fcl[p], lb.fcr[i] = lr_.fcr[p];
      lb.bb[i] = lr_.bb[p], lb.bcl[i] = lr_.bcl[p], lb.bcr[i] = lr_.bcr[p];
      lb.alpha_first[i] = lr_.alpha_first[p], lb.alpha_last[i] = lr_.alpha_last[p];
    }
  }
}

// n cells from c0 on along the fastest index: their momentum results from m0 on, their rows
// from s0 on, the first at position b0 of its line. kAcross: the cells are of lines side by
// side at one position, their rows the band's; else the positions of one line, their rows
// the row vectors.
template <class T, bool kMethodB>
template <bool kAcross>
KIVRAN_SWEEP_CLONES void Kernel<T, kMethodB>::level_run(std::size_t c0, std::size_t m0, std::size_t s0, int b0, int n, int np,
                                   const Prefetch& ahead) {
  // The results of the face before, and the step between positions.
  constexpr std::ptrdiff_t m_back = kAcross ? -static_cast<std::ptrdiff_t>(kLaneBand) : -1;
  constexpr int b_step = kAcross ? 0 : 1;
  const lanes::LaneFields<T> f = lf_;
  const lanes::LaneConstants<T> k = lk_;
  LaneBand<T>& lb = lr_.lanes;
  const T* qm = lb.qm.data();
  const T* rm = lb.rm.data();
  const T* pm = lb.pm.data();
  std::int32_t* __restrict seg = lb.seg.data();
  T* __restrict sa = (kAcross ? lb.a : lr_.a).data();
  T* __restrict sb = (kAcross ? lb.b : lr_.b).data();
  T* __restrict sc = (kAcross ? lb.c : lr_.c).data();
  T* __restrict sd = (kAcross ? lb.d : lr_.d).data();
  T* __restrict fb = (kAcross ? lb.fb : lr_.fb).data();
  T* __restrict fcl = (kAcross ? lb.fcl : lr_.fcl).data();
  T* __restrict fcr = (kAcross ? lb.fcr : lr_.fcr).data();
  T* __restrict gb = (kAcross ? lb.bb : lr_.bb).data();
  T* __restrict gcl = (kAcross ? lb.bcl : lr_.bcl).data();
  T* __restrict gcr = (kAcross ? lb.bcr : lr_.bcr).data();
  T* __restrict alpha_first = (kAcross ? lb.alpha_first : lr_.alpha_first).data();
  T* __restrict alpha_last = (kAcross ? lb.alpha_last : lr_.alpha_last).data();
  const int p1 = o_.b1, p2 = o_.b2;
  const std::ptrdiff_t db = db_;
  const std::int8_t* nest = f.al_nest;
  // Lines side by side take np positions, a band's stride apart in results and rows.
  for (int pi = 0; pi < np; ++pi) {
    const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(c0) + pi * db;
    const std::ptrdiff_t mb = static_cast<std::ptrdiff_t>(m0) + pi * kLaneBand;
    const std::size_t sbase = s0 + static_cast<std::size_t>(pi) * kLaneBand;
    const int bp = b0 + pi;
    if (ahead.n > 0 && bp + kLanesAhead <= o_.nb) ahead.at(base + kLanesAhead * db);
#pragma omp simd
    for (int q = 0; q < n; ++q) {
      const std::ptrdiff_t c = base + q;
      const std::ptrdiff_t m = mb + q;
      const std::size_t si = sbase + static_cast<std::size_t>(q);
      const int b = bp + q * b_step;
      const bool ac_m2 = lanes::flag(f.cact, c - 2 * db), ac_m1 = lanes::flag(f.cact, c - db);
      const bool ac = lanes::flag(f.cact, c), ac_p1 = lanes::flag(f.cact, c + db);
      const bool wet_m1 = lanes::flag(f.cwet, c - db), wet = lanes::flag(f.cwet, c);
      const bool wet_p1 = lanes::flag(f.cwet, c + db);
      const bool ne_m1 = lanes::flag(nest, c - db), ne = lanes::flag(nest, c), ne_p1 = lanes::flag(nest, c + db);
      const bool seg_m = wet_m1 & listed_at(b - 1, p1, p2, ac_m1, ne_m1, ac_m2);
      const bool seg_0 = wet & listed_at(b, p1, p2, ac, ne, ac_m1);
      const bool seg_p = wet_p1 & listed_at(b + 1, p1, p2, ac_p1, ne_p1, ac);
      const lanes::LaneRow<T> r =
          lanes::level_row(f, k, c, seg_0, seg_m, seg_p, qm[m], rm[m], pm[m], rm[m + m_back], pm[m + m_back]);
      sa[si] = r.row.a, sb[si] = r.row.b, sc[si] = r.row.c, sd[si] = r.row.d;
      fb[si] = r.above.base, fcl[si] = r.above.cl, fcr[si] = r.above.cr;
      gb[si] = r.below.base, gcl[si] = r.below.cl, gcr[si] = r.below.cr;
      alpha_first[si] = r.alpha_first, alpha_last[si] = r.alpha_last;
      seg[m] = (seg_0 ? kInSeg : 0) | (r.clear_prev != 0 ? kClearedBefore : 0) | (r.first != 0 ? kSegFirst : 0) |
               (r.last != 0 ? kSegLast : 0);
    }
  }
}

// The flows line l's rows took through its faces, from the solved level changes, segment by
// segment in the line's order (a segment's face below first), as the general routine's.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::keep_lane_flows(int a0, int l) {
  const LineList& lines = o_.main_lines;
  const LaneBand<T>& lb = lr_.lanes;
  const int a = a0 + l, n = lines.n(a);
  const T width = o_.ds_cross;
  const std::span<T> qf = o_.al.qf;
  auto x = [&](int b) { return lb.d[sys_at(l, b)]; };
  for (int q = 1; q <= n; ++q) {
    const int b = lines.pos(q, a);
    const std::int32_t seg = lb.seg[mt_at(l, b)];
    if ((seg & kInSeg) == 0) continue;
    const std::size_t i = sys_at(l, b), c = o_.at(a, b);
    if (seg & kSegFirst)
      qf[c - static_cast<std::size_t>(db_)] =
          sweep_k::solved_flow(sweep_k::FaceFlow<T>{lb.bb[i], lb.bcl[i], lb.bcr[i]}, lb.alpha_first[i] * x(b), x(b), width);
    const T beyond = seg & kSegLast ? lb.alpha_last[i] * x(b) : x(b + 1);
    qf[c] = sweep_k::solved_flow(sweep_k::FaceFlow<T>{lb.fb[i], lb.fcl[i], lb.fcr[i]}, x(b), beyond, width);
  }
}

// Line l takes its solved levels, then its faces their velocities; a face whose depth has
// vanished closes and makes the next two lines' faces at its position stale.
template <class T, bool kMethodB>
void Kernel<T, kMethodB>::lanes_update(int a0, int l, int lo, int hi) {
  const LineList& lines = o_.main_lines;
  LaneBand<T>& lb = lr_.lanes;
  const int a = a0 + l, n = lines.n(a);
  const T* x = lb.d.data();
  for (int q = 1; q <= n; ++q) {
    const int b = lines.pos(q, a);
    if (lb.seg[mt_at(l, b)] & kInSeg) move_level(o_.at(a, b), x[sys_at(l, b)]);
  }
  if (!o_.al.qf.empty()) keep_lane_flows(a0, l);
  const Axis<T>& al = o_.al;
  for (int q = 1; q <= n; ++q) {
    const int b = lines.pos(q, a);
    const std::size_t c = o_.at(a, b);
    if (!flag_set(al.wet[c])) {
      // A flow boundary's face keeps the velocity the boundary imposed: the other sweep's
      // continuity reads it. A dry face at rest is left unwritten.
      if (!flag_set(f_.fbc[c])) core::set_changed(al.new_v[c], T(0));
      continue;
    }
    const std::size_t m = mt_at(l, b), mn = mt_at(l, b + 1);
    // The cell after took no P from this face: it has none of R, and the next face's P.
    const bool cleared = b + 1 <= hi && (lb.seg[mn] & kClearedBefore) != 0;
    const T rm = cleared ? T(0) : lb.rm[m], ipm = cleared ? lb.ipm[mn] : lb.ipm[m];
    const lanes::FaceVelocity<T> v = lanes::face_velocity(lf_, lk_, static_cast<std::ptrdiff_t>(c), rm, ipm);
    if (v.vanished == 0) {
      al.new_v[c] = v.v;
      continue;
    }
    const bool below = v.depth < s_.negative_depth_value;
    if (s_.negative_depth_warnings && below) {
      int& count = rv_.vanished_count[static_cast<std::size_t>(a - 1)];
      rv_.vanished[static_cast<std::size_t>(a - 1) * lb_positions() + static_cast<std::size_t>(count++)] = {a, b, v.depth};
    }
    al.wet[c] = 0;
    for (int l2 = l + 1; l2 <= std::min(l + 2, band_last_ - band_first_); ++l2) {
      const std::size_t m2 = mt_at(l2, b);
      lb.flags[m2] |= kStale;
      if (lb.flags[m2] & kWetFace) dirty_[static_cast<std::size_t>(l2)] = true;
    }
    if (below) ++n_->neg_depth_count;
    al.new_v[c] = T(0);
  }
}

}  // namespace kivran::classic_solver::sweep_detail
