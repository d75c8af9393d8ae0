// Route categories through the program: the sloping channel with a route across it half
// way down, cut at 0.9 m and 1.5 m. The water there starts 0.6 m deep and settles near
// 0.97 m, so the grid of route categories is 0 everywhere at the start and, once settled,
// 1 in the two columns of cells whose corners the route's faces touch, 0 elsewhere.

#include <gtest/gtest.h>

#include "model_run.h"
#include "result_readers.h"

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

}  // namespace
}  // namespace kivran::testing
