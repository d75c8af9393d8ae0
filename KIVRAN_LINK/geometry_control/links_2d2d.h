#pragma once
// 2D/2D link routines of the classic half step: levels handed along a link line to the
// linked grid, and flows through the sides of linked cells gathered into the working grid.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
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

// One domain's side of a cell exchange: its flags, velocities, bed depths, limiting depths
// and width factors by direction ([0] sides along the second axis: (n, m) is the side toward
// m+1; [1] sides along the first: (n, m) is the side toward n+1).
template <class T>
struct DomainSides {
  GridView<std::int32_t> cell_flag;
  std::array<GridView<std::int32_t>, 2> side_flag;
  std::array<GridView<T>, 2> velocity, bed_depth, limiting_depth, width_factor;
  GridView<T> level;
  T cell_dx = T(1), cell_dy = T(1);
  bool width_factors_off = false;
};

template <class T>
using LinkedSides = DomainSides<T>;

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

// The four sides of a cell, in the order the link routines test them.
enum class CellSide { m_minus = 0, m_plus = 1, n_minus = 2, n_plus = 3 };
inline constexpr std::array<CellSide, 4> kCellSides{CellSide::m_minus, CellSide::m_plus, CellSide::n_minus,
                                                    CellSide::n_plus};

// Where a side of cell (n, m) lives: its direction, its element in the side grids of that
// direction, and the neighbour cell across it.
struct SideRef {
  int dir = 0;
  int side_n = 0, side_m = 0;
  int across_n = 0, across_m = 0;
};

inline SideRef side_ref(int n, int m, CellSide side) {
  switch (side) {
    case CellSide::m_minus: return {0, n, m - 1, n, m - 1};
    case CellSide::m_plus: return {0, n, m, n, m + 1};
    case CellSide::n_minus: return {1, n - 1, m, n - 1, m};
    case CellSide::n_plus: break;
  }
  return {1, n, m, n + 1, m};
}

// The cell `steps` cells away from (n, m) across the given side.
inline std::array<int, 2> cell_beyond(int n, int m, CellSide side, int steps) {
  switch (side) {
    case CellSide::m_minus: return {n, m - steps};
    case CellSide::m_plus: return {n, m + steps};
    case CellSide::n_minus: return {n - steps, m};
    case CellSide::n_plus: break;
  }
  return {n + steps, m};
}

inline bool is_link_side(const WorkingLinkSides& w, int n, int m, CellSide side) {
  switch (side) {
    case CellSide::m_minus: return is_set(w.toward_m_minus(n, m));
    case CellSide::m_plus: return is_set(w.toward_m_plus(n, m));
    case CellSide::n_minus: return is_set(w.toward_n_minus(n, m));
    case CellSide::n_plus: break;
  }
  return is_set(w.toward_n_plus(n, m));
}

// Whether the side's element and the cell across it lie inside the grids of a domain; a side
// on the edge of the grid is treated as closed.
template <class T>
bool side_inside(const GridView<T>& side_grid, const SideRef& r, int nx, int ny) {
  return side_grid.contains(r.side_n, r.side_m) && r.across_n >= 1 && r.across_n <= nx && r.across_m >= 1 &&
         r.across_m <= ny;
}

template <class T>
T value_or_zero(const GridView<T>& g, int n, int m) {
  return g.contains(n, m) ? g(n, m) : T(0);
}

// Depth and width of a side of (n, m): the side depth rule on the levels of the cell and its
// neighbour, limited to the side's limiting depth and narrowed by its width factor unless
// width factors are off.
template <class T>
std::array<T, 2> side_depth_and_width(const DomainSides<T>& s, int n, int m, const SideRef& r,
                                      const SideDepthRule<T>& rule) {
  T depth = side_depth(s.level(n, m), s.level(r.across_n, r.across_m), s.bed_depth[r.dir](r.side_n, r.side_m), rule);
  T width = r.dir == 0 ? s.cell_dy : s.cell_dx;
  if (!s.width_factors_off) {
    depth = std::min(depth, s.limiting_depth[r.dir](r.side_n, r.side_m));
    width *= s.width_factor[r.dir](r.side_n, r.side_m);
  }
  return {depth, width};
}

// Per-element values a link carries from one routine of the half step to the next.
template <class T>
struct LinkElementValues {
  T level_change = T(0);
  T accumulated_level = T(0);
  T boundary_value = T(0);
  T correction = T(0);
  T second_estimate = T(0);  // handed in by the caller, averaged with the correction
};

// Grids of the working domain that take the link's level change.
template <class T>
struct LinkLevelGrids {
  GridView<std::int32_t> masked;  // cells masked out of the exchange
  GridView<T> link_level;         // level of the cell as the link sees it
  GridView<T> source;             // depth per unit time added to the cell
};

// Level change of each linked working cell from the flows through its link sides and the
// flows gathered from the linked grid; a cell with no link side takes the gathered flow
// as a source instead. The gathered flows are used up.
template <class T>
void half_step_part_f(std::span<const LinkPair<T>> pairs, std::span<LinkElementValues<T>> values,
                      const DomainSides<T>& s, const WorkingLinkSides& w,
                      const std::array<GridView<T>, 2>& accumulator, const LinkLevelGrids<T>& g, T half_step,
                      const SideDepthRule<T>& rule) {
  const T area = s.cell_dx * s.cell_dy;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const int n = pairs[k].n, m = pairs[k].m;
    if (is_set(g.masked(n, m))) continue;
    std::array<T, 4> q{};
    bool any = false;
    for (CellSide side : kCellSides) {
      if (!is_link_side(w, n, m, side)) continue;
      any = true;
      const SideRef r = side_ref(n, m, side);
      if (!side_inside(s.side_flag[r.dir], r, s.level.nx, s.level.ny) || !is_set(s.side_flag[r.dir](r.side_n, r.side_m)))
        continue;
      const auto [depth, width] = side_depth_and_width(s, n, m, r, rule);
      q[static_cast<std::size_t>(side)] = s.velocity[r.dir](r.side_n, r.side_m) * depth * width;
    }
    const GridView<T>& b = accumulator[0];
    const GridView<T>& c = accumulator[1];
    if (!any) {
      g.source(n, m) += b(n, m) / area;
      continue;
    }
    const T g_flow = q[0], m_flow = q[1], q_flow = q[2], r_flow = q[3];
    const T dh = (g_flow - value_or_zero(b, n, m - 1) + b(n, m) - value_or_zero(c, n - 1, m) + c(n, m) - m_flow + q_flow - r_flow) / s.cell_dx /
                 s.cell_dy * half_step;
    LinkElementValues<T>& v = values[k];
    v.level_change = dh;
    v.accumulated_level += dh;
    g.link_level(n, m) = v.accumulated_level;
  }
  accumulator[0].fill(T(0));
  accumulator[1].fill(T(0));
}

// Grids of the working domain's link sides that the boundary level step reads and writes.
template <class T>
struct LinkBoundaryGrids {
  GridView<std::int32_t> linked_excluded;   // linked grid: cells left out of the link
  GridView<T> linked_level;                 // linked grid: cell levels
  std::array<GridView<T>, 2> side_bound;    // working grid: negated lowest side level, by direction
  std::array<GridView<T>, 2> flux;          // working grid: side flux accumulators, by direction
  std::array<GridView<T>, 2> friction_work; // working grid: friction work, by direction
  std::array<GridView<T>, 2> side_level;    // working grid: side levels written here
};

// Boundary levels on the working cells' link sides: the level of the linked cell one working
// cell away across the side, with a velocity-head correction from the difference between the
// gathered and the local side flow, averaged with the caller's second estimate and never
// below the side's own lowest level.
template <class T>
void half_step_part_d(std::span<const LinkPair<T>> pairs, std::span<LinkElementValues<T>> values,
                      const DomainSides<T>& s, const WorkingLinkSides& w, const LinkBoundaryGrids<T>& g, T r,
                      T half_step, const SideDepthRule<T>& rule) {
  const int steps = link_ratio(r);
  // A linked cell outside the linked grid counts as left out of the link.
  auto excluded = [&](int l, int k) { return !g.linked_excluded.contains(l, k) || is_set(g.linked_excluded(l, k)); };
  for (std::size_t e = 0; e < pairs.size(); ++e) {
    const LinkPair<T>& p = pairs[e];
    if (excluded(p.linked_l, p.linked_k)) continue;
    for (CellSide side : kCellSides) {
      if (!is_link_side(w, p.n, p.m, side)) continue;
      const auto [l, k] = cell_beyond(p.linked_l, p.linked_k, side, steps);
      const SideRef sr = side_ref(p.n, p.m, side);
      if (!g.side_bound[sr.dir].contains(sr.side_n, sr.side_m)) continue;
      values[e].boundary_value = excluded(l, k) ? -g.side_bound[sr.dir](sr.side_n, sr.side_m) : g.linked_level(l, k);
    }
  }
  const T scale = T(1.5) / s.cell_dx / s.cell_dy * half_step;
  for (std::size_t e = 0; e < pairs.size(); ++e) {
    const LinkPair<T>& p = pairs[e];
    if (excluded(p.linked_l, p.linked_k)) {
      values[e].correction = T(0);
      continue;
    }
    T sum = T(0);
    for (CellSide side : kCellSides) {
      if (!is_link_side(w, p.n, p.m, side)) continue;
      const SideRef sr = side_ref(p.n, p.m, side);
      const auto [l, k] = cell_beyond(p.linked_l, p.linked_k, side, steps);
      if (excluded(l, k) || !side_inside(s.side_flag[sr.dir], sr, s.level.nx, s.level.ny) ||
          !is_set(s.side_flag[sr.dir](sr.side_n, sr.side_m)))
        continue;
      const auto [depth, width] = side_depth_and_width(s, p.n, p.m, sr, rule);
      const T qs = g.flux[sr.dir](sr.side_n, sr.side_m);
      const T us = s.velocity[sr.dir](sr.side_n, sr.side_m);
      const T local = us * depth * width;
      switch (side) {
        case CellSide::m_minus:
        case CellSide::n_minus: sum += (qs - local) * scale; break;
        case CellSide::m_plus: sum += (local - qs) * scale; break;
        case CellSide::n_plus:
          // Only a flow that keeps its direction through the side is corrected.
          if ((qs > T(0) && us > T(0)) || (qs < T(0) && us < T(0))) sum += (local - qs) * scale;
          break;
      }
    }
    values[e].correction = sum;
    for (CellSide side : kCellSides) {
      if (!is_link_side(w, p.n, p.m, side)) continue;
      const SideRef sr = side_ref(p.n, p.m, side);
      if (!g.flux[sr.dir].contains(sr.side_n, sr.side_m)) continue;
      g.flux[sr.dir](sr.side_n, sr.side_m) = T(0);
      g.friction_work[sr.dir](sr.side_n, sr.side_m) = T(0);
    }
  }
  for (LinkElementValues<T>& v : values) {
    const T mean = (v.correction + v.second_estimate) / T(2);
    v.correction = mean;
    v.second_estimate = mean;
  }
  for (std::size_t e = 0; e < pairs.size(); ++e) {
    const LinkPair<T>& p = pairs[e];
    if (excluded(p.linked_l, p.linked_k)) continue;
    for (CellSide side : kCellSides) {
      if (!is_link_side(w, p.n, p.m, side)) continue;
      const SideRef sr = side_ref(p.n, p.m, side);
      if (!g.side_level[sr.dir].contains(sr.side_n, sr.side_m)) continue;
      g.side_level[sr.dir](sr.side_n, sr.side_m) =
          std::max(values[e].boundary_value + values[e].correction, -g.side_bound[sr.dir](sr.side_n, sr.side_m));
    }
  }
}

// The working domain's side flows and depths handed to the linked grid.
template <class T>
struct LinkHandOverGrids {
  std::array<GridView<std::int32_t>, 2> open_a, open_b;  // working grid: both must be set, by direction
  std::array<GridView<T>, 2> flow;                       // working grid: side flow values
  std::array<GridView<T>, 2> bed_depth;                  // working grid: side bed depths
  GridView<T> level;                                     // working grid: cell levels
  std::array<GridView<T>, 2> linked_flow, linked_depth;  // linked grid: written here
};

inline constexpr double kClosedSideDepth = 0.0001;

// Copies each linked working cell's side flows and depths to the matching sides of its
// linked cell; a closed side hands over no flow and a token depth.
template <class T>
void half_step_part_g(std::span<const LinkPair<T>> pairs, const LinkHandOverGrids<T>& g,
                      const SideDepthRule<T>& rule) {
  for (const LinkPair<T>& p : pairs) {
    for (CellSide side : {CellSide::n_minus, CellSide::n_plus, CellSide::m_minus, CellSide::m_plus}) {
      const SideRef w = side_ref(p.n, p.m, side);
      const SideRef l = side_ref(p.linked_l, p.linked_k, side);
      if (!g.linked_flow[l.dir].contains(l.side_n, l.side_m)) continue;
      T flow = T(0), depth = T(kClosedSideDepth);
      if (side_inside(g.open_a[w.dir], w, g.level.nx, g.level.ny) && is_set(g.open_a[w.dir](w.side_n, w.side_m)) &&
          is_set(g.open_b[w.dir](w.side_n, w.side_m))) {
        flow = g.flow[w.dir](w.side_n, w.side_m);
        depth = side_depth(g.level(p.n, p.m), g.level(w.across_n, w.across_m), g.bed_depth[w.dir](w.side_n, w.side_m),
                           rule);
      }
      g.linked_flow[l.dir](l.side_n, l.side_m) = flow;
      g.linked_depth[l.dir](l.side_n, l.side_m) = depth;
    }
  }
}

// What a sweep of the classic half step knows about its domain's links.
struct LinkSweepState {
  bool has_link_elements = false;
  bool takes_part_in_links = false;
  bool link_copy_switch = false;  // run-wide: copy levels in place of the exchange
};

// The link routines a sweep runs, bound to its grids; an empty step is skipped.
struct LinkSweepSteps {
  std::function<void()> part_c, masked_copy, part_f, part_d, part_g, part_e;
};

// Before the row solution: levels along the link lines, then the copy or the exchange.
void link_steps_before_rows(const LinkSweepState& state, const LinkSweepSteps& steps);
// After wetting and drying, infiltration and the row solution: hand the flows over.
void link_steps_after_rows(const LinkSweepState& state, const LinkSweepSteps& steps);

}  // namespace kivran::geometry_control
