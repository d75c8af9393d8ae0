// Segment intersection codes, the two library exports, side tests and polyline crossings.

#include <cmath>
#include <vector>

#include "geom_test_support.h"

extern "C" {
std::int32_t GEOM_MOD_mp_INTERSECT_LINE_V2(const kivran::real*, const kivran::real*, const kivran::real*,
                                           const kivran::real*, const kivran::real*, const kivran::real*,
                                           const kivran::real*, const kivran::real*);
kivran::real GEOM_MOD_mp_SAME_SIDE(const kivran::real*, const kivran::real*, const kivran::real*,
                                   const kivran::real*, const kivran::real*, const kivran::real*,
                                   const kivran::real*, const kivran::real*);
}

namespace kivran::gis {
namespace {

using testing::Region;

struct CodeCase {
  const char* name;
  double s[8];
  int code;
};

class GeomIntersectCode : public ::testing::TestWithParam<CodeCase> {};

// The exact internal routine, the export and the tolerant members agree away from the
// tolerance band.
TEST_P(GeomIntersectCode, AllMembersAgree) {
  const auto& c = GetParam();
  real v[8];
  for (int i = 0; i < 8; ++i) v[i] = real(c.s[i]);
  EXPECT_EQ(intersect_line_v2(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), c.code);
  EXPECT_EQ(GEOM_MOD_mp_INTERSECT_LINE_V2(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]), c.code);
  EXPECT_EQ(segments_cross_tol(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), c.code);
  EXPECT_EQ(segments_cross_tol_b(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeomIntersectCode,
    ::testing::Values(CodeCase{"through_end_of_first", {0, 0, 1, 0, 1, -1, 1, 1}, kCrossOnBoth},
                      CodeCase{"through_start_of_first", {0, 0, 1, 0, 0, -1, 0, 1}, kCrossOnSecond},
                      CodeCase{"beyond_first", {0, 0, 1, 0, 2, -1, 2, 1}, kCrossOnSecond},
                      CodeCase{"beyond_second", {0, -1, 0, 1, 1, 0, 2, 0}, kCrossOnFirst},
                      CodeCase{"on_neither", {0, 0, 1, 0, 3, 2, 3, 4}, kCrossOnNeither},
                      CodeCase{"proper_cross", {0, 0, 2, 2, 0, 2, 2, 0}, kCrossOnBoth},
                      CodeCase{"parallel", {0, 0, 1, 0, 0, 1, 1, 1}, kLinesParallel},
                      CodeCase{"collinear_overlapping", {0, 0, 2, 0, 1, 0, 3, 0}, kLinesCoincide},
                      CodeCase{"collinear_apart", {0, 0, 1, 0, 5, 0, 6, 0}, kLinesCoincide}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeomIntersect, TolerantMembersTreatATinyParameterAsZero) {
  if (!testing::is_double()) GTEST_SKIP();
  // Segment 2 crosses segment 1 at ua = 1e-300: on segment 1 for the exact test only.
  const real x3 = real(1e-300);
  EXPECT_EQ(intersect_line_v2(0, 0, 1, 0, x3, -1, x3, 1), kCrossOnBoth);
  EXPECT_EQ(segments_cross_tol(0, 0, 1, 0, x3, -1, x3, 1), kCrossOnSecond);
  // A parameter a hair above 1 counts as on the segment for both.
  const real x4 = real(1 + 1e-17);
  EXPECT_EQ(intersect_line_v2(0, 0, 1, 0, x4, -1, x4, 1), kCrossOnBoth);
  EXPECT_EQ(segments_cross_tol(0, 0, 1, 0, x4, -1, x4, 1), kCrossOnBoth);
}

TEST(GeomIntersect, ClosedSegmentTestAndCrossProductZero) {
  EXPECT_TRUE(segments_intersect(0, 0, 1, 0, 1, 0, 2, 5));  // shared end point
  EXPECT_TRUE(segments_intersect(0, 0, 1, 0, 5, 0, 6, 0));  // collinear, apart
  EXPECT_FALSE(segments_intersect(0, 0, 1, 0, 2, -1, 2, 1));
  EXPECT_TRUE(cross_product_zero(0, 0, 2, 2, 5, 5));
  EXPECT_FALSE(cross_product_zero(0, 0, 2, 2, 5, 6));
}

TEST(GeomIntersect, IntersectionPointOfInfiniteLines) {
  real x = -7, y = -7;
  EXPECT_FALSE(segment_intersection_point(1, 0, 1, 1, 2, 0, 2, 1, x, y));  // two verticals
  EXPECT_EQ(x, -7);
  EXPECT_TRUE(segment_intersection_point(1, 0, 1, 1, 0, 3, 5, 3, x, y));  // vertical, level
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 3);
  EXPECT_TRUE(segment_intersection_point(0, 3, 5, 3, 2, 0, 2, 1, x, y));
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 3);
  EXPECT_FALSE(segment_intersection_point(0, 0, 1, 1, 0, 1, 1, 2, x, y));  // same slope
  EXPECT_TRUE(segment_intersection_point(0, 0, 2, 2, 0, 2, 2, 0, x, y));
  EXPECT_NEAR(x, 1, 1e-6);
  EXPECT_NEAR(y, 1, 1e-6);
}

TEST(GeomIntersect, SameSideSignThroughTheExport) {
  struct {
    real p[8];
    int sign;
  } cases[] = {{{0, 0, 1, 0, 0, 1, 5, 2}, 1}, {{0, 0, 1, 0, 0, 1, 5, -2}, -1}, {{0, 0, 1, 0, 3, 0, 5, 2}, 0}};
  for (const auto& c : cases) {
    const real* p = c.p;
    const real r = GEOM_MOD_mp_SAME_SIDE(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7]);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    EXPECT_EQ(r, same_side(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]));
  }
}

// Line set: two vertical lines x = 1 and x = 3 from y = -5 to 5 (two parts, stored with the
// extra element after each part).
Region two_verticals() {
  Region r;
  r.x = {1, 1, 1, 3, 3, 3};
  r.y = {-5, 5, 5, 5, -5, -5};
  r.ends = {2, 5};
  return r;
}

TEST(GeomCrossings, CountAndInsertAgree) {
  const Region ls = two_verticals();
  // A polyline from (0,0) to (2,1) to (4,0): one crossing on each segment.
  const real x[3] = {0, 2, 4}, y[3] = {0, 1, 0};
  const int count = count_polyline_crossings(x, y, 3, ls.x.data(), ls.y.data(), ls.ends.data(), ls.parts());
  ASSERT_EQ(count, 2);
  const int total = 3 + count;
  std::vector<real> ox(total), oy(total), cx(count), cy(count);
  const int written = polyline_crossings(x, y, 3, ls.x.data(), ls.y.data(), ls.ends.data(), ls.parts(),
                                         cx.data(), cy.data(), count, total, ox.data(), oy.data());
  EXPECT_EQ(written, total);
  const double ex[5] = {0, 1, 2, 3, 4}, ey[5] = {0, 0.5, 1, 0.5, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(ox[i], ex[i], 1e-6) << i;
    EXPECT_NEAR(oy[i], ey[i], 1e-6) << i;
  }
}

TEST(GeomCrossings, CrossingAtAnInteriorVertexIsCountedAndInsertedOnce) {
  const Region ls = two_verticals();
  // The polyline's middle vertex lies on x = 1; its ends are clear of both lines.
  const real x[3] = {0, 1, 2}, y[3] = {0, 2, 0};
  const int count = count_polyline_crossings(x, y, 3, ls.x.data(), ls.y.data(), ls.ends.data(), ls.parts());
  EXPECT_EQ(count, 1);
  std::vector<real> ox(4), oy(4), cx(1), cy(1);
  EXPECT_EQ(polyline_crossings(x, y, 3, ls.x.data(), ls.y.data(), ls.ends.data(), ls.parts(), cx.data(),
                               cy.data(), 1, 4, ox.data(), oy.data()),
            4);
  EXPECT_NEAR(cx[0], 1, 1e-6);
  EXPECT_NEAR(cy[0], 2, 1e-6);
}

TEST(GeomCrossings, EndsOfThePolylineAreNotCrossings) {
  const Region ls = two_verticals();
  const real x[2] = {1, 3}, y[2] = {0, 1};  // starts on x = 1, ends on x = 3
  EXPECT_EQ(count_polyline_crossings(x, y, 2, ls.x.data(), ls.y.data(), ls.ends.data(), ls.parts()), 0);
  EXPECT_EQ(count_polyline_crossings(x, y, 0, ls.x.data(), ls.y.data(), ls.ends.data(), ls.parts()), 0);
}

// The insertion compares only the crossings it has listed, not the unused rest of the
// caller's lists, and uses the same tolerance as the count, so every counted crossing is
// inserted and no output entry is left unset.
TEST(GeomCrossings, InsertionUsesFilledEntriesAndTheCountsTolerance) {
  // A line set x = 0 crossing the polyline at the origin; lists start zeroed.
  Region ls;
  ls.x = {0, 0, 0};
  ls.y = {-5, 5, 5};
  ls.ends = {2};
  const real x[2] = {-1, 1}, y[2] = {-1, 1};
  ASSERT_EQ(count_polyline_crossings(x, y, 2, ls.x.data(), ls.y.data(), ls.ends.data(), 1), 1);
  std::vector<real> ox(3, real(-9)), oy(3, real(-9)), cx(4, 0), cy(4, 0);
  EXPECT_EQ(polyline_crossings(x, y, 2, ls.x.data(), ls.y.data(), ls.ends.data(), 1, cx.data(), cy.data(), 4,
                               3, ox.data(), oy.data()),
            3);
  EXPECT_NEAR(ox[1], 0, 1e-6);
  EXPECT_NEAR(oy[1], 0, 1e-6);
  EXPECT_EQ(ox[2], 1);

  // A crossing 5e-4 from the polyline's first point: counted, so it must be inserted.
  const real x2[2] = {real(-5e-4), 1}, y2[2] = {0, 0};
  ASSERT_EQ(count_polyline_crossings(x2, y2, 2, ls.x.data(), ls.y.data(), ls.ends.data(), 1), 1);
  std::vector<real> ox2(3, real(-9)), oy2(3, real(-9)), cx2(1), cy2(1);
  EXPECT_EQ(polyline_crossings(x2, y2, 2, ls.x.data(), ls.y.data(), ls.ends.data(), 1, cx2.data(), cy2.data(),
                               1, 3, ox2.data(), oy2.data()),
            3);
  EXPECT_NEAR(ox2[1], 0, 1e-6);
  EXPECT_EQ(ox2[2], 1);
}

TEST(GeomCrossings, AShortTotalIsPaddedNotLeftUnset) {
  const Region ls = two_verticals();
  const real x[2] = {0, 4}, y[2] = {0, 0};
  // The caller asks for one more point than there are crossings.
  std::vector<real> ox(5, real(-9)), oy(5, real(-9)), cx(3), cy(3);
  EXPECT_EQ(polyline_crossings(x, y, 2, ls.x.data(), ls.y.data(), ls.ends.data(), ls.parts(), cx.data(),
                               cy.data(), 3, 5, ox.data(), oy.data()),
            4);
  EXPECT_EQ(ox[4], ox[3]);
  EXPECT_EQ(oy[4], oy[3]);
  EXPECT_EQ(ox[3], 4);
}

}  // namespace
}  // namespace kivran::gis
