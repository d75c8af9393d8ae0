// Distances, angles, rotation, area and the tolerant comparisons.

#include <cmath>

#include "geom_test_support.h"

namespace kivran::gis {
namespace {

using testing::is_double;

// The limit is tested per extent, not on the length: 5e-7 in both directions gives 0 although the
// true length is about 7e-7, while 2e-6 in one direction alone is kept. For the vector lengths the
// limit itself still counts as zero, so (1e-6, 1e-6) gives 0 and 1.1e-6 does not.
TEST(GeomDistance, ZeroRuleAppliesOnlyWhenBothExtentsAreTiny) {
  EXPECT_EQ(geom_distance(0, 0, real(5e-7), real(5e-7)), 0);
  EXPECT_NEAR(geom_distance(0, 0, real(2e-6), 0), 2e-6, 1e-12);
  EXPECT_EQ(geom_distance(1, 1, 4, 5), 5);
  EXPECT_EQ(vector_length(real(1e-6), real(1e-6)), 0);
  EXPECT_NEAR(vector_length(real(1.1e-6), 0), 1.1e-6, 1e-12);
  EXPECT_EQ(vector_length_sp(1e-6f, 1e-6f), 0.0f);
  EXPECT_FLOAT_EQ(vector_length_sp(3.0f, 4.0f), 5.0f);
}

// The line's direction is (0.6, 0.8) and P lies (3, 0) from P1, so the distance along is 3 * 0.6 =
// 1.8 and the distance across is 3 * 0.8 = 2.4. The foot is then (2.08, 2.44).
TEST(GeomDistance, AlongAndToLine) {
  // Line from (1,1) to (4,5) (length 5); P = (4,1).
  EXPECT_NEAR(distance_along_line(1, 1, 4, 5, 4, 1), 9.0 / 5.0, 1e-6);
  EXPECT_NEAR(distance_to_line(1, 1, 4, 5, 4, 1), 12.0 / 5.0, 1e-5);
  real xf, yf;
  project_point_on_line(1, 1, 4, 5, 4, 1, xf, yf);
  EXPECT_NEAR(xf, 1 + 1.8 * 0.6, 1e-5);
  EXPECT_NEAR(yf, 1 + 1.8 * 0.8, 1e-5);
  // Degenerate lines give the distance from P1, or P1 as the foot.
  EXPECT_NEAR(distance_along_line(2, 2, 2, 2, 5, 6), 5, 1e-6);
  EXPECT_NEAR(distance_to_line(2, 2, 2, 2, 5, 6), 5, 1e-6);
  // In single precision 2 + 1e-8 rounds to 2, so the line has no length at all there. In double it
  // is merely very short, and the foot must still be P1 exactly.
  project_point_on_line_coarse(2, 2, real(2 + 1e-8), 2, 5, 6, xf, yf);
  EXPECT_EQ(xf, 2);
  EXPECT_EQ(yf, 2);
  real xm, ym;
  segment_midpoint(0, 0, 4, 2, xm, ym);
  EXPECT_NEAR(xm, 2, 1e-5);
  EXPECT_NEAR(ym, 1, 1e-5);
}

// P is 1 away from P1 on the line's own direction, so dividing by the true length 1e-8 gives 1.
// The distance from P1 is also 1, which is why the coarse result further down has the same value.
TEST(GeomDistance, FineVariantsDivideByTheTrueLengthOfShortLines) {
  if (!is_double()) GTEST_SKIP() << "a 1e-8 line is below single precision at this scale";
  const real d = distance_along_line_fine(0, 0, real(1e-8), 0, 1, 0);
  EXPECT_TRUE(std::isfinite(d));
  EXPECT_NEAR(d, 1.0, 1e-9);
  EXPECT_NEAR(distance_to_line_fine(0, 0, real(1e-8), 0, 0, 3), 3.0, 1e-9);
  // The coarse variant treats the same line as a point.
  EXPECT_NEAR(distance_along_line(0, 0, real(1e-8), 0, 1, 0), 1.0, 1e-12);
}

// Two lines, (x1,y1)-(x2,y2) and (x3,y3)-(x4,y4), each with a direction from its first to its
// second point, and the angle expected between them in degrees.
struct AngleCase {
  const char* what;
  real x1, y1, x2, y2, x3, y3, x4, y4;
  double expected;
};

// The angle is unsigned and stays within 0 to 180, so 10 and 350 degrees are 20 apart, not 340.
// Direction matters: reversing one of two parallel lines turns 0 into 180. A line without length
// gives 0.
TEST(GeomAngles, AngleBetweenLinesAtAnyOrientation) {
  const double r = 3.14159265358979323846 / 180;
  const real c10 = real(std::cos(10 * r)), s10 = real(std::sin(10 * r));
  const AngleCase cases[] = {
      {"north and north-east", 0, 0, 0, 1, 0, 0, 1, 1, 45},
      {"north and east", 0, 0, 0, 5, 0, 0, 3, 0, 90},
      {"north and south (a reversed north-south pipe)", 2, 0, 2, 4, 7, 4, 7, 1, 180},
      {"north and north (a straight north-south run)", 0, 0, 0, 1, 3, -2, 3, 9, 0},
      {"south and west", 0, 0, 0, -2, 0, 0, -1, 0, 90},
      {"east and west", 0, 0, 1, 0, 0, 0, -1, real(1e-9), 180},
      {"east and east", 0, 0, 4, 0, 1, 1, 2, 1, 0},
      {"10 and 350 degrees across east", 0, 0, c10, s10, 0, 0, c10, -s10, 20},
      {"off-axis: 30 and 120 degrees", 0, 0, real(std::cos(30 * r)), real(std::sin(30 * r)), 5, 5,
       real(5 + 2 * std::cos(120 * r)), real(5 + 2 * std::sin(120 * r)), 90},
      {"off-axis: 200 and -60 degrees", 0, 0, real(std::cos(200 * r)), real(std::sin(200 * r)), 0, 0,
       real(std::cos(-60 * r)), real(std::sin(-60 * r)), 100},
      {"a line without length", 1, 1, 1, 1, 0, 0, 0, 1, 0},
  };
  for (const AngleCase& c : cases)
    EXPECT_NEAR(angle_between_lines(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4), c.expected, 1e-3) << c.what;
}

TEST(GeomAngles, RotatePointsIntoTheGridFrame) {
  const real x[2] = {11, 10}, y[2] = {20, 21};
  real xr[2] = {-7, -7}, yr[2] = {-7, -7};
  // The origin is subtracted before the turn: (11,20) becomes (1,0) and then (0,-1), so a positive
  // angle turns the points clockwise. The -7 values show that both outputs were written.
  rotate_points(x, y, 2, 10, 20, real(3.14159265358979323846 / 2), xr, yr);
  EXPECT_NEAR(xr[0], 0, 1e-6);
  EXPECT_NEAR(yr[0], -1, 1e-6);
  EXPECT_NEAR(xr[1], 1, 1e-6);
  EXPECT_NEAR(yr[1], 0, 1e-6);
  rotate_points(x, y, 0, 0, 0, 1, xr, yr);  // nothing written
  EXPECT_NEAR(xr[0], 0, 1e-6);
}

// With four points the closing side is implied. The fifth point repeats the first and adds a side
// of no length, so 4 * 3 = 12 holds for both counts.
TEST(GeomArea, OpenAndClosedRingsAgree) {
  const real x[5] = {0, 4, 4, 0, 0}, y[5] = {0, 0, 3, 3, 0};
  EXPECT_EQ(polygon_area(x, y, 4), 12);
  EXPECT_EQ(polygon_area(x, y, 5), 12);
  EXPECT_EQ(polygon_area(x, y, 0), 0);
}

// Both expected results are -1, 0 or 1 for a below, equal to or above b. Cases marked double_only
// rest on differences that vanish in single precision.
struct CompareCase {
  const char* name;
  double a, b;
  int standard, loose;
  bool double_only;
};

class GeomCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(GeomCompare, StandardAndLoose) {
  const auto& c = GetParam();
  if (c.double_only && !is_double()) GTEST_SKIP();
  EXPECT_EQ(compare_real(real(c.a), real(c.b)), c.standard);
  EXPECT_EQ(compare_real_loose(real(c.a), real(c.b)), c.loose);
}

// Near 1e6 neighbouring doubles are about 1.2e-10 apart, so 6e-10 and 1e-9 are only a few steps.
// The standard comparison already separates them, and the loose one still calls them equal.
INSTANTIATE_TEST_SUITE_P(Cases, GeomCompare,
                         ::testing::Values(CompareCase{"equal", 1.0, 1.0, 0, 0, false},
                                           CompareCase{"within_eps_at_one", 1.0, 1.0 + 3e-16, 0, 0, true},
                                           CompareCase{"relative_at_1e6", 1e6, 1e6 + 1e-9, -1, 0, true},
                                           CompareCase{"negative_vs_zero", -5, 0, -1, -1, false},
                                           CompareCase{"greater", 2, 1, 1, 1, false},
                                           CompareCase{"tiny_vs_zero_floor", 0, 1e-300, 0, 0, true},
                                           CompareCase{"loose_only", 1e6, 1e6 + 6e-10, -1, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeomCompare, ExplicitToleranceOrNoFloor) {
  if (is_double()) {
    EXPECT_EQ(compare_real_tol(0, real(1e-300)), -1);  // no floor: distinct tiny values differ
    EXPECT_EQ(compare_real_loose(0, real(1e-300)), 0);
  }
  EXPECT_EQ(compare_real_tol(0, 0), 0);
  const real t = real(0.5);
  // The difference 0.4 is within 0.5 and counts as equal, while 2 against 1 differs by 1 and does
  // not.
  EXPECT_EQ(compare_real_tol(1, real(1.4), &t), 0);
  EXPECT_EQ(compare_real_tol(2, 1, &t), 1);
  const real neg = real(-0.5);
  EXPECT_EQ(compare_real_tol(1, real(1.4), &neg), 0);  // the tolerance's magnitude counts
}

TEST(GeomOrientation, SidesAndSamePoints) {
  EXPECT_GT(cross_product(0, 0, 1, 0, 0, 1), 0);  // left
  EXPECT_LT(cross_product(0, 0, 1, 0, 0, -1), 0);
  EXPECT_EQ(cross_product(0, 0, 1, 0, 5, 0), 0);
  // Here the point comes before the line's two ends, whereas cross_product takes it last. The sign
  // is reversed too: right is 1, and a point on the line shares -1 with the left side, so there is
  // no 0 to test for.
  EXPECT_EQ(side_of_line(0, -1, 0, 0, 1, 0), 1);          // right
  EXPECT_EQ(side_of_line(0, 1, 0, 0, 1, 0), -1);          // left
  EXPECT_EQ(side_of_line(real(0.5), 0, 0, 0, 1, 0), -1);  // on the line
  EXPECT_TRUE(same_point_tol(1, 1, real(1.05), real(0.95), real(0.1)));
  // Rounding puts 1.1 - 1 just above 0.1 in both precisions, so this pair does not show whether a
  // difference equal to the tolerance would pass.
  EXPECT_FALSE(same_point_tol(1, 1, real(1.1), 1, real(0.1)));
}

}  // namespace
}  // namespace kivran::gis
