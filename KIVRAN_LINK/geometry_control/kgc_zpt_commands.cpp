// Deriving elevation points of one kind from those of the others, and bank trimming.
// Grids hold negated elevations; averages are taken over the specified inputs only, so the
// null value is never mixed into a real elevation, and a point whose inputs are all
// unspecified is left as it is.

#include <algorithm>
#include <initializer_list>
#include <string>

#include "core/line_reader.h"
#include "core/messages.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_clip.h"
#include "geometry_control/kgc_commands.h"
#include "geometry_control/kgc_reader.h"

namespace kivran::geometry_control {

namespace {

using core::str_contains_nocase;

// An elevation of 12.5 is stored as -12.5; stored values at or below the threshold count as
// unspecified.
bool specified(real s) { return s > kNullZThreshold; }

// Mean of the specified stored values; false when none is specified.
bool mean_of(std::initializer_list<real> values, real& out) {
  // Stored values -2 and -4 beside two unspecified ones give -3, as the sum is divided by 2 and
  // not by 4. When the result is false, out is not touched.
  real sum = 0;
  int n = 0;
  for (real v : values)
    if (specified(v)) {
      sum += v;
      ++n;
    }
  if (n == 0) return false;
  out = sum / static_cast<real>(n);
  return true;
}

// Writes the point when it is to be (re)computed and its inputs give a value.
template <class Compute>
void set_if(real& target, bool all, Compute&& compute) {
  if (!all && specified(target)) return;
  real value = 0;
  if (compute(value)) target = value;
}

struct Window {
  int i_first, i_last, j_first, j_last;
};
Window window() {
  const Domain2D& d = domain_2d();
  return {d.first_row, d.last_row, d.first_col, d.last_col};
}

// Every INTERPOLATE command visits the window and the row and column in front of it.
template <class Fn>
void each_interpolated(const Window& w, Fn&& fn) {
  for (int n = w.i_first - 1; n <= w.i_last; ++n)
    for (int m = w.j_first - 1; m <= w.j_last; ++m) fn(n, m);
}

// The centre from the four sides, a side beyond the window taken from the other side.
bool centre_from_sides(const KgcGrids& g, const Window& w, int n, int m, real& out) {
  // A replaced side counts twice in the mean. In the column in front of the window, with ZU -2, ZV
  // -4 and ZV -6 one row back, the result is (-2 - 2 - 4 - 6) / 4 = -3.5.
  const real u_back = m < w.j_first ? g.zu(n, m) : g.zu(n, m - 1);
  const real v_back = n < w.i_first ? g.zv(n, m) : g.zv(n - 1, m);
  return mean_of({g.zu(n, m), u_back, g.zv(n, m), v_back}, out);
}

void write(const KgcContext& ctx, const std::string& text) { core::write_console_and_log(ctx.log_unit, text); }

// The side between centres a and b: with MAX the higher elevation, else the mean, raised
// by 0.01 with ELEVATE.
bool side_value(real a, real b, bool max, bool elevate, real& out) {
  // Stored values are negated, so the higher elevation is the smaller number: -3 and -5 give -5.
  // Unspecified values are sorted out first, because they lie below the specified ones and would
  // win the minimum.
  if (max) {
    if (!specified(a) && !specified(b)) return false;
    out = !specified(a) ? b : !specified(b) ? a : std::min(a, b);
    return true;
  }
  if (!mean_of({a, b}, out)) return false;
  // Subtracting raises the point: a stored mean of -4 becomes -4.01, elevation 4.01. MAX has
  // returned by now, so ELEVATE does nothing beside it.
  if (elevate) out -= real(0.01);
  return true;
}

// The four centres around corner (n, m) as A, B, C, D, those beyond the window replaced.
void gather(const KgcGrids& g, const Window& w, int n, int m, real& a, real& b, real& c, real& d) {
  const RealGrid& zc = g.zc;
  // Each corner case is tested before the edges it would also match. Inside the window A is (n,
  // m), B is one column on, D one row on, and C both.
  if (n == w.i_last && m == w.j_last) {
    a = b = c = d = zc(n, m);
  } else if (n == w.i_last) {
    // Row n + 1 is past the window, so row n stands in for it: D repeats A and C repeats B.
    a = zc(n, m), b = zc(n, m + 1), c = zc(n, m + 1), d = zc(n, m);
  } else if (m == w.j_last) {
    a = b = zc(n, m);
    c = d = zc(n + 1, m);
  } else if (n == w.i_first - 1 && m == w.j_first - 1) {
    a = b = c = d = zc(n + 1, m + 1);
  } else if (n == w.i_first - 1) {
    a = zc(n + 1, m), b = zc(n + 1, m + 1), c = zc(n + 1, m + 1), d = zc(n + 1, m);
  } else if (m == w.j_first - 1) {
    a = b = zc(n, m + 1);
    c = d = zc(n + 1, m + 1);
  } else {
    a = zc(n, m), b = zc(n, m + 1), c = zc(n + 1, m + 1), d = zc(n + 1, m);
  }
}

}  // namespace

// Overwrites the centres of the window whether specified or not, and stays off the row and column
// in front because it reads n - 1 and m - 1. Stored sides -3, -5, -4 and -6 give -3, elevation 3;
// four unspecified sides leave the centre unspecified.
void zc_min_zu_zv(KgcContext& ctx) {
  refuse_under_sgs(ctx);
  write(ctx, " calculating ZC as min(ZU,ZV)");
  const KgcGrids& g = ctx.g();
  const Window w = window();
  for (int n = w.i_first; n <= w.i_last; ++n)
    for (int m = w.j_first; m <= w.j_last; ++m)
      // The lowest elevation is the greatest stored value; an unspecified side never wins.
      g.zc(n, m) = std::max({g.zu(n, m - 1), g.zv(n - 1, m), g.zu(n, m), g.zv(n, m)});
}

void interpolate_zc(KgcContext& ctx) {
  refuse_under_sgs(ctx);
  const bool all = str_contains_nocase(ctx.line.command, "ALL");
  const bool lower = str_contains_nocase(ctx.line.command, "LOWER");
  write(ctx, std::string(all ? " all ZC points" : " unspecified ZC points") +
                 (lower ? " using the average of the two lowest ZU and ZV points"
                        : " using the four surrounding ZU and ZV points"));
  const KgcGrids& g = ctx.g();
  const Window w = window();
  each_interpolated(w, [&](int n, int m) {
    if (!all && specified(g.zc(n, m))) return;
    if (!lower) {
      set_if(g.zc(n, m), true, [&](real& v) { return centre_from_sides(g, w, n, m, v); });
      return;
    }
    if (n < w.i_first || m < w.j_first) return;
    // Elevations of the specified sides, in the order the tie rule needs.
    real e[4];
    int k = 0;
    for (real s : {g.zu(n, m), g.zu(n, m - 1), g.zv(n, m), g.zv(n - 1, m)})
      if (specified(s)) e[k++] = -s;
    if (k == 0) return;
    // Elevations 3, 5, 3 and 9 have the lowest value 3. The first one within 0.0001 of it is
    // passed over once, so the other 3 becomes the second and the centre is 3. With 2, 6 and 4 the
    // centre is (2 + 4) / 2 = 3.
    const real lowest = *std::min_element(e, e + k);
    real second = real(9e29);
    bool passed = false;
    for (int q = 0; q < k; ++q) {
      if (!passed && e[q] - lowest <= real(0.0001)) {
        passed = true;
        continue;
      }
      second = std::min(second, e[q]);
    }
    // With a single side, second still holds 9e29 and must stay out of the mean. The minus sign
    // returns to the stored form.
    g.zc(n, m) = k == 1 ? -lowest : -(lowest + second) / real(2);
  });
}

// Corners and centres are both derived from ZU and ZV, which are not written here, so the order of
// visits does not affect the results.
void interpolate_zhc(KgcContext& ctx) {
  refuse_under_sgs(ctx);
  const bool all = str_contains_nocase(ctx.line.command, "ALL");
  write(ctx, all ? " all ZH & ZC points" : " unspecified ZH & ZC points");
  const KgcGrids& g = ctx.g();
  const Window w = window();
  each_interpolated(w, [&](int n, int m) {
    const real u_next = n >= w.i_last ? g.zu(n, m) : g.zu(n + 1, m);
    const real v_next = m >= w.j_last ? g.zv(n, m) : g.zv(n, m + 1);
    set_if(g.zh(n, m), all, [&](real& v) { return mean_of({g.zu(n, m), u_next, g.zv(n, m), v_next}, v); });
    set_if(g.zc(n, m), all, [&](real& v) { return centre_from_sides(g, w, n, m, v); });
  });
}

void interpolate_zuvc(KgcContext& ctx) {
  refuse_under_sgs(ctx);
  KgcRunState& st = kgc_run_state();
  const bool after_fc = str_contains_nocase(ctx.line.command, "AFTER FC");
  const bool all = str_contains_nocase(ctx.line.command, "ALL");
  // Each command sets both flags, so a later one without AFTER FC cancels an earlier request. With
  // AFTER FC the request is only noted and no grid changes here.
  st.interpolate_after_fc = after_fc;
  st.interpolate_after_fc_all = after_fc && all;
  if (after_fc) return;
  write(ctx, all ? " all ZU, ZV & ZC points" : " unspecified ZU, ZV & ZC points");
  const KgcGrids& g = ctx.g();
  const Window w = window();
  each_interpolated(w, [&](int n, int m) {
    // In front of the window the index falls back on the point's own, so h2 equals h1 in the front
    // row and h4 equals h1 in the front column.
    const int nb = n < w.i_first ? n : n - 1;
    const int mb = m < w.j_first ? m : m - 1;
    const real h1 = g.zh(n, m), h2 = g.zh(nb, m), h3 = g.zh(nb, mb), h4 = g.zh(n, mb);
    set_if(g.zc(n, m), all, [&](real& v) { return mean_of({h1, h2, h3, h4}, v); });
    set_if(g.zu(n, m), all, [&](real& v) { return mean_of({h1, h2}, v); });
    set_if(g.zv(n, m), all, [&](real& v) { return mean_of({h1, h4}, v); });
  });
}

namespace {
// Shared body of interpolate_zuvh and interpolate_zuv. Everything is derived from the centres,
// which are not written, so a new side or corner never feeds into another point. ELEVATE counts
// only when corners are done too.
void interpolate_sides(KgcContext& ctx, bool with_corner) {
  refuse_under_sgs(ctx);
  KgcRunState& st = kgc_run_state();
  const std::string& c = ctx.line.command;
  const bool all = str_contains_nocase(c, "ALL");
  st.zuv_max = str_contains_nocase(c, "MAX");
  const bool elevate = with_corner && str_contains_nocase(c, "ELEVATE");
  if (with_corner) {
    write(ctx, all ? " all ZU, ZV & ZH points" : " unspecified ZU, ZV & ZH points");
    if (st.zuv_max) write(ctx, "...using MAX option for ZU and ZV");
  } else {
    write(ctx, all ? " all ZU & ZV points" : " unspecified ZU & ZV points");
    if (st.zuv_max) write(ctx, "...using MAX option");
  }
  const KgcGrids& g = ctx.g();
  const Window w = window();
  each_interpolated(w, [&](int n, int m) {
    real a, b, cc, d;
    gather(g, w, n, m, a, b, cc, d);
    if (with_corner) set_if(g.zh(n, m), all, [&](real& v) { return mean_of({a, b, cc, d}, v); });
    // ZU takes the mean or maximum of A and B, ZV that of A and D; C serves the corner alone.
    set_if(g.zu(n, m), all, [&](real& v) { return side_value(a, b, st.zuv_max, elevate, v); });
    set_if(g.zv(n, m), all, [&](real& v) { return side_value(a, d, st.zuv_max, elevate, v); });
  });
}
}  // namespace

void interpolate_zuvh(KgcContext& ctx) { interpolate_sides(ctx, true); }
void interpolate_zuv(KgcContext& ctx) { interpolate_sides(ctx, false); }

// ---- bank trimming ------------------------------------------------------------------------

namespace {

// Compared with elevations, not with stored values: a corner at or above it is left out of the
// trimming.
constexpr real kUnspecifiedElevation = real(99998);

// One pass of steps: centres trimmed to their bank, then sides and corners re-derived.
long long trim_pass(const KgcGrids& g, const Window& w, int level, const ZptMasks& masks) {
  const int nx = g.zc.nx;
  long long count = 0;
  for (int n = w.i_first; n <= w.i_last; ++n)
    for (int m = w.j_first; m <= w.j_last; ++m) {
      // The first argument picks the kind of point: 1 for ZC, 2 for ZU, 3 for ZV, 4 for ZH.
      if (!masks.selected(1, n, m, nx)) continue;
      const real e[4] = {-g.zh(n, m), -g.zh(n - 1, m), -g.zh(n, m - 1), -g.zh(n - 1, m - 1)};
      real value = 0;
      int counted = 0;
      if (level == 1) {
        value = *std::min_element(e, e + 4);
        counted = value < kUnspecifiedElevation ? 1 : 0;
      } else if (level == 4) {
        for (real x : e)
          if (x < kUnspecifiedElevation) {
            value += x;
            ++counted;
          }
        if (counted > 0) value /= static_cast<real>(counted);
      } else {
        bool used[4] = {false, false, false, false};
        const int wanted = level == 2 ? 2 : 3;
        // Takes the lowest unused corner two or three times: corners 4, 1, 3 and 2 give (1 + 2) /
        // 2 = 1.5 at level 2 and (1 + 2 + 3) / 3 = 2 at level 3. With fewer specified corners it
        // stops early and averages those found.
        for (int pick = 0; pick < wanted; ++pick) {
          int best = -1;
          for (int q = 0; q < 4; ++q)
            if (!used[q] && e[q] < kUnspecifiedElevation && (best < 0 || e[q] < e[best])) best = q;
          if (best < 0) break;
          used[best] = true;
          value += e[best];
          ++counted;
        }
        if (counted > 0) value /= static_cast<real>(counted);
      }
      if (counted == 0) continue;
      // Trimming never raises a specified centre: for a value of 1.5, a centre at 5 drops to 1.5
      // and one at 1 stays.
      g.zc(n, m) = -std::min(-g.zc(n, m), value);
      ++count;
    }
  // Stops one row and one column short of the end, since sides need the centres at n + 1 and m +
  // 1.
  for (int n = w.i_first; n <= w.i_last - 1; ++n)
    for (int m = w.j_first; m <= w.j_last - 1; ++m) {
      if (masks.selected(2, n, m, nx) && specified(g.zc(n, m)) && specified(g.zc(n, m + 1))) {
        g.zu(n, m) = (g.zc(n, m) + g.zc(n, m + 1)) / real(2);
        ++count;
      }
      if (masks.selected(3, n, m, nx) && specified(g.zc(n, m)) && specified(g.zc(n + 1, m))) {
        g.zv(n, m) = (g.zc(n, m) + g.zc(n + 1, m)) / real(2);
        ++count;
      }
    }
  for (int n = w.i_first; n <= w.i_last - 1; ++n)
    for (int m = w.j_first; m <= w.j_last - 1; ++m) {
      if (!masks.selected(4, n, m, nx)) continue;
      const real a = g.zc(n, m), b = g.zc(n + 1, m), c = g.zc(n, m + 1), d = g.zc(n + 1, m + 1);
      if (specified(a) && specified(b) && specified(c) && specified(d)) {
        g.zh(n, m) = (a + b + c + d) / real(4);
        ++count;
      }
    }
  return count;
}

}  // namespace

void smooth_zpts(KgcContext& ctx) {
  refuse_under_sgs(ctx);
  const std::string& c = ctx.line.command;
  const std::string detail = "Command: " + std::string(core::trim(ctx.line.raw));
  if (!str_contains_nocase(c, "TRIM BANK"))
    kgc_fatal("ERROR 2523 - Unrecognisable or no action specified for \"Smooth Zpt\" command below in .kgc file.",
              detail);
  int level = 2;
  if (str_contains_nocase(c, "LEVEL")) {
    // 0 stands for no match yet: "LEVEL 3" gives 3, while "LEVEL 7" matches nothing and ends in
    // the error.
    level = 0;
    for (int l = 1; l <= 4 && level == 0; ++l)
      if (str_contains_nocase(c, "LEVEL " + std::to_string(l))) level = l;
    if (level == 0)
      kgc_fatal("ERROR 2524 - \"Level\" option not correctly specified for \"Smooth Zpt TRIM BANKS\" command below in "
                ".kgc file.",
                detail);
  }
  write(ctx, "");
  write(ctx, "Processing Z points...");
  const KgcGrids& g = ctx.g();
  const Window w = window();
  const Domain2D& dom = domain_2d();
  ZptMasks masks;
  masks.size_to(dom);
  long long total = 0;
  if (core::str_is_blank(ctx.line.value)) {
    masks.set_all(1);
    total = trim_pass(g, w, level, masks);
  } else {
    write(ctx, "Clip layer exists.  Applying clip regions...");
    write(ctx, "");
    ClipLayer layer;
    layer.open(kgc_value_path(ctx));
    // Regions are trimmed one after another on the same grids, so where two overlap the later pass
    // starts from the elevations the earlier one left, and the shared points count twice in the
    // total.
    while (!layer.at_end()) {
      int count = 0;
      const ClipLayer::Next got = layer.next(dom, masks, count);
      if (got == ClipLayer::Next::none) break;
      if (got == ClipLayer::Next::not_region) continue;
      long long done = 0;
      if (count > 0) {
        write(ctx, "");
        write(ctx, "Identified " + std::to_string(count) + " Zpts within clip region...");
        done = trim_pass(g, w, level, masks);
      } else {
        core::post_message(1, "CHECK 2331 - No Zpts found within clip region.", {}, {}, layer.x(), layer.y());
      }
      write(ctx, "Interpolated elevations of " + std::to_string(done) + " Zpts within clip region.");
      total += done;
    }
  }
  write(ctx, "Total of " + std::to_string(total) + " elevations interpolated.");
}

}  // namespace kivran::geometry_control
