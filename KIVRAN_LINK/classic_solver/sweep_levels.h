#pragma once
// The level solve of a classic sweep's main lines a face at a time: each line's level rows,
// the flows its faces took and the velocity update (steps of sweep_kernel.h's Kernel).

#include <algorithm>
#include <cmath>

#include "classic_solver/sweep_kernel.h"
#include "core/fill_changed.h"

namespace kivran::classic_solver::sweep_detail {

template <class T, bool kMethodB>
void Kernel<T, kMethodB>::level_rows(int a) {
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
        pl = lr_.pm[p - 1];
        rl = lr_.rm[p - 1];
      } else {
        lr_.rm[p - 1] = T(0);
        lr_.pm[p - 1] = lr_.pm[p];
        lr_.ipm[p - 1] = lr_.ipm[p];
        pl = lr_.pm[p];
        rl = T(0);
      }
      const T pr = lr_.pm[p];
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
          const T w = sweep_k::boundary_end_weight(fl.limited != 0, blending(), val(al.bf, a, first - 1), true);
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
          const T w = sweep_k::boundary_end_weight(fr.limited != 0, blending(), val(al.bf, a, last + 1), false);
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
      const T full = T(core::kFullWidth), none = T(core::kNoLid);
      sweep_k::FlowDepth<T> dr = sweep_k::flow_depth(fr, shared_r ? mr : h, mr, s_.plain_face,
                                                     face_c(al.wf, c, 0, 0, full), face_c(al.dm, c, 0, 0, none));
      sweep_k::FlowDepth<T> dl = sweep_k::flow_depth(fl, shared_l ? ml : h, ml, s_.plain_face,
                                                     face_c(al.wf, c, 0, -1, full), face_c(al.dm, c, 0, -1, none));
      if (overfall_form) {
        if (!r_open) dr.depth = std::max(dr.depth, T(0));
        if (!l_open) dl.depth = std::max(dl.depth, T(0));
      }
      // A vanished face carries nothing, its depth change included.
      if (shared_r && fr.e == T(0)) dr.weight = T(0);
      if (shared_l && fl.e == T(0)) dl.weight = T(0);
      const T ul = val(al.new_v, a, o - 1), ur = al.new_v[c];
      const sweep_k::FaceFlow<T> qr = sweep_k::face_flow(dr.depth, fr.e, dr.weight, lr_.rm[p], pr, ur, h,
                                                         h_beyond_r, g, dsx, shared_r ? 0 : -1);
      const sweep_k::FaceFlow<T> ql = sweep_k::face_flow(dl.depth, fl.e, dl.weight, rl, pl, ul, h_beyond_l,
                                                         h, g, dsx, shared_l ? 0 : 1);
      lr_.fb[p] = qr.base, lr_.fcl[p] = qr.cl, lr_.fcr[p] = qr.cr;
      if (o == first) lr_.fb[p - 1] = ql.base, lr_.fcl[p - 1] = ql.cl, lr_.fcr[p - 1] = ql.cr;
      const sweep_k::LevelRow<T> row = sweep_k::level_row(ql, qr, f_.stor[c], half_, o_.h_old[c], h, lr_.qm[p],
                                                          f_.qsrc[c], link_inflow(c, ncell), dsx);
      lr_.a[p] = row.a, lr_.b[p] = row.b, lr_.c[p] = row.c, lr_.d[p] = row.d;
      shared_l = shared_r;
    }
    const std::size_t pf = ix(first), pl = ix(last);
    // (The extrapolated ends' second terms only where they are: the sweeps that solve lines
    // side by side have none, and give the same bits.)
    lr_.b[pf] += alpha_first * lr_.a[pf];
    if (first < last && beta_first != T(0)) lr_.c[pf] += beta_first * lr_.a[pf];
    lr_.b[pl] += alpha_last * lr_.c[pl];
    if (first < last && beta_last != T(0)) lr_.a[pl] += beta_last * lr_.c[pl];
    solve(first, last);
    for (int o = first; o <= last; ++o) move_level(o_.at(a, o), lr_.x[ix(o)]);
    if (!al.qf.empty()) keep_face_flows(a, first, last, alpha_first, beta_first, alpha_last, beta_last);
    k += last - first + 1;
  }
}

template <class T, bool kMethodB>
void Kernel<T, kMethodB>::keep_face_flows(int a, int first, int last, T alpha_first, T beta_first,
                                           T alpha_last, T beta_last) {
  const Axis<T>& al = o_.al;
  const T width = o_.ds_cross;
  auto x = [&](int o) { return lr_.x[ix(o)]; };
  auto flow = [&](std::size_t p) { return sweep_k::FaceFlow<T>{lr_.fb[p], lr_.fcl[p], lr_.fcr[p]}; };
  auto beyond_end = [&](T alpha, T beta, int end, int next) {
    return first < last && beta != T(0) ? alpha * x(end) + beta * x(next) : alpha * x(end);
  };
  const T x_before = beyond_end(alpha_first, beta_first, first, first + 1);
  const T x_after = beyond_end(alpha_last, beta_last, last, last - 1);
  al.qf[o_.at(a, first - 1)] = sweep_k::solved_flow(flow(ix(first - 1)), x_before, x(first), width);
  for (int o = first; o <= last; ++o)
    al.qf[o_.at(a, o)] = sweep_k::solved_flow(flow(ix(o)), x(o), o < last ? x(o + 1) : x_after, width);
}

template <class T, bool kMethodB>
void Kernel<T, kMethodB>::velocity_update(int a) {
  const Axis<T>& al = o_.al;
  const LineList& lines = o_.main_lines;
  const int n = lines.n(a);
  const T k = s_.kappa;
  for (int q = 1; q <= n; ++q) {
    const int b = lines.pos(q, a);
    const std::size_t c = o_.at(a, b);
    const std::size_t p = ix(b);
    if (!flag_set(al.wet[c])) {
      // A flow boundary's face keeps the velocity the boundary imposed: the other sweep's
      // continuity reads it. A dry face at rest is left unwritten.
      if (!flag_set(f_.fbc[c])) core::set_changed(al.new_v[c], T(0));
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
      lr_.rm[p] = T(0);
      lr_.pm[p] = inv_half_;
      lr_.ipm[p] = half_;
      if (below) ++n_->neg_depth_count;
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
    al.new_v[c] = (lr_.rm[p] - g_main_ * (z1 - z0)) * lr_.ipm[p];
  }
}

}  // namespace kivran::classic_solver::sweep_detail
