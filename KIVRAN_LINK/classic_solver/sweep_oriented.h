#pragma once
// The grid as one classic sweep sees it: an oriented view in which a "main line" is a line of
// the level solve (index a, positions b) and the along component is the velocity solved with
// the levels; the U sweep sees a = i, b = j and the V sweep a = j, b = i, with the fields,
// spacings and time levels exchanged to match. And the cache-line requests of the sweeps
// that step across the grid's fastest index.

#include <array>
#include <cstddef>
#include <span>

#include "classic_solver/line_lists.h"
#include "classic_solver/solver_grid.h"
#include "classic_solver/sweep_fields.h"

namespace kivran::classic_solver::sweep_detail {

// One velocity component's face fields.
template <class T>
struct Axis {
  std::span<T> old_v, new_v;
  std::span<const T> bed;
  std::span<Flag> wet;
  std::span<T> up;
  std::span<const T> nu;
  std::span<const Flag> nest;
  std::span<const T> bf;
  std::span<T> fr, frt, frd;
  std::span<const T> wr;
  std::span<T> dm, fl, wf;
  std::span<const T> ex, tau, st;
  std::span<T> ss;
  std::span<const T> wcf;
  T wcf_uniform = T(0);  // the weir factor of every face where wcf is empty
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
  std::span<T> h_carry;  // what the level's rounding kept of each cell's changes (empty: none)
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

// The face fields of U (u: true) or V as a sweep sees them: the time level it solves is the
// new one.
template <class T>
Axis<T> axis(const SweepFields<T>& f, bool u, bool u_sweep) {
  Axis<T> x;
  x.old_v = u ? (u_sweep ? f.u2 : f.u1) : (u_sweep ? f.v2 : f.v1);
  x.new_v = u ? (u_sweep ? f.u1 : f.u2) : (u_sweep ? f.v1 : f.v2);
  x.bed = u ? f.du : f.dv;
  x.wet = u ? f.uwet : f.vwet;
  x.up = u ? f.upu : f.upv;
  x.nu = u ? f.nuu : f.nuv;
  x.nest = u ? f.nestu : f.nestv;
  x.bf = u ? f.bf1 : f.bf2;
  x.fr = u ? f.fru : f.frv, x.frt = u ? f.frtu : f.frtv, x.frd = u ? f.frdu : f.frdv;
  x.wr = u ? f.wru : f.wrv;
  x.dm = u ? f.dmu : f.dmv, x.fl = u ? f.flu : f.flv, x.wf = u ? f.wfu : f.wfv;
  x.ex = u ? f.exu : f.exv, x.tau = u ? f.tauu : f.tauv, x.st = u ? f.stu : f.stv;
  x.ss = u ? f.ssu : f.ssv;
  x.wcf = u ? f.wcfu : f.wcfv, x.wcf_uniform = f.wcf_uniform;
  x.ctl = u ? f.ctlu : f.ctlv;
  x.qf = u ? f.qfu : f.qfv;
  x.coriolis_sign = u ? T(1) : T(-1);  // +f V in the U equation, -f U in the V equation
  return x;
}

template <class T>
Oriented<T> orient(const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s, bool u_sweep) {
  Oriented<T> o;
  o.u_sweep = u_sweep;
  o.h_carry = f.hcarry;
  if (u_sweep) {
    o.na = g.nx, o.nb = g.ny;
    o.a1 = g.i1, o.a2 = g.i2, o.b1 = g.j1, o.b2 = g.j2;
    o.sa = 1, o.sb = static_cast<std::size_t>(g.nx);
    o.ds_main = s.dx, o.ds_cross = s.dy;
    o.h_old = f.h2, o.h_new = f.h1;
    o.al = axis(f, true, true), o.cr = axis(f, false, true);
    o.main_lines = f.ulines, o.cross_lines = f.vlines;
  } else {
    o.na = g.ny, o.nb = g.nx;
    o.a1 = g.j1, o.a2 = g.j2, o.b1 = g.i1, o.b2 = g.i2;
    o.sa = static_cast<std::size_t>(g.nx), o.sb = 1;
    o.ds_main = s.dy, o.ds_cross = s.dx;
    o.h_old = f.h1, o.h_new = f.h2;
    o.al = axis(f, false, false), o.cr = axis(f, true, false);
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
  // The cache lines of cells c .. c + count - 1; from a position's first cell c, those of
  // cells c + from on (count of them).
  std::ptrdiff_t from = 0;
  std::size_t count = 0;
  void at(std::ptrdiff_t c) const { at(static_cast<std::size_t>(c + from), count); }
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

}  // namespace kivran::classic_solver::sweep_detail
