// Route cut-offs of a quadtree model, through the program: the closed sloping floodplain of
// velix_sloping_bed as a one-level quadtree model of 20 m cells (qt.kcf), filled through its
// breach, with the route "Crossing" at x = 255 m cut at 0.05 m and 0.2 m of water. The
// library's largest depth over the route's faces after each exchange makes the route's
// cut-off layer, as the grid solver's run of the same floodplain and route (qt_grid.kcf); a
// route on the finest level of the three-level floodplain (qt_floodplain) is cut there.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// Both runs write one row per cut-off value: the route's name, the value, the hours it was
// first and last cut and how long it stayed cut. The first and last cuts agree within one
// plot-output interval (5 minutes), the durations within the layer's two decimals; each first
// cut lies on the route's faces at x = 260 m, the lower one in the southern row (the bed rises
// to the north), the higher one a row further north once the water there is 0.2 m deep.
TEST(QtRouteCutOffs, TheQuadtreeRouteIsCutAsOnTheGridSolver) {
  const ModelRun qt = run_model("velix_sloping_bed", "qt.kcf", "-b -nmb");
  ASSERT_EQ(qt.status, 0) << qt.console;
  EXPECT_NE(qt.console.find("Writing Route Cut-Off Points (_RCP) layer..."), std::string::npos);
  const ModelRun grid = run_model_in(qt.dir, "qt_grid.kcf", "-b -nmb");
  ASSERT_EQ(grid.status, 0) << grid.console;
  const std::vector<std::string> rq = qt.lines("qt_RCP.mid"), rg = grid.lines("qt_grid_RCP.mid");
  ASSERT_EQ(rq.size(), 2u) << qt.text("qt_RCP.mid");
  ASSERT_EQ(rg.size(), 2u) << grid.text("qt_grid_RCP.mid");
  const double record_h = 300.0 / 3600.0;
  for (std::size_t k = 0; k < 2; ++k) {
    const std::vector<std::string> q = csv_cells(rq[k]), g = csv_cells(rg[k]);
    ASSERT_EQ(q.size(), 5u) << rq[k];
    EXPECT_EQ(q[0], "Crossing");
    EXPECT_NEAR(std::stod(q[1]), k == 0 ? 0.05 : 0.2, 1e-6);
    // Cut at all: the first cut after the start, the last at the end of the half hour.
    EXPECT_GT(std::stod(q[2]), 0.0) << rq[k];
    EXPECT_NEAR(std::stod(q[3]), 0.5, 0.01) << rq[k];
    for (std::size_t f = 2; f < 4; ++f) EXPECT_NEAR(std::stod(q[f]), std::stod(g.at(f)), record_h) << rq[k] << " | " << rg[k];
    EXPECT_NEAR(std::stod(q[4]), std::stod(g.at(4)), 0.015) << rq[k] << " | " << rg[k];
  }
  // The water reaches the 0.2 m cut-off later than the 0.05 m one.
  EXPECT_GT(std::stod(csv_cells(rq[1])[2]), std::stod(csv_cells(rq[0])[2]) + record_h);
  const std::vector<std::pair<double, double>> pq = mif_points(qt.lines("qt_RCP.mif")),
                                                pg = mif_points(grid.lines("qt_grid_RCP.mif"));
  ASSERT_EQ(pq.size(), 2u);
  ASSERT_EQ(pg.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(pq[k].first, 260.0, 1e-6);
    EXPECT_NEAR(pq[k].first, pg[k].first, 1e-6);
    EXPECT_NEAR(pq[k].second, pg[k].second, 1e-6);
  }
}

// The route moved onto the centres of the cells at x = 250 m, as near their west faces as
// their east ones: the quadtree takes the faces the grid solver's thin-line rule takes, the
// east faces at x = 260 m, so both runs are cut at the same places and times.
TEST(QtRouteCutOffs, ARouteThroughCellCentresTakesTheGridSolversFaces) {
  const fs::path dir = scratch_dir() / "velix_sloping_bed_centres";
  fs::copy(data_dir() / "velix_sloping_bed", dir, fs::copy_options::recursive);
  std::string route = read_text(dir / "route_qt_L.mif");
  for (const char* end : {"255 1\n", "255 119\n"}) {
    const std::size_t at = route.find(end);
    ASSERT_NE(at, std::string::npos);
    route.replace(at, 3, "250");
  }
  std::ofstream(dir / "route_qt_L.mif") << route;
  const ModelRun qt = run_model_in(dir, "qt.kcf", "-b -nmb");
  ASSERT_EQ(qt.status, 0) << qt.console;
  const ModelRun grid = run_model_in(dir, "qt_grid.kcf", "-b -nmb");
  ASSERT_EQ(grid.status, 0) << grid.console;
  const std::vector<std::pair<double, double>> pq = mif_points(qt.lines("qt_RCP.mif")),
                                                pg = mif_points(grid.lines("qt_grid_RCP.mif"));
  ASSERT_EQ(pq.size(), 2u);
  ASSERT_EQ(pg.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(pq[k].first, 260.0, 1e-6) << k;
    EXPECT_NEAR(pg[k].first, 260.0, 1e-6) << k;
    EXPECT_NEAR(pq[k].second, pg[k].second, 1e-6) << k;
  }
  const std::vector<std::string> rq = qt.lines("qt_RCP.mid"), rg = grid.lines("qt_grid_RCP.mid");
  ASSERT_EQ(rq.size(), 2u);
  ASSERT_EQ(rg.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k)
    for (std::size_t f = 2; f < 4; ++f)
      EXPECT_NEAR(std::stod(csv_cells(rq[k]).at(f)), std::stod(csv_cells(rg[k]).at(f)), 300.0 / 3600.0) << rq[k];
}

// A route on the finest of three levels (qt_floodplain, route.kcf): its elements are the 5 m
// level's u-faces, placed by that level's own origin and cell size, so the first cut of
// 0.01 m lies on the faces at x = 65 m, at the centre of a 5 m row of the breach's 20 m
// (y 480 to 500 m), within the 12 minutes; the water never stands 0.05 m deep there, so
// only the first value was cut.
TEST(QtRouteCutOffs, ARouteOnAFinerLevelIsCutAtThatLevelsFaces) {
  const ModelRun r = run_model("qt_floodplain", "route.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> rows = r.lines("route_RCP.mid");
  ASSERT_EQ(rows.size(), 1u) << r.text("route_RCP.mid");
  const std::vector<std::string> c = csv_cells(rows[0]);
  ASSERT_EQ(c.size(), 5u) << rows[0];
  EXPECT_NEAR(std::stod(c[1]), 0.01, 1e-6);
  EXPECT_GT(std::stod(c[2]), 0.0);
  EXPECT_LT(std::stod(c[2]), 0.2);
  EXPECT_NEAR(std::stod(c[3]), 0.2, 0.01);
  const std::vector<std::pair<double, double>> p = mif_points(r.lines("route_RCP.mif"));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NEAR(p[0].first, 65.0, 1e-6);
  EXPECT_GT(p[0].second, 480.0);
  EXPECT_LT(p[0].second, 500.0);
  EXPECT_NEAR(std::fmod(p[0].second, 5.0), 2.5, 1e-6);
}

}  // namespace
}  // namespace kivran::testing
