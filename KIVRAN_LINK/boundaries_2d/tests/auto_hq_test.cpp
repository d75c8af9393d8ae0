// Automatic HQ tables generated from a water-surface slope.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "boundaries_2d/auto_hq.h"
#include "core/exit_state.h"
#include "core/terminator.h"
#include "core/units.h"
#include "core_services_test.h"
#include "kivran/real.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
constexpr double kRel = sizeof(real) == 8 ? 1e-9 : 1e-5;

// A 6 x 7 stored grid with an HQ line of three cells along j at i = 3 (bed 5.0, n = 0.05),
// each with a status-1 neighbour at (i - 1, j) and, for the last, also at (i, j + 1).
class AutoHq : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    g.nrow = 6;
    g.ncol = 7;
    const std::size_t n = 42;
    g.bed_depth.assign(n, real(-5));
    g.m.assign(n, real(20));
    g.cell_value.assign(n, real(7));
    g.status.assign(n, 0);
    g.material.assign(n, 0);
    for (int j = 3; j <= 5; ++j) g.status[g.at(2, j)] = 1;
    g.status[g.at(3, 6)] = 1;
    s.dx = real(3);
    s.dy = real(4);
    s.material_roughness = false;
    cells.resize(3, 110);
    for (int h = 0; h < 3; ++h) {
      cells.boundary[static_cast<std::size_t>(h)] = 4;
      cells.i[static_cast<std::size_t>(h)] = 3;
      cells.j[static_cast<std::size_t>(h)] = 3 + h;
    }
    cells.slope[0] = real(0.001);
  }
  double flow(int h, int p) { return cells.row(cells.flows, h)[p]; }
  double level(int h, int p) { return cells.row(cells.levels, h)[p]; }
  // Hand formula: sqrt(S) * M * (w1 + w2 + w3) * d^(5/3).
  double expected(double d, double widths, double slope = 0.001) {
    return std::sqrt(slope) * 20.0 * widths * std::pow(d, 5.0 / 3.0);
  }
  b2::HqGrid g;
  b2::HqSettings s;
  b2::HqCells cells;
};

TEST_F(AutoHq, FlatLineByMethod) {
  struct Case {
    b2::HqMethod method;
    int points;
    double top;
    double widths;  // of the three cells: dx, dx, and the corner cell's
  };
  const double diag = 5.0;
  const std::vector<Case> cases = {{b2::HqMethod::A, 102, 15.0, 3 + 3 + 4.0},
                                   {b2::HqMethod::B, 102, 6.02, 3 + 3 + diag},
                                   {b2::HqMethod::C, 102, 6.02, 3 + 3 + diag}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.method));
    SetUp();
    s.method = c.method;
    b2::auto_hq_bc(0, cells, false, g, s);
    EXPECT_EQ(cells.points[0], c.points);
    EXPECT_NEAR(level(0, 0), 5.0, 1e-5);
    EXPECT_NEAR(level(0, 100), 6.0, 1e-4);
    EXPECT_NEAR(level(0, 101), c.top, 1e-4);
    EXPECT_EQ(flow(0, 0), 0.0);
    EXPECT_NEAR(flow(0, 50), expected(0.5, c.widths), expected(0.5, c.widths) * 1e3 * kRel);
    EXPECT_NEAR(flow(0, 101), expected(c.top - 5, c.widths), expected(c.top - 5, c.widths) * 1e3 * kRel);
    // Later cells share the first cell's table; slopes cleared; carried values copied.
    EXPECT_EQ(cells.points[2], c.points);
    EXPECT_EQ(flow(2, 70), flow(0, 70));
    EXPECT_EQ(cells.slope[0], real(0));
    EXPECT_EQ(cells.carried[1], real(7));
    EXPECT_NEAR(cells.row(cells.coef_slope, 1)[0], (level(0, 1) - level(0, 0)) / (flow(0, 1) - flow(0, 0)), 1e-3);
  }
}

TEST_F(AutoHq, SlopeHeightAndSkippedRuns) {
  b2::auto_hq_bc(0, cells, false, g, s);
  std::vector<double> once(cells.row(cells.flows, 0), cells.row(cells.flows, 0) + 102);
  b2::auto_hq_bc(0, cells, false, g, s);  // a second call generates nothing
  EXPECT_EQ(flow(0, 80), once[80]);
  SetUp();
  cells.slope[0] = real(0.002);
  b2::auto_hq_bc(0, cells, true, g, s);
  for (int p : {1, 40, 101}) EXPECT_NEAR(flow(0, p) / once[static_cast<std::size_t>(p)], std::sqrt(2.0), 1e2 * kRel) << p;
  EXPECT_EQ(cells.carried[0], real(0));  // kept from the restart

  // Table heights: 0.5 is raised to 1.0, 0.001 ignored, 3 spans 3 above the lowest bed.
  for (double hgt : {0.5, 0.001, 3.0}) {
    SetUp();
    cells.table_height[0] = static_cast<real>(hgt);
    b2::auto_hq_bc(0, cells, false, g, s);
    const double span = hgt > 0.001 ? std::max(hgt, 1.0) : 0.0;
    EXPECT_NEAR(level(0, 100), 5.0 + std::max(span, 1.0), 1e-4) << hgt;
  }

  // A first cell without a slope skips the boundary even when a later one has one.
  SetUp();
  cells.slope[0] = real(0);
  cells.slope[1] = real(0.01);
  b2::auto_hq_bc(0, cells, false, g, s);
  EXPECT_EQ(cells.points[0], 0);
  EXPECT_EQ(cells.slope[1], real(0));
}

TEST_F(AutoHq, MethodCDropsFlatPointsAndWritesTheCheckFile) {
  // A bed step: one cell 0.5 higher; the lowest levels wet one cell only.
  g.bed_depth[g.at(3, 5)] = real(-5.5);
  g.status[g.at(3, 6)] = 0;
  g.status[g.at(2, 3)] = 0;  // the lowest cell has no neighbour: no width, no flow
  g.bed_depth[g.at(3, 3)] = real(-4);
  s.method = b2::HqMethod::C;
  int unit = 0;
  core::open_unit(unit, "O ", path("bc_tables.csv"), 0);
  b2::auto_hq_bc(unit, cells, false, g, s);
  core::close_unit(unit);
  const int n = cells.points[0];
  EXPECT_LT(n, 102);
  EXPECT_EQ(flow(0, 0), 0.0);
  EXPECT_NEAR(level(0, 0), 4.0, 1e-5);
  for (int p = 1; p < n; ++p) EXPECT_GE(flow(0, p), flow(0, p - 1) + 1e-5 * (1 - 1e-3)) << p;
  std::ifstream in(path("bc_tables.csv"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string csv = text.str();
  EXPECT_EQ(csv.rfind("\n\"BC000004: HQ BC Automatically generated using a water surface slope of 0.001\"\n"
                      "\"Point\",\"Flow (m3/s)\",\"Water Level (m)\"\n"
                      "     1,           0.000,     4.000\n",
                      0),
            0u)
      << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3 + n);
}

// Sub-grid conveyance: a stand-in sampler that wets half of every cell, so each flow is
// half the plain one; the later cells refer to the first cell's table.
void half_wet(int, const real* bed, int, int i, int j, real level, real& depth, real& frac, real& conv) {
  depth = level + bed[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * 6];
  frac = depth > real(0) ? real(0.5) : real(0);
  conv = depth > real(0) ? real(0.5) * std::pow(depth, real(5) / real(3)) : real(0);
}

TEST_F(AutoHq, TotalApproachWithSubgridConveyance) {
  b2::hq_subgrid_hook().face_area_frac = &half_wet;
  s.method = b2::HqMethod::A;
  b2::auto_hq_bc_sgs(0, cells, false, g, s, true, 1, 0);
  b2::hq_subgrid_hook() = {};
  EXPECT_EQ(cells.points[0], 102);
  EXPECT_EQ(cells.points[1], -1);
  EXPECT_EQ(cells.points[2], -1);
  EXPECT_NEAR(flow(0, 100), 0.5 * expected(1.0, 10.0), expected(1.0, 10.0) * kRel * 10);
  // Without sub-grid sampling the plain conveyance is used, still with one shared table.
  SetUp();
  b2::auto_hq_bc_sgs(0, cells, false, g, s, false, 1, 0);
  EXPECT_NEAR(flow(0, 100), expected(1.0, 10.0), expected(1.0, 10.0) * kRel * 10);
  EXPECT_EQ(cells.points[2], -1);
}

TEST_F(AutoHq, SubgridWithoutTheSamplerStops) {
  core::ScopedTerminator guard(&core::throwing_terminator);
  EXPECT_THROW(b2::auto_hq_bc_sgs(0, cells, false, g, s, true, 1, 0), core::ProcessExit);
  EXPECT_NE(out_.str().find("ERROR 0090 - Sub-grid sampling of automatic HQ boundaries is not available in this build."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
