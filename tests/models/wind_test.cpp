// Wind through the program's classic time loop: a closed basin under a steady wind along it
// reaches the set-up at which the surface slope balances the wind's stress; wind points and
// lines report the wind each scheme runs under.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framed_records.h"
#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The basin is 40 cells of 10 m along x by 5 along y, 2 m deep, under a wind of 20 m/s
// blowing east, from its one WT point or, the same wind, as an external stress file's one
// stress over every cell (brought to the start time when the 2D start state is set up). The
// stress over the water's density is 1.25 (0.8 + 0.065 W) / 1000 x W^2 / 1025; at rest the
// surface slope is that over g h. Every row of cells stands on one straight line of that
// slope within 3 %, with the basin's volume kept and the water at rest.
void expect_set_up(const ModelRun& r, const std::string& restart) {
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(contains_line(r.console_lines(), "Run Finished ..... Steps completed: 5401")) << r.console;
  const std::vector<std::string> rec = framed_records(r.file(restart).string());
  ASSERT_GE(rec.size(), 5u);
  const std::vector<std::int32_t> dims = record_values<std::int32_t>(rec[1]);
  const int nx = dims.at(0), ny = dims.at(1);
  ASSERT_EQ(nx, 9);
  ASSERT_EQ(ny, 44);
  const std::vector<double> level2 = record_values<double>(rec[4]);
  const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  ASSERT_EQ(level2.size(), 3 * n);
  auto at = [&](int i, int j) { return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * nx; };

  const double w = 20.0, tau = 1.25 * (0.8 + 0.065 * w) / 1000.0 * w * w / 1025.0;
  const double expected = tau / (9.81 * 2.0);
  for (int i = 3; i <= 7; ++i) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const int m = 40;
    for (int j = 3; j <= 42; ++j) {
      const double x = (j - 2.5) * 10.0, y = level2[at(i, j)];
      sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);
    EXPECT_NEAR(slope, expected, 0.03 * expected) << "row " << i;
    EXPECT_NEAR(sy / m, 2.0, 1e-5) << "the mean level of row " << i;
    for (int j = 3; j <= 42; ++j) {
      const double x = (j - 2.5) * 10.0, line = sy / m + slope * (x - sx / m);
      EXPECT_NEAR(level2[at(i, j)], line, 0.05 * expected * 400.0) << "cell " << i << "," << j;
      EXPECT_LT(std::fabs(level2[n + at(i, j)]), 1e-3) << "U at " << i << "," << j;
    }
  }
}

TEST(Wind, AClosedBasinSetsUpUnderASteadyWind) {
  const ModelRun wind = run_model("wind_setup", "wind.kcf", "-b -nmb");
  expect_set_up(wind, "krf/wind_003_00_00.krf");
  const ModelRun stress = run_model_in(wind.dir, "stress.kcf", "-b -nmb");
  EXPECT_NE(stress.text("stress.klf").find("Initialising external stresses..."), std::string::npos);
  expect_set_up(stress, "krf/stress_003_00_00.krf");
}

// The same stress on the grid solver, read back from the level grid at the end: every row of
// the output grid stands on the slope, the basin's volume kept.
TEST(Wind, AClosedBasinSetsUpUnderTheStressFileOnTheGridSolver) {
  const ModelRun r = run_model("wind_setup", "stress_grid.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("VELIX: Setting gridded shear stresses ..."), std::string::npos);
  // The global wind goes over as that gridded stress, and the log says so.
  const std::string log = r.text("stress_grid.klf");
  EXPECT_NE(log.find("Sending global wind shear stress data to VELIX Solver..."), std::string::npos);
  EXPECT_EQ(log.find("No global wind shear stress data to send to VELIX Solver."), std::string::npos);
  const AscGrid h = read_asc(r.file("grids/stress_grid_h_003.asc"));
  ASSERT_EQ(h.cols, 80);
  ASSERT_EQ(h.rows, 10);
  const double w = 20.0, tau = 1.25 * (0.8 + 0.065 * w) / 1000.0 * w * w / 1025.0;
  const double expected = tau / (9.81 * 2.0), cell = 400.0 / h.cols;
  for (int row = 0; row < h.rows; ++row) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int c = 0; c < h.cols; ++c) {
      const double x = (c + 0.5) * cell, y = h.v[static_cast<std::size_t>(row * h.cols + c)];
      sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double m = h.cols;
    EXPECT_NEAR((m * sxy - sx * sy) / (m * sxx - sx * sx), expected, 0.03 * expected) << "row " << row;
    EXPECT_NEAR(sy / m, 2.0, 1e-3) << "the mean level of row " << row;
  }
}

// The wind's plot output on each scheme that takes a wind, under either plot-output
// approach: the wind rises from calm to 20 m/s over the first hour, blowing 30 degrees north
// of east, so every quarter hour the speed at a point and along a line is 20 t m/s, its east
// and north components 20 t cos 30 and 20 t sin 30. The external stress file gives it to the
// grid solver and the classic scheme alike: as its global wind, as one wind point spread over
// every cell, or as two polygons, calm over the western half of the basin (where the speed
// point at x = 105 m stands, so it reads 0) and the wind over the eastern half (where the
// components' points and the line's last cell stand). The classic scheme's wind point of the
// boundary file sets its forcing once a step of 2 s, at the step's middle, so it reports the
// wind of 1 s before each output time.
struct WindPoCase {
  std::vector<std::string> scenarios;
  const char* what;
  double lag_s;
  bool calm_speed_point;
};

TEST(Wind, WindPointsAndLinesReportTheWindEachSchemeApplies) {
  const WindPoCase cases[] = {
      {{}, "classic scheme, the stress file's global wind", 0.0, false},
      {{"POINT"}, "classic scheme, the stress file's wind point", 0.0, false},
      {{"POLY"}, "classic scheme, the stress file's wind polygons", 0.0, true},
      {{"WT"}, "classic scheme, a wind point of the boundary file", 1.0, false},
      {{"GRID"}, "grid solver, the stress file's global wind", 0.0, false},
      {{"GRID", "POINT"}, "grid solver, the stress file's wind point", 0.0, false},
      {{"GRID", "POLY"}, "grid solver, the stress file's wind polygons", 0.0, true},
  };
  for (const WindPoCase& c : cases)
    for (bool method_a : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + ", PO approach " + (method_a ? "Method A" : "default"));
      std::vector<std::string> scenarios = c.scenarios;
      if (method_a) scenarios.push_back("A");
      std::string switches = "-b -nmb", suffix;
      for (std::size_t k = 0; k < scenarios.size(); ++k) {
        switches += " -s" + std::to_string(k + 1) + " " + scenarios[k];
        suffix += (k == 0 ? "_" : "+") + scenarios[k];
      }
      const ModelRun r = run_model("wind_setup", "wind_po.kcf", switches);
      ASSERT_TRUE(finished_clean(r)) << r.console;
      if (!c.scenarios.empty() && c.scenarios.front() == "GRID") {
        // Only a global wind is a global wind's stress; points and polygons go as grids alone.
        const bool global = c.scenarios.size() == 1;
        const std::string log = r.text("wind_po" + suffix + ".klf");
        EXPECT_EQ(log.find("Sending global wind shear stress data to VELIX Solver...") != std::string::npos, global);
        EXPECT_EQ(log.find("No global wind shear stress data to send to VELIX Solver.") != std::string::npos, !global);
      }
      const std::vector<std::vector<double>> rows = po_rows(r.lines("wind_po" + suffix + "_PO.csv"));
      ASSERT_EQ(rows.size(), 5u);
      for (const std::vector<double>& row : rows) {
        ASSERT_EQ(row.size(), 5u);
        const double t = row[0], speed = 20.0 * std::max(t - c.lag_s / 3600.0, 0.0);
        const double angle = 30.0 * 3.14159265358979 / 180.0;
        SCOPED_TRACE("time " + std::to_string(t));
        EXPECT_NEAR(row[1], c.calm_speed_point ? 0.0 : speed, 1e-3);
        EXPECT_NEAR(row[2], speed * std::cos(angle), 1e-3);
        EXPECT_NEAR(row[3], speed * std::sin(angle), 1e-3);
        EXPECT_NEAR(row[4], speed, 1e-3);
      }
    }
}

// The shear-stress map output of the grid solver is the stress file's stress at the output
// time, the grids before and after it taken in proportion: air at 1.25 kg/m3 over a wind of
// 20 m/s towards +x with a drag of (0.8 + 0.065 x 20) / 1000 gives 1.05 N/m2 along x from 1 h
// on, half of that at 0.5 h (between the calm of 0 h and the full wind of 1 h), none at the
// start; nothing across. Every corner of the basin carries it.
TEST(Wind, TheGridSolversShearStressOutputFollowsTheStressFileInTime) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun r = run_model("wind_setup", "stress_tau.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const fs::path x = r.file("stress_tau.xmdf");
  const std::vector<double> times = h5dump_values(x, "/stress_tau/Temporal/Shear Stress/Times");
  ASSERT_EQ(times, (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5, 3}));
  const std::vector<double> tau = h5dump_values(x, "/stress_tau/Temporal/Shear Stress/Values");
  const std::size_t corners = 41 * 6;
  ASSERT_EQ(tau.size(), 7 * corners * 2);
  const double full = 1.25 * (0.8 + 0.065 * 20.0) / 1000.0 * 20.0 * 20.0;
  for (std::size_t s = 0; s < times.size(); ++s) {
    const double expected = times[s] >= 1.0 ? full : full * times[s];
    for (std::size_t p = 0; p < corners; ++p) {
      EXPECT_NEAR(tau[(s * corners + p) * 2], expected, 1e-5) << "time " << times[s] << " corner " << p + 1;
      EXPECT_NEAR(tau[(s * corners + p) * 2 + 1], 0.0, 1e-6) << "time " << times[s] << " corner " << p + 1;
    }
  }
}

// The quadtree mesh takes no external stress file: its global wind, wind point or wind
// polygons are refused at set-up, as a wind point of the boundary file is, rather than left
// out of a run that would go on without them.
TEST(Wind, TheQuadtreeRefusesTheWindOfAnExternalStressFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "ERROR 2815 - Quadtree solver does not yet support External Stress File (wind and stress)."},
      {" -s2 POINT", "ERROR 2815 - Quadtree solver does not yet support External Stress File (wind and stress)."},
      {" -s2 POLY", "ERROR 2815 - Quadtree solver does not yet support External Stress File (wind and stress)."},
      {" -s2 WT", "ERROR 2815 - Boundary type WT in 2d_bc is not supported for Quadtree"},
  };
  for (const auto& [scenario, message] : cases) {
    SCOPED_TRACE(scenario);
    const ModelRun r = run_model("wind_setup", "wind_po.kcf", std::string("-b -nmb -s1 QT") + scenario);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find(message), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("Run Finished"), std::string::npos);
  }
}

// Wind from more than one wind point is refused when the boundaries are scanned, before the
// run starts.
TEST(Wind, WindFromTwoPointsIsRefused) {
  const ModelRun r = run_model("wind_setup", "two_points.kcf", "-b -nmb");
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains_line(r.console_lines(), "SORRY - Input of more than one wind (WT) location not yet available."))
      << r.console;
  EXPECT_EQ(r.console.find("Run Finished"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
