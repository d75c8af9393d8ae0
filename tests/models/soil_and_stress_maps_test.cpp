// Maps a modeller reads off the soils and the bed: the cumulative infiltration, infiltration
// rate and net source flow of a basin under steady rain, and the bed shear stress and stream
// power of a channel in uniform flow, on both schemes, against their hand figures.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The value of an ASCII grid at the middle of the model, away from the edges, where the
// output grid's corners average the cells with what lies outside.
double middle(const ModelRun& r, const std::string& grid) {
  const AscGrid g = read_asc(r.file("grids/" + grid));
  EXPECT_EQ(g.v.size(), static_cast<std::size_t>(g.cols) * static_cast<std::size_t>(g.rows)) << grid;
  if (g.v.empty()) return -1e30;
  return g.v.at(static_cast<std::size_t>(g.rows / 2) * static_cast<std::size_t>(g.cols) + static_cast<std::size_t>(g.cols / 2));
}

// 100 mm/h of rain on a closed basin of 100 m cells over one soil. Horton: the loss rate
// f = 10 + 40 e^(-2t) mm/h (t in hours) stays below the rain, so the soil takes
// F = 10 t + 20 (1 - e^(-2t)) mm. Initial and continuing loss: the first 5 mm of rain (3
// minutes of it), then 2 mm/h. The net source of a cell is the rain less the loss rate, over
// its 10,000 m2.
struct SoilCase {
  const char* control_file;
  bool horton;
};
class SoilMaps : public ::testing::TestWithParam<SoilCase> {};

TEST_P(SoilMaps, InfiltrationMapsAreTheLossOfTheSoilUnderSteadyRain) {
  const SoilCase& c = GetParam();
  const ModelRun r = run_model("soil_maps", std::string(c.control_file) + ".kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const auto loss_rate = [&](double t) { return c.horton ? 10.0 + 40.0 * std::exp(-2.0 * t) : 2.0; };
  const auto loss = [&](double t) {
    return c.horton ? 10.0 * t + 20.0 * (1.0 - std::exp(-2.0 * t)) : 5.0 + 2.0 * (t - 0.05);
  };
  for (const auto& [stamp, t] : {std::pair{"000_20", 1.0 / 3.0}, std::pair{"000_40", 2.0 / 3.0}, std::pair{"001_00", 1.0}}) {
    SCOPED_TRACE(std::string(c.control_file) + " at " + stamp);
    const std::string name = std::string(c.control_file) + "_";
    EXPECT_NEAR(middle(r, name + "CI_" + stamp + ".asc"), loss(t), 0.01 * loss(t));
    EXPECT_NEAR(middle(r, name + "IR_" + stamp + ".asc"), loss_rate(t), 0.005 * loss_rate(t));
    // At the hour the rain's table steps to nothing; before it the cell gains what the soil
    // leaves of the rain.
    if (t < 0.9) EXPECT_NEAR(middle(r, name + "SS_" + stamp + ".asc"), (100.0 - loss_rate(t)) * 1e4 / 3.6e6, 0.0015);
  }
}
INSTANTIATE_TEST_SUITE_P(BothSchemes, SoilMaps,
                         ::testing::Values(SoilCase{"horton", true}, SoilCase{"velix_horton", true},
                                           SoilCase{"loss", false}, SoilCase{"velix_loss", false}),
                         [](const auto& info) { return std::string(info.param.control_file); });

// A wide channel on a bed of 1 in 1000 with n = 0.030 run until its flow settles: the classic
// scheme's at q = 1 m2/s (normal depth 0.969 m), the grid solver's at q = 0.1 m2/s (0.243 m).
// Its bed shear stress is rho g n^2 V^2 / d^(1/3) with the depth and speed its own maps show,
// which in uniform flow is rho g d S; its stream power is the stress times the speed. The
// fresh-water runs set "Density of Water" to 1000, which the stress follows.
struct StressCase {
  const char* model;
  const char* control_file;
  double normal_depth;
  double density;
};
class StressMaps : public ::testing::TestWithParam<StressCase> {};

TEST_P(StressMaps, BedShearStressOfUniformFlowIsItsHandFigure) {
  const StressCase& c = GetParam();
  const ModelRun r = run_model(c.model, std::string(c.control_file) + ".kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const std::string at = std::string(c.control_file) + "_";
  const double d = middle(r, at + "d_001_00.asc"), v = middle(r, at + "V_001_00.asc");
  EXPECT_NEAR(d, c.normal_depth, 0.01 * c.normal_depth);
  const double rho = c.density, g = 9.81, n = 0.030, slope = 0.001;
  const double tau = middle(r, at + "BSS_001_00.asc");
  EXPECT_NEAR(tau, rho * g * n * n * v * v / std::cbrt(d), 0.005 * tau);
  EXPECT_NEAR(tau, rho * g * d * slope, 0.01 * tau);
  EXPECT_NEAR(middle(r, at + "SP_001_00.asc"), tau * v, 0.005 * tau * v + 0.001);
}
INSTANTIATE_TEST_SUITE_P(BothSchemes, StressMaps,
                         ::testing::Values(StressCase{"sloping_channel", "stress", 0.9689, 1025.0},
                                           StressCase{"velix_qt_channel", "stress", 0.2434, 1025.0},
                                           StressCase{"sloping_channel", "stress_fresh", 0.9689, 1000.0},
                                           StressCase{"velix_qt_channel", "stress_fresh", 0.2434, 1000.0}),
                         [](const auto& info) {
                           return std::string(info.param.model) + "_" + info.param.control_file;
                         });

// Rainfall grids at each quarter hour and a run from 0.05 h with maps every 10 minutes: the
// run's steps stop at every grid time as well as at the map times, so each grid's rain falls
// over its own quarter hour (864 m3 of the first grid after 0.05 h, 480 m3 of the second)
// beside the breach's 0.2 m3/s.
TEST(GridSolverRain, GridsBetweenOutputTimesFallOverTheirOwnIntervals) {
  const ModelRun r = run_model("velix_grid_rain", "off_times.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("Next reading of rainfall grid at simulation time       0.250"), std::string::npos);
  std::map<std::string, std::vector<double>> mb = csv_columns(r.lines("off_times_MB_VELIX.csv"));
  const std::vector<double>& in = mb["S/RF Vol In"];
  ASSERT_FALSE(in.empty()) << r.text("off_times_MB_VELIX.csv");
  const double breach = 0.2 * 0.95 * 3600.0;
  EXPECT_NEAR(sum_of(in) - breach, 864.0 + 480.0, 0.001 * (864.0 + 480.0));
}

}  // namespace
}  // namespace kivran::testing
