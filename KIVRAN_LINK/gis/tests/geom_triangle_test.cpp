// Interpolation of corner values in triangles and quadrilaterals.

#include <cmath>

#include "geom_test_support.h"

namespace kivran::gis {
namespace {

struct TriangleCase {
  const char* name;
  double x[3], y[3], z[3];
  double px, py;
  double tolerant;  // expected from both tolerant members
  bool exact_ok;
  double exact;  // expected from the exact member (-99999 when it fails)
};

class GeomTriangle : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(GeomTriangle, Members) {
  const auto& c = GetParam();
  real x[3], y[3], z[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = real(c.x[i]);
    y[i] = real(c.y[i]);
    z[i] = real(c.z[i]);
  }
  real v = -1;
  interpolate_in_triangle(real(c.px), real(c.py), x, y, z, v);
  EXPECT_NEAR(v, c.tolerant, 1e-5);
  v = -1;
  interpolate_in_triangle_b(real(c.px), real(c.py), x, y, z, v);
  EXPECT_NEAR(v, c.tolerant, 1e-5);
  v = -1;
  EXPECT_EQ(interpolate_in_triangle_exact(real(c.px), real(c.py), x, y, z, v), c.exact_ok);
  EXPECT_NEAR(v, c.exact, 1e-5);
}

// A plane z = x + 2y sampled at the corners reproduces the plane inside.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeomTriangle,
    ::testing::Values(TriangleCase{"plane_interior", {0, 4, 0}, {0, 0, 4}, {0, 4, 8}, 1, 1, 3, true, 3},
                      TriangleCase{"at_c1", {0, 4, 0}, {0, 0, 4}, {0, 4, 8}, 0, 0, 0, true, 0},
                      TriangleCase{"at_c3", {0, 4, 1}, {0, 0, 4}, {0, 4, 9}, 1, 4, 9, true, 9},
                      TriangleCase{"mid_c1c2", {0, 4, 0}, {0, 0, 4}, {2, 6, 8}, 2, 0, 4, true, 4},
                      // Vertical C1C2 with P straight above C3: the tolerant members take Q = C1, the
                      // exact member cannot place Q.
                      TriangleCase{"vertical_edge_p_above_c3",
                                   {0, 0, 4},
                                   {0, 4, 2},
                                   {0, 8, 4},
                                   4,
                                   3,
                                   3.1055728090000843,
                                   false,
                                   -99999},
                      // C1 and C2 coincide: Q's value is their mean.
                      TriangleCase{
                          "coincident_c1_c2", {0, 0, 4}, {0, 0, 4}, {2, 4, 7}, 2, 1, 5.0, true, 5.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Corners on one line have no area: the value follows the line between the corners that
// bracket the point, never NaN.
TEST(GeomTriangle, ZeroAreaTriangleGivesAFiniteValue) {
  const real x[3] = {0, 1, 2}, y[3] = {0, 0, 0}, z[3] = {0, 10, 30};
  const struct { double px, py, expected; } cases[] = {{1.5, 0, 20}, {0.5, 0, 5}, {-1, 0, 0}, {5, 0, 30}};
  for (const auto& c : cases) {
    real v = -1;
    interpolate_in_triangle(real(c.px), real(c.py), x, y, z, v);
    EXPECT_NEAR(v, c.expected, 1e-5) << c.px;
    v = -1;
    interpolate_in_triangle_b(real(c.px), real(c.py), x, y, z, v);
    EXPECT_NEAR(v, c.expected, 1e-5) << c.px;
  }
  // All three corners at one point.
  const real px[3] = {3, 3, 3}, py[3] = {3, 3, 3}, pz[3] = {1, 2, 3};
  real v = -1;
  interpolate_in_triangle(4, 5, px, py, pz, v);
  EXPECT_TRUE(std::isfinite(v));
}

TEST(GeomTriangle, TriangleOrQuadrilateral) {
  const real x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1}, z[4] = {0, 1, 2, 1};
  real v = -1;
  EXPECT_TRUE(interpolate_in_tri_or_quad(real(0.2), real(0.6), x, y, z, 4, 0, v));
  EXPECT_NEAR(v, 0.8, 1e-5);
  // Outside the quadrilateral: no triangle holds the point.
  v = -1;
  EXPECT_FALSE(interpolate_in_tri_or_quad(2, 2, x, y, z, 4, 0, v));
  EXPECT_EQ(v, kNoValue);
  // A triangle: inside gives the exact member's value, outside leaves the output alone.
  v = -1;
  EXPECT_TRUE(interpolate_in_tri_or_quad(real(0.75), real(0.25), x, y, z, 3, 0, v));
  EXPECT_NEAR(v, 1.0, 1e-5);
  v = -1;
  EXPECT_FALSE(interpolate_in_tri_or_quad(real(0.2), real(0.6), x, y, z, 3, 0, v));
  EXPECT_EQ(v, -1);
  EXPECT_FALSE(interpolate_in_tri_or_quad(real(0.2), real(0.6), x, y, z, 5, 0, v));
  EXPECT_EQ(v, -1);
}

}  // namespace
}  // namespace kivran::gis
