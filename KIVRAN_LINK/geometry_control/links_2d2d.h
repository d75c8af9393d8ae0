#pragma once
// 2D/2D link routines of the classic half step: levels handed along a link line to the
// linked grid, and flows through the sides of linked cells gathered into the working grid.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "geometry_control/classic_infiltration.h"
#include "geometry_control/kgc_state.h"

namespace kivran::geometry_control {

template <class T>
struct SideDepthRule {
  bool supercritical_switching = false;
  T free_overfall_factor = T(0);
};

// Depth of water on a side between cells at levels z1, z2 whose bed lies d below datum.
template <class T>
T side_depth(T z1, T z2, T d, const SideDepthRule<T>& rule) {
  T h = (z1 + z2) / T(2) + d;
  if (rule.supercritical_switching) h = std::max(h, rule.free_overfall_factor * (std::max(z1, z2) + d));
  return h;
}

// The cell ratio to the nearest whole number, halves away from zero.
template <class T>
int link_ratio(T r) {
  return static_cast<int>(std::lround(r));
}

// One element of a link line: two working cells A and B, their level offsets at the two
// time levels, and the run of points of the linked grid that lies between them.
template <class T>
struct LinkLineElement {
  int n_a = 0, m_a = 0, n_b = 0, m_b = 0;
  T offset_a1 = T(0), offset_a2 = T(0), offset_b1 = T(0), offset_b2 = T(0);
  int start_n = 0, start_m = 0, step_n = 0, step_m = 0;
};

template <class T>
struct LinkLineGrids {
  GridView<T> level1, level2;         // working grid levels at the two time levels
  GridView<std::int32_t> cell_flag;   // working grid: the cell is held by the link
  GridView<T> linked_bed;             // linked grid: bed depth below datum
  GridView<T> linked_boundary_level;  // linked grid: levels written here
};

// Levels of the linked grid's boundary points between each pair of working cells: the first
// r/2 + 1 points follow A, the rest B; a flagged cell hands over its bed level only, and
// with neither flagged the level is interpolated along the line (x = j / r) in space and by
// the time weight t between the two time levels. Never below the bed.
template <class T>
void half_step_part_c(std::span<const LinkLineElement<T>> elements, const LinkLineGrids<T>& g, T r, T t) {
  const int big_r = link_ratio(r);
  const int o = static_cast<int>(r / T(2));
  for (const LinkLineElement<T>& e : elements) {
    const T la1 = g.level1(e.n_a, e.m_a) + e.offset_a1, la2 = g.level2(e.n_a, e.m_a) + e.offset_a2;
    const T lb1 = g.level1(e.n_b, e.m_b) + e.offset_b1, lb2 = g.level2(e.n_b, e.m_b) + e.offset_b2;
    const bool a_set = is_set(g.cell_flag(e.n_a, e.m_a)), b_set = is_set(g.cell_flag(e.n_b, e.m_b));
    for (int j = 0; j <= big_r; ++j) {
      const int pn = e.start_n + j * e.step_n, pm = e.start_m + j * e.step_m;
      const T bed = -g.linked_bed(pn, pm);
      const bool on_a = j <= o;
      T level;
      if (a_set && b_set) {
        level = bed;
      } else if (a_set) {
        level = on_a ? bed : std::max(lb1 + (lb2 - lb1) * t, bed);
      } else if (b_set) {
        level = on_a ? std::max(la1 + (la2 - la1) * t, bed) : bed;
      } else {
        const T x = static_cast<T>(j) / r;
        const T l1 = la1 + (lb1 - la1) * x, l2 = la2 + (lb2 - la2) * x;
        level = std::max(l1 + (l2 - l1) * t, bed);
      }
      g.linked_boundary_level(pn, pm) = level;
    }
  }
}

// The linked grid's side of a cell exchange: its flags, velocities, bed depths, limiting
// depths and width factors by direction ([0] sides toward K+1 along the second axis,
// [1] sides toward L+1 along the first).
template <class T>
struct LinkedSides {
  GridView<std::int32_t> cell_flag;
  std::array<GridView<std::int32_t>, 2> side_flag;
  std::array<GridView<T>, 2> velocity, bed_depth, limiting_depth, width_factor;
  GridView<T> level;
  T cell_dx = T(1), cell_dy = T(1);
  bool width_factors_off = false;
};

// Working cells' link sides (toward m-1, m+1, n-1, n+1) and the side flux accumulators
// ([0] sides along m: (n, m) is the side toward m+1; [1] sides along n).
struct WorkingLinkSides {
  GridView<std::int32_t> toward_m_minus, toward_m_plus, toward_n_minus, toward_n_plus;
};

template <class T>
struct LinkPair {
  int linked_l = 0, linked_k = 0;  // cell of the linked grid
  int n = 0, m = 0;                // cell of the working grid
};

// Flows through the four sides of each linked cell, added to the accumulators of the working
// cell's link sides.
template <class T>
void half_step_part_e(std::span<const LinkPair<T>> pairs, const LinkedSides<T>& s, const WorkingLinkSides& w,
                      const std::array<GridView<T>, 2>& accumulator, T divisor,
                      const SideDepthRule<T>& rule) {
  // Flow through the side between (l, k) and its neighbour (ln, kn); side element (sl, sk).
  auto flow = [&](int dir, int l, int k, int ln, int kn, int sl, int sk) -> T {
    if (!is_set(s.cell_flag(ln, kn)) || !is_set(s.side_flag[dir](sl, sk))) return T(0);
    T depth = side_depth(s.level(l, k), s.level(ln, kn), s.bed_depth[dir](sl, sk), rule);
    T width = dir == 0 ? s.cell_dy : s.cell_dx;
    if (!s.width_factors_off) {
      depth = std::min(depth, s.limiting_depth[dir](sl, sk));
      width *= s.width_factor[dir](sl, sk);
    }
    return s.velocity[dir](sl, sk) * depth * width / divisor;
  };
  for (const LinkPair<T>& e : pairs) {
    const int l = e.linked_l, k = e.linked_k;
    const T p = flow(0, l, k, l, k - 1, l, k - 1);
    const T q = flow(0, l, k, l, k + 1, l, k);
    const T r = flow(1, l, k, l - 1, k, l - 1, k);
    const T sflow = flow(1, l, k, l + 1, k, l, k);
    const int n = e.n, m = e.m;
    const bool mm = is_set(w.toward_m_minus(n, m)), mp = is_set(w.toward_m_plus(n, m));
    const bool nm = is_set(w.toward_n_minus(n, m)), np = is_set(w.toward_n_plus(n, m));
    if (mm) {
      accumulator[0](n, m - 1) += p;
    } else if (mp) {
      accumulator[0](n, m) += q;
    }
    if (mm || mp) {
      if (np)
        accumulator[1](n, m) += sflow;
      else if (nm)
        accumulator[1](n - 1, m) += r;
    } else if (nm) {
      accumulator[1](n - 1, m) += r;
    } else if (np) {
      accumulator[1](n, m) += sflow;
    }
  }
}

}  // namespace kivran::geometry_control
