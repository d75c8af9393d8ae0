// Reporting locations, structure groups and route cut-offs updated from evaluation-group
// values after each exchange.

#include <gtest/gtest.h>

#include <vector>

#include "grid_solver_coupling/evaluation_groups.h"

namespace kivran::grid_solver_coupling {
namespace {

// The values arrive as -3, -2.5 and -4. The first one must set the maximum outright: a maximum
// that began at zero would hide all three, and -2.5 could never show as a rise.
TEST(ReportingLocations, PointMaximumStartsAtItsFirstValueAndKeepsTheRise) {
  ReportingLocations rl;
  rl.change_tracking = true;
  rl.points.resize(2);
  rl.points[0].group = 1;
  rl.points[1].group = 0;  // no group: left alone
  rl.points[1].value = 7;
  for (auto [v, t] : {std::pair{-3.0, 10.0}, {-2.5, 20.0}, {-4.0, 30.0}}) update_reporting_locations(rl, {real(v)}, t);
  const RlPoint& p = rl.points[0];
  EXPECT_DOUBLE_EQ(p.maximum, -2.5);  // below datum still counts
  EXPECT_DOUBLE_EQ(p.time_of_maximum, 20.0);
  EXPECT_EQ(p.new_max, 0);
  // The steps are -3, +0.5 and -1.5. The largest is judged by size but kept with its sign.
  EXPECT_DOUBLE_EQ(p.largest_change, -3.0);  // the first step from the record's zero
  EXPECT_DOUBLE_EQ(p.value, -4.0);
  EXPECT_DOUBLE_EQ(rl.points[1].value, 7.0);
  EXPECT_FALSE(rl.points[1].has_maximum);
}

TEST(ReportingLocations, LinesAccumulateFromNoValueAndRegionsClearTheirFlag) {
  ReportingLocations rl;
  rl.lines.resize(1);
  rl.lines[0].group = 1;
  rl.regions.resize(1);
  rl.regions[0].group = 2;
  // The line adds up 2 + 3 = 5 and rises both times. The region goes from 5 to 5 - 1 = 4, so its
  // maximum stays 5 and the second exchange drops the flag.
  update_reporting_locations(rl, {real(2), real(5)}, 1);
  update_reporting_locations(rl, {real(3), real(-1)}, 2);
  EXPECT_DOUBLE_EQ(rl.lines[0].value, 5.0);
  EXPECT_EQ(rl.lines[0].new_max, 1);
  EXPECT_DOUBLE_EQ(rl.regions[0].value, 4.0);
  EXPECT_EQ(rl.regions[0].new_max, 0);
  EXPECT_DOUBLE_EQ(rl.regions[0].maximum, 5.0);
}

TEST(ReportingLocations, LinkedPointCapturesItsLineWhenItsMaximumRises) {
  ReportingLocations rl;
  rl.points.resize(2);
  rl.points[0].group = 1;
  rl.points[1].link = 1;  // captures line 1 when point 1... its own flag
  rl.points[1].new_max_capture = 1;
  rl.lines.resize(1);
  rl.lines[0].group = 2;
  // Links count from 1, so link 1 means lines[0]. The captured 8 is the value that line gets in
  // this same exchange, and the capture lowers the raised flag.
  update_reporting_locations(rl, {real(1), real(8)}, 1);
  EXPECT_DOUBLE_EQ(rl.points[1].captured, 8.0);
  EXPECT_DOUBLE_EQ(rl.points[1].captured_copy, 8.0);
  EXPECT_EQ(rl.points[1].new_max_capture, 0);
}

TEST(StructureGroups, WithoutResetHoldOnlyTheLastExchange) {
  std::vector<StructureGroup> g(1);
  g[0].i_total_a = 1, g[0].i_part_a = 2, g[0].i_value = 3;
  update_structure_groups(g, {real(10), real(4), real(2)}, 3600);
  update_structure_groups(g, {real(12), real(5), real(1)}, 7200);
  // Part A is 5 and the rest of the total is 12 - 5 = 7, not sums with the first exchange. The
  // maximum 2 keeps its own time, 3600 s = 1 h, and the part of 4 that went with it.
  EXPECT_DOUBLE_EQ(g[0].acc[0], 5.0);
  EXPECT_DOUBLE_EQ(g[0].acc[1], 7.0);
  EXPECT_DOUBLE_EQ(g[0].maximum, 2.0);
  EXPECT_DOUBLE_EQ(g[0].time_of_maximum, 1.0);
  EXPECT_DOUBLE_EQ(g[0].acc_at_max[0], 4.0);
}

TEST(RouteCutoffs, ThreeHalfHourExchangesAboveTheCutOff) {
  Routes r;
  r.grid = {100, 200, 1, 0, 10, 10};
  r.routes.resize(1);
  r.routes[0].group = 1;
  r.routes[0].points = {RoutePoint{0.9}, RoutePoint{1.5}};
  r.routes[0].elements = {{5, 7, 2}, {6, 3, 3}};
  for (int k = 1; k <= 3; ++k) update_route_cutoffs(r, {real(1.0)}, {k == 1 ? 2 : 1}, 1800.0 * k, 0.0);
  const RoutePoint& p = r.routes[0].points[0];
  EXPECT_TRUE(p.cut);
  EXPECT_DOUBLE_EQ(p.first_time, 0.5);
  EXPECT_DOUBLE_EQ(p.last_time, 1.5);
  EXPECT_DOUBLE_EQ(p.duration, 5400.0);  // from the start time at the first cut-off
  // Element 2 (a u face at column 6, row 3) at the first exceedance.
  EXPECT_DOUBLE_EQ(p.x, 100 + (3 - 2.5) + 5);
  // The position stays at 105.5, 203.5 from the first exchange, although exchanges 2 and 3 name
  // element 1.
  EXPECT_DOUBLE_EQ(p.y, 200 + (6 - 2.5));
  EXPECT_FALSE(r.routes[0].points[1].cut);
}

}  // namespace
}  // namespace kivran::grid_solver_coupling
