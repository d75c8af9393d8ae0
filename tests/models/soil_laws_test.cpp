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
// - Green-Ampt ponded, without rain: 0.3 m of water standing on a soil of suction psi 100 mm,
//   moisture deficit 0.5 - 0.1 and K 10 mm/h, whose ponding depth counts up to 0.3 m. The
//   suction and the deficit enter apart only here: the rate is K (1 + (psi + h) 0.4 / F),
//   9 K at F = 20 mm under 0.3 m (4.5 K with the two swapped). The water falls as the soil
//   takes it, h = 0.3 m - F, so dF/dt = K (0.6 + M / F) with M = 0.4 x 0.4 m = 160 mm, and
//   K t = F / 0.6 - M / 0.36 ln(1 + 0.6 F / M): F = 60.5 mm at 1 h, 110.4 mm at 3 h.
// The soil's own record of what it took, the map of cumulative infiltration, reads the same
// at 1 h: the water gives up all that the soil books. Each within 0.15 mm, the film a drying
// cell keeps between its dry and wet depths.
//
// Negative rain on the grid solver and the quadtree: 20 mm of water standing on a soil of a
// 30 mm initial loss goes into the soil at once; from 0.5 h to 2.5 h -5 mm/h of rain falls on
// the dry cells, which under "Soil Negative Rainfall Approach == FACTOR" the soil gives up
// times the factor: every cell stays at depth 0, the surface volume does not change, and the
// soil gives up 10 mm with a factor of 1, 5 mm with one of 0.5.

#include <gtest/gtest.h>

#include <algorithm>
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
double no_rain(double) { return 0.0; }
// -5 mm/h from 0.5 h to 2.5 h.
double negative_rain_by(double t) { return -5.0 * std::clamp(t - 0.5, 0.0, 2.0); }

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

// Green-Ampt under 0.3 m of ponded water that falls as the soil takes it: the F that
// K t = F / a - M / a^2 ln(1 + a F / M) gives, a = 0.6, M = 160 mm, by bisection.
double green_ampt_ponded(double t) {
  const double K = 10.0, a = 0.6, M = 160.0;
  const auto g = [&](double F) { return F / a - M / (a * a) * std::log(1.0 + a * F / M); };
  double lo = 0, hi = 300.0;
  for (int k = 0; k < 200; ++k) {
    const double m = (lo + hi) / 2;
    (g(m) > K * t ? hi : lo) = m;
  }
  return (lo + hi) / 2;
}

struct Law {
  const char* name;
  int soil;
  double standing;  // m of water standing at the start
  const char* gwd;  // depth to the groundwater, when the soil is bounded
  std::function<double(double)> F;  // mm at t hours
  std::function<double(double)> rain = rain_by;  // mm fallen by t hours
  const char* kbc = "basin.kbc";
  const char* extra = "";  // further commands of the control file
  double tolerance = 0.15;  // mm: the film a drying cell keeps between its dry and wet depths
};

// The negative rain's basins, by the factor the soil gives it up at: its soil's depth from
// what the standing water gave it.
const Law kNegativeRain[] = {
    {"negative_rain", 6, 0.02, nullptr, nullptr, negative_rain_by, "negative_rain.kbc",
     "Soil Negative Rainfall Approach == FACTOR\nSoil Negative Rainfall Factor == 1\n"},
    {"negative_rain_half", 6, 0.02, nullptr, nullptr, negative_rain_by, "negative_rain.kbc",
     "Soil Negative Rainfall Approach == FACTOR\nSoil Negative Rainfall Factor == 0.5\n"},
};

const Law kLaws[] = {
    {"initial_and_continuing", 1, 0, nullptr,
     [](double t) { return t <= 5.0 / 60.0 ? rain_by(t) : 5.0 + 12.0 * (t - 5.0 / 60.0); }},
    {"horton", 2, 0.01, nullptr, [](double t) { return 10.0 * t + 20.0 * (1.0 - std::exp(-2.0 * t)); }},
    {"green_ampt", 3, 0, nullptr, green_ampt},
    {"capacity", 4, 0, "0.02",
     [](double t) { return std::min(t <= 5.0 / 60.0 ? rain_by(t) : 5.0 + 12.0 * (t - 5.0 / 60.0), 6.0); }},
    // The classic scheme counts the ponding depth above its cells' wet/dry depth, 2 mm less
    // than the others: 0.23 mm less soil at 3 h.
    {"green_ampt_ponded", 5, 0.3, nullptr, green_ampt_ponded, no_rain, "ponded.kbc", "", 0.3},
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
  if (c.law->standing > 0) t += "Set IWL == " + std::to_string(5.0 + c.law->standing) + "\n";
  return t;
}

std::string control(const Case& c, const std::string& name) {
  std::string t = "! " + name + "\n";
  if (c.scheme != Scheme::classic) t += "Solution Scheme == VELIX\nVELIX DP Check == OFF\nHardware == CPU\nCPU Threads == 1\n";
  if (c.scheme == Scheme::quadtree) t += "Quadtree Control File == mesh.qcf\nGrid Output Cell Size == 10\n";
  t += "Start Time == 0\nEnd Time == 3\nTimestep == 2\nMap Output Format == ASC\nMap Output Data Types == d CI\n"
       "Map Output Interval == 3600\nMass Balance Output == ON\nMass Balance Output Interval == 300\n"
       "Rainfall Boundaries == Stepped\nRead Materials File == materials.csv\nRead Soils File == soils.csv\n"
       "BC Control File == " + std::string(c.law->kbc) + "\nGeometry Control File == " + name + ".kgc\n" + c.law->extra;
  return t;
}

// The basin of a law run on a scheme: the run, and the times and surface volumes of its account.
struct LawRun {
  std::string name;
  ModelRun r;
  std::vector<double> t, v;
};

LawRun run_law(const Case& c) {
  LawRun out;
  out.name = std::string(c.law->name) + "_" + label(c.scheme);
  const fs::path dir = scratch_dir() / "soil_laws";
  fs::copy(data_dir() / "soil_laws", dir, fs::copy_options::recursive);
  std::ofstream(dir / (out.name + ".kgc")) << geometry(c);
  std::ofstream(dir / (out.name + ".kcf")) << control(c, out.name);
  out.r = run_model_in(dir, out.name + ".kcf", "-b -nmb");
  const auto mb = csv_columns(out.r.lines(out.name + (c.scheme == Scheme::classic ? "_MB2D.csv" : "_MB_VELIX.csv")));
  if (mb.count("Total V") == 1 && mb.count("Time (h)") == 1) out.t = mb.at("Time (h)"), out.v = mb.at("Total V");
  return out;
}

class SoilLaws : public ::testing::TestWithParam<Case> {};

TEST_P(SoilLaws, TheSoilTakesWhatItsLawGives) {
  const Case& c = GetParam();
  const LawRun run = run_law(c);
  ASSERT_TRUE(finished_clean(run.r));
  ASSERT_FALSE(run.v.empty());
  const std::vector<double>&t = run.t, &v = run.v;
  const double tolerance = c.law->tolerance;
  int checked = 0;
  for (const double when : {5.0 / 60.0, 10.0 / 60.0, 1.0, 3.0})
    for (std::size_t k = 0; k < t.size(); ++k)
      if (std::fabs(t[k] - when) < 1e-3) {
        const double F = c.law->rain(t[k]) - 1000.0 * (v[k] - v.front()) / kArea;
        EXPECT_NEAR(F, c.law->F(when), tolerance) << "at " << when << " h";
        ++checked;
        break;
      }
  EXPECT_EQ(checked, 4);
  const AscGrid ci = read_asc(run.r.file("grids/" + run.name + "_CI_001_00.asc"));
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

// The standing water goes into the soil but for the film of under 2 mm that a dry cell keeps
// (below its wet/dry depth, out of the account's volume and the depth map): the soil's F0 is
// what the surface gave up by 0.25 h. From then on the surface keeps its volume and every cell
// its depth of 0 while the soil gives the negative rain times the factor f: F0 - 2.5 f mm at
// 1 h, F0 - 7.5 f at 2 h, F0 - 10 f mm at 3 h.
struct NegativeRainCase {
  const Law* law;
  double factor;
  Scheme scheme;
};

class SoilNegativeRain : public ::testing::TestWithParam<NegativeRainCase> {};

TEST_P(SoilNegativeRain, OnDryCellsComesOutOfTheSoilAlone) {
  const NegativeRainCase& c = GetParam();
  const LawRun run = run_law({c.law, c.scheme});
  ASSERT_TRUE(finished_clean(run.r));
  ASSERT_FALSE(run.v.empty());
  const double tolerance = 0.01;  // mm
  double F0 = -1;
  for (std::size_t k = 0; k < run.t.size(); ++k) {
    const double lost = -1000.0 * (run.v[k] - run.v.front()) / kArea;
    if (run.t[k] < 0.25 - 1e-6) continue;
    if (F0 < 0) F0 = lost;
    EXPECT_NEAR(lost, F0, tolerance) << "surface volume at " << run.t[k] << " h";
  }
  EXPECT_GT(F0, 18.0);
  EXPECT_LE(F0, 20.0);
  const struct {
    const char* map;
    double F;
  } soil[] = {{"001_00", F0 - 2.5 * c.factor}, {"002_00", F0 - 7.5 * c.factor}, {"003_00", F0 - 10.0 * c.factor}};
  for (const auto& s : soil) {
    SCOPED_TRACE(s.map);
    EXPECT_NEAR(read_asc(run.r.file("grids/" + run.name + "_CI_" + s.map + ".asc")).at(25, 15), s.F, 0.05);
    const AscGrid d = read_asc(run.r.file("grids/" + run.name + "_d_" + s.map + ".asc"));
    ASSERT_FALSE(d.v.empty());
    for (const double x : d.v) EXPECT_TRUE(x == d.nodata || x == 0.0) << x << " m";
  }
}

INSTANTIATE_TEST_SUITE_P(GridSchemes, SoilNegativeRain,
                         ::testing::Values(NegativeRainCase{&kNegativeRain[0], 1.0, Scheme::grid},
                                           NegativeRainCase{&kNegativeRain[0], 1.0, Scheme::quadtree},
                                           NegativeRainCase{&kNegativeRain[1], 0.5, Scheme::grid},
                                           NegativeRainCase{&kNegativeRain[1], 0.5, Scheme::quadtree}),
                         [](const ::testing::TestParamInfo<NegativeRainCase>& i) {
                           return std::string(i.param.law->name) + "_" + label(i.param.scheme);
                         });

}  // namespace
}  // namespace kivran::testing
