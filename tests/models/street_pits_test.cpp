// A street 100 m by 20 m (flat at 1 m, closed, 10 mm of water standing on it) under 200 mm/h
// of rain for an hour, drained by three grated pits on SX links into a pipe that runs free to
// a low outfall, run for two hours on the classic scheme, the grid solver and the quadtree
// (one level of 5 m cells).
//
// The street's own account (_MB2D.csv, or the library's _MB_VELIX.csv) books out through the
// SX links what the street lost by hand: its 400 m3 of rain less the water its depth grids
// gained by 2 h.
//
// The exchange's two sides book the same water: what the 1D account (_MB1D.csv) books in
// through the SX links, what the street's account books out through them; and the outfall the
// same volume in the 1D account and in the whole model's (_MB.csv), which books the difference
// of the two sides' SX volumes against the outfall. The street's cells move first over an
// exchange, on the draw each pit was sent at the end of the last; the pipe takes that same
// flow over the exchange, at both time levels of each of its steps (a lag of one exchange, or
// the mean of a step's two passes, parts them by some 0.02 to 0.05 m3 of 413).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kivran/real.h"
#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

enum class Scheme { classic, grid, quadtree };
const char* label(Scheme s) { return s == Scheme::classic ? "classic" : s == Scheme::grid ? "grid" : "quadtree"; }

constexpr double kRain = 0.2 * 100.0 * 20.0;  // m3

std::string control(Scheme s) {
  std::string t = std::string("! ") + label(s) + "\n";
  if (s != Scheme::classic) t += "Solution Scheme == VELIX\nVELIX DP Check == OFF\nHardware == CPU\nCPU Threads == 1\n";
  if (s == Scheme::quadtree) t += "Quadtree Control File == mesh.qcf\nGrid Output Cell Size == 5\n";
  t += "Start Time == 0\nEnd Time == 2\nTimestep == 1\nMap Output Format == FLT\nMap Output Data Types == d\n"
       "Map Output Interval == 3600\nMass Balance Output == ON\nMass Balance Output Interval == 300\n"
       "Rainfall Boundaries == Stepped\nRead Materials File == materials.csv\nJOLDA Control File == street.jcf\n"
       "BC Control File == street.kbc\n";
  t += std::string("Geometry Control File == ") + (s == Scheme::quadtree ? "mesh.kgc" : "street.kgc") + "\n";
  return t;
}

// The run of the street on a scheme, its three accounts read back.
struct StreetRun {
  ModelRun run;
  std::map<std::string, std::vector<double>> one_d, street, whole;
  std::string name;
};

StreetRun run_street(Scheme s) {
  StreetRun r;
  r.name = std::string("street_") + label(s);
  const fs::path dir = scratch_dir() / "street_pits";
  fs::copy(data_dir() / "street_pits", dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::ofstream(dir / (r.name + ".kcf")) << control(s);
  r.run = run_model_in(dir, r.name + ".kcf", "-b -nmb");
  r.one_d = csv_columns(r.run.lines(r.name + "_MB1D.csv"));
  r.street = csv_columns(r.run.lines(r.name + (s == Scheme::classic ? "_MB2D.csv" : "_MB_VELIX.csv")));
  r.whole = csv_columns(r.run.lines(r.name + "_MB.csv"));
  return r;
}

// A column's total over the run: the grid solver may write the run's last record twice.
double total(const std::map<std::string, std::vector<double>>& a, const std::string& column) {
  const std::vector<double>& t = a.at("Time (h)");
  const std::vector<double>& v = a.at(column);
  double sum = 0;
  for (std::size_t k = 0; k < v.size(); ++k)
    if (k == 0 || t[k] != t[k - 1]) sum += v[k];
  return sum;
}

class StreetPits : public ::testing::TestWithParam<Scheme> {};

TEST_P(StreetPits, TheStreetBooksTheWaterItLost) {
  const Scheme s = GetParam();
  const StreetRun r = run_street(s);
  ASSERT_TRUE(finished_clean(r.run));
  ASSERT_EQ(r.street.count("Jo SX V Out"), 1u) << r.run.text(r.name + "_MB2D.csv");
  const double given = total(r.street, "Jo SX V Out") - total(r.street, "Jo SX V In");
  EXPECT_GT(given, 0.95 * kRain);
  const double held = flt_water(r.run.file("grids/" + r.name + "_d_002_00.flt")) -
                      flt_water(r.run.file("grids/" + r.name + "_d_000_00.flt"));
  EXPECT_NEAR(given, kRain - held, 0.001 * kRain);
}

// What the network took through the SX links against what the street gave, and the outfall in
// both accounts, each within `tolerance` m3.
void expect_the_sides_meet(Scheme s, double tolerance) {
  const StreetRun r = run_street(s);
  ASSERT_TRUE(finished_clean(r.run));
  ASSERT_EQ(r.one_d.count("SX2D V In"), 1u) << r.run.text(r.name + "_MB1D.csv");
  ASSERT_EQ(r.whole.count("H Vol Out"), 1u);
  const double taken = total(r.one_d, "SX2D V In") - total(r.one_d, "SX2D V Out");
  const double given = total(r.street, "Jo SX V Out") - total(r.street, "Jo SX V In");
  EXPECT_NEAR(taken, given, tolerance) << "what the network took against what the street gave";
  EXPECT_NEAR(total(r.one_d, "H V Out"), total(r.whole, "H Vol Out"), tolerance) << "the outfall in both accounts";
}

// The two sides' records carry seven figures (some 1e-5 m3 of a record's 16 m3); both sides
// are seen to meet within 2e-5 m3 of 413 in either precision: held to 0.001 m3 in double and
// 0.005 m3 in single.
TEST_P(StreetPits, TheExchangesTwoSidesBookTheSameWater) {
  expect_the_sides_meet(GetParam(), sizeof(real) == 8 ? 0.001 : 0.005);
}

INSTANTIATE_TEST_SUITE_P(EveryScheme, StreetPits, ::testing::Values(Scheme::classic, Scheme::grid, Scheme::quadtree),
                         [](const ::testing::TestParamInfo<Scheme>& i) { return std::string(label(i.param)); });

}  // namespace
}  // namespace kivran::testing
