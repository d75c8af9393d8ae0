// Route categories through the program: the sloping channel with a route across it half
// way down, cut at 0.9 m and 1.5 m. The water there starts 0.6 m deep and settles near
// 0.97 m, so the grid of route categories is 0 everywhere at the start and, once settled,
// 1 in the two columns of cells whose corners the route's faces touch, 0 elsewhere.

#include <gtest/gtest.h>

#include <cmath>

#include "model_run.h"
#include "result_readers.h"
#include "viewer_readers.h"

namespace kivran::testing {
namespace {

TEST(RouteCategories, TheRouteShowsTheHighestCutOffItsDepthPasses) {
  const ModelRun r = run_model("sloping_channel", "route_categories.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const AscGrid start = read_asc(r.file("grids/route_categories_RC_000_00.asc"));
  const AscGrid end = read_asc(r.file("grids/route_categories_RC_001_00.asc"));
  const AscGrid depth = read_asc(r.file("grids/route_categories_d_001_00.asc"));
  ASSERT_EQ(end.cols, 40);
  ASSERT_EQ(end.rows, 6);
  ASSERT_EQ(start.v.size(), end.v.size());
  for (double v : start.v) EXPECT_EQ(v, 0.0);
  for (int row = 0; row < end.rows; ++row)
    for (int col = 0; col < end.cols; ++col) {
      const std::size_t k = static_cast<std::size_t>(row * end.cols + col);
      const bool on_route = col == 20 || col == 21;
      EXPECT_EQ(end.v[k], on_route ? 1.0 : 0.0) << "row " << row << ", column " << col;
      if (on_route) {
        EXPECT_GT(depth.v[k], 0.9);
        EXPECT_LT(depth.v[k], 1.5);
      }
    }
}

// The same route on the GUX high-resolution mesh, every half hour with the maxima: at the
// start no point shows it; settled, every corner, centre and face point from the centres
// west of the route (x = 205 m) to those east of it (215 m) shows category 1, no point
// beyond them, and the maxima the same.
TEST(RouteCategories, EveryPointOfTheHighResolutionMeshOnTheRouteShowsIt) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun r = run_model("sloping_channel", "route_categories_high_res.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const MeshNodes nodes = read_2dm_nodes(r.file("route_categories_high_res.2dm"));
  const std::size_t n = nodes.size();
  ASSERT_EQ(n, 1053u);  // 41 x 7 corners, 40 x 6 centres, 41 x 6 and 40 x 7 faces
  const fs::path x = r.file("route_categories_high_res.xmdf");
  const std::string root = "/route_categories_high_res/";
  const std::vector<double> rc = h5dump_values(x, root + "Temporal/Route Category/Values");
  const std::vector<double> rc_max = h5dump_values(x, root + "Maximums/Route Category/Values");
  ASSERT_EQ(rc.size(), 3 * n);
  ASSERT_EQ(rc_max.size(), n);
  std::size_t on_route = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double expected = std::abs(nodes.x[k] - 210.0) < 5.001 ? 1.0 : 0.0;
    on_route += expected > 0 ? 1 : 0;
    EXPECT_EQ(rc[k], 0.0) << "node " << k + 1;
    EXPECT_EQ(rc[2 * n + k], expected) << "node " << k + 1 << " at x " << nodes.x[k];
    EXPECT_EQ(rc_max[k], expected) << "node " << k + 1 << " at x " << nodes.x[k];
  }
  EXPECT_EQ(on_route, 39u);  // 7 corners, 6 + 6 centres, 6 u-faces, 7 + 7 v-faces
}

}  // namespace
}  // namespace kivran::testing
