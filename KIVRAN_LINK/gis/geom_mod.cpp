// Geometry primitives, tolerant comparisons, segment intersection and polyline crossings.

#include "gis/geom_mod.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "gis/geom_detail.h"

namespace kivran::gis {

using detail::part_start;

// Callers count on this not returning: after a failed intersection, for example, Segment::point_on
// would otherwise hand back coordinates that were never set.
void geom_fatal(std::string_view text) {
  core::console_line(text);
  core::radez_exits();
}

// The contact text goes between the two parts with nothing added, so a prefix has to end in its
// own blank.
void geom_fatal_contact(std::string_view prefix, std::string_view suffix) {
  std::string text(prefix);
  text += core::kSupportContact;
  text += suffix;
  geom_fatal(text);
}

// ---------------------------------------------------------------------------------------
// Distances

namespace {

// Tests the two components rather than the length, which spares the square root; both must be
// strictly below the limit.
bool degenerate(real dx, real dy, double limit) { return std::fabs(dx) < limit && std::fabs(dy) < limit; }

// Signed distance from the first point to the foot of the perpendicular, not limited to the
// segment. On (0,0)-(10,0) the point (3,4) gives 3 and (-2,4) gives -2. A degenerate line has no
// direction, so the plain distance to its first point is returned.
real along(real x1, real y1, real x2, real y2, real px, real py, double limit) {
  const real dx = x2 - x1, dy = y2 - y1;
  if (degenerate(dx, dy, limit)) return geom_distance(x1, y1, px, py);
  return ((px - x1) * dx + (py - y1) * dy) / std::sqrt(dx * dx + dy * dy);
}

// Unsigned distance to the unbounded line: for (0,0)-(10,0) both (3,4) and (15,4) give 4, although
// the second lies beyond the end.
real to_line(real x1, real y1, real x2, real y2, real px, real py, double limit) {
  const real dx = x2 - x1, dy = y2 - y1;
  if (degenerate(dx, dy, limit)) return geom_distance(x1, y1, px, py);
  return std::fabs(x2 * y1 - y2 * x1 + dy * px - dx * py) / std::sqrt(dx * dx + dy * dy);
}

void project(real x1, real y1, real x2, real y2, real px, real py, real& xf, real& yf, double limit) {
  const real dx = x2 - x1, dy = y2 - y1;
  if (degenerate(dx, dy, limit)) {
    xf = x1;
    yf = y1;
    return;
  }
  const real len = std::sqrt(dx * dx + dy * dy);
  // t is a length, not a fraction, hence the second division by len below. For (0,0)-(10,0) and
  // the point (3,4), t = 30 / 10 = 3 and the foot is (3,0). It may fall outside the segment.
  const real t = ((px - x1) * dx + (py - y1) * dy) / len;
  xf = x1 + t * dx / len;
  yf = y1 + t * dy / len;
}

}  // namespace

real geom_distance(real x1, real y1, real x2, real y2) {
  const real dx = x2 - x1, dy = y2 - y1;
  // Distances between nearly equal points become exactly 0 rather than a tiny remainder.
  if (degenerate(dx, dy, kZeroDistance)) return 0;
  return std::sqrt(dx * dx + dy * dy);
}

real vector_length(real a, real b) {
  if (std::fabs(a) <= kZeroDistance && std::fabs(b) <= kZeroDistance) return 0;
  return std::sqrt(a * a + b * b);
}

float vector_length_sp(float a, float b) {
  // Has its own single-precision limit, and a component equal to the limit still counts as zero.
  if (std::fabs(a) <= 1e-6f && std::fabs(b) <= 1e-6f) return 0.0f;
  return std::sqrt(a * a + b * b);
}

real distance_along_line(real x1, real y1, real x2, real y2, real px, real py) {
  return along(x1, y1, x2, y2, px, py, kZeroDistance);
}
real distance_along_line_fine(real x1, real y1, real x2, real y2, real px, real py) {
  // Same calculation as distance_along_line; just the limit below which the line counts as a point
  // differs.
  return along(x1, y1, x2, y2, px, py, kFineDegenerate);
}
real distance_to_line(real x1, real y1, real x2, real y2, real px, real py) {
  return to_line(x1, y1, x2, y2, px, py, kZeroDistance);
}
real distance_to_line_fine(real x1, real y1, real x2, real y2, real px, real py) {
  return to_line(x1, y1, x2, y2, px, py, kFineDegenerate);
}
void project_point_on_line_coarse(real x1, real y1, real x2, real y2, real px, real py, real& xf, real& yf) {
  project(x1, y1, x2, y2, px, py, xf, yf, kZeroDistance);
}
void project_point_on_line(real x1, real y1, real x2, real y2, real px, real py, real& xf, real& yf) {
  project(x1, y1, x2, y2, px, py, xf, yf, kFineDegenerate);
}

void segment_midpoint(real x1, real y1, real x2, real y2, real& xm, real& ym) {
  // Goes half the length in the segment's direction: (0,0)-(6,8) has h = 5 and gives (3,4). Ends
  // too close for geom_distance give h = 0, hence the first point.
  const real a = std::atan2(y2 - y1, x2 - x1);
  const real h = real(0.5) * geom_distance(x1, y1, x2, y2);
  xm = x1 + std::cos(a) * h;
  ym = y1 + std::sin(a) * h;
}

// ---------------------------------------------------------------------------------------
// Angles, rotation, area

real angle_between_lines(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4) {
  // Only a line without length has no direction; a vertical line has one (atan2 takes it).
  const auto no_length = [](real dx, real dy) {
    return std::fabs(dx) < kZeroDistance && std::fabs(dy) < kZeroDistance;
  };
  // The result 0 is also what two lines of equal direction give, so callers cannot tell the cases
  // apart.
  if (no_length(x2 - x1, y2 - y1) || no_length(x4 - x3, y4 - y3)) return 0;
  constexpr double kDeg = 180.0 / 3.14159265358979323846;
  const double a1 = std::atan2(double(y2 - y1), double(x2 - x1)) * kDeg;
  const double a2 = std::atan2(double(y4 - y3), double(x4 - x3)) * kDeg;
  double d = std::fabs(a2 - a1);
  // Each direction lies between -180 and 180, so the raw difference can reach 360. Directions of
  // 170 and -170 differ by 340, which folds to 20. Direction matters: reversing one of two
  // parallel lines gives 180, not 0.
  if (d > 180.0) d = 360.0 - d;
  return static_cast<real>(d);
}

void rotate_points(const real* x, const real* y, int n, real x0, real y0, real theta, real* xr, real* yr) {
  if (n < 1) return;
  const real c = std::cos(theta), s = std::sin(theta);
  for (int i = 0; i < n; ++i) {
    // Both offsets are read before either result is stored, so the output arrays may be the input
    // arrays. Results stay relative to (x0, y0) and describe axes turned by theta radians: with a
    // quarter turn the offset (1,0) becomes (0,-1).
    const real dx = x[i] - x0, dy = y[i] - y0;
    xr[i] = c * dx + s * dy;
    yr[i] = c * dy - s * dx;
  }
}

real polygon_area(const real* x, const real* y, int n) {
  if (n < 1) return 0;
  real sum = 0;
  for (int i = 0; i < n; ++i) {
    // The last vertex joins back to the first, so the ring need not be closed; a repeated first
    // vertex adds zero.
    const int k = (i + 1 == n) ? 0 : i + 1;
    sum += (x[i] + x[k]) * (y[i] - y[k]);
  }
  // The sign of the sum depends on the vertex order, so it is dropped. The unit square (0,0),
  // (1,0), (1,1), (0,1) sums to -2 and has area 1.
  return real(0.5) * std::fabs(sum);
}

// ---------------------------------------------------------------------------------------
// Comparisons and orientation

namespace {

int compare_within(double a, double b, double tol) {
  const double d = a - b;
  if (std::fabs(d) <= tol) return 0;
  // A NaN difference fails both comparisons and comes out as -1.
  return d >= tol ? 1 : -1;
}

// Tolerance from the signed larger operand, with the absolute floor epsilon.
double relative_tol(double a, double b, double k) {
  const double m = std::max(a, b);
  // For 300 and 100 with k = 2 the tolerance is 600 epsilons; when the larger operand is between
  // -1 and 1 it is one epsilon, whatever k is.
  return std::fabs(m) > 1.0 ? kMachineEpsilon * std::fabs(k * m) : kMachineEpsilon;
}

}  // namespace

int compare_real(real a, real b) { return compare_within(a, b, relative_tol(a, b, 2.0)); }

// Three times as wide as compare_real once the larger operand exceeds 1 in size, and identical to
// it below that.
int compare_real_loose(real a, real b) { return compare_within(a, b, relative_tol(a, b, 6.0)); }

int compare_real_tol(real a, real b, const real* tol) {
  const double t =
      tol ? std::fabs(double(*tol)) : std::fabs(6.0 * kMachineEpsilon * std::max(double(a), double(b)));
  return compare_within(a, b, t);
}

bool same_point_tol(real x1, real y1, real x2, real y2, real tol) {
  // The strict comparison means a tolerance of 0 matches nothing, not even identical points.
  return std::fabs(x1 - x2) < tol && std::fabs(y1 - y2) < tol;
}

real cross_product(real x1, real y1, real x2, real y2, real x3, real y3) {
  // Positive when the third point lies left of the direction from first to second: (0,0), (1,0),
  // (0,1) gives 1. Zero means collinear.
  return (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
}

int side_of_line(real px, real py, real xa, real ya, real xb, real yb) {
  // Gives 1 for a point right of the direction a to b and -1 otherwise, so a point exactly on the
  // line counts as left.
  return ((xb - xa) * (py - ya) - (yb - ya) * (px - xa)) < 0 ? 1 : -1;
}

// ---------------------------------------------------------------------------------------
// Segment and line intersection

namespace {

struct LineParams {
  real d, na, nb;
};

LineParams line_params(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4) {
  // na / d is the position along the first line and nb / d along the second. For (0,0)-(4,0) and
  // (1,-1)-(1,1), d = 8, na = 2 and nb = 4, so they meet at 0.25 of the first and 0.5 of the
  // second. d is 0 for parallel lines.
  return {(y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1), (x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3),
          (x2 - x1) * (y1 - y3) - (x1 - x3) * (y2 - y1)};
}

int code_of(bool on1, bool on2) {
  if (on1 && on2) return kCrossOnBoth;
  if (on1) return kCrossOnFirst;
  if (on2) return kCrossOnSecond;
  return kCrossOnNeither;
}

template <int (*Cmp)(real, real)>
int cross_tolerant(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4) {
  const LineParams p = line_params(x1, y1, x2, y2, x3, y3, x4, y4);
  if (Cmp(p.d, 0) == 0) return (Cmp(p.na, 0) == 0 && Cmp(p.nb, 0) == 0) ? kLinesCoincide : kLinesParallel;
  const real ua = p.na / p.d, ub = p.nb / p.d;
  // The tolerance shifts both limits the same way: a crossing within tolerance of the start is
  // left out, and one slightly past the end is let in. A vertex shared by two consecutive segments
  // thus belongs to the one ending there.
  return code_of(Cmp(ua, 0) == 1 && Cmp(ua, 1) <= 0, Cmp(ub, 0) == 1 && Cmp(ub, 1) <= 0);
}

}  // namespace

int intersect_line_v2(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4) {
  const LineParams p = line_params(x1, y1, x2, y2, x3, y3, x4, y4);
  // The zero tests are exact, and they must precede the divisions below.
  if (p.d == 0) return (p.na == 0 && p.nb == 0) ? kLinesCoincide : kLinesParallel;
  const real ua = p.na / p.d, ub = p.nb / p.d;
  return code_of(ua > 0 && ua <= 1, ub > 0 && ub <= 1);
}

int segments_cross_tol(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4) {
  return cross_tolerant<compare_real>(x1, y1, x2, y2, x3, y3, x4, y4);
}

int segments_cross_tol_b(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4) {
  return cross_tolerant<compare_real_loose>(x1, y1, x2, y2, x3, y3, x4, y4);
}

bool segments_intersect(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4) {
  // Each segment's ends must lie on opposite sides of the other or on it, so touching counts.
  // Collinear points make all products zero and return true even with a gap between the segments,
  // which is why gridline_cells first excludes a segment lying on a centre line.
  return cross_product(x1, y1, x2, y2, x3, y3) * cross_product(x1, y1, x2, y2, x4, y4) <= 0 &&
         cross_product(x3, y3, x4, y4, x1, y1) * cross_product(x3, y3, x4, y4, x2, y2) <= 0;
}

bool cross_product_zero(real x1, real y1, real x2, real y2, real x3, real y3) {
  // a and b are the same quantity measured from the first and the second point. Rounding can leave
  // one slightly off zero, so a zero in either is enough.
  const real a = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
  const real b = (x2 - x1) * (y3 - y2) - (x3 - x2) * (y2 - y1);
  return a * b == 0;
}

bool segment_intersection_point(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4,
                                real& x, real& y) {
  // Vertical lines have no finite slope and are handled before the divisions. The lines are
  // treated as unbounded, and x and y stay untouched when the result is false.
  if (x1 == x2) {
    if (x3 == x4) return false;
    x = x1;
    y = y3 + (y4 - y3) / (x4 - x3) * (x1 - x3);
    return true;
  }
  if (x3 == x4) {
    x = x3;
    y = y1 + (y2 - y1) / (x2 - x1) * (x3 - x1);
    return true;
  }
  const real m1 = (y2 - y1) / (x2 - x1);
  const real m2 = (y4 - y3) / (x4 - x3);
  if (m1 == m2) return false;
  // Solves y1 + m1 * (x - x1) = y3 + m2 * (x - x3) for x. For (0,0)-(4,4) and (0,4)-(4,0), the
  // slopes are 1 and -1, xc = -4 / -2 = 2 and y = 2.
  const real xc = (y1 - y3 - m1 * x1 + m2 * x3) / (m2 - m1);
  x = xc;
  y = y3 + m2 * (xc - x3);
  return true;
}

bool segment_intersection_point_b(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4,
                                  real& x, real& y) {
  return segment_intersection_point(x1, y1, x2, y2, x3, y3, x4, y4, x, y);
}

real same_side(real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4) {
  const real c1 = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
  const real c2 = (x2 - x1) * (y4 - y2) - (y2 - y1) * (x4 - x2);
  // Positive when points 3 and 4 lie on the same side of the line through 1 and 2, negative when
  // on opposite sides, zero when either is on it.
  return c1 * c2;
}

// ---------------------------------------------------------------------------------------
// Polyline crossings

namespace {

// One tolerance decides every "same crossing" question of the count and of the insertion,
// so that both agree on how many points are added.
constexpr real kSameCrossing = real(1e-6);

bool near(real ax, real ay, real bx, real by) {
  return std::fabs(ax - bx) < kSameCrossing && std::fabs(ay - by) < kSameCrossing;
}

// Calls fn(x, y) for each crossing point (code 3 with a computable point) of segment
// (ax, ay)-(bx, by) with the line set, in part and segment order; fn returns false to stop.
template <class Fn>
bool scan_line_set(real ax, real ay, real bx, real by, const real* lx, const real* ly, const int* ends,
                   int n_parts, Fn&& fn) {
  for (int p = 1; p <= n_parts; ++p) {
    // ends holds the 1-based last vertex of a part, and q pairs vertex q with q + 1. Stopping one
    // before the end keeps parts from being joined, and a part with a single vertex yields no
    // segment.
    for (int q = part_start(ends, p); q <= ends[p - 1] - 1; ++q) {
      const real x3 = lx[q - 1], y3 = ly[q - 1], x4 = lx[q], y4 = ly[q];
      if (segments_cross_tol_b(ax, ay, bx, by, x3, y3, x4, y4) != kCrossOnBoth) continue;
      real cx, cy;
      // The crossing test uses a tolerance while this call compares slopes exactly, so nearly
      // parallel lines can pass one and fail the other.
      if (!segment_intersection_point(ax, ay, bx, by, x3, y3, x4, y4, cx, cy)) continue;
      if (!fn(cx, cy)) return false;
    }
  }
  return true;
}

}  // namespace

int count_polyline_crossings(const real* x, const real* y, int n, const real* lx, const real* ly,
                             const int* ends, int n_parts) {
  if (n <= 0) return 0;
  // The largest value stands for "no crossing yet"; no ordinary coordinate comes near it.
  real last_x = std::numeric_limits<real>::max(), last_y = last_x;
  int count = 0;
  for (int k = 1; k <= n - 1; ++k) {
    const real ax = x[k - 1], ay = y[k - 1], bx = x[k], by = y[k];
    scan_line_set(ax, ay, bx, by, lx, ly, ends, n_parts, [&](real cx, real cy) {
      if (near(cx, cy, last_x, last_y)) return true;
      // Remembered before the checks below, so a point that is not counted still suppresses an
      // immediate repeat.
      last_x = cx;
      last_y = cy;
      if (near(cx, cy, ax, ay)) return true;
      // The end vertex is left out for the final segment alone. A crossing on an inner vertex
      // counts once, at the segment ending there; the next segment then meets it as the last point
      // seen.
      if (k == n - 1 && near(cx, cy, bx, by)) return true;
      ++count;
      return true;
    });
  }
  return count;
}

int polyline_crossings(const real* x, const real* y, int n, const real* lx, const real* ly, const int* ends,
                       int n_parts, real* cross_x, real* cross_y, int list_capacity, int total, real* out_x,
                       real* out_y) {
  if (n <= 0 || total <= 0) return 0;
  // Takes no more vertices than the output holds; if they already fill it, nothing is inserted.
  int written = std::min(n, total);
  std::copy(x, x + written, out_x);
  std::copy(y, y + written, out_y);
  int listed = 0;
  bool full = written >= total;

  auto listed_already = [&](real cx, real cy) {
    for (int i = 0; i < listed; ++i)
      if (near(cx, cy, cross_x[i], cross_y[i])) return true;
    return false;
  };

  // An insertion splits segment k and shifts what follows, so the scan starts over from the first
  // segment. The list of known crossings keeps the same point from being inserted twice and brings
  // the loop to an end.
  bool restart = !full;
  while (restart) {
    restart = false;
    for (int k = 1; k < written && !restart && !full; ++k) {
      const real ax = out_x[k - 1], ay = out_y[k - 1], bx = out_x[k], by = out_y[k];
      scan_line_set(ax, ay, bx, by, lx, ly, ends, n_parts, [&](real cx, real cy) {
        // Compares with the ends of the input polyline, so the output arrays must not overlap the
        // input: insertions would move its last vertex.
        if (near(cx, cy, x[0], y[0]) || near(cx, cy, x[n - 1], y[n - 1]) || listed_already(cx, cy))
          return true;
        const bool at_start = near(cx, cy, ax, ay);
        if (listed < list_capacity) {
          cross_x[listed] = cx;
          cross_y[listed] = cy;
          ++listed;
        } else if (!at_start) {
          full = true;  // no room to remember it: stop rather than insert it again and again
          return false;
        }
        // The vertex is already there, so the crossing is listed but no point is added.
        if (at_start) return true;
        // Opens slot k by moving the tail up one, copying from the back so no value is overwritten
        // before it moves. With 4 vertices and k = 2, entries 2 and 3 go to 3 and 4. The full flag
        // guarantees the extra slot.
        std::copy_backward(out_x + k, out_x + written, out_x + written + 1);
        std::copy_backward(out_y + k, out_y + written, out_y + written + 1);
        out_x[k] = cx;
        out_y[k] = cy;
        ++written;
        if (written >= total)
          full = true;
        else
          restart = true;
        // Stops this scan because the segment ends it was given no longer match the changed
        // arrays.
        return false;
      });
    }
  }
  // Fills the unused tail with the last vertex, so all entries up to total are defined; the
  // returned number leaves this padding out.
  for (int i = written; i < total; ++i) {
    out_x[i] = out_x[written - 1];
    out_y[i] = out_y[written - 1];
  }
  return written;
}

}  // namespace kivran::gis
