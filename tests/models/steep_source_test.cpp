// A source area pouring 100 and 200 l/s onto the head of a dry 1 in 10 plane of 0.5 m cells,
// or a constant flow along its head, run through the program of the test's precision at a
// step of half the cell size: the head cells fill, the flow spreads across the plane and runs
// down it as a supercritical sheet that settles on Manning's normal depth, and the volume
// account closes. At longer fixed steps the run keeps its water or stops as unstable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "model_run.h"
#include "restart_state.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The plane of steep_source: 80 by 10 cells of 0.5 m falling 1 in 10 to the east from 14 m
// (each cell 50 mm below the one upstream, more than the sheet is deep), n = 0.05, drained by
// a rating drawn from the slope along its last column. The source area covers one head cell
// (100 l/s, 0.4 m of rise a second in its 0.25 m2) or two side by side (200 l/s); or a
// constant flow of 10 l/s enters each of the ten cells of the head column, directed down the
// plane (qc.kcf: 100 l/s onto the dry plane, the sheet at its head thinner than a cell's
// step, booked as the boundary file gives it, Q t = 36 m3 over the six minutes). Once the
// flow has spread over the 5 m width (within the first few metres), each metre across
// carries q = Q / 5, at h = (n q / sqrt(S))^(3/5): 31.6 mm and 47.9 mm, a Froude number of
// 1.2 and 1.3 (below the 1.5 at which roll waves would grow on the sheet). The sheet stands
// at h within 1 % 10, 20 and 30 m down the plane, no cell dips below its bed, the account
// books Q t coming in, the foot passes out what comes in once steady (after the second
// minute), the cumulative error stays within 0.1 %, and the water on the plane at the end
// (above the film of 1.9 mm at which its dry cells stood) is the account's volume within
// 0.1 %. Both at a fixed step of half the cell size (sa.kcf) and at a step of 4 s handed to
// the adaptive clock (sa_courant.kcf), whose loop runs on for twenty of its fixed steps
// past the end time (80 s: one more minute booked); the constant flow at the fixed step.
// Under the adaptive
// clock the account once booked each half step's rates over the fixed half step of 2 s
// rather than the 0.07 s the sweep took: thirty times the inflow, and a Cum ME of -1.6 %.
// The adaptive run's Courant-number map at six minutes, sqrt(2 g d) dt / dx, stays within the
// clock's limit of 1 and above 0.2 on the sheet (0.14 s steps): it once took the fixed step of
// 4 s, and showed 6 on the sheet and 11 at the head.
// In single precision a level of 10 to 14 m moves by no less than about a micrometre: the
// steady sheet's levels stand still while what their faces carry differs by less, and over
// the adaptive clock's short steps the foot then passes 0.1 to 0.3 % more or less than comes
// in (as much either way with the plane 10 m lower), and under the constant flow 0.4 % more:
// the account, which books it, is held there to 0.3 % and 0.5 %.
TEST(SteepSource, ASourceAreaAtTheHeadOfASteepPlaneRunsDownItAtTheNormalDepth) {
  const double slope = 0.1, n = 0.05, width = 5.0;
  // The last figure: the account's bound in single precision.
  for (const auto& [control, scenario, q, rows, single] :
       {std::tuple{"sa", "ONE", 0.1, 7u, 1e-3}, std::tuple{"sa", "TWO", 0.2, 7u, 1e-3},
        std::tuple{"sa_courant", "ONE", 0.1, 8u, 3e-3}, std::tuple{"sa_courant", "TWO", 0.2, 8u, 3e-3},
        std::tuple{"qc", "", 0.1, 7u, 5e-3}}) {
    SCOPED_TRACE(std::string(control) + " " + scenario);
    const std::string sc(scenario);
    const ModelRun r =
        run_model("steep_source", std::string(control) + ".kcf", sc.empty() ? "-b -nmb" : "-b -nmb -s1 " + sc);
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(contains_line(r.console_lines(), "Simulation FINISHED")) << r.console;
    const std::string name = std::string(control) + (sc.empty() ? "" : "_" + sc);
    std::map<std::string, std::vector<double>> mb = csv_columns(r.lines(name + "_MB.csv"));
    ASSERT_EQ(mb["Tot Vol In"].size(), rows) << r.text(name + "_MB.csv");
    const double booked = q * 60 * static_cast<double>(rows - 1);
    const bool adaptive = std::string(control) == "sa_courant";
    const double account = KIVRAN_DOUBLE ? 1e-3 : single;
    EXPECT_NEAR(sum_of(mb["Tot Vol In"]), booked, 1e-3 * booked);
    EXPECT_LT(std::fabs(mb["Cum ME (%)"].back()), 100 * account) << r.text(name + "_MB.csv");
    for (std::size_t k = 3; k < rows; ++k)
      EXPECT_NEAR(mb["Tot Vol Out"][k], mb["Tot Vol In"][k], account * q * 60) << "minute " << k;
    const RestartState s = restart_state(r, "krf/" + name + "_000_06_00.krf");
    ASSERT_EQ(s.nx, 14);
    ASSERT_EQ(s.ny, 84);
    auto depth = [&](int i, int j) { return s.h2[s.at(i, j)] - (14.0 - slope * (j - 2.5) * 0.5); };
    double water = 0, lowest = 1;
    // The plane's cells, the foot's level cells apart.
    for (int j = 3; j <= 81; ++j)
      for (int i = 3; i <= 12; ++i) {
        lowest = std::min(lowest, depth(i, j));
        water += (depth(i, j) - 0.0019) * 0.25;
      }
    EXPECT_GT(lowest, 0.0) << "below the bed";
    // The volume at the end of the sixth minute, as the restart file holds it.
    EXPECT_NEAR(mb["Tot Vol"][6], water, 1e-3 * water);
    if (adaptive) {
      const AscGrid cr = read_asc(r.file("grids/" + name + "_Cr_000_06.asc"));
      ASSERT_EQ(cr.v.size(), 800u);
      EXPECT_LE(*std::max_element(cr.v.begin(), cr.v.end()), 1.0);
      EXPECT_GT(cr.v[5 * 80 + 40], 0.2) << "on the sheet 20 m down the plane";
    }
    const double normal = std::pow(n * q / width / std::sqrt(slope), 0.6);
    for (int col : {20, 40, 60}) {
      double mean = 0;
      for (int i = 3; i <= 12; ++i) mean += depth(i, col + 2) / 10.0;
      EXPECT_NEAR(mean, normal, 0.01 * normal) << "column " << col;
    }
  }
}

// The source area of 100 l/s at fixed steps of 2 s and 4 s, where the sheet, at 1.2 m/s of
// velocity and wave speed together, crosses five and ten cells a step. At 2 s the run
// finishes and keeps its water: the account books Q t = 36 m3 and closes, and the water on
// the plane is what it holds; the sheet settles 10 to 20 % above the normal depth of 31.6 mm
// (36 mm down the plane). At 4 s the head pool sloshes across the slope within the first
// minutes and the run stops, as unstable: ERROR 2998 with the time, an error status, the
// summary's status UNSTABLE, and an account that closed up to the stop.
TEST(SteepSource, AtLongFixedStepsTheSheetKeepsItsWaterOrTheRunStopsAsUnstable) {
  const double slope = 0.1, q = 0.1, normal = std::pow(0.05 * q / 5.0 / std::sqrt(slope), 0.6);
  const ModelRun r = run_model("steep_source", "sa_step2.kcf", "-b -nmb -s1 ONE");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(contains_line(r.console_lines(), "Simulation FINISHED")) << r.console;
  std::map<std::string, std::vector<double>> mb = csv_columns(r.lines("sa_step2_ONE_MB.csv"));
  ASSERT_EQ(mb["Tot Vol In"].size(), 7u) << r.text("sa_step2_ONE_MB.csv");
  EXPECT_NEAR(sum_of(mb["Tot Vol In"]), q * 360.0, 1e-3 * q * 360.0);
  EXPECT_LT(std::fabs(mb["Cum ME (%)"].back()), 0.1) << r.text("sa_step2_ONE_MB.csv");
  const RestartState s = restart_state(r, "krf/sa_step2_ONE_000_06_00.krf");
  ASSERT_EQ(s.ny, 84);
  auto depth = [&](int i, int j) { return s.h2[s.at(i, j)] - (14.0 - slope * (j - 2.5) * 0.5); };
  double water = 0;
  for (int j = 3; j <= 81; ++j)
    for (int i = 3; i <= 12; ++i) water += (depth(i, j) - 0.0019) * 0.25;
  EXPECT_NEAR(mb["Tot Vol"].back(), water, 1e-3 * water);
  for (int col : {20, 40, 60}) {
    double mean = 0;
    for (int i = 3; i <= 12; ++i) mean += depth(i, col + 2) / 10.0;
    EXPECT_GT(mean, 1.1 * normal) << "column " << col;
    EXPECT_LT(mean, 1.2 * normal) << "column " << col;
  }

  const ModelRun u = run_model_in(r.dir, "sa_step4.kcf", "-b -nmb -s1 ONE");
  EXPECT_NE(u.status, 0) << u.console;
  EXPECT_FALSE(line_starting(u.console_lines(), "NoXY: ERROR 2998 - Model unstable at time ").empty()) << u.console;
  EXPECT_FALSE(contains_line(u.console_lines(), "Simulation FINISHED")) << u.console;
  EXPECT_NE(u.text("sa_step4_ONE.ksf").find("Simulation Status == UNSTABLE"), std::string::npos);
  mb = csv_columns(u.lines("sa_step4_ONE_MB.csv"));
  ASSERT_FALSE(mb["Cum ME (%)"].empty()) << u.text("sa_step4_ONE_MB.csv");
  EXPECT_LT(std::fabs(mb["Cum ME (%)"].back()), 0.1) << u.text("sa_step4_ONE_MB.csv");
}

}  // namespace
}  // namespace kivran::testing
