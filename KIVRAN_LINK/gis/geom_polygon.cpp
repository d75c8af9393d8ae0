// Point-in-region tests: horizontal-ray crossing counts over multi-part regions.

#include <algorithm>
#include <cmath>

#include "gis/geom_detail.h"
#include "gis/geom_mod.h"

namespace kivran::gis {

using detail::for_fill_segments;
using detail::for_ray_segments;
using detail::part_start;

namespace {

constexpr std::string_view kBadPartsInside1 =
    "Invalid number of polygons in region sent to inside_polygon routine [1] - contact ";
constexpr std::string_view kBadPartsInside2 =
    "Invalid number of polygons in region sent to inside_polygon routine [2] - contact ";
constexpr std::string_view kBadPartsGrid4 =
    "Invalid number of polygons in region sent to grid_inside_polygon routine [4] - contact ";
constexpr std::string_view kBadPartsGrid5 =
    "Invalid number of polygons in region sent to grid_inside_polygon routine [5] - contact ";

// The y from which a ring arrives at its start vertex: the last y of the ring, walking back
// from its closing element, that is off the ray's line. Each ring is closed on itself, so a
// vertex on the ray at the start of a ring is judged by that ring's own sides, never by the
// previous ring's.
real arriving_y(const real* y, const int* ends, int part, real py) {
  const int s = part_start(ends, part);
  for (int i = ends[part - 1]; i >= s + 1; --i)
    if (y[i - 1] != py) return y[i - 1];
  return py;
}

bool on_segment_line(real xa, real ya, real xb, real yb, real px, real py) {
  return std::fabs((xa - xb) * (ya - py) - (ya - yb) * (xa - px)) < real(1e-6);
}

bool within_reach(real xa, real ya, real xb, real yb, real px, real py) {
  return geom_distance(xa, ya, px, py) <= geom_distance(xa, ya, xb, yb);
}

enum class EdgeRule {
  kNone,       // a point on the boundary is judged by the crossings alone
  kOnSegment,  // inside at once when on a used segment's line within its reach
  kAtVertex,   // ... and also on the line of the side before it (a vertex, or a straight run)
};

// The crossing test. With look_back, a vertex on the ray that starts a run of segments is
// judged by the last y of its own part off the ray (find_yl_8) unless the segment arriving
// at it was seen; without, by the side arriving at the ring's start.
bool ray_test(real px, real py, const real* x, const real* y, int n, real xmin, const int* ends, int n_parts,
              EdgeRule edge, bool look_back, std::string_view bad_parts) {
  int crossings = 0;
  real remembered = 0;
  int remembered_k = -1;  // none yet
  bool on_boundary = false;
  const real rx = xmin - 10;
  const bool ok = for_ray_segments(n, ends, n_parts, [&](int k, int part, bool first) {
    const real xa = x[k - 1], ya = y[k - 1], xb = x[k], yb = y[k];
    if (!look_back && first && part <= n_parts && ya == py) remembered = arriving_y(y, ends, part, py);
    if (edge != EdgeRule::kNone && on_segment_line(xa, ya, xb, yb, px, py) &&
        (edge == EdgeRule::kOnSegment || on_segment_line(x[k - 2], y[k - 2], xa, ya, px, py)) &&
        within_reach(xa, ya, xb, yb, px, py)) {
      on_boundary = true;
      return false;
    }
    if (ya == yb) return true;
    if (yb == py) {
      remembered = ya;
      remembered_k = k;
    } else if (ya == py && px >= xa) {
      real before = remembered;
      if (look_back && !in_same_part(remembered_k, k, ends, n_parts)) {
        before = find_yl_8(k, ends, n_parts, py, y, n);
        if (before == kNoValue) return true;
      }
      if ((before - py) * (yb - py) < 0) ++crossings;
    } else if (segments_intersect(px, py, rx, py, xa, ya, xb, yb)) {
      ++crossings;
    }
    return true;
  });
  if (on_boundary) return true;
  if (!ok) geom_fatal_contact(bad_parts);
  return (crossings % 2) != 0;
}

real min_x(const real* x, int n) {
  real m = x[0];
  for (int i = 1; i < n; ++i) m = std::fmin(m, x[i]);
  return m;
}

}  // namespace

bool inside_polygon(real px, real py, const real* x, const real* y, int n, real xmin, const int* ends,
                    int n_parts) {
  return ray_test(px, py, x, y, n, xmin, ends, n_parts, EdgeRule::kNone, false, kBadPartsInside1);
}

bool inside_polygon_2(real px, real py, const real* x, const real* y, int n, real xmin, const int* ends,
                      int n_parts) {
  return ray_test(px, py, x, y, n, xmin, ends, n_parts, EdgeRule::kNone, false, kBadPartsInside2);
}

bool inside_cell_ring(real px, real py, const real* x, const real* y, real xmin) {
  // All four sides of the six-element ring: a point right of the cell must not count.
  static constexpr int kRingEnd[1] = {5};
  return ray_test(px, py, x, y, 6, xmin, kRingEnd, 1, EdgeRule::kNone, false, kBadPartsInside1);
}

bool inside_polygon_on_edge(real px, real py, const real* x, const real* y, int n, real xmin, const int* ends,
                            int n_parts) {
  return ray_test(px, py, x, y, n, xmin, ends, n_parts, EdgeRule::kOnSegment, false, kBadPartsInside1);
}

bool in_same_part(int k1, int k2, const int* ends, int n_parts) {
  if (k1 == k2) return true;
  if (k1 < 0 || k2 < 0) return false;
  if (n_parts < 1) return true;  // no part holds either
  const int lo = std::min(k1, k2), hi = std::max(k1, k2);
  if (lo < ends[0] + 2) return hi < ends[0] + 2;
  for (int p = 1; p < n_parts; ++p) {
    if (ends[p - 1] + 2 <= lo && lo <= ends[p] + 1) return hi <= ends[p] + 1;
  }
  return true;
}

real find_yl_8(int k, const int* ends, int n_parts, real py, const real* y, int n) {
  int part = 0;
  if (n_parts < 1) {
    part = 0;
  } else if (k < ends[0] + 2) {
    part = 1;
  } else {
    for (int p = 1; p < n_parts; ++p)
      if (ends[p - 1] + 2 <= k && k <= ends[p] + 1) {
        part = p + 1;
        break;
      }
  }
  if (part == 0) geom_fatal_contact("Should not be here [find_yl_8 - ip = -1]. Please contact ");
  int first, last;
  if (n_parts == 1) {
    first = 1;
    last = n;
  } else if (part == 1) {
    first = 1;
    last = ends[0] + 1;
  } else {
    first = ends[part - 2] + 2;
    last = ends[part - 1] + 1;
  }
  last = std::min(last, n);  // never past the stored elements
  if (!(first < last)) geom_fatal_contact("Should not be here [find_yl_8 - ei >= si]. Please contact ");
  for (int i = last; i >= first; --i) {
    const double yi = y[i - 1];
    if (std::fabs(yi - py) > std::fabs(6.0 * kMachineEpsilon * std::max(double(py), yi))) return y[i - 1];
  }
  return kNoValue;
}

bool inside_polygon_yl(real px, real py, const real* x, const real* y, int n, real xmin, const int* ends,
                       int n_parts) {
  return ray_test(px, py, x, y, n, xmin, ends, n_parts, EdgeRule::kAtVertex, true, kBadPartsInside1);
}

namespace {

template <bool (*Test)(real, real, const real*, const real*, int, real, const int*, int)>
bool all_points_inside(int n, const real* x, const real* y, const int* ends, int n_parts, int m,
                       const real* u, const real* v) {
  if (m < 1) return true;
  const real xmin = min_x(x, n);
  for (int i = 0; i < m; ++i)
    if (!Test(u[i], v[i], x, y, n, xmin, ends, n_parts)) return false;
  return true;
}

void flag_points(int* flag, const real* u, const real* v, int m, int& count, const real* x, const real* y,
                 int n, const int* ends, int n_parts, std::string_view bad_parts) {
  count = 0;
  if (m < 1) return;
  real xmin = x[0], ymin = y[0];
  for (int i = 1; i < n; ++i) {
    xmin = std::fmin(xmin, x[i]);
    ymin = std::fmin(ymin, y[i]);
  }
  for (int i = 0; i < m; ++i) flag[i] = 0;
  const real ox = xmin - 1, oy = ymin - 1;
  for (int i = 0; i < m; ++i) {
    const real pu = u[i], pv = v[i];
    if (!(pv >= ymin && pu >= xmin)) continue;
    int crossings = 0;
    // "Below" and "left of" are judged as ratios from a point just outside the region's
    // lower-left corner, as the values were always judged.
    const real below_den = pv - oy, left_den = pu - ox;
    const bool ok = for_fill_segments(n, ends, n_parts, [&](int k) {
      const real xa = x[k - 1], ya = y[k - 1], xb = x[k], yb = y[k];
      const bool a_below = (ya - oy) / below_den < 1;
      const bool b_below = (yb - oy) / below_den < 1;
      if (a_below == b_below) return true;
      real xc;
      if (xa == xb) {
        xc = xa;
      } else {
        const real s = (yb - ya) / (xb - xa);
        xc = xa + (pv - ya) / s;
      }
      if ((xc - ox) / left_den < 1) ++crossings;
      return true;
    });
    if (!ok) geom_fatal_contact(bad_parts);
    if (crossings % 2 != 0) {
      flag[i] = 1;
      ++count;
    }
  }
}

}  // namespace

bool polygon_inside_polygon(int n, const real* x, const real* y, const int* ends, int n_parts, int m,
                            const real* u, const real* v) {
  return all_points_inside<inside_polygon>(n, x, y, ends, n_parts, m, u, v);
}

bool polygon_inside_polygon_2(int n, const real* x, const real* y, const int* ends, int n_parts, int m,
                              const real* u, const real* v) {
  return all_points_inside<inside_polygon_2>(n, x, y, ends, n_parts, m, u, v);
}

bool polygon_inside_polygon_yl(int n, const real* x, const real* y, const int* ends, int n_parts, int m,
                               const real* u, const real* v) {
  return all_points_inside<inside_polygon_yl>(n, x, y, ends, n_parts, m, u, v);
}

void points_inside_polygon(int* flag, const real* u, const real* v, int m, int& count, const real* x,
                           const real* y, int n, const int* ends, int n_parts) {
  flag_points(flag, u, v, m, count, x, y, n, ends, n_parts, kBadPartsGrid5);
}

void points_inside_polygon_b(int* flag, const real* u, const real* v, int m, int& count, const real* x,
                             const real* y, int n, const int* ends, int n_parts) {
  flag_points(flag, u, v, m, count, x, y, n, ends, n_parts, kBadPartsGrid4);
}

namespace {

bool convex_test(real px, real py, int k, const real* x, const real* y) {
  if (k <= 0) return false;
  auto side = [&](int i) {  // i is the 1-based start of the side
    return (x[i] - x[i - 1]) * (py - y[i - 1]) - (px - x[i - 1]) * (y[i] - y[i - 1]);
  };
  auto between = [&](int i) { return (x[i - 1] - px) * (x[i] - px) + (y[i - 1] - py) * (y[i] - py) <= 0; };
  const real g = side(1);
  if (std::fabs(g) < real(1e-6) && between(1)) return true;
  if (k == 1) return false;
  for (int i = 2; i <= k; ++i) {
    const real h = side(i);
    if (std::fabs(h) < real(1e-6) && between(i)) return true;
    if (h * g <= 0) return false;
  }
  return true;
}

}  // namespace

bool inside_convex_polygon(real px, real py, int k, const real* x, const real* y) {
  return convex_test(px, py, k, x, y);
}

bool inside_convex_polygon_l1(real px, real py, int k, const real* x, const real* y) {
  return convex_test(px, py, k, x, y);
}

}  // namespace kivran::gis
