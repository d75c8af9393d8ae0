// Sampling external grids at the cell points of the working domain.

#include <gtest/gtest.h>

#include <tuple>

#include "gridded_inputs/cell_geometry.h"
#include "grid_test_support.h"

namespace kivran::testing {
namespace {

class Sampling : public GridTest {
 protected:
  std::vector<gi::ZptSample> run(gi::GridMethod method, const std::string& file, bool interpolate,
                                 gi::SampleKinds kinds = {true, true, true, true}) {
    std::vector<gi::ZptSample> list;
    int count = 0;
    std::int32_t format = 0;
    gi::read_grid_points(method, path(file), 0, interpolate, kinds, list, count, format);
    list.resize(static_cast<std::size_t>(count));
    return list;
  }
  static void point(const gi::ZptSample& s, double& x, double& y) {
    const int i = s.n + 2, j = s.m + 2;
    switch (s.kind) {
      case gi::kPointZC: x = gi::cell_centre_x(i, j), y = gi::cell_centre_y(i, j); break;
      case gi::kPointZU: x = gi::uface_x(i, j), y = gi::uface_y(i, j); break;
      case gi::kPointZV: x = gi::vface_x(i, j), y = gi::vface_y(i, j); break;
      default: x = gi::cell_corner_x(i, j), y = gi::cell_corner_y(i, j); break;
    }
  }
};

double plane(double x, double y) { return 2 * x - y + 5; }

TEST_F(Sampling, PlaneThroughBothMethodsAndBothFormats) {
  // 6 columns by 5 rows of 10 m at 30 degrees; a 5 m grid of the plane at its centres.
  gc::domain_2d().set_grid(1000, 2000, 30, 10, 5, 6);
  const auto z = [](int r, int c) { return plane(950 + (c - 0.5) * 5, 1970 + (r - 0.5) * 5); };
  write_text("plane.asc", asc_text(24, 24, 950, 1970, 5, z));
  write_flt("plane", 24, 24, 950, 1970, 5, z);
  struct Case {
    gi::GridMethod method;
    const char* file;
    double tolerance;  // the triangles are widened by 1e-4 (B) or 1e-6 (A) of a cell
  };
  for (const Case& c : {Case{gi::GridMethod::kA, "plane.asc", 2e-3}, Case{gi::GridMethod::kB, "plane.asc", 1e-2},
                        Case{gi::GridMethod::kA, "plane.flt", 2e-3}, Case{gi::GridMethod::kB, "plane.flt", 1e-2}}) {
    const auto list = run(c.method, c.file, true);
    // The loop window is one cell wider on the low sides: 6 x 7 cells, four points each.
    ASSERT_EQ(list.size(), 168u) << c.file;
    EXPECT_EQ(list[0].n, 0);
    EXPECT_EQ(list[0].m, 0);
    EXPECT_EQ(list[0].kind, gi::kPointZC);
    EXPECT_EQ(list[3].kind, gi::kPointZH);
    double worst = 0;
    for (const auto& s : list) {
      double x, y;
      point(s, x, y);
      worst = std::max(worst, std::fabs(s.value - plane(x, y)));
    }
    EXPECT_LT(worst, c.tolerance) << c.file;
  }
  EXPECT_EQ(open_files(), 0u);
}

TEST_F(Sampling, NearestCellFollowsRowsAndColumns) {
  // 3 rows by 4 columns; grid cells coincide with the domain's, value 10 r + c.
  gc::domain_2d().set_grid(0, 0, 0, 10, 3, 4);
  write_text("g.asc", asc_text(4, 3, 0, 0, 10, [](int r, int c) { return 10 * r + c; }));
  const auto list = run(gi::GridMethod::kB, "g.asc", false, {true, false, false, false});
  ASSERT_EQ(list.size(), 12u);
  for (const auto& s : list) EXPECT_EQ(s.value, real(10 * s.n + s.m)) << s.n << "," << s.m;
  // Method A keeps the points on the grid's centres, its last row and column as its first.
  const auto a = run(gi::GridMethod::kA, "g.asc", false, {true, false, false, false});
  ASSERT_EQ(a.size(), 12u);
  for (const auto& s : a) EXPECT_EQ(s.value, real(10 * s.n + s.m)) << s.n << "," << s.m;
}

TEST_F(Sampling, NullsAndEdges) {
  constexpr real kNull = -9999;
  // 4 columns by 3 rows of 10 m, value 10 r + c, and the two samplers on single points.
  std::vector<real> v(12);
  for (int c = 1; c <= 4; ++c)
    for (int r = 1; r <= 3; ++r) v[static_cast<std::size_t>((c - 1) * 3 + r - 1)] = real(10 * r + c);
  gi::GridView g{v, 4, 3, 10, 10, kNull, true};
  real out = 0;
  // Beyond the north-east corner by a third of a cell: Method B repeats the edge cell, A refuses.
  EXPECT_TRUE(gi::sample_point_b(g, 35 + 10.0 / 3, 25 + 10.0 / 3, true, out));
  EXPECT_NEAR(out, 34, 1e-4);
  EXPECT_FALSE(gi::sample_point_a(g, 35 + 10.0 / 3, 25 + 10.0 / 3, true, out));
  EXPECT_FALSE(gi::sample_point_a(g, -2, 5, true, out));  // between the west edge and the centres
  EXPECT_TRUE(gi::sample_point_b(g, -2, 5, true, out));
  // On a centre: that centre's value.
  EXPECT_TRUE(gi::sample_point_a(g, 10, 10, true, out));
  EXPECT_NEAR(out, 22, 1e-3);
  // The last row and column of centres count as the first do: the north-east and south-west
  // centres, and half way along the last row and the last column.
  for (const auto& [x, y, want] : {std::tuple{30.0, 20.0, 34.0}, std::tuple{0.0, 0.0, 11.0},
                                   std::tuple{15.0, 20.0, 32.5}, std::tuple{30.0, 5.0, 19.0}}) {
    EXPECT_TRUE(gi::sample_point_a(g, x, y, true, out)) << x << "," << y;
    EXPECT_NEAR(out, want, 1e-3) << x << "," << y;
    EXPECT_TRUE(gi::sample_point_a(g, x, y, false, out)) << x << "," << y;
  }
  EXPECT_FALSE(gi::sample_point_a(g, 30.5, 20, true, out));
  EXPECT_FALSE(gi::sample_point_a(g, 30, 20.5, true, out));
  // Square LL = 11 (1,1), LR = null, UL = 21, UR = 22 at (2, 1) from LL: the south triangle.
  v[3] = kNull;  // (1, 2)
  EXPECT_TRUE(gi::sample_point_a(g, 2, 1, true, out));
  // LR takes 10's place of 11: centre (11 + 11 + 22 + 21) / 4 = 16.25; the line from the
  // centre through the point cuts the south side at x = 1.25, where the value is 11.
  EXPECT_NEAR(out, 16.25 + (11 - 16.25) * 5 / 6.25, 1e-3);
  // A null nearest cell adds nothing, whatever its neighbours hold.
  EXPECT_FALSE(gi::sample_point_a(g, 9, 1, true, out));
  EXPECT_FALSE(gi::sample_point_b(g, 9, 1, false, out));
}

TEST_F(Sampling, MethodBSkipsOnlyGridsThatCannotReachTheDomain) {
  gc::domain_2d().set_grid(0, 0, 0, 10, 10, 10);
  // Wholly east of the model: skipped with its file closed.
  write_text("east.asc", asc_text(3, 3, 500, 0, 10, [](int, int) { return 1; }));
  EXPECT_TRUE(run(gi::GridMethod::kB, "east.asc", true).empty());
  EXPECT_NE(out().find("Grid extents outside of model domain... skipping"), std::string::npos);
  EXPECT_EQ(open_files(), 0u);
  EXPECT_TRUE(run(gi::GridMethod::kA, "east.asc", true).empty());
  // A long strip across the low edge: its box corners and centre lie outside the domain and
  // it passes the model on two sides only, yet it overlaps the cells of rows 1 and 2.
  write_text("strip.asc", asc_text(31, 1, -200, 5, 10, [](int, int) { return 7; }));
  const auto list = run(gi::GridMethod::kB, "strip.asc", false, {true, false, false, false});
  EXPECT_EQ(list.size(), 22u);  // rows 1 and 2 of the 11 columns the loop visits
  for (const auto& s : list) EXPECT_EQ(s.value, real(7));
  // A rotated domain whose window the grid box meets only near a corner.
  gc::domain_2d().set_grid(0, 0, 45, 10, 10, 10);
  gi::model_extent().reset();
  EXPECT_TRUE(gi::grid_cell_in_domain(2, 2, -5, 2, 10, 10));    // over the origin corner
  EXPECT_FALSE(gi::grid_cell_in_domain(2, 2, 60, -80, 10, 10));  // beside it, south-east
}

}  // namespace
}  // namespace kivran::testing
