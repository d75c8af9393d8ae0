// A street 100 m by 20 m (flat at 1 m, closed, 10 mm of water standing on it) under 200 mm/h
// of rain for an hour, drained by three grated pits on SX links into a pipe that runs free to
// a low outfall, run for two hours on the classic scheme, the grid solver and the quadtree
// (one level of 5 m cells).
//
// The exchange's two sides book the same water: what the 1D account (_MB1D.csv) books in
// through the SX links is what the street's account books out through them, and by hand what
// the street lost, its 400 m3 of rain less the water its depth grids gained by 2 h. The outfall
// passes the same volume in the 1D account and in the whole model's (_MB.csv).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

enum class Scheme { classic, grid, quadtree };
const char* label(Scheme s) {
  return s == Scheme::classic ? "classic" : s == Scheme::grid ? "grid" : "quadtree";
}

constexpr double kRain = 0.2 * 100.0 * 20.0;  // m3

std::string control(Scheme s) {
  std::string t = std::string("! ") + label(s) + "\n";
  if (s != Scheme::classic)
    t += "Solution Scheme == VELIX\nVELIX DP Check == OFF\nHardware == CPU\nCPU Threads == 1\n";
  if (s == Scheme::quadtree) t += "Quadtree Control File == mesh.qcf\nGrid Output Cell Size == 5\n";
  t += "Start Time == 0\nEnd Time == 2\nTimestep == 1\nMap Output Format == FLT\nMap Output Data Types == d\n"
       "Map Output Interval == 3600\nMass Balance Output == ON\nMass Balance Output Interval == 300\n"
       "Rainfall Boundaries == Stepped\nRead Materials File == materials.csv\nJOLDA Control File == "
       "street.jcf\n"
       "BC Control File == street.kbc\n";
  t += std::string("Geometry Control File == ") + (s == Scheme::quadtree ? "mesh.kgc" : "street.kgc") + "\n";
  return t;
}

class StreetPits : public ::testing::TestWithParam<Scheme> {};

TEST_P(StreetPits, TheExchangesTwoSidesBookTheWaterTheStreetLost) {
  const Scheme s = GetParam();
  const std::string name = std::string("street_") + label(s);
  const fs::path dir = scratch_dir() / "street_pits";
  fs::copy(data_dir() / "street_pits", dir, fs::copy_options::recursive);
  std::ofstream(dir / (name + ".kcf")) << control(s);
  const ModelRun r = run_model_in(dir, name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const auto one_d = csv_columns(r.lines(name + "_MB1D.csv"));
  const auto street = csv_columns(r.lines(name + (s == Scheme::classic ? "_MB2D.csv" : "_MB_VELIX.csv")));
  const auto whole = csv_columns(r.lines(name + "_MB.csv"));
  ASSERT_EQ(one_d.count("SX2D V In"), 1u) << r.text(name + "_MB1D.csv");
  ASSERT_EQ(street.count("Jo SX V Out"), 1u);
  ASSERT_EQ(whole.count("H Vol Out"), 1u);
  // Each account writes each record once, the run's last after the network's last step.
  auto total = [](const std::map<std::string, std::vector<double>>& account, const char* column) {
    const std::vector<double>& t = account.at("Time (h)");
    for (std::size_t k = 1; k < t.size(); ++k) EXPECT_GT(t[k], t[k - 1]) << column;
    double sum = 0;
    for (const double v : account.at(column)) sum += v;
    return sum;
  };
  const double taken = total(one_d, "SX2D V In") - total(one_d, "SX2D V Out");
  const double given = total(street, "Jo SX V Out") - total(street, "Jo SX V In");
  EXPECT_GT(taken, 0.95 * kRain);
  EXPECT_NEAR(taken, given, 0.01) << "what the network took against what the street gave";
  // By hand: the rain less what the street gained, from its depth grids.
  const double held = flt_water(r.file("grids/" + name + "_d_002_00.flt")) -
                      flt_water(r.file("grids/" + name + "_d_000_00.flt"));
  EXPECT_NEAR(given, kRain - held, 0.001 * kRain);
  // The outfall's volume in both accounts.
  EXPECT_NEAR(total(one_d, "H V Out"), total(whole, "H Vol Out"), 0.01);
}

INSTANTIATE_TEST_SUITE_P(EveryScheme, StreetPits,
                         ::testing::Values(Scheme::classic, Scheme::grid, Scheme::quadtree),
                         [](const ::testing::TestParamInfo<Scheme>& i) {
                           return std::string(label(i.param));
                         });

}  // namespace
}  // namespace kivran::testing
