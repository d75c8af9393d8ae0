// Interpolation of corner values in triangles: the line from C3 through P meets C1C2 at Q;
// the value at Q is interpolated along C1C2, the value at P along C3Q.

#include <algorithm>
#include <cmath>

#include "gis/geom_mod.h"

namespace kivran::gis {

namespace {

real length(real ax, real ay, real bx, real by) {
  const real dx = bx - ax, dy = by - ay;
  return std::sqrt(dx * dx + dy * dy);
}

// Steps 4 and 5 shared by every member, with the member's distance.
template <class Dist>
real value_through_q(real px, real py, const real* x, const real* y, const real* z, real qx, real qy,
                     Dist dist) {
  // Distances carry no sign, so the fractions hold while Q lies on C2's side of C1 and P on Q's
  // side of C3, as for P inside the triangle. With z = {0, 8, 20}, Q a quarter of the way along
  // C1C2 gives zq = 2, and P halfway from C3 to Q gives 20 + (2 - 20) * 0.5 = 11.
  const real l = dist(x[0], y[0], x[1], y[1]);
  const real zq =
      l < real(1e-6) ? z[0] + real(0.5) * (z[1] - z[0]) : z[0] + (z[1] - z[0]) * dist(qx, qy, x[0], y[0]) / l;
  const real a = dist(qx, qy, x[2], y[2]);
  return a < real(1e-6) ? z[2] + real(0.5) * (zq - z[2]) : z[2] + (zq - z[2]) * dist(px, py, x[2], y[2]) / a;
}

// Corners on one line (a triangle of no area): no Q exists, so the value is taken along
// that line, linear between the corners that bracket P's projection and held
// at the end values beyond them.
real value_on_collinear_corners(real px, real py, const real* x, const real* y, const real* z) {
  // The longest side serves as the axis, so the third corner projects between its ends.
  int a = 0, b = 1;
  real best = length(x[0], y[0], x[1], y[1]);
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (const real d = length(x[i], y[i], x[j], y[j]); d > best) {
        best = d;
        a = i;
        b = j;
      }
  // The negated test also catches a NaN length; coincident corners and an overflowed length give
  // no direction either, so the mean is returned.
  if (!(best > 0) || !std::isfinite(best)) return (z[0] + z[1] + z[2]) / 3;
  const real ux = (x[b] - x[a]) / best, uy = (y[b] - y[a]) / best;
  real t[3];
  int order[3] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) t[i] = (x[i] - x[a]) * ux + (y[i] - y[a]) * uy;
  std::sort(order, order + 3, [&](int i, int j) { return t[i] < t[j]; });
  const real tp = (px - x[a]) * ux + (py - y[a]) * uy;
  if (!(tp > t[order[0]])) return z[order[0]];
  if (!(tp < t[order[2]])) return z[order[2]];
  // Corners at t = {0, 10, 4} with z = {1, 3, 9} sort to 0, 4, 10; tp = 7 falls in the upper span
  // and gives 9 + (3 - 9) * 3 / 6 = 6.
  const int lo = tp <= t[order[1]] ? order[0] : order[1];
  const int hi = tp <= t[order[1]] ? order[1] : order[2];
  const real span = t[hi] - t[lo];
  if (!(span > 0)) return z[lo];
  return z[lo] + (z[hi] - z[lo]) * (tp - t[lo]) / span;
}

// Cmp decides when two x values or two slopes count as equal, which keeps tiny differences out of
// the divisors. A value is written on each path, with no failure result.
template <int (*Cmp)(real, real)>
void interpolate_tolerant(real px, real py, const real* x, const real* y, const real* z, real& value) {
  const bool edge_vertical = Cmp(x[0], x[1]) == 0;
  const bool ray_vertical = Cmp(px, x[2]) == 0;
  real qx, qy;
  if (edge_vertical) {
    if (!ray_vertical) {
      qx = x[0];
      qy = y[2] + (py - y[2]) / (px - x[2]) * (x[0] - x[2]);
    } else {
      // In a triangle with area and a vertical C1C2, an inside point shares C3's x only at C3,
      // where its distance from C3 is about zero and z[2] results whichever edge point stands for
      // Q.
      qx = x[0];
      qy = y[0];
    }
  } else {
    const real v = (y[1] - y[0]) / (x[1] - x[0]);
    if (!ray_vertical) {
      const real s = (py - y[2]) / (px - x[2]);
      if (Cmp(s, v) == 0) {  // the ray runs along the edge: no crossing point
        value = value_on_collinear_corners(px, py, x, y, z);
        return;
      }
      // Equating the two line equations gives this x. For C1 (0,0), C2 (4,0), C3 (2,4) and P
      // (1.5,2), s = 4 and v = 0, so Q = (1,0).
      qx = (s * x[2] - y[2] + y[0] - v * x[0]) / (s - v);
      qy = y[2] + s * (qx - x[2]);
    } else {
      qx = x[2];
      qy = y[0] + v * (x[2] - x[0]);
    }
  }
  const real r = value_through_q(px, py, x, y, z, qx, qy, length);
  value = std::isfinite(r) ? r : value_on_collinear_corners(px, py, x, y, z);
}

}  // namespace

void interpolate_in_triangle(real px, real py, const real* x, const real* y, const real* z, real& value) {
  interpolate_tolerant<compare_real>(px, py, x, y, z, value);
}

void interpolate_in_triangle_b(real px, real py, const real* x, const real* y, const real* z, real& value) {
  interpolate_tolerant<compare_real_loose>(px, py, x, y, z, value);
}

// Compares without tolerance and reports a missing Q as false with kNoValue, where the tolerant
// variants fall back to the collinear value.
bool interpolate_in_triangle_exact(real px, real py, const real* x, const real* y, const real* z,
                                   real& value) {
  real qx, qy;
  if (x[0] != x[1]) {
    const real l = (y[1] - y[0]) / (x[1] - x[0]);
    if (px != x[2]) {
      const real h = (py - y[2]) / (px - x[2]);
      if (l == h) {
        value = kNoValue;
        return false;
      }
      qx = (y[0] - y[2] - l * x[0] + h * x[2]) / (h - l);
      qy = y[2] + h * (qx - x[2]);
    } else {
      qx = x[2];
      qy = y[0] + l * (x[2] - x[0]);
    }
  } else if (px != x[2]) {
    qx = x[0];
    qy = y[2] + (py - y[2]) / (px - x[2]) * (x[0] - x[2]);
  } else {
    value = kNoValue;
    return false;
  }
  value = value_through_q(px, py, x, y, z, qx, qy, geom_distance);
  return true;
}

// xmin is the smallest corner x, since the inside test casts its ray left from P to xmin - 10.
// When n is neither 3 nor 4, or P is outside a single triangle, value is left untouched.
bool interpolate_in_tri_or_quad(real px, real py, const real* x, const real* y, const real* z, int n,
                                real xmin, real& value) {
  static constexpr int kRingEnd[1] = {4};
  real rx[5], ry[5], tx[3], ty[3], tz[3];
  auto triangle = [&](int a, int b, int c) {
    const int idx[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      tx[k] = x[idx[k]];
      ty[k] = y[idx[k]];
      tz[k] = z[idx[k]];
    }
    // Stored as a one-part region: elements 1 to 4 close the ring and the fifth repeats the second
    // corner.
    for (int k = 0; k < 5; ++k) {
      rx[k] = tx[k % 3];
      ry[k] = ty[k % 3];
    }
    return inside_polygon_2(px, py, rx, ry, 5, xmin, kRingEnd, 1);
  };
  if (n == 3) {
    if (!triangle(0, 1, 2)) return false;
    return interpolate_in_triangle_exact(px, py, tx, ty, tz, value);
  }
  if (n != 4) return false;
  // Each triple leaves out one corner, so both diagonals are used and a point inside a convex quad
  // normally falls in two triangles, whose values are averaged. On the unit square with z = {0, 0,
  // 0, 4}, P (0.25,0.5) gets 1 and 2, hence 1.5.
  static constexpr int kOthers[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  real sum = 0;
  int count = 0;
  for (const auto& t : kOthers) {
    real v;
    if (triangle(t[0], t[1], t[2]) && interpolate_in_triangle_exact(px, py, tx, ty, tz, v)) {
      sum += v;
      ++count;
    }
  }
  if (count == 0) {
    value = kNoValue;
    return false;
  }
  value = sum / count;
  return true;
}

}  // namespace kivran::gis
