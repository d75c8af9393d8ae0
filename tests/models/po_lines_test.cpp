// Plot-output lines of quantities of one cell on the grid solver, under either plot-output
// approach, as the classic scheme's run of the same model reports them: a velocity line its
// last cell, a level, gauge-level or depth line the mean over its wet cells; and flow lines,
// which under Method A are lines of cells whose flow (its total, components, integral or
// flow area) crosses the faces the line crosses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The basin's flow runs east from its west level: by the hour the east velocity at the
// lines' last cells is about 0.5 m/s, the north one a fiftieth of it, the water about 0.6 m
// deep over the 5 m bed, some 17 m3/s across the line down its middle, whose integral is
// some 76000 m3 by the hour (21 m3/s on average over it); a diagonal line's flow area (its
// faces' wet areas, each weighted by the line's heading) is about the depth over the 46 m of y
// it spans across the flow. Every column of the grid
// solver's series from the first quarter hour on is the classic scheme's within 5 % (the flow
// direction of its degrees, the north velocity of the east one, a level of the depth above
// the bed, the flows of the total across the middle line).
TEST(PoLines, LinesOfOneCellsQuantityOnTheGridSolverReportAsTheClassicScheme) {
  for (const char* approach : {"", "A"}) {
    SCOPED_TRACE(std::string("PO approach ") + (*approach ? "Method A" : "default"));
    const std::string a = *approach ? std::string(" -s2 ") + approach : "";
    const ModelRun grid = run_model("po_lines", "model.kcf", "-b -nmb -s1 GRID" + a);
    ASSERT_TRUE(finished_clean(grid));
    const ModelRun classic =
        run_model_in(grid.dir, "model.kcf", *approach ? std::string("-b -nmb -s1 ") + approach : "-b -nmb");
    ASSERT_TRUE(finished_clean(classic));
    const std::string g = *approach ? "model_GRID+A_PO.csv" : "model_GRID_PO.csv";
    const std::string c = *approach ? "model_A_PO.csv" : "model_PO.csv";
    const std::vector<std::vector<double>> gr = po_rows(grid.lines(g)), cr = po_rows(classic.lines(c));
    ASSERT_EQ(gr.size(), cr.size());
    ASSERT_GE(gr.size(), 61u);
    EXPECT_GT(cr.back().at(2), 0.4);  // the east velocity
    for (std::size_t k = 0; k < gr.size(); ++k) {
      if (cr[k].at(0) < 0.25) continue;
      SCOPED_TRACE("time " + std::to_string(cr[k].at(0)));
      const double east = std::fabs(cr[k].at(2));
      EXPECT_NEAR(gr[k].at(1), cr[k].at(1), 0.05 * cr[k].at(1));  // flow direction
      EXPECT_NEAR(gr[k].at(2), cr[k].at(2), 0.05 * east);         // X-velocity
      EXPECT_NEAR(gr[k].at(3), cr[k].at(3), 0.05 * east);         // Y-velocity
      EXPECT_NEAR(gr[k].at(4), cr[k].at(4), 0.05 * std::fabs(cr[k].at(4)));  // u-velocity
      for (std::size_t level : {5u, 6u})  // water level, gauge level
        EXPECT_NEAR(gr[k].at(level), cr[k].at(level), 0.05 * (cr[k].at(level) - 5.0));
      EXPECT_NEAR(gr[k].at(7), cr[k].at(7), 0.05 * cr[k].at(7));  // depth
      const double across = std::fabs(cr[k].at(8));
      for (std::size_t flow : {8u, 9u, 10u})  // flow, X-flow, Y-flow
        EXPECT_NEAR(gr[k].at(flow), cr[k].at(flow), 0.05 * across);
      for (std::size_t total : {11u, 12u})  // integral flow, flow area
        EXPECT_NEAR(gr[k].at(total), cr[k].at(total), 0.05 * std::fabs(cr[k].at(total)));
    }
    EXPECT_GT(cr.back().at(7), 0.4);
    EXPECT_GT(std::fabs(cr.back().at(8)), 10.0);
    // The basin has no wind: its wind point reads calm on either scheme (the rain on it is
    // no wind).
    for (std::size_t k = 0; k < gr.size(); ++k) EXPECT_EQ(gr[k].at(13), 0.0) << "row " << k;
    EXPECT_EQ(cr.back().at(13), 0.0);
    EXPECT_NEAR(cr.back().at(11), -76000.0, 2000.0);
    EXPECT_NEAR(cr.back().at(12), 46.0 * cr.back().at(7), 0.05 * 46.0 * cr.back().at(7));
  }
}

}  // namespace
}  // namespace kivran::testing
