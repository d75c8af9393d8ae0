// The map output grid over every domain: extent, cell size, origin and size.

#include <cmath>
#include <numbers>

#include "setup_s2_test_support.h"
#include "run_state/workspace_map_grid.h"

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

rs::DomainGrid domain(double x0, double y0, double cell, int n, int m, double degrees = 0.0) {
  rs::DomainGrid g;
  g.x0 = x0;
  g.y0 = y0;
  g.cell = g.cell_x = g.cell_y = cell;
  g.n = n;
  g.m = m;
  g.last_row = n + 2;
  g.last_col = m + 2;
  g.rotation = degrees * std::numbers::pi / 180.0;
  return g;
}

rs::MapGridSettings gridded() {
  rs::MapGridSettings s;
  s.gridded_output = true;
  s.grid_dimensions = true;
  return s;
}

class MapGrid : public SetupS2Test {};

TEST_F(MapGrid, UnrotatedDomainAtTheOrigin) {
  const rs::MapGrid g = rs::map_output_grid({domain(0, 0, 10, 5, 8)}, gridded(), 0);
  EXPECT_DOUBLE_EQ(g.xmax, 80.0);
  EXPECT_DOUBLE_EQ(g.ymax, 50.0);
  EXPECT_DOUBLE_EQ(g.dxo, 5.0);
  EXPECT_EQ(g.cols, 16);
  EXPECT_EQ(g.rows, 10);
  EXPECT_NE(out().find("\nGrid output dimensions: 10 rows by 16 columns\n"), std::string::npos);
}

TEST_F(MapGrid, NegativeCoordinatesKeepTheWholeExtentCovered) {
  // Truncation toward zero would put the origin at (-15, -5), inside the extent.
  const rs::MapGrid g = rs::map_output_grid({domain(-17, -8, 10, 2, 3)}, gridded(), 0);
  EXPECT_DOUBLE_EQ(g.xo, -20.0);
  EXPECT_DOUBLE_EQ(g.yo, -10.0);
  EXPECT_LE(g.xo, g.xmin);
  EXPECT_LE(g.yo, g.ymin);
  EXPECT_EQ(g.cols, 7);  // nint((13 + 20) / 5)
  EXPECT_EQ(g.rows, 4);  // nint((12 + 10) / 5)
  rs::MapGridSettings s = gridded();
  s.origin_option = true;
  const rs::MapGrid h = rs::map_output_grid({domain(-17, -8, 10, 2, 3)}, s, 0);
  EXPECT_DOUBLE_EQ(h.xo, -17.0);
  EXPECT_DOUBLE_EQ(h.x_offset, -2.0);  // from the snapped -15
}

TEST_F(MapGrid, RotatedDomainGivesTheBoundingBoxOfItsCorners) {
  const rs::MapGrid g = rs::map_output_grid({domain(0, 0, 1, 4, 3, 90)}, gridded(), 0);
  EXPECT_NEAR(g.xmin, -4.0, 1e-12);
  EXPECT_NEAR(g.xmax, 0.0, 1e-12);
  EXPECT_NEAR(g.ymax, 3.0, 1e-12);
}

TEST_F(MapGrid, HighResolutionCellFromTheSampleFrequency) {
  rs::MapGridSettings s = gridded();
  s.high_res_format = true;
  s.solver_select = 2;
  s.sample_frequency = 5;
  EXPECT_DOUBLE_EQ(rs::map_output_grid({domain(0, 0, 2, 3, 3)}, s, 0).dxh, 0.5);
  // A frequency of 1 samples nothing finer: the domain's own cell, not a division by zero.
  s.sample_frequency = 1;
  const rs::MapGrid g = rs::map_output_grid({domain(0, 0, 2, 3, 3)}, s, 0);
  EXPECT_DOUBLE_EQ(g.dxh, 2.0);
  EXPECT_EQ(g.hr_cols, 4);
}

// Zones asking for high-resolution grids without a cell size of their own sample the first
// domain (4 m cells, frequency 5: 1 m), whether or not the model writes gridded output; a
// zone with its own size keeps it, a zone without such grids is left alone.
TEST_F(MapGrid, ZoneHighResolutionCellSizes) {
  rs::MapGridSettings s;
  s.solver_select = 2;
  s.sample_frequency = 5;
  s.zone_high_res = {false, true, true, false};
  s.zone_hr_cell = {0.0, 0.0, 0.3, 0.0};
  const std::vector<rs::DomainGrid> domains = {domain(0, 0, 4, 3, 5), domain(20, 0, 2, 3, 5)};
  rs::MapGrid g = rs::map_output_grid(domains, s, 0);
  EXPECT_EQ(g.zone_hr_cell, (std::vector<double>{0.0, 1.0, 0.3, 0.0}));
  std::string o = out();
  EXPECT_NE(o.find("\nSetting High Resolution Grid Output Cell Size for Output Zone  1 to: 1.\n"),
            std::string::npos)
      << o;
  EXPECT_EQ(o.find("Output Zone  2"), std::string::npos) << o;
  EXPECT_EQ(o.find("Output Zone  3"), std::string::npos) << o;

  // The classic solver has no sampling to go by: the zone's setting stands, still reported.
  s.solver_select = 1;
  s.gridded_output = true;
  g = rs::map_output_grid(domains, s, 0);
  EXPECT_EQ(g.zone_hr_cell, (std::vector<double>{0.0, 0.0, 0.3, 0.0}));
  o = out();
  EXPECT_NE(o.find("Setting High Resolution Grid Output Cell Size for Output Zone  1 to: 0."),
            std::string::npos)
      << o;
}

TEST_F(MapGrid, WithoutGriddedOutputOneCell) {
  const rs::MapGrid g = rs::map_output_grid({domain(0, 0, 10, 5, 8)}, rs::MapGridSettings{}, 0);
  EXPECT_EQ(g.rows, 1);
  EXPECT_EQ(g.cols, 1);
  EXPECT_EQ(out().find("Outside extent"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
