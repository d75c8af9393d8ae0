/*
 * Turns a speed and a depth into a hazard number: a plain rating in z0, zuk0 and zuk2, and a whole
 * class number held in a real elsewhere. The classes come from threshold tests taken in order, the
 * first match returning, so moving a test can change results. z9 looks its point up in polygons,
 * zmbrc adds rows of sloping limits, and the UK functions share one rating and one category step.
 * Nothing is kept between calls; the one output besides the return value is the debris factor.
 */
#include "hazard_formulas.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace kivran::hazard {
namespace {

constexpr real R(double x) { return static_cast<real>(x); }

// Zero counts as dry, and so does a negative depth.
bool dry(real d) { return d <= R(0.0); }

// ---- Z9: the regions of the velocity-depth plane ----------------------------------------

struct Point {
  real v, d;
};
struct Edge {
  Point a, b;
};

// Corners are (speed, depth). The vertical sides are not listed, as a segment straight down at
// another speed cannot meet them. The outline reaches to -0.1 so that zero speed and shallow water
// lie inside it rather than on its border.
constexpr Edge kRegionA[] = {
    {{R(-0.1), R(1.0)}, {R(0.28), R(1.0)}}, {{R(0.28), R(1.0)}, {R(0.35), R(0.86)}},
    {{R(0.35), R(0.86)}, {R(0.42), R(0.7)}}, {{R(0.42), R(0.7)}, {R(0.6), R(0.5)}},
    {{R(0.6), R(0.5)}, {R(0.76), R(0.4)}},   {{R(0.76), R(0.4)}, {R(1.0), R(0.3)}},
    {{R(1.0), R(-0.1)}, {R(-0.1), R(-0.1)}},
};
// The lower boundary repeats region A's sloping corners in reverse; the two lists must keep the
// same numbers or a gap or overlap opens between the classes.
constexpr Edge kRegionB[] = {
    {{R(-0.1), R(1.5)}, {R(0.5), R(1.5)}},   {{R(0.5), R(1.5)}, {R(1.0), R(1.5)}},
    {{R(1.0), R(1.5)}, {R(1.13), R(1.35)}},  {{R(1.13), R(1.35)}, {R(1.28), R(1.19)}},
    {{R(1.28), R(1.19)}, {R(1.5), R(1.0)}},  {{R(1.5), R(-0.1)}, {R(1.0), R(-0.1)}},
    {{R(1.0), R(0.3)}, {R(0.76), R(0.4)}},   {{R(0.76), R(0.4)}, {R(0.6), R(0.5)}},
    {{R(0.6), R(0.5)}, {R(0.42), R(0.7)}},   {{R(0.42), R(0.7)}, {R(0.35), R(0.86)}},
    {{R(0.35), R(0.86)}, {R(0.28), R(1.0)}}, {{R(0.28), R(1.0)}, {R(-0.1), R(1.0)}},
};
constexpr Edge kRegionC[] = {
    {{R(-0.1), R(3.0)}, {R(0.5), R(3.0)}},   {{R(0.5), R(3.0)}, {R(1.0), R(3.0)}},
    {{R(1.0), R(3.0)}, {R(1.21), R(2.5)}},   {{R(1.21), R(2.5)}, {R(1.5), R(2.0)}},
    {{R(1.5), R(2.0)}, {R(2.0), R(1.5)}},    {{R(2.0), R(1.5)}, {R(2.5), R(1.22)}},
    {{R(2.5), R(1.22)}, {R(3.0), R(1.0)}},   {{R(3.0), R(-0.1)}, {R(1.5), R(-0.1)}},
    {{R(1.5), R(1.0)}, {R(1.28), R(1.19)}},  {{R(1.28), R(1.19)}, {R(1.13), R(1.35)}},
    {{R(1.13), R(1.35)}, {R(1.0), R(1.5)}},  {{R(1.0), R(1.5)}, {R(-0.1), R(1.5)}},
};

// Orientation of w against the line x -> y.
real orient(Point x, Point y, Point w) { return (y.v - x.v) * (w.d - x.d) - (y.d - x.d) * (w.v - x.v); }

// Crossings of the segment from p straight down to d = -10.1 with the region's edges, odd
// inside. An edge ending at p's speed does not count; the next edge, starting there, counts
// once when it leaves to the other side of that speed than the previous edge came from.
bool inside(std::span<const Edge> region, Point p) {
  // Every corner has a depth of -0.1 or more, so the segment ends below all regions.
  const Point r{p.v, R(-10.1)};
  real previous = R(0.0);
  int count = 0;
  // Edge order matters, because previous carries over from one edge to the next. For (0.5, 0.3) in
  // region A only the bottom edge is crossed, giving 1 and inside; from (0.5, 0.8) the sloping
  // edge near depth 0.61 is crossed as well, giving 2 and outside.
  for (const Edge& e : region) {
    if (p.v == e.b.v) {
      previous = e.a.v;
    } else if (p.v == e.a.v && p.d >= e.a.d) {
      if ((e.b.v - p.v) * (previous - p.v) < R(0.0)) ++count;
    } else if (orient(p, r, e.a) * orient(p, r, e.b) <= R(0.0) && orient(e.a, e.b, p) * orient(e.a, e.b, r) <= R(0.0)) {
      ++count;
    }
  }
  return count % 2 == 1;
}

// ---- ZMBRC: the rows of its third and fourth bands ---------------------------------------

struct BandRow {
  // v + slope * d = limit is the line from the previous row's corner to this row's (depth, speed).
  // The second row of kMbrc3 has 1.33 + 2.2667 * 0.75 = 3.03, and the first row's corner gives
  // 1.67 + 2.2667 * 0.6 = 3.03. A changed corner therefore needs new slopes and limits in its own
  // row and the next.
  real depth, speed, slope, limit;
};
constexpr BandRow kMbrc3[] = {
    {R(0.6), R(1.67), R(3.3000000000000016), R(3.650000000000001)},
    {R(0.75), R(1.33), R(2.2666666666666653), R(3.0299999999999994)},
    {R(1.2), R(0.83), R(1.1111111111111114), R(2.1633333333333336)},
    {R(1.5), R(0.67), R(0.533333333333333), R(1.4699999999999995)},
    {R(2.0), R(0.5), R(0.3400000000000001), R(1.1800000000000002)},
};
constexpr BandRow kMbrc4[] = {
    {R(1.25), R(2.0), R(2.0), R(4.5)},
    {R(1.5), R(1.67), R(1.3200000000000003), R(3.6500000000000004)},
    {R(2.0), R(1.25), R(0.8399999999999999), R(2.9299999999999997)},
    {R(2.25), R(1.11), R(0.5599999999999996), R(2.369999999999999)},
    {R(2.5), R(1.0), R(0.4400000000000004), R(2.100000000000001)},
};
bool any_row(std::span<const BandRow> rows, real v, real d) {
  for (const BandRow& r : rows)
    if (d <= r.depth && (v <= r.speed || v + r.slope * d <= r.limit)) return true;
  return false;
}

// Upper limits belong to the lower category. Only the third limit differs between callers: a
// rating of 2.2 is 3 with a limit of 2.5 and 4 with 2.0.
real uk_category(real rating, real third_band) {
  if (rating <= R(0.0)) return R(0);
  if (rating <= R(0.75)) return R(1);
  if (rating <= R(1.25)) return R(2);
  if (rating <= third_band) return R(3);
  return R(4);
}

}  // namespace

real z0(real v, real d) { return v * d; }

real z1(real v, real d) {
  if (dry(d)) return R(0);
  const real s = std::fabs(v);
  if (s > R(2.0) || d > R(1.0)) return R(3);
  const real x = s + R(3.33333) * d;
  if (x < R(2.66667)) return R(1);
  if (x > R(3.33333)) return R(3);
  return R(2);
}

// Tests run from the worst class down: speed 1.5 at depth 1.2 has a product of 1.8 and returns 4
// before the depth test could give 3.
real z2(real v, real d) {
  if (dry(d)) return R(0);
  const real s = std::fabs(v);
  if (s > R(2.0)) return R(5);
  if (s * d > R(1.0)) return R(4);
  if (d > R(1.0)) return R(3);
  if (s + R(3.3) * d > R(2.64)) return R(2);
  return R(1);
}

real z3(real v, real d) {
  if (dry(d)) return R(0);
  const real s = std::fabs(v);
  const real x = s * d;
  if (s > R(2.4)) return R(7);
  if (x > R(2.0)) return R(6);
  if (s > R(2.0) || x > R(1.0)) return R(5);
  if (d > R(2.0)) return R(4);
  if (d > R(1.0)) return R(3);
  if (s + R(3.3) * d > R(2.64)) return R(2);
  return R(1);
}

// Runs from the mildest class up, each box also cut by a sloping line. Speed 0.7 at depth 0.5 fits
// the second box, but 0.64 * 0.7 + 0.5 = 0.948 exceeds 0.82, so it becomes 3.
real z4(real v, real d) {
  if (dry(d)) return R(0);
  const real s = std::fabs(v);
  if (d <= R(0.3) && s <= R(0.38)) return R(1);
  if (d <= R(0.6) && s <= R(0.8) && R(0.64) * s + d <= R(0.82)) return R(2);
  if (d <= R(1.2) && s <= R(1.5) && R(0.69) * s + d <= R(1.38)) return R(3);
  return R(4);
}

real z5(real v, real d) {
  if (dry(d)) return R(0);
  const real s = std::fabs(v);
  if (d <= R(0.35) && s <= R(1.5) && s * d <= R(0.35)) return R(1);
  return R(2);
}

real z6(real v, real d) {
  if (dry(d)) return R(0);
  const real x = std::fabs(v) * d;
  if (d <= R(0.4) && x <= R(0.4)) return R(1);
  if (d <= R(0.8) && x <= R(0.8)) return R(2);
  return R(3);
}

// Speed 1 at depth 0.4 gives 3.67 on the first line, over 3.0, and 2.33 on the second, so class 2.
real z7(real v, real d) {
  if (dry(d)) return R(0);
  const real s = std::fabs(v);
  if (s <= R(2.0) && R(6.66667) * d + s <= R(3.0)) return R(1);
  if (s <= R(2.0) && R(3.33333) * d + s <= R(2.66667)) return R(2);
  if (s <= R(2.0) && d <= R(2.0) && s * d <= R(1.0)) return R(3);
  return R(4);
}

real z8(real v, real d) {
  if (dry(d)) return R(0);
  const real s = std::fabs(v);
  const real x = s * d;
  if (s <= R(0.5) && d <= R(0.3)) return R(1);
  if (s <= R(2.0) && R(4.0) * d + s <= R(3.2)) return R(2);
  if (s <= R(2.0) && d <= R(2.0) && x <= R(1.0)) return R(3);
  if (s <= R(2.5) && d <= R(2.5) && x <= R(2.5)) return R(4);
  return R(5);
}

// Classes start at 2, which dry ground shares with region A. A point in none of the regions is 5.
real z9(real v, real d) {
  if (dry(d)) return R(2);
  const Point p{v, d};
  if (inside(kRegionA, p)) return R(2);
  if (inside(kRegionB, p)) return R(3);
  if (inside(kRegionC, p)) return R(4);
  return R(5);
}

real zmw1(real v, real d) {
  if (dry(d)) return R(0);
  const real x = std::fabs(v) * d;
  if (x < R(0.2)) return R(1);
  if (x < R(0.4)) return R(2);
  if (x < R(0.6)) return R(3);
  if (x < R(0.84)) return R(4);
  return R(5);
}

// The depth must stay under the same number as the product: speed 0.5 at depth 0.5 has a product
// of 0.25, class 2 in zmw1 but 3 here.
real zmw2(real v, real d) {
  if (dry(d)) return R(0);
  const real x = std::fabs(v) * d;
  if (x < R(0.2) && d < R(0.2)) return R(1);
  if (x < R(0.4) && d < R(0.4)) return R(2);
  if (x < R(0.6) && d < R(0.6)) return R(3);
  if (x < R(0.84) && d < R(0.84)) return R(4);
  return R(5);
}

real zmw3(real v, real d) {
  if (dry(d)) return R(0);
  const real x = std::fabs(v) * d;
  if (x <= R(0.4) && d < R(0.4)) return R(1);
  if (x <= R(0.8) && d < R(0.8)) return R(2);
  return R(3);
}

// One exceeded limit is enough: speed 2 at depth 0.4 has a product of 0.8 and returns 4 although
// the depth alone would give 2.
real z24(real v, real d) {
  if (dry(d)) return R(0);
  const real y = v * d;
  if (d > R(4.0) || v > R(4.0) || y > R(4.0)) return R(6);
  if (d > R(2.0) || v > R(2.0) || y > R(1.0)) return R(5);
  if (d > R(1.2) || y > R(0.6)) return R(4);
  if (d > R(0.5)) return R(3);
  if (d > R(0.3) || y > R(0.3)) return R(2);
  return R(1);
}

real ztmr(real v, real d, std::int32_t k) {
  if (k != 100) return R(0);
  if (dry(d)) return R(1);
  // g as a 4-byte real, widened.
  const real g = static_cast<real>(9.81f);
  // Depth plus velocity head. At depth 0.2, speed 1 gives 0.251 and class 2, speed 2 gives 0.404
  // and class 3.
  const real e = d + v * v * R(0.5) / g;
  return e < R(0.3) ? R(2) : R(3);
}

real zmbrc(real v, real d) {
  if (dry(d)) return R(0);
  if (d <= R(0.3) && v <= R(0.5)) return R(1);
  if (d <= R(0.3) && v <= R(2.0)) return R(2);
  if (d <= R(0.8) && (v <= R(0.0) || v + R(4.0) * d <= R(3.2))) return R(2);
  if (d <= R(0.5) && v <= R(2.0)) return R(3);
  // Speed 1.4 at depth 0.7 passes on the second row: 1.4 + 2.2667 * 0.7 = 2.99, within 3.03.
  if (any_row(kMbrc3, v, d)) return R(3);
  if (d <= R(1.0) && v <= R(2.5)) return R(4);
  if (any_row(kMbrc4, v, d)) return R(4);
  return R(5);
}

real zqra(real v, real d) {
  if (dry(d)) return R(0);
  const real s = std::fabs(v);
  const real x = s * d;
  if (d < R(0.5) && s < R(1.5) && x < R(0.6)) return R(1);
  if (d < R(2.0) && s < R(2.0) && x < R(0.8)) return R(2);
  if (d < R(2.0) && s < R(2.0) && x < R(1.2)) return R(3);
  return R(4);
}

real zpa(real v, real d, real threshold) {
  if (d <= threshold) return R(0);
  const real s = std::fabs(v);
  const real x = s * d;
  if (x > R(1.2) || d > R(1.2) || s > R(3.0)) return R(4);
  if (x > R(0.8)) return R(3);
  if (x > R(0.6)) return R(2);
  return R(1);
}

// There is no class 2 here: the results are 0, 1, 3 and 4.
real zpc(real v, real d, real threshold) {
  if (d <= threshold) return R(0);
  const real s = std::fabs(v);
  const real x = s * d;
  if (x > R(0.6) || d > R(0.5) || s > R(3.0)) return R(4);
  if (x > R(0.4)) return R(3);
  return R(1);
}

// Speed plays no part; the argument keeps the signature in line with zpa and zpc.
real zpi(real /*v*/, real d, real threshold) { return d <= threshold ? R(0) : R(4); }

real z41(real v, real d) {
  if (dry(d)) return R(0);
  const real x = std::fabs(v) * d;
  if (d < R(0.5) && x < R(0.5)) return R(1);
  if (d < R(1.5) && x < R(1.5)) return R(2);
  return R(3);
}

real zgc1(real v, real d) {
  if (dry(d)) return R(0);
  const real s = std::fabs(v);
  const real x = s * d;
  if (d < R(0.3) && s < R(0.4) && x < R(0.25)) return R(1);
  if (d < R(0.6) && s < R(0.8) && x < R(0.4)) return R(2);
  if (d < R(1.2) && s < R(1.5) && x < R(0.6)) return R(3);
  return R(4);
}

real zpmh(real v, real d) {
  if (dry(d)) return R(0);
  const real s = std::fabs(v);
  const real x = s * d;
  if (d < R(0.4) && s < R(0.5) && x < R(0.2)) return R(1);
  if (d < R(0.8) && s < R(2.0) && x < R(0.5)) return R(2);
  if (d < R(1.8) && s < R(2.0) && x < R(1.5)) return R(3);
  // No depth limit applies here: depth 3 at speed 0.5 has a product of 1.5 and is 4.
  if (s < R(4.0) && x < R(2.5)) return R(4);
  return R(5);
}

real znz1(real v, real d) {
  if (dry(d)) return R(0);
  const real s = std::fabs(v);
  // Up to 0.1 deep the speed is ignored.
  if (d <= R(0.1)) return R(1);
  if (d < R(0.5) && s < R(1.0)) return R(2);
  if (d < R(1.0) && s < R(2.0) && d * s < R(1.0)) return R(3);
  return R(4);
}

// At speed 1 and depth 0.5, formula 1 gives 2.5 * 0.5 = 1.25. Formula 2 with land use 2 takes the
// factor 0.5 and gives 0.5 * 1.5 + 0.5 = 1.25 as well.
real uk_rating(real v, real d, std::int32_t formula, real& debris_factor, std::int32_t land_use) {
  if (formula == 1) return (R(1.5) + v) * d;
  if (formula != 2) {
    std::fputs("ERROR - Invalid UK Hazard Formula ID specified\n", stderr);
    std::exit(1);
  }
  // Debris factor by land use: fast and deep first, then the depth bands.
  static constexpr real kFactors[4][4] = {
      {R(0.5), R(0.0), R(0.0), R(0.5)},
      {R(1.0), R(0.0), R(0.5), R(1.0)},
      {R(1.0), R(0.0), R(1.0), R(1.0)},
      {R(1.0), R(0.5), R(1.0), R(1.0)},
  };
  // The caller's factor stands when land_use is outside 1 to 4.
  real df = debris_factor;
  if (land_use >= 1 && land_use <= 4) {
    const real* row = kFactors[land_use - 1];
    if (d > R(0.1) && v > R(2.0))
      df = row[0];
    else if (d <= R(0.25))
      df = row[1];
    else if (d <= R(0.75))
      df = row[2];
    else
      df = row[3];
    debris_factor = df;
  }
  return d * (R(0.5) + v) + df;
}

real zuk0(real v, real d, std::int32_t formula, real& debris_factor, std::int32_t land_use) {
  return uk_rating(v, d, formula, debris_factor, land_use);
}

real zuk1(real v, real d, std::int32_t formula, real& debris_factor, std::int32_t land_use) {
  return uk_category(uk_rating(v, d, formula, debris_factor, land_use), R(2.5));
}

real zuk2(real v, real d) { return (v + R(0.5)) * d + (d <= R(0.25) ? R(0.5) : R(1.0)); }

real zuk3(real v, real d) { return uk_category(zuk2(v, d), R(2.0)); }

}  // namespace kivran::hazard
