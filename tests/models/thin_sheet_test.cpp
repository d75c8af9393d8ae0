// A thin sheet of rain running off a plane of small cells at a long step, run through the
// program of the test's precision: the run finishes, its volume account closes, and the
// sheet stands at the normal depth for the rain that has fallen above it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "model_run.h"
#include "restart_state.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The planes of thin_sheet: 80 by 10 cells of 0.5 m falling to the east from 11 m, under
// 300 mm/h of rain at a step of 4 s for half an hour, drained by a rating drawn from the
// slope along the last column (whose cells take no rain: 197.5 m2 do). Once steady (the sheet
// crosses the plane in a few minutes) each metre across carries the rain of the plane above
// it, q = r x, at Manning's normal depth h = (n q / sqrt(S))^(3/5), here 10, 20 and 30 m
// down the plane:
// - on the gentle plane (0.5 %, a step of 2.5 mm a cell) the sheet, 8 to 17 mm deep, stands
//   at h within 5 %;
// - on the steep one (2.5 %, 12.5 mm a cell) h is 5 to 10 mm, less than each cell's step:
//   every face down the plane falls freely into the next and is weir-controlled, at most at
//   the bed's friction, and the sheet, its cross flows passing more than half a cell a half
//   step and its fastest faces taking their depth change from the cell they leave, stands up
//   to a fifth above h (22 % at 10 m).
// Both books close: the rain booked in is what fell, and the water on the plane at the end
// (above the film of 1.9 mm at which its dry cells stood) is what the account holds.
TEST(ThinSheet, RainRunsOffAPlaneOfSmallCellsAtALongStep) {
  const double rain = 0.3 / 3600.0, n = 0.03, wet_area = 79 * 10 * 0.25;
  for (const auto& [control, slope, low, high] :
       {std::tuple{"gentle", 0.005, 1.0, 1.05}, std::tuple{"sheet", 0.025, 1.0, 1.25}}) {
    SCOPED_TRACE(control);
    const ModelRun r = run_model("thin_sheet", std::string(control) + ".kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(contains_line(r.console_lines(), "Simulation FINISHED")) << r.console;
    std::map<std::string, std::vector<double>> mb = csv_columns(r.lines(std::string(control) + "_MB.csv"));
    ASSERT_EQ(mb["Tot Vol In"].size(), 31u) << r.text(std::string(control) + "_MB.csv");
    EXPECT_NEAR(sum_of(mb["Tot Vol In"]), rain * wet_area * 1800.0, 1e-3 * rain * wet_area * 1800.0);
    EXPECT_NEAR(mb["Tot Vol Out"].back(), mb["Tot Vol In"].back(), 0.02 * mb["Tot Vol In"].back()) << "steady";
    const RestartState s = restart_state(r, "krf/" + std::string(control) + "_000_30_00.krf");
    ASSERT_EQ(s.nx, 14);
    ASSERT_EQ(s.ny, 84);
    auto bed = [&](int j) { return 11.0 - slope * (j - 2.5) * 0.5; };
    double water = 0;
    for (int j = 3; j <= 81; ++j)
      for (int i = 3; i <= 12; ++i) water += (s.h2[s.at(i, j)] - bed(j) - 0.0019) * 0.25;
    EXPECT_NEAR(mb["Tot Vol"].back(), water, 2e-3 * water);
    EXPECT_LT(std::fabs(mb["Cum ME (%)"].back()), 0.1) << r.text(std::string(control) + "_MB.csv");
    for (int col : {20, 40, 60}) {
      const double x = (col - 0.5) * 0.5;
      const double normal = std::pow(n * rain * x / std::sqrt(slope), 0.6);
      double depth = 0;
      for (int i = 3; i <= 12; ++i) depth += (s.h2[s.at(i, col + 2)] - bed(col + 2)) / 10.0;
      EXPECT_GE(depth, low * normal) << "column " << col;
      EXPECT_LE(depth, high * normal) << "column " << col;
    }
  }
}

// A dry plane without rain, fed at its head by a constant flow of 2 l/s into each of the ten
// cells of its first column, directed down the plane, for a quarter of an hour: the cells
// beyond take the water though they start dry (once they took none, the flow's velocity
// reaching no cell that the level solve computes). The account books Q t = 0.02 x 900 =
// 18 m3 coming in, a minute's worth each minute once the head is wet, and the plane, steady
// after the first few minutes, passes out at its foot what comes in. On the steep plane the
// flow runs as a sheet thinner than each cell's step: where the sheet at the head is too thin
// to carry the flow at a wave's speed the cell takes the flow straight in, elsewhere the face
// carries it, and from one half step to the next a cell goes from one to the other. Each
// half step's face carries the velocity its boundary set for that half step (once it carried
// the last one's through the new depth: about a sixth of the flow was lost).
TEST(ThinSheet, AConstantFlowOntoTheDryPlaneBringsItsWater) {
  for (const std::string control : {"qc", "qc_steep"}) {
    SCOPED_TRACE(control);
    const ModelRun r = run_model("thin_sheet", control + ".kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    std::map<std::string, std::vector<double>> mb = csv_columns(r.lines(control + "_MB.csv"));
    ASSERT_EQ(mb["Tot Vol In"].size(), 16u) << r.text(control + "_MB.csv");
    const double q = 10 * 0.002;
    EXPECT_NEAR(sum_of(mb["Tot Vol In"]), q * 900.0, 0.005 * q * 900.0);
    for (std::size_t k = 2; k < mb["Tot Vol In"].size(); ++k)
      EXPECT_NEAR(mb["Tot Vol In"][k], q * 60.0, 0.002 * q * 60.0) << "minute " << k;
    // The foot's outflow alternates by about 4 % from one minute to the next: its last six
    // minutes together.
    const std::vector<double>& out = mb["Tot Vol Out"];
    EXPECT_NEAR(std::accumulate(out.end() - 6, out.end(), 0.0), q * 360.0, 0.005 * q * 360.0) << "steady";
    EXPECT_LT(std::fabs(mb["Cum ME (%)"].back()), 0.1) << r.text(control + "_MB.csv");
  }
}

// The dry steep plane fed by a source area at its head for a quarter of an hour at 4 s: 50 l/s
// into one cell of 0.25 m2 (a rise of 0.4 m in a half step while it stands alone), and 5 l/s
// shared by four cells across the head. The head cells fill and spill down the slope: the run finishes, the
// account books Q t coming in and closes, the foot passes the flow once the plane is steady,
// and no cell stands a centimetre below its bed (a thin cell beside the pool dips a few
// millimetres below it in a half step, and fills again in the next). Once the head pool sloshed across the slope and stopped
// the run as unstable (at 3:26 and 1:02): a fast face's flow into a thin cell grew with that
// cell's level, the level solve drained its neighbour far below the bed, and the next half
// step's velocities grew from there.
TEST(ThinSheet, ASourceAreaAtTheHeadOfTheSteepPlaneFillsItsCellsAndSpills) {
  const double slope = 0.025;
  for (const auto& [scenario, q] : {std::pair{"ONE", 0.05}, std::pair{"FOUR", 0.005}}) {
    SCOPED_TRACE(scenario);
    const ModelRun r = run_model("thin_sheet", "sa.kcf", std::string("-b -nmb -s1 ") + scenario);
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(contains_line(r.console_lines(), "Simulation FINISHED")) << r.console;
    const std::string name = std::string("sa_") + scenario;
    std::map<std::string, std::vector<double>> mb = csv_columns(r.lines(name + "_MB.csv"));
    ASSERT_EQ(mb["Tot Vol In"].size(), 16u) << r.text(name + "_MB.csv");
    EXPECT_NEAR(sum_of(mb["Tot Vol In"]), q * 900.0, 0.005 * q * 900.0);
    EXPECT_LT(std::fabs(mb["Cum ME (%)"].back()), 0.1) << r.text(name + "_MB.csv");
    const std::vector<double>& out = mb["Tot Vol Out"];
    EXPECT_NEAR(std::accumulate(out.end() - 5, out.end(), 0.0), q * 300.0, 0.02 * q * 300.0) << "steady";
    const RestartState s = restart_state(r, "krf/" + name + "_000_15_00.krf");
    ASSERT_EQ(s.ny, 84);
    double water = 0, lowest = 1;
    // The water on the plane above its dry cells' film (the foot's level cells apart).
    for (int j = 3; j <= 81; ++j)
      for (int i = 3; i <= 12; ++i) {
        const double depth = s.h2[s.at(i, j)] - (11.0 - slope * (j - 2.5) * 0.5);
        lowest = std::min(lowest, depth);
        water += (depth - 0.0019) * 0.25;
      }
    EXPECT_GT(lowest, -0.01) << "below the bed";
    EXPECT_NEAR(mb["Tot Vol"].back(), water, 0.01 * water);
  }
}

}  // namespace
}  // namespace kivran::testing
