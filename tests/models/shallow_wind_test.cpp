// A shallow closed pond under a wind of 28 m/s, through the console program on each scheme
// and from each source of wind that the scheme takes: the stress fades in with the depth
// (none below the lower of the wind/wave shallow depths, the whole stress from the upper on),
// so a pond half a metre deep sets up to a slope that follows the faded stress from cell to
// cell, and a film of 0.15 m under the same wind stays level and runs through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The level at rest at the 40 cell centres (x = 5 .. 395 m) of a pond of mean depth d0: the
// surface slope is the stress that acts over the local depth d, r(d) tau / (g d), with r(d) =
// (d - z0) / dz between z0 and z0 + dz (none below, 1 above) and tau = 1.25 (0.8 + 0.065 W)
// / 1000 W^2 / 1025 for W = 28 m/s, integrated from cell to cell and set on the pond's mean
// level. At d0 = 0.5 m under the default depths 0.2 and 1.0 m the stress is 3/8 of the whole
// one over 0.5 m: a slope of 1.9e-4, 74 mm from end to end, where the unfaded stress stands
// the pond at 5.1e-4.
std::vector<double> level_at_rest(double d0, double z0, double dz) {
  const double w = 28.0, tau = 1.25 * (0.8 + 0.065 * w) / 1000.0 * w * w / 1025.0, g = 9.81;
  auto slope = [&](double d) {
    d = std::max(d, 1e-4);
    return std::clamp((d - z0) / dz, 0.0, 1.0) * tau / (g * d);
  };
  std::vector<double> eta(40);
  double start = 0;
  for (int pass = 0; pass < 30; ++pass) {
    double e = start;
    for (int j = 0; j < 40; ++j) {
      if (j > 0)
        for (int k = 0; k < 200; ++k) e += 0.05 * slope(d0 + e);
      eta[static_cast<std::size_t>(j)] = e;
    }
    double mean = 0;
    for (double v : eta) mean += v / 40;
    start -= mean;
  }
  for (double& v : eta) v += d0;
  return eta;
}

double fitted_slope(const std::vector<double>& v) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = static_cast<double>(v.size());
  for (std::size_t j = 0; j < v.size(); ++j) {
    const double x = 5.0 + 10.0 * static_cast<double>(j);
    sx += x, sy += v[j], sxx += x * x, sxy += x * v[j];
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

struct PondCase {
  const char* scenarios;  // the run's scenario switches
  const char* name;       // the run's name
  double depth, z0, dz;   // the pond's depth and the shallow depths' ramp
};

class ShallowWind : public ::testing::TestWithParam<PondCase> {};

TEST_P(ShallowWind, TheStressFadesWithTheDepthOnEveryFace) {
  const PondCase& c = GetParam();
  const ModelRun r = run_model("shallow_wind", "pond.kcf", std::string("-b -nmb ") + c.scenarios);
  ASSERT_TRUE(finished_clean(r)) << r.console;
  EXPECT_EQ(r.console.find("UNSTABLE"), std::string::npos) << r.console;
  const AscGrid h = read_asc(r.file("grids/" + std::string(c.name) + "_h_003.asc"));
  ASSERT_EQ(h.cols, 40);
  ASSERT_EQ(h.rows, 5);
  const std::vector<double> want = level_at_rest(c.depth, c.z0, c.dz);
  const double want_slope = fitted_slope(want);
  for (int row = 0; row < h.rows; ++row) {
    const double y = 5.0 + 10.0 * row;
    std::vector<double> level;
    int off = 0;
    for (int j = 0; j < 40; ++j) {
      level.push_back(h.at(5.0 + 10.0 * j, y));
      if (std::fabs(level.back() - want[static_cast<std::size_t>(j)]) > 0.002 && ++off <= 3)
        ADD_FAILURE() << c.name << " row " << row << " cell " << j << ": " << level.back() << " not "
                      << want[static_cast<std::size_t>(j)];
    }
    EXPECT_EQ(off, 0) << c.name << " row " << row;
    EXPECT_NEAR(fitted_slope(level), want_slope, 0.03 * want_slope + 2e-6) << c.name << " row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ShallowWind,
    ::testing::Values(PondCase{"", "pond", 0.5, 0.2, 0.8},                         // a wind point: 1.9e-4
                      PondCase{"-s1 CYCLONE", "pond_CYCLONE", 0.5, 0.2, 0.8},      // a cyclone's background wind
                      PondCase{"-s1 STRESS", "pond_STRESS", 0.5, 0.2, 0.8},        // an external stress file
                      PondCase{"-s1 GRID", "pond_GRID", 0.5, 0.2, 0.8},            // the same on the grid solver
                      PondCase{"-s1 RAMP", "pond_RAMP", 0.5, 0.1, 0.5},            // depths 0.1 and 0.6 m: 4.1e-4
                      PondCase{"-s1 FILM", "pond_FILM", 0.15, 0.2, 0.8},           // level: no stress below 0.2 m
                      PondCase{"-s1 FILM -s2 CYCLONE", "pond_FILM+CYCLONE", 0.15, 0.2, 0.8},
                      PondCase{"-s1 FILM -s2 GRID", "pond_FILM+GRID", 0.15, 0.2, 0.8}),
    [](const auto& info) {
      std::string n = info.param.name;
      std::replace(n.begin(), n.end(), '+', '_');
      return n;
    });

}  // namespace
}  // namespace kivran::testing
