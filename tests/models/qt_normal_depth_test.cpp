// The sloping channel as a quadtree model through the program: 60 m3/s into its head,
// 60 m wide, falling 1 in 1000 with Manning's n 0.030. After an hour its middle third flows
// at Manning's normal depth, 0.969 m from (n q / sqrt(S))^(3/5) with q = 1 m2/s, on every
// level: 20 m base cells at the banks, 10 m cells along the middle, 5 m cells over the middle
// third's middle.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

int level_at(double x, double y) {
  if (x > 140 && x < 260 && y > 22 && y < 38) return 3;
  if (x > 10 && x < 390 && y > 20 && y < 40) return 2;
  return 1;
}

struct Sampled {
  double sum = 0, worst = 0;
  int n = 0;
};

// The grid's points in the channel's middle third, by level: their mean and their largest
// relative departure from `expected`.
std::vector<Sampled> middle_third(const AscGrid& g, double cell, double expected) {
  std::vector<Sampled> s(4);
  for (int row = 0; row < g.rows; ++row)
    for (int col = 0; col < g.cols; ++col) {
      const double x = (col + 0.5) * cell, y = (g.rows - row - 0.5) * cell;
      if (x < 400.0 / 3 || x > 800.0 / 3 || y > 60) continue;
      const double v = g.v[static_cast<std::size_t>(row * g.cols + col)];
      Sampled& l = s[static_cast<std::size_t>(level_at(x, y))];
      l.sum += v;
      ++l.n;
      l.worst = std::max(l.worst, std::fabs(v / expected - 1));
    }
  return s;
}

TEST(QtNormalDepth, TheMiddleThirdFlowsAtManningsNormalDepth) {
  const ModelRun r = run_model("qt_normal_depth", "channel.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const double normal = std::pow(0.030 * 1.0 / std::sqrt(0.001), 0.6);
  ASSERT_NEAR(normal, 0.969, 0.0005);
  const AscGrid d = read_asc(r.file("grids/channel_d_001_00.asc"));
  const AscGrid q = read_asc(r.file("grids/channel_q_001_00.asc"));
  const std::vector<Sampled> sd = middle_third(d, 5, normal), sq = middle_third(q, 5, 1.0);
  for (int level = 1; level <= 3; ++level) {
    const Sampled &a = sd[static_cast<std::size_t>(level)], &b = sq[static_cast<std::size_t>(level)];
    ASSERT_GT(a.n, 0) << "level " << level;
    EXPECT_NEAR(a.sum / a.n, normal, 0.01 * normal) << "level " << level;
    EXPECT_NEAR(b.sum / b.n, 1.0, 0.01) << "level " << level;
    // The finer levels stand at it point by point; the base cells' points between their
    // centres and corners within 5 %.
    EXPECT_LT(a.worst, level == 1 ? 0.05 : 0.01) << "level " << level;
    EXPECT_LT(b.worst, level == 1 ? 0.06 : 0.02) << "level " << level;
  }
  // What comes in goes out: after the hour the channel holds its steady volume.
  const std::vector<std::vector<double>> mb = account_rows(r.lines("channel_MB_VELIX.csv"));
  ASSERT_FALSE(mb.empty());
  EXPECT_NEAR(mb.back()[kAccountTotal], mb[mb.size() - 2][kAccountTotal], 0.001 * mb.back()[kAccountTotal]);
}

// The channel carrying a mud: power-law viscosity K 0.05 Pa s^0.8 with a 2 Pa yield stress.
// Each cell's bed stress is found from its speed at every flux evaluation, so the flow
// feels the yield stress and the stress of its own shear beside Manning's friction: in a
// uniform flow of 1 m2/s, g S h = g n^2 U^2 / h^(1/3) + (tau0 + t(U)) / rho with t(U) the
// stress whose depth-mean velocity is U, which gives 1.049 m (0.392 Pa). The foot's line
// holds the water towards Manning's 0.969 m, so after the hour the middle third stands
// between the two, every metre of it still passing 1 m2/s, and no cell's stress search
// fails. (A bed stress ratio left at its start value of 1 would brake every face at 1/s,
// far above the figure above.)
TEST(QtNormalDepth, AMudFlowsDeeperThanWaterAndKeepsItsDischarge) {
  const fs::path dir = scratch_dir() / "qt_normal_depth_mud";
  fs::copy(data_dir() / "qt_normal_depth", dir, fs::copy_options::recursive);
  std::ofstream(dir / "channel.kcf", std::ios::app)
      << "Viscosity Formulation == Non-Newtonian\nViscosity Coefficient == 0.05, 0.8, 0.001, 10, 2\n";
  const ModelRun r = run_model_in(dir, "channel.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r)) << r.console;
  EXPECT_NE(r.console.find("Viscosity formulation == Non-Newtonian"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("Failed to bracket taup"), std::string::npos);
  EXPECT_EQ(r.console.find("Newton-Raphson not possible"), std::string::npos);
  const double normal = std::pow(0.030 * 1.0 / std::sqrt(0.001), 0.6);
  const std::vector<Sampled> sd = middle_third(read_asc(r.file("grids/channel_d_001_00.asc")), 5, normal),
                             sq = middle_third(read_asc(r.file("grids/channel_q_001_00.asc")), 5, 1.0);
  double depth = 0, flow = 0;
  int n = 0;
  for (int level = 1; level <= 3; ++level) {
    const Sampled &a = sd[static_cast<std::size_t>(level)], &b = sq[static_cast<std::size_t>(level)];
    ASSERT_GT(a.n, 0) << "level " << level;
    depth += a.sum, flow += b.sum, n += a.n;
  }
  EXPECT_GT(depth / n, 1.02 * normal);
  EXPECT_LT(depth / n, 1.049);
  EXPECT_NEAR(flow / n, 1.0, 0.01);
  // Steady at the end: the maps ten minutes apart agree.
  const std::vector<Sampled> before = middle_third(read_asc(r.file("grids/channel_d_000_50.asc")), 5, normal);
  double earlier = 0;
  for (int level = 1; level <= 3; ++level) earlier += before[static_cast<std::size_t>(level)].sum;
  EXPECT_NEAR(earlier / n, depth / n, 0.002);
}

// The high-resolution corner levels of a quadtree run are worked out at each map output
// beside the ordinary values and change none of them: a quarter of an hour of the channel
// with each approach (and the thin-line adjustment, with no thin lines to adjust) runs clean
// and writes the same grids, to the byte, as the run without.
TEST(QtNormalDepth, HighResolutionCornerLevelsLeaveTheMapGridsAsTheyWere) {
  const fs::path scratch = scratch_dir();
  const auto run = [&](const std::string& name, const std::string& extra) {
    const fs::path dir = scratch / ("qt_normal_depth_" + name);
    fs::copy(data_dir() / "qt_normal_depth", dir, fs::copy_options::recursive);
    std::string kcf = read_text(dir / "channel.kcf");
    const std::string key = "End Time == 1\n";
    kcf.replace(kcf.find(key), key.size(), "End Time == 0.25\n");
    std::ofstream(dir / "channel.kcf") << kcf << extra;
    return run_model_in(dir, "channel.kcf", "-b -nmb");
  };
  const ModelRun plain = run("plain", "");
  ASSERT_TRUE(finished_clean(plain)) << plain.console;
  const std::vector<std::string> grids = {"channel_h_000_00.asc", "channel_h_000_10.asc", "channel_d_000_10.asc",
                                          "channel_V_000_10.asc", "channel_h_Max.asc"};
  struct Case {
    const char *name, *extra;
  };
  for (const Case& c : {Case{"b", "HR Interpolation Approach == METHOD B\n"},
                        Case{"c", "HR Interpolation Approach == METHOD C\n"},
                        Case{"thin", "HR Interpolation Approach == METHOD B\nHR Thin Z Line Output Adjust == ON CELL SIDES\n"}}) {
    const ModelRun r = run(c.name, c.extra);
    ASSERT_TRUE(finished_clean(r)) << c.extra << r.console;
    EXPECT_NE(r.console.find("Finished Quadtree Solution."), std::string::npos) << c.extra;
    for (const std::string& g : grids)
      EXPECT_EQ(read_text(r.file("grids/" + g)), read_text(plain.file("grids/" + g))) << c.extra << g;
  }
}

}  // namespace
}  // namespace kivran::testing
