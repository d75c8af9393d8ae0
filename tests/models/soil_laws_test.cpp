// Each soil law on each scheme: a closed basin 60 m by 40 m of 10 m cells (a one-level mesh on
// the quadtree) over a flat bed at 5 m, every cell on one soil, 60 mm/h of rain for an hour
// and the soil left three hours in all. The soil's depth F(t), the rain less the water the
// basin's account holds, follows the law integrated by hand:
// - an initial loss of 5 mm, then 12 mm/h, from a dry start: the rain all goes until the
//   initial loss is filled at 5 minutes, then F = 5 + 12 (t - 1/12) mm: 16 mm at 1 h, 40 mm
//   at 3 h;
// - Horton, 50 mm/h falling to 10 mm/h at 2 per hour, over 10 mm of standing water: the rate
//   is always below the water's supply, F = 10 t + 20 (1 - e^-2t) mm: 27.29 mm at 1 h,
//   49.95 mm at 3 h;
// - Green-Ampt, conductivity K 10 mm/h, suction 100 mm and a moisture deficit of 0.4 - 0.1
//   (S = 30 mm), from a dry start: the rain all goes until the rate K (1 + S / F) falls to
//   the rain's at F = 6 mm (0.1 h); from then on F - S ln(1 + F / S) = K (t - 0.1 h) + 6 -
//   S ln 1.2, 30.64 mm at 1 h, and the last of the water is gone before 3 h (all 60 mm
//   but the film of 0.1 mm that a dry cell keeps);
// - the initial and continuing loss in a soil of 0.3 of its 20 mm to the groundwater, which
//   holds 6 mm: full at 10 minutes.
// The soil's own record of what it took, the map of cumulative infiltration, reads the same
// at 1 h: the water gives up all that the soil books. Each within 0.15 mm, the film a drying
// cell keeps between its dry and wet depths.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

enum class Scheme { classic, grid, quadtree };
const char* label(Scheme s) { return s == Scheme::classic ? "classic" : s == Scheme::grid ? "grid" : "quadtree"; }

constexpr double kArea = 2400.0, kRain = 60.0;  // m2; mm/h for the first hour

double rain_by(double t) { return kRain * std::min(t, 1.0); }

// Green-Ampt from ponding at (0.1 h, 6 mm): the F that K t' = F - S ln(1 + F/S) - (6 - S ln 1.2)
// gives, by bisection.
double green_ampt(double t) {
  const double K = 10.0, S = 30.0, tp = 0.1, Fp = 6.0;
  if (t <= tp) return rain_by(t);
  const auto g = [&](double F) { return F - S * std::log(1.0 + F / S) - (Fp - S * std::log(1.0 + Fp / S)); };
  double lo = Fp, hi = 1000.0;
  for (int k = 0; k < 200; ++k) {
    const double m = (lo + hi) / 2;
    (g(m) > K * (t - tp) ? hi : lo) = m;
  }
  return std::min((lo + hi) / 2, kRain - 0.1);
}

struct Law {
  const char* name;
  int soil;
  bool wet;         // 10 mm of water standing at the start
  const char* gwd;  // depth to the groundwater, when the soil is bounded
  std::function<double(double)> F;  // mm at t hours
};

const Law kLaws[] = {
    {"initial_and_continuing", 1, false, nullptr,
     [](double t) { return t <= 5.0 / 60.0 ? rain_by(t) : 5.0 + 12.0 * (t - 5.0 / 60.0); }},
    {"horton", 2, true, nullptr, [](double t) { return 10.0 * t + 20.0 * (1.0 - std::exp(-2.0 * t)); }},
    {"green_ampt", 3, false, nullptr, green_ampt},
    {"capacity", 4, false, "0.02",
     [](double t) { return std::min(t <= 5.0 / 60.0 ? rain_by(t) : 5.0 + 12.0 * (t - 5.0 / 60.0), 6.0); }},
};

struct Case {
  const Law* law;
  Scheme scheme;
};

std::string geometry(const Case& c) {
  std::string t = c.scheme == Scheme::quadtree
                      ? "Set Code == 0\nRead GIS Code == code_R.mif\n"
                      : "Origin == 0 0\nCell Size == 10\nGrid Size (X,Y) == 60, 40\nSet Code == 1\n";
  t += "Set Zpt == 5\nSet Mat == 1\nSet Soil == " + std::to_string(c.law->soil) + "\n";
  if (c.law->gwd != nullptr) t += std::string("Set GWD == ") + c.law->gwd + "\n";
  if (c.law->wet) t += "Set IWL == 5.01\n";
  return t;
}

std::string control(const Case& c, const std::string& name) {
  std::string t = "! " + name + "\n";
  if (c.scheme != Scheme::classic) t += "Solution Scheme == VELIX\nVELIX DP Check == OFF\nHardware == CPU\nCPU Threads == 1\n";
  if (c.scheme == Scheme::quadtree) t += "Quadtree Control File == mesh.qcf\nGrid Output Cell Size == 10\n";
  t += "Start Time == 0\nEnd Time == 3\nTimestep == 2\nMap Output Format == ASC\nMap Output Data Types == d CI\n"
       "Map Output Interval == 3600\nMass Balance Output == ON\nMass Balance Output Interval == 300\n"
       "Rainfall Boundaries == Stepped\nRead Materials File == materials.csv\nRead Soils File == soils.csv\n"
       "BC Control File == basin.kbc\nGeometry Control File == " + name + ".kgc\n";
  return t;
}

class SoilLaws : public ::testing::TestWithParam<Case> {};

TEST_P(SoilLaws, TheSoilTakesWhatItsLawGives) {
  const Case& c = GetParam();
  const std::string name = std::string(c.law->name) + "_" + label(c.scheme);
  const fs::path dir = scratch_dir() / "soil_laws";
  fs::copy(data_dir() / "soil_laws", dir, fs::copy_options::recursive);
  std::ofstream(dir / (name + ".kgc")) << geometry(c);
  std::ofstream(dir / (name + ".kcf")) << control(c, name);
  const ModelRun r = run_model_in(dir, name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const auto mb = csv_columns(r.lines(name + (c.scheme == Scheme::classic ? "_MB2D.csv" : "_MB_VELIX.csv")));
  ASSERT_EQ(mb.count("Total V"), 1u);
  const std::vector<double>& t = mb.at("Time (h)");
  const std::vector<double>& v = mb.at("Total V");
  // mm: the film a drying cell keeps between its dry and wet depths.
  const double tolerance = 0.15;
  int checked = 0;
  for (const double when : {5.0 / 60.0, 10.0 / 60.0, 1.0, 3.0})
    for (std::size_t k = 0; k < t.size(); ++k)
      if (std::fabs(t[k] - when) < 1e-3) {
        const double F = rain_by(t[k]) - 1000.0 * (v[k] - v.front()) / kArea;
        EXPECT_NEAR(F, c.law->F(when), tolerance) << "at " << when << " h";
        ++checked;
        break;
      }
  EXPECT_EQ(checked, 4);
  const AscGrid ci = read_asc(r.file("grids/" + name + "_CI_001_00.asc"));
  EXPECT_NEAR(ci.at(25, 15), c.law->F(1.0), tolerance);
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const Law& l : kLaws)
    for (Scheme s : {Scheme::classic, Scheme::grid, Scheme::quadtree}) out.push_back({&l, s});
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryScheme, SoilLaws, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.law->name) + "_" + label(i.param.scheme);
                         });

}  // namespace
}  // namespace kivran::testing
